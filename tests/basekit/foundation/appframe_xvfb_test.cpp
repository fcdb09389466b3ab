// The frame with a real SDL window on a virtual X server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "basekit/foundation/app/appframe.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/app/xglobals.h"
#include "platform/window.h"
#include "tests/support/testenv.h"

extern char** environ;

// SDL's video start-up opens the session bus through libdbus, which keeps a
// buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// An X server on a free display, stopped with the object.
class VirtualDisplay {
public:
    bool Start() {
        std::string xvfb = FindXvfb();
        if (xvfb.empty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                              "-nolisten", "tcp", nullptr};
        int rc = posix_spawn(&pid_, xvfb.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = 0;
            return false;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

class QuitListener : public msgcoord::Subscriber {
public:
    QuitListener() { AddSubscription("UserWantToQuit"); }
    void HandleMessage(const msgcoord::Message&) override { ++count; }
    int count = 0;
};

class XvfbFrameTest : public FoundationTest {};

TEST_F(XvfbFrameTest, CloseOnARealWindowAsksToQuitAndKeepsTheWindow) {
    VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb is missing or did not start (scripts/install-deps installs it)";
    setenv("DISPLAY", display.Name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    platform::SetWindowBackend(platform::WindowBackend::Sdl);
    SetApplicationName("XvfbFrameTest");

    ASSERT_TRUE(InitClientGUI(320, 240));
    EXPECT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    SetMinimumFrameTime(20);
    QuitListener listener;
    HWND window = sglb->mainWindow;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(xHandler(), 0);  // the server's first events come in

    ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    EXPECT_EQ(xHandler(), 0);
    EXPECT_TRUE(platform::IsWindow(window));
    EXPECT_EQ(xDoUserWantToQuit(), 1);
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(listener.count, 1);

    xExit();
    EXPECT_FALSE(platform::IsWindow(window));
    platform::SetWindowBackend(platform::WindowBackend::Memory);  // lets SDL go before the server
    unsetenv("DISPLAY");
}

} // namespace
