// The window manager on a real display: the demo program opens its SDL
// window on a virtual X server, xdotool clicks and drags in it, and the
// demo's own screen capture is compared with an X screenshot taken by
// ImageMagick's import (colours only: X keeps no alpha). Fails, never
// skips, without Xvfb, xdotool or import.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace {

// The demo as a child with its standard input and output on pipes.
class Demo {
public:
    bool Start(const std::string& path) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toDemo_ = in[1];
        fromDemo_ = out[0];
        return rc == 0;
    }
    ~Demo() {
        if (toDemo_ >= 0) close(toDemo_);
        if (fromDemo_ >= 0) close(fromDemo_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    void Send(const std::string& line) { (void)!write(toDemo_, (line + "\n").data(), line.size() + 1); }
    // The next line, or "" when none came within the time.
    std::string Line(int timeoutMs = 20000) {
        for (;;) {
            const std::string::size_type end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            struct pollfd p{fromDemo_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) != 1) return "";
            char chunk[256];
            const ssize_t n = read(fromDemo_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Quits and waits: true when the demo ended cleanly.
    bool Quit() {
        Send("quit");
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    pid_t pid_ = 0;
    int toDemo_ = -1;
    int fromDemo_ = -1;
    std::string buffer_;
};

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
    std::vector<WindowState> State(Demo& demo) {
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
    Demo demo;
    ASSERT_TRUE(demo.Start(GUIDEMO_PATH));
    ASSERT_EQ(demo.Line(), "READY");
    std::string window;
    for (int i = 0; i < 50 && window.empty(); ++i) {
        std::string ids = Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(demo.Pid())});
        if (ids != "failed") window = ids.substr(0, ids.find('\n'));
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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
    const std::string capture = Dir() + "/capture.bmp";
    demo.Send("capture " + capture);
    ASSERT_EQ(demo.Line(), "CAPTURED");
    const std::string shot = Dir() + "/shot.rgb";
    ASSERT_NE(Run({"import", "-display", getenv("DISPLAY"), "-window", window, "-depth", "8", "rgb:" + shot}),
              "failed");
    const std::string bmp = testenv::ReadFile(capture);
    const std::string rgb = testenv::ReadFile(shot);
    ASSERT_EQ(bmp.size(), 54u + 800 * 600 * 4);
    ASSERT_EQ(rgb.size(), 800u * 600 * 3);
    testenv::Picture drawn, shown;
    drawn.width = shown.width = 800;
    drawn.height = shown.height = 600;
    drawn.pixels.assign(800 * 600 * 4, 0);
    shown.pixels.assign(800 * 600 * 4, 0);
    for (int i = 0; i < 800 * 600; ++i) {
        for (int c = 0; c < 3; ++c) drawn.pixels[i * 4 + c] = static_cast<uint8_t>(bmp[54 + i * 4 + c]);
        // RGB to the memory order blue, green, red.
        for (int c = 0; c < 3; ++c) shown.pixels[i * 4 + c] = static_cast<uint8_t>(rgb[i * 3 + 2 - c]);
        drawn.pixels[i * 4 + 3] = shown.pixels[i * 4 + 3] = 255;
    }
    EXPECT_TRUE(testenv::SamePicture(shown, drawn, "screen"));
    EXPECT_TRUE(demo.Quit());
}

} // namespace
