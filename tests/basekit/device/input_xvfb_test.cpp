// The keyboard and the mouse in a real SDL window on a virtual X server,
// driven by xdotool: key presses, typed text and clicks reach the keyboard
// queue and the mouse state, windowed and in full screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basekit/device/keyboard.h"
#include "basekit/device/mouse.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/support/xvfb.h"

namespace {

class ActivityCounter : public msgcoord::Subscriber {
public:
    ActivityCounter() {
        AddSubscription("Keyboard.ActivityEvent");
        AddSubscription("Mouse.ActivityEvent");
    }
    void HandleMessage(const msgcoord::Message& m) override { ++(m.Name()[0] == 'K' ? keys : buttons); }
    int keys = 0;
    int buttons = 0;
};

class InputXvfbTest : public VirtualDisplayTest {
protected:
    std::vector<std::string> Events() {
        KeyboardEvent e;
        while (glb->keyboard->GetNextEvent(e)) {
            events.push_back(e.IsSpecial() ? (e.GetState() == KeyboardEvent::STATE_PRESSED ? "+" : "-") +
                                                 std::to_string(e.GetSpecialKey())
                                           : e.GetCharacter());
        }
        return events;
    }

    struct Pointer {
        long x = 0, y = 0;
        signed char buttons = 0;
    };
    Pointer MouseState() {
        Pointer p;
        glb->mouse->GetState(&p.x, &p.y, &p.buttons, nullptr);
        glb->mouse->Clean();
        return p;
    }

    // Moves the pointer to (x, y) of the window's client area and waits until
    // the mouse reports (wantX, wantY).
    bool MoveTo(const std::string& window, int x, int y, long wantX, long wantY) {
        if (PointerTo(window, x, y).rfind("failed", 0) == 0) return false;
        return FramesUntil([&] {
            Pointer p = MouseState();
            return p.x == wantX && p.y == wantY;
        });
    }

    std::vector<std::string> events;
};

TEST_F(InputXvfbTest, KeysTextAndClicksReachTheDevicesWindowedAndFullScreen) {
    SetApplicationName("InputXvfbTest");
    SetMinimumFrameTime(0);
    ASSERT_TRUE(InitClientGUI(800, 600));
    ASSERT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    ASSERT_TRUE(Render::Instance().SetScreenWindowProperties(false, false, false));
    Rgb black(0, 0, 0);
    Render::Instance().ClearScreen(black);  // the picture the window shows
    ActivityCounter activity;
    const std::string window = AwaitOwnWindow();
    ASSERT_FALSE(window.empty()) << "the window never showed";

    // Windowed: the picture starts at the client area's corner.
    ASSERT_TRUE(MoveTo(window, 100, 50, 100, 50));
    EXPECT_TRUE(glb->mouse->InsideClientArea());
    ASSERT_EQ(Xdotool("mousedown 1"), "");
    ASSERT_TRUE(FramesUntil([&] { return MouseState().buttons == 1; }));
    EXPECT_EQ(platform::GetCapture(), sglb->mainWindow);
    ASSERT_EQ(Xdotool("mouseup 1 click 3"), "");
    ASSERT_TRUE(FramesUntil([&] { return activity.buttons == 4; }));
    // The right click may read as held once before its release shows.
    EXPECT_TRUE(FramesUntil([&] { return MouseState().buttons == 0; }));
    EXPECT_EQ(platform::GetCapture(), nullptr);

    ASSERT_EQ(Xdotool("windowfocus --sync " + window), "");
    // A layout with "é" on a key of its own: xdotool would otherwise map it
    // to a spare key code only while it types, and the window may read the
    // key after the mapping is gone. Set while the window is connected: the
    // server resets its keyboard when its last client leaves.
    ASSERT_EQ(Run("setxkbmap fr"), "");
    ASSERT_EQ(Xdotool("key Return space"), "");
    ASSERT_EQ(Xdotool("type h\xC3\xA9"), "");
    ASSERT_EQ(Xdotool("key ctrl+v"), "");
    std::vector<std::string> expected{"+3", "-3", "+4", " ", "-4", "h", "\xC3\xA9", "\x16"};
    ASSERT_TRUE(FramesUntil([&] { return Events().size() >= expected.size(); }))
        << ::testing::PrintToString(events);
    EXPECT_EQ(Events(), expected);
    EXPECT_GE(activity.keys, 5);  // Return, space, h, é, v (and Control)

    // Full screen: the picture sits in the middle, and the mouse counts from
    // its corner.
    ASSERT_TRUE(Render::Instance().FullScreen(true));
    ASSERT_TRUE(MoveTo(window, 112 + 20, 84 + 18, 20, 18));
    ASSERT_EQ(Xdotool("click 1"), "");
    ASSERT_TRUE(FramesUntil([&] { return activity.buttons == 6; }));
    ASSERT_TRUE(MoveTo(window, 5, 5, 5 - 112, 5 - 84));
    ASSERT_TRUE(Render::Instance().FullScreen(false));
    ASSERT_TRUE(MoveTo(window, 30, 40, 30, 40));
}

} // namespace
