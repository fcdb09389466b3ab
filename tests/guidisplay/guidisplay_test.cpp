// The window manager on a real display: the demo program opens its SDL
// window on a virtual X server, xdotool clicks and drags in it, and the
// demo's own screen capture is compared with an X screenshot taken by
// ImageMagick's import (colours only: X keeps no alpha). Fails, never
// skips, without Xvfb, xdotool or import.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/guidisplay/demoprocess.h"
#include "tests/support/pixels.h"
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
    // Starts the demo program with the arguments and finds its window;
    // check HasFatalFailure after it.
    void StartDemo(DemoProcess& demo, const std::vector<std::string>& arguments, std::string& window) {
        ASSERT_TRUE(testenv::HaveTool("xdotool")) << "xdotool is missing (scripts/install-deps installs it)";
        ASSERT_TRUE(testenv::HaveTool("import"))
            << "ImageMagick's import is missing (scripts/install-deps installs it)";
        std::vector<std::string> argv{GUIDEMO_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(demo.Start(argv));
        ASSERT_EQ(demo.Line(), "READY");
        window = demo.Window();
        ASSERT_FALSE(window.empty());
    }
    // xdotool on the demo's window, then a moment for the frames.
    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_NE(Run(args), "failed") << args[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Screenshots of what the screen shows where the window stands (kept
    // in the test output folder as name.png) until one shows what shown
    // looks for; the deadline guards against a screen that never shows it.
    // (The screen, not the window: X gives black for a window's covered
    // parts.)
    testenv::Picture AwaitScreen(const std::string& window, const std::string& name,
                                 const std::function<bool(const testenv::Picture&)>& shown) {
        std::istringstream geometry(Run({"xdotool", "getwindowgeometry", "--shell", window}));
        std::string x = "0", y = "0", width = "0", height = "0";
        for (std::string line; std::getline(geometry, line);) {
            for (auto [key, value] : {std::pair<const char*, std::string*>{"X=", &x},
                                      {"Y=", &y},
                                      {"WIDTH=", &width},
                                      {"HEIGHT=", &height}}) {
                if (line.rfind(key, 0) == 0) *value = line.substr(std::string(key).size());
            }
        }
        const std::string path = testenv::TestOutputDir() + "/" + name + ".png";
        const std::string crop = width + "x" + height + "+" + x + "+" + y;
        testenv::Picture picture;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            picture = testenv::Picture();
            if (Run({"import", "-window", "root", "-crop", crop, "+repage", path}) != "failed") {
                testenv::ReadPng(path, picture);
            }
        } while (!(picture.width > 0 && shown(picture)) && std::chrono::steady_clock::now() < deadline);
        return picture;
    }
    // Asks the demo until its answer to the question is the one awaited;
    // the last answer.
    std::string AwaitAnswer(DemoProcess& demo, const std::string& question, const std::string& awaited) {
        std::string answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            demo.Send(question);
            answer = demo.Line();
        } while (answer != awaited && std::chrono::steady_clock::now() < deadline);
        return answer;
    }
};

TEST_F(GuiDisplayTest, ClicksActivateAndAHandleDragsAndTheScreenMatchesTheCapture) {
    DemoProcess demo;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartDemo(demo, {}, window));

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

// Two programs on one display without a window manager: the second one's
// window lay over the first one's and went. The first window shows its own
// picture again (not the one that lay over it), and the first key typed
// (to no window in particular) and the first click reach it.
TEST_F(GuiDisplayTest, AWindowUncoveredIsDrawnAgainAndTakesTheFirstKeyAndClick) {
    DemoProcess under;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(StartDemo(under, {}, window));
    const uint32_t black = 0xFF000000u, red = 0xFFC82828u, green = 0xFF30A050u;
    {
        DemoProcess over;  // at the same place, on a green screen
        std::string overWindow;
        ASSERT_NO_FATAL_FAILURE(StartDemo(over, {"30A050"}, overWindow));
        const testenv::Picture covered =
            AwaitScreen(window, "covered", [&](const testenv::Picture& p) { return p.At(400, 500) == green; });
        ASSERT_EQ(covered.At(400, 500), green) << "the second window does not lie over the first (covered.png)";
        Xdotool({"mousemove", "--window", overWindow, "400", "500"});  // the pointer rests there
        EXPECT_TRUE(over.Quit());
    }
    const testenv::Picture uncovered =
        AwaitScreen(window, "uncovered", [&](const testenv::Picture& p) { return p.At(400, 500) == black; });
    EXPECT_EQ(uncovered.At(400, 500), black) << "the picture that lay over it stays (uncovered.png)";
    EXPECT_EQ(uncovered.At(100, 150), red) << "uncovered.png";

    Xdotool({"key", "a"});
    EXPECT_EQ(AwaitAnswer(under, "keys", "KEYS 1"), "KEYS 1") << "the first key went nowhere";

    // One click beside the windows: the active one (the right) is no more.
    Xdotool({"mousemove", "--window", window, "700", "500", "mousedown", "1"});
    Xdotool({"mouseup", "1"});
    std::vector<WindowState> s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        s = State(under);
    } while (!(s.size() == 2 && s[1].active == 0) && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].active, 0) << "the first click went nowhere";
    EXPECT_TRUE(under.Quit());
}

} // namespace
