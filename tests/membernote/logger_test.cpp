/*
 * Checks what the one shared Logger leaves in its file: the stamp and newline around a message,
 * the cut of an overlong line, which path is opened and when it is emptied, the result of a failed
 * write, and lines written by several threads. The fixture installs a manual clock that no test
 * here moves, so Stamp() can rebuild the expected stamp and whole files can be compared. Apart
 * from the failed write, a test switches logging on, prints, switches it off and only then reads
 * the file.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "membernote/logger.h"
#include "platform/clock.h"
#include "tests/support/testenv.h"

namespace {

using membernote::Logger;

class LoggerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        platform::SetClock(&clock_);
    }
    void TearDown() override {
        // The logger outlives the test, so it is switched off here even when an ASSERT left the
        // test early. The clock goes back too, because clock_ dies with the fixture.
        Logger::Instance().SetLogging(false, "");
        platform::SetClock(nullptr);
        TempDirTest::TearDown();
    }
    // The stamp of the manual clock's time in local time.
    std::string Stamp() {
        const time_t now = static_cast<time_t>(platform::UnixTime());
        tm local{};
        localtime_r(&now, &local);
        char text[32];
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return text;
    }
    // 2024-03-05 07:08:09 UTC: every field below ten.
    platform::ManualClock clock_{1000, 1709622489};
};

TEST_F(LoggerTest, WritesTimeStampedLinesOnlyWhileOn) {
    Logger& log = Logger::Instance();
    EXPECT_EQ(log.Printf("dropped %d", 1), 0);  // no file: nothing happens
    log.SetLogging(true, "member.log");
    EXPECT_EQ(log.Printf("Connection result: %d - %s", 0, "ok"), 0);
    // The message's own newline is kept and the logger adds another, hence the empty line expected
    // below.
    EXPECT_EQ(log.Printf("Starting listening thread\n"), 0);
    log.SetLogging(false, "");
    EXPECT_EQ(log.Printf("after %s", "off"), 0);
    const std::string stamp = Stamp();
    ASSERT_EQ(stamp.size(), 19u);
    EXPECT_EQ(testenv::ReadFile("member.log"),
              stamp + "\tConnection result: 0 - ok\n" + stamp + "\tStarting listening thread\n\n");
    // The user's own log: nobody else may read it.
    struct stat status {};
    ASSERT_EQ(stat("member.log", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(LoggerTest, LinesAreCutAt2047CharactersWithoutTheirNewline) {
    Logger& log = Logger::Instance();
    const std::string stamp = Stamp();
    const size_t room = Logger::kMaxLine - stamp.size() - 2;  // tab and newline
    struct Case {
        size_t length;
        std::string expected;
    };
    // With a limit of 2047, room is 2047 - 19 - 2 = 2026. That many characters fill the line
    // exactly, newline included; one more takes the newline's place, and of 3000 only 2027 remain.
    const Case cases[] = {
        {room, stamp + "\t" + std::string(room, 'x') + "\n"},
        {room + 1, stamp + "\t" + std::string(room + 1, 'x')},
        {3000, stamp + "\t" + std::string(room + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        log.SetLogging(true, "cut.log");
        log.Printf("%s", std::string(c.length, 'x').c_str());
        log.SetLogging(false, "");
        const std::string written = testenv::ReadFile("cut.log");
        EXPECT_LE(written.size(), Logger::kMaxLine);
        EXPECT_EQ(written, c.expected);
    }
}

TEST_F(LoggerTest, SecondSwitchOnKeepsTheFirstFileAndOpeningTruncates) {
    testenv::WriteFile("first.log", "an earlier run\n");
    Logger& log = Logger::Instance();
    log.SetLogging(true, "first.log");
    log.SetLogging(true, "second.log");
    log.Printf("one");
    log.SetLogging(false, "");
    EXPECT_EQ(testenv::ReadFile("first.log"), Stamp() + "\tone\n");
    struct stat status {};
    EXPECT_NE(stat("second.log", &status), 0);

    // Off and on again: the new path counts.
    log.SetLogging(true, "second.log");
    log.Printf("two");
    log.SetLogging(false, "");
    EXPECT_EQ(testenv::ReadFile("second.log"), Stamp() + "\ttwo\n");
}

TEST_F(LoggerTest, FailedWriteIsNegative) {
    Logger& log = Logger::Instance();
    // This device opens normally but refuses written data with "no space left". The error must
    // show in the very call that wrote, so it may not wait in a buffer until the file is closed.
    log.SetLogging(true, "/dev/full");
    EXPECT_LT(log.Printf("no room"), 0);
    EXPECT_LT(log.Write("no room\n"), 0);
}

TEST_F(LoggerTest, LinesOfSeveralThreadsStayWhole) {
    Logger& log = Logger::Instance();
    log.SetLogging(true, "threads.log");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    // Every thread writes half its lines, then waits while the log is
    // switched off and on again (which starts the file anew), then writes
    // the other half, all of them at once.
    std::mutex mutex;
    // The main thread and the writers wait on this one variable for different conditions, so
    // notify_all is needed: a single wake-up could go to a writer that is not yet allowed to
    // continue.
    std::condition_variable changed;
    int held = 0;
    bool switched = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                if (i == kLines / 2) {
                    // The lock ends with this block. Held during Printf, it would line the threads
                    // up and hide a missing lock in the logger.
                    std::unique_lock<std::mutex> lock(mutex);
                    ++held;
                    changed.notify_all();
                    changed.wait(lock, [&] { return switched; });
                }
                log.Printf("thread %d line %03d %s", t, i, std::string(100, 'a' + t).c_str());
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held == kThreads; });
        log.SetLogging(false, "");
        log.SetLogging(true, "threads.log");
        switched = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    log.SetLogging(false, "");

    const std::string text = testenv::ReadFile("threads.log");
    const std::string stamp = Stamp();
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.size(), stamp.size() + 1 + 18 + 100) << line;
        EXPECT_EQ(line.compare(0, stamp.size() + 8, stamp + "\tthread "), 0) << line;
        // Only lines written after the switch.
        EXPECT_GE(std::stoi(line.substr(stamp.size() + 15, 3)), kLines / 2) << line;
        at = end + 1;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * (kLines - kLines / 2)));
}

} // namespace
