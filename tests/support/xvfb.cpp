/*
 * Runs Xvfb as a child process and drives real SDL windows on it through xdotool. Start finds the
 * server, forks it and waits on a pipe for its display number, which SetUp exports as DISPLAY
 * before it switches the window backend to SDL. The helpers then alternate between running frames
 * in this process and asking xdotool, a separate X client, what the server shows. TearDown goes
 * the opposite way, from the window manager down to the server. Recorded calls sit in a static
 * vector because the callback that fills it is static.
 */
#include "tests/support/xvfb.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "platform/window.h"

namespace testenv {
namespace {

std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With <= an empty entry at the very end is tried too; after the last entry start becomes
    // size() + 1, which ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

} // namespace

bool VirtualDisplay::Start(const std::string& screen) {
    std::string xvfb = FindXvfb();
    // A server that already runs is left alone and the second Start fails.
    if (xvfb.empty() || pid_ > 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    // -noreset: the server would start anew whenever its last client goes,
    // and a program connecting meanwhile (one started by another that has
    // just ended) is refused.
    const char* argv[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                          "-nolisten", "tcp", "-noreset", nullptr};
    // Taken before the fork so that the child can tell whether its parent died before prctl took
    // effect; in that case no death signal would come.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server must not outlive a test process that dies (an X client
        // whose server disappears exits at once), nor hold its output open:
        // the runner reading that output would wait for ever.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // If descriptors 0 to 2 were closed, open may return one of them, and closing it would
            // undo the redirection.
            if (null > 2) close(null);
        }
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor the server inherits
        execv(argv[0], const_cast<char**>(argv));
        // The parent sees a failed exec as an end of file on the pipe without any digits.
        _exit(127);
    }
    // While this process held a write end, read would see no end of file from a dead server and
    // the loop would sit out its timeout.
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        pid_ = 0;
        return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    // The 20 seconds apply to each byte, not to the whole number. "99" and a line break give the
    // display ":99".
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // pid_ stays set here, so Stop or the destructor still ends and reaps the child.
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
}

void VirtualDisplay::Stop() {
    // The check matters twice: kill with pid 0 would signal the whole process group, and the
    // destructor calls Stop again after TearDown did.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
    display_.clear();
}

} // namespace testenv

void VirtualDisplayTest::SetUp() {
    FoundationTest::SetUp();
    ASSERT_TRUE(display_.Start("1024x768x24")) << "Xvfb is missing or did not start (scripts/install-deps installs it)";
    setenv("DISPLAY", display_.Name().c_str(), 1);
    // A driver named in the environment would override SDL's own choice and could keep the windows
    // off the X server.
    unsetenv("SDL_VIDEODRIVER");
    platform::SetWindowBackend(platform::WindowBackend::Sdl);
}

std::vector<testenv::GuiCall> VirtualDisplayTest::calls_;

void VirtualDisplayTest::TearDown() {
    if (ownManager_ && glb && glb->winCtrl) {
        glb->winCtrl->RemoveAll();
        delete glb->winCtrl;
        glb->winCtrl = nullptr;
    }
    ownManager_ = false;
    calls_.clear();
    xExit();
    platform::SetWindowBackend(platform::WindowBackend::Memory);  // unloads SDL while the server still runs
    unsetenv("DISPLAY");
    display_.Stop();
    msgcoord::Coordinator::Instance().ProcessQueue();
    FoundationTest::TearDown();
}

std::string VirtualDisplayTest::Run(const std::string& line) {
    FILE* pipe = popen((line + " 2>&1").c_str(), "r");
    if (!pipe) return "failed";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "failed: " + out;
    return out;
}

std::string VirtualDisplayTest::OwnWindow() {
    const std::string ids = Xdotool("search --onlyvisible --pid " + std::to_string(getpid()));
    // xdotool prints one id per line and the first is taken; an answer without a line break counts
    // as no window.
    const std::string::size_type end = ids.find('\n');
    return end == std::string::npos ? std::string() : ids.substr(0, end);
}

std::string VirtualDisplayTest::WindowNamed(const std::string& name) {
    const std::string ids = Xdotool("search --onlyvisible --class '.*'");
    if (ids.rfind("failed", 0) == 0) return std::string();
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        // Run keeps the line break that ends the title, so the comparison adds one. A window that
        // vanishes meanwhile gives "failed..." and does not match.
        if (!id.empty() && Xdotool("getwindowname " + id) == name + "\n") return id;
    }
    return std::string();
}

std::string VirtualDisplayTest::KeyTo(const std::string& window, const std::string& key) {
    const std::string focused = Xdotool("windowfocus " + window);
    // windowfocus prints nothing when it succeeds, so any text is an error, returned without
    // pressing the key.
    return focused.empty() ? Xdotool("key " + key) : focused;
}

bool VirtualDisplayTest::FramesUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < 500; ++frame) {
        xHandler();
        msgcoord::Coordinator::Instance().ProcessQueue();
        // Asked after the frame and the queue, so at least one frame runs even if the condition
        // held before.
        if (done()) return true;
    }
    return false;
}

std::string VirtualDisplayTest::AwaitOwnWindow() {
    std::string window;
    // The lambda stores each answer in window, so after the last frame without success it is still
    // "".
    FramesUntil([&] { return !(window = OwnWindow()).empty(); });
    return window;
}

std::string VirtualDisplayTest::PointerTo(const std::string& window, int x, int y) {
    return Xdotool("mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
}

void VirtualDisplayTest::StartClientGui(const std::string& application) {
    calls_.clear();
    SetApplicationName(application.c_str());
    SetMinimumFrameTime(0);
    ASSERT_TRUE(InitClientGUI(800, 600));
    ASSERT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    ASSERT_TRUE(Render::Instance().SetScreenWindowProperties(false, false, false));
    // The test's picture starts as its black ground: the window shows it
    // (a frame without a picture would not reach the screen).
    Rgb black(0, 0, 0);
    Render::Instance().ClearScreen(black);
    if (!glb->winCtrl) {
        glb->winCtrl = new CWinCtrl;
        glb->winCtrl->Create();
        ownManager_ = true;
    }
}

void VirtualDisplayTest::RecordCall(long message, long windowId, long a, long b, void* data) {
    calls_.push_back(testenv::GuiCall{message, windowId, a, b, data});
}

bool VirtualDisplayTest::Called(long message, long windowId, long a) {
    for (const testenv::GuiCall& call : calls_) {
        // The values b and data are not compared.
        if (call.message == message && call.window == windowId && call.a == a) return true;
    }
    return false;
}
