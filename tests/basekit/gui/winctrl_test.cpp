// The window manager through the GUI test bench: the order and messages of
// adding windows, priority classes, the GUI message queue, mouse routing
// with activation, modal capture and dragging, keys with the SPACE
// hold-back, "Gui" routing, drawing and removal during walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/gui/controls/button.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/controls/keystealer.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/basekit/gui/guiprobe.h"
#include "tests/support/guibench.h"

namespace {

using testenv::GuiCall;

class WinCtrlTest : public GuiBenchTest {
protected:
    std::vector<long> Order() {
        std::vector<long> ids;
        for (CWindowBase* w : Manager().GetWindowList()) ids.push_back(w->GetID());
        return ids;
    }
    // How often the button was clicked since the calls were last taken.
    int Clicks(long id) {
        int n = 0;
        for (const GuiCall& call : TakeCalls()) n += call.message == GUIMSG_CLICKED && call.a == id;
        return n;
    }
};

TEST_F(WinCtrlTest, AddingWindowsQueuesDeactivationActivationAndToFront) {
    ProbeWindow a(1, 0, 0, 100, 100), b(2, 200, 0, 100, 100);
    Add(&a);
    Manager().DispatchGUIMessages();
    TakeCalls();
    Add(&b);
    EXPECT_EQ(Order(), (std::vector<long>{2, 1}));
    Manager().DispatchGUIMessages();
    EXPECT_EQ(TakeCalls(), (std::vector<GuiCall>{{11, 2, 0, 0, nullptr},
                                                 {11, 1, 0, 0, nullptr},
                                                 {11, 2, 2, 0, nullptr},
                                                 {11, 1, 2, 0, nullptr},
                                                 {18, 2, 0, 0, nullptr}}));
    EXPECT_EQ(b.IsActivated(), 1);
    EXPECT_EQ(a.IsActivated(), 0);

    // Without being brought to the front: only the deactivations.
    ProbeWindow c(3, 0, 0, 10, 10, XWIN_ZORDER);
    Add(&c);
    Manager().DispatchGUIMessages();
    std::vector<GuiCall> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const GuiCall& call : calls) EXPECT_TRUE(call.message == 11 && call.a == 0) << call;
    EXPECT_EQ(Manager().AddWindow(&c, nullptr, nullptr), 0);
    EXPECT_EQ(Manager().AddWindow(nullptr, nullptr, nullptr), 0);
}

TEST_F(WinCtrlTest, AnEntryIsReadAndChangedByItsWindowEvenWhenIdsRepeat) {
    ProbeWindow a(5, 0, 0, 100, 100), b(5, 200, 0, 100, 100);
    Add(&a, &a);
    Add(&b, &b);
    TWindowInfo info;
    ASSERT_TRUE(Manager().GetWindowInfo(&a, info));
    EXPECT_EQ(info.window, &a);
    EXPECT_NE(info.callback, nullptr);
    EXPECT_EQ(info.userData, &a);
    const GUICallback recorder = info.callback;
    // The window stays; callback and user data change for that window only.
    ASSERT_TRUE(Manager().SetWindowInfo(&a, TWindowInfo{&b, nullptr, nullptr}));
    ASSERT_TRUE(Manager().GetWindowInfo(&a, info));
    EXPECT_EQ(info.window, &a);
    EXPECT_EQ(info.callback, nullptr);
    EXPECT_EQ(info.userData, nullptr);
    ASSERT_TRUE(Manager().GetWindowInfo(&b, info));
    EXPECT_EQ(info.callback, recorder);
    EXPECT_EQ(info.userData, &b);
    ProbeWindow loose(6, 0, 0, 10, 10);
    EXPECT_FALSE(Manager().GetWindowInfo(&loose, info));
    EXPECT_FALSE(Manager().SetWindowInfo(&loose, info));
    EXPECT_FALSE(Manager().GetWindowInfo(nullptr, info));
}

TEST_F(WinCtrlTest, PriorityClassesKeepTheirOrderAndTheFrontWindowLeadsItsClass) {
    ProbeWindow last(1, 0, 0, 10, 10, XWIN_ALWAYSLAST), first(2, 0, 0, 10, 10, XWIN_ZORDERFIRST),
        normal(3, 0, 0, 10, 10), lower(4, 0, 0, 10, 10, XWIN_ZORDERLAST), normal2(5, 0, 0, 10, 10);
    for (ProbeWindow* w : {&last, &first, &normal, &lower, &normal2}) Add(w);
    EXPECT_EQ(Order(), (std::vector<long>{2, 5, 3, 4, 1}));
    normal.ToFront();
    EXPECT_EQ(Order(), (std::vector<long>{2, 3, 5, 4, 1}));
    // XWIN_ZORDER goes just behind the rearmost window with a class bit,
    // and keeps that place until the next sort.
    ProbeWindow ordered(6, 0, 0, 10, 10, XWIN_ZORDER);
    Add(&ordered);
    EXPECT_EQ(Order(), (std::vector<long>{2, 3, 5, 4, 6, 1}));
    EXPECT_EQ(Manager().MoveBefore(6, 2), 1);
    EXPECT_EQ(Order(), (std::vector<long>{6, 2, 3, 5, 4, 1}));
    EXPECT_EQ(Manager().MoveAfter(6, 99), 0);  // to the back
    EXPECT_EQ(Order(), (std::vector<long>{2, 3, 5, 4, 1, 6}));
    EXPECT_EQ(Manager().GetWndBefore(3), 2);
    EXPECT_EQ(Manager().GetWndBefore(2), 0);
    EXPECT_EQ(Manager().RemoveWindow(&ordered), 1);
    EXPECT_EQ(Manager().RemoveWindow(&ordered), 0);
}

TEST_F(WinCtrlTest, AModalWindowCoversEveryPoint) {
    ProbeWindow modal(1, 0, 0, 10, 10, XWIN_MODAL | XWIN_ZORDER), plain(2, 0, 0, 10, 10, XWIN_ZORDER);
    Add(&modal);
    Add(&plain);
    EXPECT_EQ(Manager().GetTopmostModalWindow(), &modal);
    EXPECT_EQ(Manager().GetTopmostWindowAtPoint(500, 500), &modal);
    modal.HideWindow();
    EXPECT_EQ(Manager().GetTopmostWindowAtPoint(5, 5), &plain);
    EXPECT_EQ(Manager().GetTopmostWindowAtPoint(500, 500), nullptr);
    EXPECT_EQ(Manager().GetTopmostModalWindow(), nullptr);
}

// Records (message, a, b) into its own list when the callback runs.
struct Log {
    std::vector<std::vector<long>> calls;
    std::function<void(long)> then;
};
void LogCallback(long message, long windowId, long a, long b, void* data) {
    auto* log = static_cast<Log*>(data);
    log->calls.push_back({message, windowId, a, b});
    if (log->then) log->then(message);
}

TEST_F(WinCtrlTest, SendGUIMessageQueuesOrDeliversAtOnce) {
    ProbeWindow w(1, 0, 0, 100, 100);
    auto* target = new ProbeControl(7, 0, 0, 10, 10);
    std::unique_ptr<ProbeControl> owned(target);
    w.AddCntrl(target, 0);
    Log log;
    ASSERT_EQ(Manager().AddWindow(&w, &LogCallback, &log), 1);
    Manager().DispatchGUIMessages();
    log.calls.clear();

    // b = 0: queued for the owner with the entry's user data in place of null.
    EXPECT_EQ(Manager().SendGUIMessage(1, &w, 5, 0, nullptr), 0);
    EXPECT_TRUE(log.calls.empty());
    // b != 0: at once to the window, which hands it to control b.
    EXPECT_EQ(Manager().SendGUIMessage(1, &w, 5, 7, nullptr), 1);
    EXPECT_EQ(target->Of(1), (std::vector<ProbeMessage>{{1, 1, 5, 7}}));
    ProbeWindow stranger(2, 0, 0, 1, 1);
    EXPECT_EQ(Manager().SendGUIMessage(1, &stranger, 5, 7, nullptr), 1);
    EXPECT_EQ(Manager().SendGUIMessage(1, nullptr, 5, 7, nullptr), 0);
    // A key notice is never delivered at once.
    EXPECT_EQ(Manager().SendGUIMessage(0, &w, 5, 7, nullptr), 0);

    // Messages that callbacks send meanwhile are delivered in the same call.
    log.then = [&](long message) {
        if (message == 1) Manager().SendGUIMessage(2, &w, 6, 0, nullptr);
    };
    Manager().DispatchGUIMessages();
    EXPECT_EQ(log.calls, (std::vector<std::vector<long>>{{1, 1, 5, 0}, {0, 1, 5, 7}, {2, 1, 6, 0}}));
    // No entry with a callback: dropped.
    Manager().SendGUIMessage(1, &stranger, 0, 0, nullptr);
    Manager().DispatchGUIMessages();
    EXPECT_EQ(Manager().GetQueueSize(), 0u);
}

TEST_F(WinCtrlTest, PasteGoesToTheActivatedWindowElseTheOrdinaryWay) {
    struct Paster : ProbeControl {
        using ProbeControl::ProbeControl;
        void HandlePasteFromClipboard(const char* text) override { pasted += text; }
        std::string pasted;
    };
    ProbeWindow active(1, 0, 0, 100, 100), other(2, 200, 0, 100, 100);
    Paster inActive(3, 0, 0, 10, 10, CNTRL_TABSTOP), inOther(4, 0, 0, 10, 10, CNTRL_TABSTOP);
    active.AddCntrl(&inActive, 0);
    other.AddCntrl(&inOther, 0);
    Add(&other);
    Add(&active);
    active.SetFocus(&inActive);
    other.SetFocus(&inOther);
    char text[] = "abc";
    EXPECT_EQ(Manager().SendGUIMessage(GUIMSG_PASTE, &other, 0, 0, text), 1);
    EXPECT_EQ(inActive.pasted, "abc");
    EXPECT_EQ(inOther.pasted, "");
    // Nobody activated: b != 0 pastes into the given window at once.
    Manager().SendGUIMessage(GUIMSG_ACTIVATE, &active, 0, 0, nullptr);
    active.GuiMsgHandler(GUIMSG_ACTIVATE, 1, 0, 0, nullptr);
    EXPECT_EQ(Manager().SendGUIMessage(GUIMSG_PASTE, &other, 0, 1, text), 1);
    EXPECT_EQ(inOther.pasted, "abc");
    inActive.SetFlag(CNTRL_READONLY);
    EXPECT_EQ(Manager().SendGUIMessage(GUIMSG_PASTE, &active, 0, 1, text), 1);
    EXPECT_EQ(inActive.pasted, "abc");
}

TEST_F(WinCtrlTest, WithoutWindowsTheStepWaits) {
    EXPECT_EQ(Manager().GuiMsgHandler(), 0);
    QueueKeyDown(platform::VK_LEFT);
    Frame();
    KeyboardEvent event;
    EXPECT_TRUE(glb->keyboard->GetNextEvent(event));
    ProbeWindow w(1, 0, 0, 10, 10);
    Manager().SendGUIMessage(1, &w, 0, 0, nullptr);
    Frame();
    EXPECT_EQ(Manager().GetQueueSize(), 1u);
}

TEST_F(WinCtrlTest, ClicksActivateOnlyTheFirstWindowAndMissesDeactivateAll) {
    ProbeWindow back(1, 0, 0, 100, 100), front(2, 200, 0, 100, 100), fixed(3, 400, 0, 100, 100, XWIN_ISSTATIC);
    Add(&fixed);
    Add(&back);
    Add(&front);
    Frame();
    TakeCalls();
    // On the window behind: it takes the state but is not activated.
    LeftDown(50, 50);
    LeftUp(50, 50);
    std::vector<GuiCall> calls = TakeCalls();
    for (const GuiCall& call : calls) EXPECT_NE(call.message, 11) << call;
    EXPECT_EQ(Manager().GetLastClickedWindow(), &back);
    EXPECT_EQ(front.IsActivated(), 1);

    // On the first window: activated.
    LeftDown(250, 50);
    LeftUp(250, 50);
    calls = TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), GuiCall{11, 2, 2, 0, nullptr}), calls.end());

    // On no window: all deactivated.
    LeftDown(700, 500);
    calls = TakeCalls();
    int deactivated = 0;
    for (const GuiCall& call : calls) deactivated += call.message == 11 && call.a == 0;
    EXPECT_EQ(deactivated, 3);
    LeftUp(700, 500);

    // A static window at the front is not activated by a click.
    fixed.ToFront();
    Frame();
    TakeCalls();
    LeftDown(450, 50);
    EXPECT_EQ(fixed.IsActivated(), 1);  // ToFront activated it; the click adds nothing
    for (const GuiCall& call : TakeCalls()) EXPECT_NE(call.message, 11) << call;
}

// A button takes a press only where the pointer rested before it; a first
// press with no rest before it at its place is shown to the windows as one.
TEST_F(WinCtrlTest, AFirstPressWhereThePointerRestsOrJustMovedClicksAButton) {
    MoveTo(50, 40);  // the pointer rests where the window's button comes to stand
    ProbeWindow w(1, 0, 0, 300, 100);
    CButton resting, moved;
    ASSERT_EQ(resting.Create(7, "OK", 20, 30, 60, 20, XKEY_NONE, 0), 1);
    ASSERT_EQ(moved.Create(8, "Cancel", 120, 30, 60, 20, XKEY_NONE, 0), 1);
    w.AddCntrl(&resting, 0);
    w.AddCntrl(&moved, 0);
    Add(&w);
    Frame();
    TakeCalls();
    // Pressed where it rests: no move comes with the press.
    Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(50, 40));
    Pump();
    Frame();
    Post(platform::WM_LBUTTONUP, 0, platform::MakeLParam(50, 40));
    Pump();
    Frame();
    EXPECT_EQ(Clicks(7), 1);
    // Moved and pressed before a frame read the pointer.
    LeftDown(150, 40);
    LeftUp(150, 40);
    EXPECT_EQ(Clicks(8), 1);
    // A press that began off the button and is dragged onto it stays no click.
    LeftDown(250, 40);
    MoveTo(40, 40);  // the button is still held
    LeftUp(40, 40);
    EXPECT_EQ(Clicks(7), 0);
    w.RemoveCntrl(&resting);
    w.RemoveCntrl(&moved);
}

TEST_F(WinCtrlTest, ModalWindowTakesEveryStateAndBlocksDrags) {
    ProbeWindow under(1, 0, 0, 300, 300), modal(2, 400, 400, 100, 100, XWIN_MODAL);
    ProbeControl handle(5, 0, 0, 50, 50), inModal(6, 0, 0, 10, 10);
    handle.dragHandle = true;
    under.AddCntrl(&handle, 0);
    modal.AddCntrl(&inModal, 0);
    Add(&under);
    Add(&modal);
    ASSERT_EQ(Manager().GetWindowList().front(), &modal);
    handle.received.clear();
    LeftDown(10, 10);  // over the window behind, on its drag handle
    EXPECT_EQ(Manager().GetDraggedWindow(), nullptr);
    // The modal window took it (relative coordinates to its control) and the
    // one behind heard that the pointer is elsewhere.
    EXPECT_EQ(inModal.Of(8).back(), (ProbeMessage{8, 10 - 400, 10 - 400, 1}));
    EXPECT_EQ(handle.Of(8).back(), (ProbeMessage{8, -1, -1, 0}));
    EXPECT_EQ(Manager().GetTopmostWindowAtPoint(10, 10), &modal);
}

TEST_F(WinCtrlTest, DraggingByAHandleMovesTheWindowInsideTheArea) {
    ProbeWindow w(1, 100, 100, 200, 100);
    ProbeControl handle(5, 0, 0, 200, 20);
    handle.dragHandle = true;
    w.AddCntrl(&handle, 0);
    Add(&w);
    MoveTo(110, 105);
    TakeCalls();
    LeftDown(110, 105);
    EXPECT_EQ(Manager().GetDraggedWindow(), &w);
    EXPECT_EQ(TakeCalls(), (std::vector<GuiCall>{{2, 1, 0, 0, nullptr}}));
    MoveTo(140, 125);  // the button is still held
    EXPECT_EQ(w.GetX(), 130);
    EXPECT_EQ(w.GetY(), 120);
    // Far right and down: held inside the 800 x 600 screen.
    MoveTo(2000, 2000);
    EXPECT_EQ(w.GetX(), 600);
    EXPECT_EQ(w.GetY(), 500);
    LeftUp(2000, 2000);
    EXPECT_EQ(Manager().GetDraggedWindow(), nullptr);
    MoveTo(10, 10);
    EXPECT_EQ(w.GetX(), 600);

    // The clamp takes the area's width, not its right edge, then its left
    // edge: a window wider than the area stays at the left edge.
    w.SetDragArea(CRect(50, 50, 250, 250));
    w.SetPos(60, 60);
    LeftDown(70, 65);
    MoveTo(170, 165);
    EXPECT_EQ(w.GetX(), 50);   // min(160, 200 - 200) = 0, then at least 50
    EXPECT_EQ(w.GetY(), 100);  // min(160, 200 - 100) = 100
    LeftUp(170, 165);
}

TEST_F(WinCtrlTest, WheelGoesToTheLastClickedWindowsFocus) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl focus(3, 0, 0, 50, 50, CNTRL_TABSTOP);
    w.AddCntrl(&focus, 0);
    Add(&w);
    w.SetFocus(&focus);
    LeftDown(10, 10);
    LeftUp(10, 10);
    Wheel(2);
    EXPECT_EQ(focus.Of(29), (std::vector<ProbeMessage>{{29, 2, 0, 0}}));
}

TEST_F(WinCtrlTest, KeysGoToTheActiveWindowElseTheOneBroughtToTheFront) {
    ProbeWindow front(1, 0, 0, 100, 100), active(2, 200, 0, 100, 100);
    ProbeControl inFront(3, 0, 0, 10, 10), inActive(4, 0, 0, 10, 10, CNTRL_TABSTOP);
    front.AddCntrl(&inFront, 0);
    active.AddCntrl(&inActive, 0);
    Add(&active);
    Add(&front);
    KeyDown(platform::VK_LEFT);
    EXPECT_EQ(inFront.keys.size(), 1u);
    EXPECT_TRUE(inActive.keys.empty());
    active.SetFocus(&inActive);
    KeyDown(platform::VK_LEFT);
    EXPECT_EQ(inFront.keys.size(), 1u);
    EXPECT_EQ(inActive.keys.size(), 1u);
    // A window that asks for keys while inactive hears them too.
    front.SetFlag(XWIN_HIGHLIGHTIFINACTIVE);
    KeyDown(platform::VK_RIGHT);
    EXPECT_EQ(inFront.keys.size(), 2u);
}

// A box over a window takes its focus; when the box goes (removed or
// hidden) the window has it back on the same control and takes the keys
// again, or, when that control was disabled meanwhile, on the first that
// accepts the focus. A window whose focus was given elsewhere on purpose
// gets nothing back.
TEST_F(WinCtrlTest, AWindowHasItsFocusBackWhenTheBoxOverItGoes) {
    ProbeWindow page(1, 0, 0, 300, 300);
    ProbeControl first(3, 0, 0, 10, 10, CNTRL_TABSTOP), field(4, 0, 20, 10, 10, CNTRL_TABSTOP);
    page.AddCntrl(&first, 0);
    page.AddCntrl(&field, 0);
    Add(&page);
    page.SetFocus(&field);
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "removed");
        ProbeWindow box(2, 50, 50, 100, 100, XWIN_MODAL);
        ProbeControl ok(5, 0, 0, 10, 10, CNTRL_TABSTOP);
        box.AddCntrl(&ok, 0);
        Add(&box);
        box.SetFocus(&ok);
        EXPECT_EQ(page.GetFocus(), nullptr);
        EXPECT_EQ(Manager().GetActiveWindow(), &box);
        field.received.clear();
        if (hide) {
            box.HideWindow();
        } else {
            Manager().RemoveWindow(&box);
        }
        EXPECT_EQ(page.GetFocus(), &field);
        EXPECT_EQ(field.Of(17).back(), (ProbeMessage{17, 0, 0, 1}));
        EXPECT_EQ(Manager().GetActiveWindow(), &page);
        KeyDown(platform::VK_LEFT);
        EXPECT_EQ(field.keys.size(), 1u);
        EXPECT_TRUE(ok.keys.empty());
        field.keys.clear();
        Manager().RemoveWindow(&box);
    }

    ProbeWindow box(2, 50, 50, 100, 100, XWIN_MODAL);
    Add(&box);
    field.SetState(XGUI_DISABLED);
    Manager().RemoveWindow(&box);
    EXPECT_EQ(page.GetFocus(), &first);

    Add(&box);
    page.SetFocus(nullptr);  // on purpose
    Manager().RemoveWindow(&box);
    EXPECT_EQ(page.GetFocus(), nullptr);
}

// A lobby of buttons and a game's table over it, by the keys alone: Tab
// enters the lobby, whose buttons wait while the table stands over it; the
// table, brought to the front, holds the keys without a focus of its own
// (a window of the table's hidden meanwhile gives the lobby nothing back),
// Return presses the table's hot key, Tab enters the table and Space presses
// its focused button. Once the table has gone and the lobby is in front
// again, the lobby has its focus back where it was.
TEST_F(WinCtrlTest, TheWindowInFrontHoldsTheKeysAndTabEntersIt) {
    ProbeWindow lobby(1, 0, 0, 400, 300), table(2, 100, 50, 200, 200), options(3, 320, 50, 60, 60);
    CButton game, exit, red, sit;
    ASSERT_EQ(game.Create(10, "Game", 10, 10, 80, 30, XKEY_ENTER, 0), 1);
    ASSERT_EQ(exit.Create(11, "Exit", 10, 250, 80, 30, XKEY_ESC, 0), 1);
    ASSERT_EQ(red.Create(20, "Red", 10, 10, 80, 30, XKEY_NONE, 0), 1);
    ASSERT_EQ(sit.Create(21, "Sit", 100, 10, 80, 30, XKEY_ENTER, 0), 1);
    lobby.AddCntrl(&game, 0);
    lobby.AddCntrl(&exit, 0);
    table.AddCntrl(&red, 0);
    table.AddCntrl(&sit, 0);
    Add(&lobby);
    Frame();
    KeyPress(platform::VK_TAB);
    ASSERT_EQ(lobby.GetFocus(), &game);
    EXPECT_TRUE(lobby.ShowsFocusCues());

    Add(&table);
    Add(&options);
    options.HideWindow();
    table.ToFront();
    Frame();
    EXPECT_EQ(lobby.GetFocus(), nullptr);
    EXPECT_EQ(Manager().GetActiveWindow(), &table);
    options.ShowWindow();
    options.HideWindow();
    EXPECT_EQ(lobby.GetFocus(), nullptr);
    game.SetState(XGUI_DISABLED);
    exit.SetState(XGUI_DISABLED);
    TakeCalls();
    KeyPress(platform::VK_RETURN);
    EXPECT_GT(Clicks(21), 0) << "Return reaches the table's hot key";
    KeyPress(platform::VK_TAB);
    EXPECT_EQ(table.GetFocus(), &red);
    EXPECT_TRUE(table.ShowsFocusCues());
    KeyPress(platform::VK_SPACE);
    EXPECT_GT(Clicks(20), 0) << "Space presses the focused button";

    Manager().RemoveWindow(&table);
    Manager().RemoveWindow(&options);
    EXPECT_EQ(lobby.GetFocus(), nullptr) << "no button of the lobby takes it yet";
    game.SetState(XGUI_RELEASED);
    exit.SetState(XGUI_RELEASED);
    lobby.ToFront();
    Frame();
    EXPECT_EQ(lobby.GetFocus(), &game);
    lobby.RemoveAllCntrl();
    table.RemoveAllCntrl();
}

// Hears what the manager tells the keyboard listeners.
class KeyListener : public IKeyboardEventListener {
public:
    void OnKeyPressed(std::string& text, SpecialKey& key, bool handled) override {
        heard.push_back((text.empty() ? "key" + std::to_string(key) : text) + (handled ? " taken" : " free"));
    }
    void OnKeyReleased(std::string&, SpecialKey&, bool) override {}
    std::vector<std::string> heard;
};

TEST_F(WinCtrlTest, SpaceWaitsBehindItsCharacterAndIsDroppedWhenThatWasTaken) {
    ProbeWindow w(1, 0, 0, 100, 100);
    CKeyStealer stealer;
    ProbeControl probe(3, 0, 0, 10, 10);
    w.AddCntrl(&probe, 0);
    w.AddCntrl(&stealer, 0);
    Add(&w);
    KeyListener listener;
    glb->keyboard->RegisterEventListener(&listener);
    QueueKeyDown(platform::VK_SPACE);
    QueueChar(' ');
    Frame();
    ASSERT_EQ(probe.keys.size(), 1u);
    EXPECT_EQ(probe.keys[0].GetCharacter(), " ");
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"  taken", "key4 free"}));

    // Nobody takes the character: SPACE follows it.
    stealer.SetState(XGUI_DISABLED);
    probe.keys.clear();
    QueueKeyDown(platform::VK_SPACE);
    QueueChar(' ');
    Frame();
    ASSERT_EQ(probe.keys.size(), 2u);
    EXPECT_EQ(probe.keys[0].GetCharacter(), " ");
    EXPECT_EQ(probe.keys[1].GetSpecialKey(), XKEY_SPACE);
    glb->keyboard->UnregisterEventListener(&listener);
}

TEST_F(WinCtrlTest, QueuedKeyNoticesPointAtLiveEvents) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl edit(3, 0, 0, 10, 10, CNTRL_TABSTOP);
    w.AddCntrl(&edit, 0);
    edit.onMessage = [&](long msg) {
        if (msg == GUIMSG_KEY) edit.SendGUIMessage(GUIMSG_KEY, 0, reinterpret_cast<long>(edit.received.back().c), 0, nullptr);
    };
    std::string seen;
    Log log;
    log.then = [&](long message) {
        if (message == 0) seen += reinterpret_cast<const KeyboardEvent*>(log.calls.back()[2])->GetCharacter();
    };
    ASSERT_EQ(Manager().AddWindow(&w, &LogCallback, &log), 1);
    w.SetFocus(&edit);
    TypeText("ab");
    EXPECT_EQ(seen, "ab");
}

TEST_F(WinCtrlTest, GuiMessagesReachControlsByResourceIds) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl c(3, 0, 0, 10, 10);
    c.SetResID("BTN_OK");
    w.AddCntrl(&c, 0);
    Add(&w);
    msgcoord::Message m("Gui");
    for (const char* arg : {"WIN1", "BTN_OK", "SetText", "hello", "world"}) m.AddArgument(arg);
    msgcoord::Coordinator::Instance().SendAsync(m);
    msgcoord::Message shortOne("Gui");
    for (const char* arg : {"WIN1", "BTN_OK"}) shortOne.AddArgument(arg);
    msgcoord::Coordinator::Instance().SendAsync(shortOne);
    TakePublished();
    EXPECT_EQ(c.commands, (std::vector<std::string>{"SetText", "hello", "world"}));
}

TEST_F(WinCtrlTest, CallbacksMayRemoveAndAddWindowsDuringDelivery) {
    auto a = std::make_unique<ProbeWindow>(1, 0, 0, 100, 100);
    auto b = std::make_unique<ProbeWindow>(2, 0, 0, 100, 100);
    ProbeWindow late(3, 0, 0, 10, 10);
    Log log;
    log.then = [&](long message) {
        if (message != 11) return;
        Manager().RemoveWindow(a.get());
        Manager().RemoveWindow(b.get());
        Manager().AddWindow(&late, nullptr, nullptr);
    };
    Manager().AddWindow(a.get(), &LogCallback, &log);
    Manager().AddWindow(b.get(), &LogCallback, &log);
    Frame();
    a.reset();
    b.reset();
    LeftDown(5, 5);
    LeftUp(5, 5);
    EXPECT_EQ(Order(), (std::vector<long>{3}));
}

TEST_F(WinCtrlTest, DrawsWindowsBackToFrontWithTheirOpacity) {
    ProbeWindow back(1, 10, 10, 40, 40), front(2, 30, 30, 40, 40);
    back.SetBitmap(MakeBitmap(40, 40, 0xFFFF0000));
    back.SetFrameFlag(4);
    front.SetBitmap(MakeBitmap(40, 40, 0xFF0000FF));
    front.SetFrameFlag(4);
    Add(&back);
    Add(&front);
    Redraw();
    testenv::Picture shown = Back();
    EXPECT_EQ(shown.At(20, 20), 0xFFFF0000u);
    EXPECT_EQ(shown.At(40, 40), 0xFF0000FFu);  // the front window on top
    EXPECT_EQ(shown.At(5, 5), 0xFF000000u);

    // Half opacity: the front window blends over the back one.
    front.SetOpacity(128);
    Redraw();
    shown = Back();
    Rgba mixed(255, 0, 0, 255);
    mixed.Blend(0, 0, 255, 128);
    EXPECT_EQ(shown.At(40, 40), (uint32_t(mixed.alpha) << 24) | (uint32_t(mixed.red) << 16) | uint32_t(mixed.blue));

    // Opacity 0: not drawn, but it still takes the mouse.
    ProbeControl probe(5, 0, 0, 40, 40);
    probe.takeMouse = true;
    front.AddCntrl(&probe, 0);
    front.SetOpacity(0);
    Redraw();
    EXPECT_EQ(Back().At(40, 40), 0xFFFF0000u);
    MoveTo(45, 45);
    EXPECT_EQ(probe.Of(8).back(), (ProbeMessage{8, 15, 15, 0}));
}

TEST_F(WinCtrlTest, PrintWinListWritesTheListToTheLog) {
    ProbeWindow w(1, 0, 0, 10, 10);
    Add(&w);
    Manager().PrintWinList();
    const std::string log = LogText();
    EXPECT_NE(log.find("WindowList"), std::string::npos);
    EXPECT_NE(log.find(" : WIN1"), std::string::npos);
    EXPECT_NE(log.find("win 0: "), std::string::npos);
    EXPECT_NE(log.find("--------------"), std::string::npos);
}

} // namespace
