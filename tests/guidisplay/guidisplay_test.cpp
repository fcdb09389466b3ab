// The window manager on a real display: the demo program opens its SDL
// window on a virtual X server, xdotool clicks and drags in it, and the
// demo's own screen capture is compared with an X screenshot taken by
// ImageMagick's import (colours only: X keeps no alpha). Fails, never
// skips, without Xvfb, xdotool or import.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/guidisplay/demoprocess.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

namespace {

using testenv::DemoProcess;

struct WindowState {
    long x = 0, y = 0;
    int active = -1;
};

class GuiDisplayTest : public VirtualDisplayTest {
protected:
    std::string Run(const std::vector<std::string>& argv) {
        testenv::ToolResult r = testenv::RunTool(argv);
        return r.started && r.exitCode == 0 ? r.out : "failed";
    }
    // Asks the demo where its windows are and which is active.
    std::vector<WindowState> State(DemoProcess& demo) {
        demo.Send("state");
        std::vector<WindowState> states;
        for (std::string line = demo.Line(); !line.empty() && line != "END"; line = demo.Line()) {
            std::istringstream in(line);
            long id = 0;
            WindowState s;
            in >> id >> s.x >> s.y >> s.active;
            states.push_back(s);
        }
        return states;
    }
    // xdotool on the demo's window, then a moment for the frames.
    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_NE(Run(args), "failed") << args[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
};

TEST_F(GuiDisplayTest, ClicksActivateAndAHandleDragsAndTheScreenMatchesTheCapture) {
    ASSERT_TRUE(testenv::HaveTool("xdotool")) << "xdotool is missing (scripts/install-deps installs it)";
    ASSERT_TRUE(testenv::HaveTool("import")) << "ImageMagick's import is missing (scripts/install-deps installs it)";
    DemoProcess demo;
    ASSERT_TRUE(demo.Start({GUIDEMO_PATH}));
    ASSERT_EQ(demo.Line(), "READY");
    const std::string window = demo.Window();
    ASSERT_FALSE(window.empty());

    // A click on no window deactivates both; a click on the front one
    // activates it. The window manager reads the mouse once a frame, so
    // press and release come apart.
    struct Click {
        const char* x;
        const char* y;
        int leftActive, rightActive;
    };
    std::vector<WindowState> s;
    for (const Click& click : {Click{"700", "500", 0, 0}, Click{"500", "200", 0, 1}}) {
        Xdotool({"mousemove", "--window", window, click.x, click.y, "mousedown", "1"});
        Xdotool({"mouseup", "1"});
        s = State(demo);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].active, click.leftActive) << click.x;
        EXPECT_EQ(s[1].active, click.rightActive) << click.x;
    }

    // Dragged by its handle, the left window follows the pointer.
    Xdotool({"mousemove", "--window", window, "60", "60"});
    Xdotool({"mousedown", "1"});
    Xdotool({"mousemove", "--window", window, "110", "85"});
    Xdotool({"mousemove", "--window", window, "160", "110"});
    Xdotool({"mouseup", "1"});
    s = State(demo);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].x, 150);
    EXPECT_EQ(s[0].y, 100);

    // What the demo drew is what the X server shows.
    Xdotool({"mousemove", "--window", window, "790", "590"});
    EXPECT_TRUE(testenv::ScreenMatchesCapture(demo, window, Dir(), 800, 600, "screen"));
    EXPECT_TRUE(demo.Quit());
}

} // namespace
