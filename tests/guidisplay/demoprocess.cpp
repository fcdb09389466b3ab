/*
 * Runs a demo program as a child process with pipes on its standard input and output, and checks
 * its screen against what X shows. Start must succeed before anything else is used. Commands go
 * out through Send. Read collects output in a buffer, cuts it into lines and sorts them into two
 * stores, which Line and WaitApart consult while calling Read for more. The capture comparison
 * uses the same command and answer channel, so earlier answers must have been taken from the queue
 * first.
 */
#include "tests/guidisplay/demoprocess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/testenv.h"
#include "tests/support/tool.h"

extern char** environ;

namespace testenv {

DemoProcess::~DemoProcess() {
    if (toDemo_ >= 0) close(toDemo_);
    if (fromDemo_ >= 0) close(fromDemo_);
    // pid_ is above zero only while a child is still unreaped, so a demo that Quit has already
    // collected is not signalled again.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool DemoProcess::Start(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (args.empty() || pipe(in) != 0 || pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Without this the child would hold the write end of its own input and never see it close.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // argv[0] is used as a path, with no PATH search.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toDemo_ = in[1];
    fromDemo_ = out[0];
    // After a failed spawn pid_ has no dependable value, and the destructor would kill whatever it
    // named.
    if (rc != 0) pid_ = 0;
    return rc == 0;
}

void DemoProcess::Send(const std::string& line) { (void)!write(toDemo_, (line + "\n").data(), line.size() + 1); }

bool DemoProcess::Read(int timeoutMs) {
    struct pollfd p{fromDemo_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    char chunk[256];
    const ssize_t n = read(fromDemo_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    // An unfinished tail stays in buffer_: "STATE 50" yields no line until " 40\n" arrives.
    for (std::string::size_type end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        // An empty prefix would match every line, hence the first test.
        if (!apartPrefix_.empty() && line.rfind(apartPrefix_, 0) == 0) {
            apart_.push_back(line);
        } else {
            lines_.push_back(line);
        }
    }
    return true;
}

// The time-out restarts with each chunk Read receives, so the whole wait can exceed timeoutMs.
std::string DemoProcess::Line(int timeoutMs) {
    while (lines_.empty()) {
        if (!Read(timeoutMs)) return "";
    }
    std::string line = lines_.front();
    lines_.pop_front();
    return line;
}

bool DemoProcess::WaitApart(const std::function<bool()>& done, int timeoutMs) {
    while (!done()) {
        if (!Read(timeoutMs)) return false;
    }
    return true;
}

// Polls for about ten seconds (200 times 50 ms). On a time-out pid_ stays set, leaving the kill to
// the destructor.
bool DemoProcess::Quit() {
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

std::string DemoProcess::Window() {
    for (int i = 0; i < 50; ++i) {
        const ToolResult ids = RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
        if (ids.started && ids.exitCode == 0 && !ids.out.empty()) return ids.out.substr(0, ids.out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

::testing::AssertionResult ScreenMatchesCapture(DemoProcess& demo, const std::string& window, const std::string& dir,
                                                int width, int height, const std::string& label,
                                                Picture* screen) {
    const std::string capture = dir + "/" + label + ".bmp";
    demo.Send("capture " + capture);
    const std::string answer = demo.Line();
    if (answer != "CAPTURED") return ::testing::AssertionFailure() << "capture answered \"" << answer << "\"";
    const std::string shot = dir + "/" + label + ".rgb";
    const ToolResult taken = RunTool(
        {"import", "-display", std::getenv("DISPLAY"), "-window", window, "-depth", "8", "rgb:" + shot});
    // Sent before the result is checked, so a demo that holds its frames after a capture goes on
    // even when import failed.
    demo.Send("resume");
    if (!taken.started || taken.exitCode != 0) return ::testing::AssertionFailure() << "import failed";
    const std::string bmp = ReadFile(capture);
    const std::string rgb = ReadFile(shot);
    const size_t pixels = static_cast<size_t>(width) * height;
    // A 54-byte header precedes four bytes per pixel: 800 x 600 needs 1920054 bytes, against
    // 1440000 for the raw RGB.
    if (bmp.size() != 54 + pixels * 4 || rgb.size() != pixels * 3) {
        return ::testing::AssertionFailure() << "sizes " << bmp.size() << " and " << rgb.size();
    }
    Picture drawn, shown;
    drawn.width = shown.width = width;
    drawn.height = shown.height = height;
    drawn.pixels.assign(pixels * 4, 0);
    shown.pixels.assign(pixels * 4, 0);
    for (size_t i = 0; i < pixels; ++i) {
        for (size_t c = 0; c < 3; ++c) drawn.pixels[i * 4 + c] = static_cast<uint8_t>(bmp[54 + i * 4 + c]);
        // RGB to the memory order blue, green, red.
        for (size_t c = 0; c < 3; ++c) shown.pixels[i * 4 + c] = static_cast<uint8_t>(rgb[i * 3 + 2 - c]);
        drawn.pixels[i * 4 + 3] = shown.pixels[i * 4 + 3] = 255;
    }
    if (screen) *screen = shown;
    return SamePicture(shown, drawn, label);
}

} // namespace testenv
