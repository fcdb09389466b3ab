#pragma once
// The display tests' side of a demo program: the demo runs as a child with
// its standard input and output on pipes, takes commands line by line and
// prints its answers; the tests find its X window and compare the demo's
// own screen capture with an X screenshot taken by ImageMagick's import
// (colours only: X keeps no alpha).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pixels.h"

namespace testenv {

class DemoProcess {
public:
    DemoProcess() = default;
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;
    ~DemoProcess();

    bool Start(const std::vector<std::string>& argv);
    pid_t Pid() const { return pid_; }
    void Send(const std::string& line);
    // Lines starting with prefix (e.g. the demo's own reports) are kept
    // apart: Line never returns them, Apart lists them.
    void SetApart(const std::string& prefix) { apartPrefix_ = prefix; }
    const std::vector<std::string>& Apart() const { return apart_; }
    // Reads until done says so: false when nothing came for timeoutMs.
    bool WaitApart(const std::function<bool()>& done, int timeoutMs = 20000);
    // The next line, or "" when none came within the time.
    std::string Line(int timeoutMs = 20000);
    // Quits and waits: true when the demo ended cleanly.
    bool Quit();
    // The demo's first visible X window, "" when none showed in five seconds.
    std::string Window();

private:
    pid_t pid_ = 0;
    int toDemo_ = -1;
    int fromDemo_ = -1;
    std::string buffer_;
    std::deque<std::string> lines_;
    std::string apartPrefix_;
    std::vector<std::string> apart_;

    // Reads what came within the time into the lines: false when nothing did.
    bool Read(int timeoutMs);
};

// Sends "capture <path>" (the demo answers CAPTURED with a 32-bit BMP of
// width x height) and compares it with an X screenshot of the window. A
// mismatch saves both pictures under label. screen, when given, receives
// the screenshot.
::testing::AssertionResult ScreenMatchesCapture(DemoProcess& demo, const std::string& window, const std::string& dir,
                                                int width, int height, const std::string& label,
                                                Picture* screen = nullptr);

} // namespace testenv
