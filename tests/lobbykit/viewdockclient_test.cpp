// The browser host client against a host program of the tests' own
// ("viewdockfake" copied to "viewdock" for the run): its commands' bytes,
// the host's window messages between the two processes, and a host that
// never answers, on the manual clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "lobbykit/browser/viewdockclient.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/window.h"
#include "tests/lobbykit/programfolderlock.h"
#include "tests/support/guibench.h"

namespace {

namespace fs = std::filesystem;
using common::ViewdockClient;

// The frame's sleep moves the clock and gives the host a moment of real
// time to run.
class FrameClock : public platform::ManualClock {
public:
    void Sleep(uint32_t ms) override {
        ManualClock::Sleep(ms);
        // One real millisecond, however long the sleep on the manual clock was, so a wait of
        // fifteen seconds costs the run only a few real milliseconds.
        usleep(1000);
    }
};

// Puts the fake host beside the test program under the name the client starts, and gives each test
// a runtime folder of its own. TearDown undoes this in reverse, with the lock released last.
class ViewdockClientTest : public GuiBenchTest {
protected:
    void SetUp() override {
        // The host's path lies in the program folder and not in the test's own, so the lock is
        // held from before the copy is made until after it is removed.
        lock_.Acquire();
        GuiBenchTest::SetUp();
        platform::SetClock(&frameClock);
        glb->minFrameTime = 10;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // An unset variable and an empty one are different states, so the flag is kept beside the
        // text. The text is copied because the setenv below may invalidate the pointer.
        hadRuntime_ = runtime != nullptr;
        oldRuntime_ = runtime ? runtime : "";
        // Readable by the owner alone, as a runtime folder has to be.
        ASSERT_EQ(mkdir("run", 0700), 0);
        setenv("XDG_RUNTIME_DIR", (Dir() + "/run").c_str(), 1);
        unsetenv("VIEWDOCK_FAKE");
        // copy_file fails when its target exists, so a copy left by an earlier run has to go
        // first.
        fs::remove(Host());
        fs::copy_file(fs::path(platform::ProgramFolder()) / "viewdockfake", Host());
    }
    void TearDown() override {
        fs::remove(Host());
        unsetenv("VIEWDOCK_FAKE");
        // The bench's own clock comes back before its TearDown runs, as frameClock ends with this
        // fixture.
        platform::SetClock(&clock);
        GuiBenchTest::TearDown();
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
        lock_.Release();
    }
    ProgramFolderLock lock_;
    static fs::path Host() { return fs::path(platform::ProgramFolder()) / "viewdock"; }
    // The handle as a decimal number, the form in which the host's log names a window.
    static std::string Number(HWND w) { return std::to_string(reinterpret_cast<uintptr_t>(w)); }
    static std::vector<std::string> HostLog() {
        // A line counts once its line break is there; an unfinished last line is left out.
        std::vector<std::string> lines;
        std::string text = testenv::ReadFile("viewdock.log"), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

    FrameClock frameClock;

private:
    bool hadRuntime_ = false;
    std::string oldRuntime_;
};

TEST(ViewdockCommands, DataAsSent) {
    // Six 32-bit values, low byte first, 24 bytes in all: 0x80001234 becomes 34 12 00 80, and -3
    // becomes FD FF FF FF.
    EXPECT_EQ(ViewdockClient::CreateData(0x80001234u, 7, 1, 2, -3, 0x01020304),
              (std::vector<uint8_t>{0x34, 0x12, 0x00, 0x80, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF,
                                    4, 3, 2, 1}));
    EXPECT_EQ(ViewdockClient::HandleData(0x80000102u), (std::vector<uint8_t>{2, 1, 0, 0x80}));
    std::vector<uint8_t> url = ViewdockClient::ShowURLData(5, std::string(1500, 'u'));
    // Four bytes of window and a fixed text field of 1,024. Of 1,500 letters 1,023 remain, so that
    // the last byte can be the closing zero.
    ASSERT_EQ(url.size(), 1028u);
    EXPECT_EQ(url[0], 5);
    EXPECT_EQ(std::string(url.begin() + 4, url.begin() + 1027), std::string(1023, 'u'));
    EXPECT_EQ(url[1027], 0);
    url = ViewdockClient::ShowURLData(5, "https://x");
    EXPECT_EQ(std::string(url.begin() + 4, url.begin() + 13), "https://x");
    // The nine characters end at byte 13, and the other 1,015 bytes are zero, not leftovers of
    // memory.
    EXPECT_EQ(std::vector<uint8_t>(url.begin() + 13, url.end()), std::vector<uint8_t>(1015, 0));
}

TEST_F(ViewdockClientTest, DrivesTheHostProgram) {
    ViewdockClient& client = ViewdockClient::Instance();
    HWND browser = client.Create(7, 1, 2, -3, 4);
    ASSERT_NE(browser, nullptr) << testenv::ReadFile("logs/log.txt");
    // The main window's number as other processes know it; the host logs it for command 1, while
    // the later commands name the browser window.
    const std::string main = std::to_string(platform::OpenWindowToOtherProcesses(window));
    EXPECT_TRUE(client.ShowURL(std::string(1500, 'u')));
    EXPECT_TRUE(client.StopAndHide());
    EXPECT_TRUE(client.Destroy());
    HWND second = client.Create(0, 0, 0, 0, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, browser);
    const std::string b = Number(browser);
    // One "started" line for two Create calls shows that the host outlives Destroy. The sizes 24,
    // 1028 and 4 are those of the data checked in DataAsSent.
    EXPECT_EQ(HostLog(), (std::vector<std::string>{
                             "started " + main,
                             "command 1 size 24 window " + main + " 7 1 2 -3 4 made " + b,
                             "command 3 size 1028 window " + b + " url 1023 zero-filled",
                             "command 4 size 4 window " + b,
                             "command 2 size 4 window " + b,
                             "command 1 size 24 window " + main + " 0 0 0 0 0 made " + Number(second),
                         }))
        << "a live host is not started again";
}

TEST_F(ViewdockClientTest, HostThatNeverAnswersCostsFifteenSecondsPerCall) {
    // Set before the first call, since that is the one that starts the host.
    setenv("VIEWDOCK_FAKE", "silent", 1);
    // Frames of a whole second need few steps for the fifteen seconds, but may overshoot by a
    // step, hence the upper bound of 17,000 below.
    glb->minFrameTime = 1000;
    ViewdockClient& client = ViewdockClient::Instance();
    const uint64_t start = frameClock.MonotonicMs();
    EXPECT_EQ(client.Create(1, 2, 3, 4, 5), nullptr);
    const uint64_t waited = frameClock.MonotonicMs() - start;
    EXPECT_GE(waited, 15000u);
    EXPECT_LT(waited, 17000u);
    EXPECT_FALSE(client.ShowURL("https://x"));
    EXPECT_GE(frameClock.MonotonicMs() - start, 30000u) << "the next call waits for a host again";
}

TEST_F(ViewdockClientTest, WithoutTheHostProgramEveryCallFails) {
    // SetUp made the copy, so it is taken away again here; TearDown's own remove accepts a file
    // that is already gone.
    fs::remove(Host());
    ViewdockClient& client = ViewdockClient::Instance();
    EXPECT_EQ(client.Create(1, 2, 3, 4, 5), nullptr);
    EXPECT_FALSE(client.ShowURL("https://x"));
    EXPECT_FALSE(client.StopAndHide());
    EXPECT_FALSE(client.Destroy());
}

} // namespace
