// Random mouse states, key events, GUI messages and "Gui" commands fed to
// windows whose controls and owner callbacks add, hide, show, bring to the
// front and remove windows while the window manager walks its lists.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/keystealer.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/render.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/scriptedmouse.h"
#include "tests/support/threadrecord.h"

namespace {

// Reads the input byte by byte; zeros once it is used up.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    // Past the end it yields zeros, so a short input still completes the set-up of the windows.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // One byte per choice, so results stay below 256 whatever the range; a range of zero or less
    // takes no byte.
    int Int(int range) { return range > 0 ? Byte() % range : 0; }
    // Runs from -100 to 920 in steps of 4, which puts some positions outside the 800 by 600
    // screen.
    long Coordinate() { return static_cast<long>(Byte()) * 4 - 100; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A keyboard whose queue the input fills.
class FuzzKeyboard : public CKeyboardBase {
public:
    // Empty, so that a tick adds nothing to the events the input has pushed.
    void Tick() override {}
    void Push(const KeyboardEvent& event) { m_events.push_back(event); }
};

struct World;
World* g_world = nullptr;

// Something the world does to one of its windows from inside a walk.
void Act(uint8_t action);

// A control that answers as the input says and acts on what it hears.
class FuzzControl : public CControlBase {
public:
    explicit FuzzControl(uint8_t mood) : mood_(mood) {}
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override {
        CControlBase::GuiMsgHandler(msg, a, b, c, data);
        // The low four bits of the mood pick the messages that trigger an action, and the whole
        // byte is the action. Mood 0x43 acts on messages whose number ends in hex digit 3: 0x43 >>
        // 3 is 8, which modulo 8 is case 0 of Act, removing a window. Bit 0x40 also makes it
        // answer MSG_HANDLED.
        if ((mood_ & 0x0F) == static_cast<uint8_t>(msg & 0x0F)) Act(mood_);
        if (msg == GUIMSG_KEY && (mood_ & 0x10)) SendGUIMessage(GUIMSG_KEY, 0, GetID(), 0, reinterpret_cast<void*>(c));
        if (msg == GUIMSG_MOUSE && (mood_ & 0x20)) SendGUIMessage(GUIMSG_PRESSED, 0, GetID(), m_messagingTarget, nullptr);
        return (mood_ & 0x40) ? MSG_HANDLED : MSG_NOT_HANDLED;
    }
    HitTestResponse HitTest(long x, long y) override {
        HitTestResponse r = CControlBase::HitTest(x, y);
        return r == HIT_CLIENT && (mood_ & 0x80) ? HIT_DRAGHANDLE : r;
    }

private:
    uint8_t mood_;
};

// Two entries are ORed for each window, so the leading 0 allows a single flag or none. The set-up
// draws its index with Int(9), which must match the number of entries.
constexpr uint32_t kWindowFlags[] = {0, XWIN_MODAL, XWIN_ZORDER, XWIN_ZORDERFIRST, XWIN_ZORDERLAST,
                                     XWIN_ALWAYSLAST, XWIN_ISSTATIC, XWIN_HIGHLIGHTIFINACTIVE, XWIN_CENTER};

// Owns the windows and controls of one input, while the manager and the windows are given raw
// pointers. A removed window therefore stays alive until the end of the input, even when a
// callback removes it during a walk.
struct World {
    std::vector<std::unique_ptr<CWindow>> windows;
    std::vector<std::unique_ptr<CControlBase>> controls;
    CWinCtrl* manager = nullptr;
    int depth = 0;  // actions nest through the callbacks they start
    // Callbacks that act on every message they cause (bringing a window to
    // the front on each activation) would talk to each other for ever.
    int budget = 64;
};

void Callback(long message, long, long a, long, void* data) {
    // Mixes message, argument and registration data into one action. Message 3 with a = 2 and null
    // data gives 95, which is case 3 of Act, showing a window.
    Act(static_cast<uint8_t>(message * 31 + a + reinterpret_cast<uintptr_t>(data)));
}

void Act(uint8_t action) {
    World& w = *g_world;
    // The check for no windows guards the modulo below, since callbacks can arrive before the
    // first window is stored. Depth allows five nested actions, and the budget covers the whole
    // input.
    if (w.windows.empty() || w.depth > 4 || w.budget <= 0) return;
    --w.budget;
    ++w.depth;
    CWindow* window = w.windows[action % w.windows.size()].get();
    switch ((action >> 3) % 8) {
    case 0: w.manager->RemoveWindow(window); break;
    case 1: w.manager->AddWindow(window, &Callback, reinterpret_cast<void*>(uintptr_t(action))); break;
    case 2: window->HideWindow(); break;
    case 3: window->ShowWindow(); break;
    case 4: window->ToFront(); break;
    case 5: window->SetFocus(window->CntrlFirst() ? window->GetCntrl() : nullptr); break;
    case 6: window->Enable(action & 1); break;
    default: window->SetPos(action, action / 2); break;
    }
    --w.depth;
}

void Setup() {
    static bool done = [] {
        EnsureThreadRecord();
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        if (!InitClientGUI(800, 600)) return false;
        // The test entry casts these two devices to the scripted types, so they must be replaced
        // before it runs. They and the manager live on across inputs.
        delete glb->mouse;
        glb->mouse = new ScriptedMouse;
        delete glb->keyboard;
        glb->keyboard = new FuzzKeyboard;
        glb->winCtrl = new CWinCtrl;
        glb->winCtrl->Create();
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (!glb || !glb->winCtrl) return 0;
    Input in(data, size);
    World world;
    world.manager = glb->winCtrl;
    // Set before any window is made, because adding one may already call back into Act, which
    // dereferences it.
    g_world = &world;
    auto* mouse = static_cast<ScriptedMouse*>(glb->mouse);
    auto* keyboard = static_cast<FuzzKeyboard*>(glb->keyboard);

    const int windows = 1 + in.Int(4);
    for (int i = 0; i < windows; ++i) {
        auto window = std::make_unique<CWindow>();
        const uint32_t flags = kWindowFlags[in.Int(9)] | kWindowFlags[in.Int(9)];
        window->Create("", i + 1, in.Coordinate(), in.Coordinate(), 1 + in.Byte(), 1 + in.Byte(), flags);
        // The "Gui" commands below address windows and controls by these names. They draw from W1
        // to W5 and C1 to C4, while at most four windows with three controls each exist, so some
        // commands name nothing.
        window->SetResID("W" + std::to_string(i + 1));
        window->SetOpacity(in.Int(3) == 0 ? 128 : 255);
        const int controls = in.Int(4);
        for (int j = 0; j < controls; ++j) {
            std::unique_ptr<CControlBase> control;
            if (in.Int(5) == 0) control = std::make_unique<CKeyStealer>();
            else control = std::make_unique<FuzzControl>(in.Byte());
            control->Create(j + 1, in.Byte() / 2, in.Byte() / 2, in.Byte() / 4, in.Byte() / 4,
                            in.Int(2) ? CNTRL_TABSTOP : 0);
            control->SetMouseAreaXYWH(control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight());
            control->SetResID("C" + std::to_string(j + 1));
            control->SetCntrlMessagingSystem(in.Int(3));
            control->SetBackgroundColor(Rgba(in.Byte(), 0, 0, in.Byte()));
            window->AddCntrl(control.get(), in.Int(2) ? XWIN_ZORDERFIRST : 0);
            world.controls.push_back(std::move(control));
        }
        world.manager->AddWindow(window.get(), &Callback, nullptr);
        world.windows.push_back(std::move(window));
    }

    for (int steps = 0; in.More() && steps < 200; ++steps) {
        switch (in.Int(7)) {
        case 0: mouse->Set(in.Coordinate() * 2, in.Coordinate(), static_cast<signed char>(in.Int(4)), in.Int(3) - 1); break;
        case 1:
            if (in.Int(2)) {
                keyboard->Push(KeyboardEvent(in.Int(2) ? KeyboardEvent::STATE_PRESSED : KeyboardEvent::STATE_RELEASED,
                                             true, "", static_cast<SpecialKey>(in.Int(28))));
            } else {
                keyboard->Push(KeyboardEvent(KeyboardEvent::STATE_PRESSED, false, std::string(1, char(32 + in.Int(90))),
                                             XKEY_NONE));
            }
            break;
        case 2: world.manager->GuiMsgHandler(); break;
        case 3: {
            CWindow* window = world.windows[in.Int(static_cast<int>(world.windows.size()))].get();
            const long message = 1 + in.Int(30);
            // Static, so the pointer stays valid if the message is delivered in a later step.
            static char text[] = "pasted";
            world.manager->SendGUIMessage(message, window, in.Int(5), in.Int(5), message == GUIMSG_PASTE ? text : nullptr);
            break;
        }
        case 4: {
            std::list<std::string> words = {"W" + std::to_string(1 + in.Int(5)), "C" + std::to_string(1 + in.Int(4))};
            for (int k = in.Int(4); k > 0; --k) words.push_back("x");
            world.manager->OnGuiMsg(words);
            break;
        }
        case 5: Act(in.Byte()); break;
        default:
            Render::Instance().InvalidateScreen();
            Render::Instance().Flip();
            break;
        }
    }
    // Handles what is still pending while the windows exist, then removes them and delivers what
    // the removal caused. Only then are windows destroyed, before the controls they point to. The
    // keyboard queue, clip region and message queue are shared by all inputs, so they are emptied
    // to keep one input from affecting the next.
    world.manager->GuiMsgHandler();
    world.manager->DispatchGUIMessages();
    world.manager->RemoveAll();
    world.manager->DispatchGUIMessages();
    keyboard->ClearEventQueue();
    Render::Instance().GetClipRegion().Clear();
    world.windows.clear();
    world.controls.clear();
    msgcoord::Coordinator::Instance().ProcessQueue();  // the visibility notices
    g_world = nullptr;
    return 0;
}
