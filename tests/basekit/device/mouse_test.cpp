/*
 * Drives the mouse object through window messages and through named coordinator messages, then
 * checks what a frame reads from it. Each test posts or sends input, lets it be delivered, and
 * calls Frame, which asks for dirtiness, reads the state and then cleans, in that order. Cleaning
 * ends the frame, so input that must be seen separately, such as a quick press and release, shows
 * up over several frames. Cursor behaviour is checked through fake cursors that write to one
 * shared log, which also shows the order of calls between different cursors.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "tests/basekit/device/inputtest.h"

namespace {

using platform::MakeLParam;

// Records what the mouse asks of it into a shared log.
class FakeCursor : public Cursor {
public:
    // Keeps a reference to the caller's log, which must outlive the cursor.
    FakeCursor(const std::string& name, std::vector<std::string>& log) : name_(name), log_(log) {}
    void Draw(int x, int y) override { log_.push_back(name_ + " draw " + std::to_string(x) + "," + std::to_string(y)); }
    void Invalidate(int x, int y) override {
        log_.push_back(name_ + " invalidate " + std::to_string(x) + "," + std::to_string(y));
    }
    void Activate() override { log_.push_back(name_ + " activate"); }
    void Deactivate() override { log_.push_back(name_ + " deactivate"); }
    void OnSetCursor() override { log_.push_back(name_ + " set"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Looks cursors up in its own map instead of the cursor manager. A lookup made by the CMouse
// constructor cannot reach this override, because the derived part does not exist yet at that
// point.
class TestMouse : public CMouse {
public:
    std::map<std::string, std::unique_ptr<FakeCursor>> cursors;

protected:
    // The map keeps ownership and the caller gets a borrowed pointer. An unknown name gives null.
    Cursor* GetCursor(const std::string& name) override {
        auto it = cursors.find(name);
        return it == cursors.end() ? nullptr : it->second.get();
    }
};

class MouseTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        auto* mouse = new TestMouse;
        for (const char* name : {"arrow", "hand", "ibeam"}) {
            mouse->cursors[name] = std::make_unique<FakeCursor>(name, log);
        }
        // The mouse made by the base fixture is replaced in the globals, so code that goes through
        // glb reaches the test's mouse. mouse_ points to the same object with its full type and
        // does not own it.
        delete glb->mouse;
        glb->mouse = mouse;
        mouse_ = mouse;
    }

    TestMouse& Mouse() { return *mouse_; }
    // What one frame reads. In buttons, 1 is left, 2 is right and 3 is both.
    struct State {
        long x, y;
        int buttons;
        long wheel;
        bool operator==(const State& o) const {
            return x == o.x && y == o.y && buttons == o.buttons && wheel == o.wheel;
        }
        // GoogleTest finds this by argument lookup and uses it to print states in failure
        // messages.
        friend void PrintTo(const State& s, std::ostream* os) {
            *os << "(" << s.x << ", " << s.y << ", buttons " << s.buttons << ", wheel " << s.wheel << ")";
        }
    };
    // One frame of the window manager's polling; dirty tells whether it
    // found anything to do.
    State Frame(bool* dirty = nullptr) {
        // Queued coordinator messages are delivered first, so a simulated action sent before the
        // frame counts towards its dirty flag.
        msgcoord::Coordinator::Instance().ProcessQueue();
        if (dirty) *dirty = Mouse().IsDirty();
        State s{0, 0, 0, 0};
        signed char buttons = 0;
        Mouse().GetState(&s.x, &s.y, &buttons, &s.wheel);
        s.buttons = buttons;
        // Must follow GetState: cleaning finishes what was just read and lets the next queued
        // action or held-back release come forward.
        Mouse().Clean();
        return s;
    }
    void Send(const std::string& name, std::vector<std::string> arguments = {}) {
        msgcoord::Message m(name);
        m.AddArgumentList(arguments);
        // The message is queued and the queue is run straight away, so the mouse has handled it
        // when Send returns.
        msgcoord::Coordinator::Instance().SendAsync(m);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // The main window's answer to WM_SETCURSOR.
    LRESULT SetCursorMessage(int hitTest) {
        // WM_SETCURSOR carries the hit test in the low half of lParam and the mouse message in the
        // high half. A result of 1 means the mouse set the cursor itself, 0 leaves it to the
        // default procedure.
        return platform::SendMessage(window, platform::WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                                     MakeLParam(hitTest, platform::WM_MOUSEMOVE));
    }

    std::vector<std::string> log;

private:
    TestMouse* mouse_ = nullptr;
};

TEST_F(MouseTest, PositionStartsInThePictureCentreAndFollowsMovesMinusTheOffset) {
    EXPECT_EQ(Frame(), (State{320, 240, 0, 0}));
    Mouse().SetMouseAdd(80, 32);
    Post(platform::WM_MOUSEMOVE, 0, MakeLParam(100, 50));
    Pump();
    bool dirty = false;
    // The offset is subtracted: 100 - 80 = 20 and 50 - 32 = 18.
    EXPECT_EQ(Frame(&dirty), (State{20, 18, 0, 0}));
    EXPECT_TRUE(dirty);
    Frame(&dirty);
    EXPECT_FALSE(dirty);
    // The halves of lParam are signed: positions left of and above the
    // window stay negative.
    Post(platform::WM_MOUSEMOVE, 0, MakeLParam(-5, -7));
    // -5 - 80 = -85 and -7 - 32 = -39. Reading the halves as unsigned would give positions near
    // 65,000 instead.
    Pump();
    EXPECT_EQ(Frame(), (State{-85, -39, 0, 0}));
    // A button's message carries the place: a click where the pointer
    // rested since before the window showed comes with no move.
    Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, MakeLParam(200, 100));
    Pump();
    EXPECT_EQ(Frame(), (State{120, 68, 1, 0}));
    Post(platform::WM_LBUTTONUP, 0, MakeLParam(210, 110));
    Pump();
    EXPECT_EQ(Frame(), (State{130, 78, 0, 0}));
}

TEST_F(MouseTest, WheelNotchesAddUpUntilRead) {
    // Each message is turned into whole notches of 120 by itself and the remainder is dropped: two
    // deltas of 119 give 0, although their sum of 238 holds a full notch. Notches of opposite
    // direction cancel, so -120 and 240 leave 1.
    struct Case {
        std::vector<int> deltas;
        long notches;
    } cases[] = {{{240}, 2}, {{-60}, 0}, {{-240}, -2}, {{119, 119}, 0}, {{120, 360}, 4}, {{-120, 240}, 1}};
    for (const Case& c : cases) {
        for (int delta : c.deltas) {
            // The delta sits in the high half of wParam. Going through uint16_t keeps a negative
            // value to 16 bits, so -240 becomes 0xFF10 before the shift.
            Post(platform::WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, 0);
        }
        Pump();
        EXPECT_EQ(Frame().wheel, c.notches) << c.deltas.front();
        // The second frame shows that the notches are handed out once.
        EXPECT_EQ(Frame().wheel, 0);
    }
}

TEST_F(MouseTest, APressReleasedBeforeTheFrameReadItIsSeenOnceThenReleased) {
    // A tap between two frames: one frame sees the press, the next (dirty
    // again after Clean) the release.
    Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, MakeLParam(1, 1));
    Post(platform::WM_LBUTTONUP, 0, MakeLParam(1, 1));
    Pump();
    EXPECT_EQ(Frame().buttons, 1);
    bool dirty = false;
    EXPECT_EQ(Frame(&dirty).buttons, 0);
    EXPECT_TRUE(dirty);
    Frame(&dirty);
    EXPECT_FALSE(dirty);
    // Both buttons tapped, the right one pressed again and held.
    Post(platform::WM_LBUTTONDOWN);
    Post(platform::WM_RBUTTONDOWN);
    Post(platform::WM_LBUTTONUP);
    Post(platform::WM_RBUTTONUP);
    Post(platform::WM_RBUTTONDOWN);
    Pump();
    // The first frame shows both presses. The next one shows the left release, while the right
    // button stays down because it was pressed again.
    EXPECT_EQ(Frame().buttons, 3);
    EXPECT_EQ(Frame().buttons, 2);
    // A press read before its release goes up at once.
    Post(platform::WM_RBUTTONUP);
    Pump();
    EXPECT_EQ(Frame().buttons, 0);
}

TEST_F(MouseTest, ButtonsCaptureAndAnnounceActivity) {
    MessageCounter counter{"Mouse.ActivityEvent"};
    Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, MakeLParam(1, 1));
    Pump();
    EXPECT_EQ(Frame().buttons, 1);
    EXPECT_EQ(platform::GetCapture(), window);  // only the left button captures
    Post(platform::WM_RBUTTONDOWN);
    Post(platform::WM_LBUTTONUP);
    Pump();
    // The right button is still held, yet the capture is gone: it follows the left button alone.
    EXPECT_EQ(Frame().buttons, 2);
    EXPECT_EQ(platform::GetCapture(), nullptr);
    Post(platform::WM_RBUTTONUP);
    Post(platform::WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16);
    Post(platform::WM_MOUSEMOVE, 0, MakeLParam(3, 3));
    Pump();
    EXPECT_EQ(Frame().buttons, 0);
    EXPECT_EQ(platform::GetCapture(), nullptr);
    // The five are the two presses, the two releases and the wheel.
    EXPECT_EQ(counter.Count("Mouse.ActivityEvent"), 5);  // moves announce nothing

    // Losing the application lets the capture go; coming back makes dirty.
    Post(platform::WM_LBUTTONDOWN);
    Pump();
    // Reads the press away, so the dirty check below sees only what the deactivation does.
    Frame();
    Post(platform::WM_ACTIVATEAPP, 0);
    Pump();
    EXPECT_EQ(platform::GetCapture(), nullptr);
    bool dirty = true;
    Frame(&dirty);
    EXPECT_FALSE(dirty);
    Post(platform::WM_ACTIVATEAPP, 1);
    Pump();
    Frame(&dirty);
    EXPECT_TRUE(dirty);
}

TEST_F(MouseTest, SimulatedActionsTakeOneFrameEach) {
    MessageCounter counter{"Mouse.ActivityEvent"};
    // The offset applies to simulated positions too: 10 - 5 = 5 and 20 - 5 = 15.
    Mouse().SetMouseAdd(5, 5);
    Send("Mouse.SetPos", {"10", "20"});
    Send("Mouse.LeftBtnDown", {"10", "20"});
    Send("Mouse.LeftBtnUp", {"30"});  // lacks y: nothing queued
    Send("Mouse.RightBtnDown", {"1", "2"});
    Send("Mouse.RightBtnUp", {"1", "2"});
    bool dirty = false;
    EXPECT_EQ(Frame(&dirty), (State{5, 15, 0, 0}));
    EXPECT_TRUE(dirty);
    // A move announces nothing, and the queued press is announced only once a frame presents it.
    EXPECT_EQ(counter.Count("Mouse.ActivityEvent"), 0);
    EXPECT_EQ(Frame(&dirty), (State{5, 15, 1, 0}));
    EXPECT_EQ(counter.Count("Mouse.ActivityEvent"), 1);
    EXPECT_EQ(platform::GetCapture(), window);
    // Buttons read 3 because the left release without its y was dropped, so the left button is
    // still down when the right one is pressed.
    EXPECT_EQ(Frame(), (State{-4, -3, 3, 0}));
    EXPECT_EQ(Frame(), (State{-4, -3, 1, 0}));
    Frame(&dirty);
    EXPECT_FALSE(dirty);

    // A state read twice before Clean presents the action once.
    Send("Mouse.SetPos", {"50", "60"});
    Send("Mouse.SetPos", {"70", "80"});
    long x = 0, y = 0;
    Mouse().GetState(&x, &y, nullptr, nullptr);
    Mouse().GetState(&x, &y, nullptr, nullptr);
    // Still 50 - 5 after two reads. The second position, 70 - 5 = 65, has to wait for Clean.
    EXPECT_EQ(x, 45);
    Mouse().Clean();
    EXPECT_EQ(Frame().x, 65);
}

TEST_F(MouseTest, SimulationShutsOutTheRealMouse) {
    Mouse().SetCursor("hand");
    Send("Mouse.ActivateSimulationMode");
    Post(platform::WM_LBUTTONDOWN);
    Post(platform::WM_MOUSEMOVE, 0, MakeLParam(1, 2));
    Pump();
    bool dirty = true;
    EXPECT_EQ(Frame(&dirty), (State{320, 240, 0, 0}));
    EXPECT_FALSE(dirty);
    // A cursor is selected, but during simulation the message goes to the default procedure and
    // does not mark the pointer as inside.
    EXPECT_EQ(SetCursorMessage(platform::HTCLIENT), 0);
    EXPECT_FALSE(Mouse().InsideClientArea());
    // Queued actions apply with or without the simulation.
    Send("Mouse.SetPos", {"7", "8"});
    EXPECT_EQ(Frame(), (State{7, 8, 0, 0}));
    Send("Mouse.EndSimulationMode");
    Post(platform::WM_MOUSEMOVE, 0, MakeLParam(1, 2));
    Pump();
    EXPECT_EQ(Frame(), (State{1, 2, 0, 0}));
}

TEST_F(MouseTest, CursorsChangeByNameAndShowWhileInside) {
    EXPECT_FALSE(Mouse().IsArrow());  // the constructor found no arrow: the manager has none here
    Mouse().SetCursor("arrow");
    EXPECT_TRUE(Mouse().IsArrow());
    EXPECT_EQ(log, (std::vector<std::string>{"arrow activate"}));
    log.clear();

    // Outside the window the default procedure sets the cursor.
    EXPECT_EQ(SetCursorMessage(platform::HTNOWHERE), 0);
    EXPECT_EQ(SetCursorMessage(platform::HTCLIENT), 1);
    EXPECT_TRUE(Mouse().InsideClientArea());
    EXPECT_EQ(SetCursorMessage(platform::HTCLIENT), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"arrow activate", "arrow set", "arrow set"}));
    log.clear();

    // An unknown name leaves the current cursor in place, as the "arrow deactivate" logged by the
    // later change to hand confirms.
    Mouse().SetCursor("nonexistent");
    Mouse().SetCursor("arrow");  // the current one: not restarted
    EXPECT_TRUE(log.empty());
    Mouse().SetCursor("hand");
    EXPECT_FALSE(Mouse().IsArrow());
    // Inside the window the new cursor is also set at once. The first change to arrow, made before
    // the pointer was inside, only activated it.
    EXPECT_EQ(log, (std::vector<std::string>{"arrow deactivate", "hand activate", "hand set"}));
    log.clear();

    Post(platform::WM_MOUSEMOVE, 0, MakeLParam(4, 6));
    Pump();
    Mouse().Draw();
    Mouse().Invalidate();
    // Making the mouse dirty restarts the current cursor, which is the deactivate and activate
    // pair at the end of the log.
    Send("Mouse.MakeDirty");
    EXPECT_TRUE(Mouse().IsDirty());
    EXPECT_EQ(log, (std::vector<std::string>{"hand draw 4,6", "hand invalidate 4,6", "hand deactivate", "hand activate"}));
    log.clear();

    Post(platform::WM_MOUSELEAVE);
    Pump();
    EXPECT_FALSE(Mouse().InsideClientArea());
    // Outside the window drawing does nothing, so the log holds just the deactivation from the
    // leave message.
    Mouse().Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"hand deactivate"}));
    log.clear();

    Mouse().Exit();
    Mouse().Invalidate();
    EXPECT_EQ(log, (std::vector<std::string>{"hand deactivate"}));
    EXPECT_EQ(SetCursorMessage(platform::HTCLIENT), 0);  // no cursor: the default procedure's
}

TEST_F(MouseTest, HiddenCursorDrawsNothingAndRemovesTheSystemCursor) {
    Mouse().SetCursor("ibeam");
    // Puts the pointer inside the client area, which the hiding and showing below build on.
    EXPECT_EQ(SetCursorMessage(platform::HTCLIENT), 1);
    auto arrow = static_cast<HCURSOR>(platform::LoadImageW(nullptr, platform::MakeIntResourceW(platform::IDC_ARROW),
                                                           platform::IMAGE_CURSOR, 0, 0, platform::LR_SHARED));
    // A null arrow would let the checks for a removed cursor pass without proving anything.
    ASSERT_NE(arrow, nullptr);
    platform::SetCursor(arrow);
    log.clear();
    Mouse().Hide();
    EXPECT_EQ(platform::GetCursor(), nullptr);  // it was removed
    // The arrow is put back to show that a hidden mouse removes it again on WM_SETCURSOR. It
    // answers 1, so the default procedure does not bring the arrow back.
    platform::SetCursor(arrow);
    EXPECT_EQ(SetCursorMessage(platform::HTCLIENT), 1);
    EXPECT_EQ(platform::GetCursor(), nullptr);
    Mouse().Draw();
    EXPECT_TRUE(log.empty());
    Mouse().Show();
    Mouse().Draw();
    // Show sets the cursor without waiting for a message. No move came, so it is drawn at the
    // starting position.
    EXPECT_EQ(log, (std::vector<std::string>{"ibeam set", "ibeam draw 320,240"}));
}

} // namespace
