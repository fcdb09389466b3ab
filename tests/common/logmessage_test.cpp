/*
 * Checks how LogMessage and logMessageF turn a queue number into a dated file, and what they do
 * when that file or the configuration cannot be used. SetUp writes the configuration and sets the
 * clock; the configuration is read at the first logged message, so a test may still rewrite or
 * remove it before then. The tests read the queue files back and look for errors in the general
 * log, logs/log.txt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basekit/foundation/process/globals.h"
#include "common/logqueue/logmessage.h"
#include "tests/support/testenv.h"
#include "wirekit/comm/logqueue.h"

namespace {

namespace fs = std::filesystem;

// 2023-11-14 23:59:58 UTC, two seconds before the day's files change.
constexpr int64_t kBeforeMidnight = 1700006398;

class LogMessageTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        fs::create_directories("operations");
        fs::create_directories("deployment");
        testenv::WriteFile("serverglobals.cfg", "monitorinterval = 60\n");
        testenv::WriteFile("operations/log.operations", "logdir = queues/day\nHidePasswordInLogs = yes\n");
        WriteQueues("errors.log", "twelve.log");
        clock.SetWall(kBeforeMidnight);
    }
    // The configuration goes first, while glb still exists; clearing the pointer keeps the base
    // class from meeting a freed object.
    void TearDown() override {
        // The configuration lives until the process ends; the test's globals do not.
        delete static_cast<LogQueueConfig*>(glb->logQueueConfig);
        glb->logQueueConfig = nullptr;
        FoundationTest::TearDown();
    }

    void WriteQueues(const std::string& errorLog, const std::string& twelve) {
        testenv::WriteFile("deployment/log.deployment", "errorlog = \"" + errorLog + "\"\n{ = queues\n{ = 12\nfile = \"" +
                                                            twelve + "\"\n}\n{ = 5\nfile = blocked/five.log\n}\n}\n");
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static bool Logged(const std::string& line) { return Log().find("log - ERROR " + line + "\n") != std::string::npos; }
    // The mask includes the set-id and sticky bits, so a match with 0700 also shows that these are
    // off.
    static unsigned Mode(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask); }
};

TEST_F(LogMessageTest, WritesOneFilePerUtcDayAndSwitchesAtMidnight) {
    logMessageF(12, "table", "seat %d: %s", 3, "sits down");
    clock.Advance(1000);
    LogMessage("", 12, nullptr);
    EXPECT_EQ(testenv::ReadFile("queues/day/twelve.log20231114"),
              "20231114 235958 table: seat 3: sits down\n"
              "20231114 235959 Unknown Module: Empty Message\n");
    EXPECT_EQ(Mode("queues"), 0700u);
    EXPECT_EQ(Mode("queues/day"), 0700u);
    EXPECT_EQ(Mode("queues/day/twelve.log20231114"), 0600u);

    clock.Advance(1000);  // 00:00:00 of the next day
    LogMessage("table", 12, "next day");
    EXPECT_EQ(testenv::ReadFile("queues/day/twelve.log20231115"), "20231115 000000 table: next day\n");
    // The two lines take 41 and 46 bytes with their newlines; the new day's line must not be added
    // to them.
    EXPECT_EQ(testenv::ReadFile("queues/day/twelve.log20231114").size(), 87u);  // unchanged
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

TEST_F(LogMessageTest, AFileBeginningWithASlashIgnoresTheDirectory) {
    // The date is appended to the configured name as it stands, so "twelve-" becomes
    // twelve-20231114. The logger has to create the folder abs itself.
    WriteQueues("errors.log", Dir() + "/abs/twelve-");
    LogMessage("m", 12, "x");
    EXPECT_EQ(testenv::ReadFile(Dir() + "/abs/twelve-20231114"), "20231114 235958 m: x\n");
    EXPECT_FALSE(fs::exists("queues/day/" + Dir()));
}

TEST_F(LogMessageTest, AnUnknownQueueWritesToTheErrorLog) {
    LogMessage("m", 7, "lost");
    EXPECT_EQ(testenv::ReadFile("queues/day/errors.log20231114"), "20231114 235958 m: lost\n");
    EXPECT_TRUE(Logged("LogMessage: queue 7: unknown queue, using error log instead")) << Log();
    // This is 2^32 + 12: a number cut to 32 bits would wrongly reach queue 12.
    LogMessage("m", 4294967308L, "far");  // outside the configured number range
    EXPECT_TRUE(Logged("LogMessage: queue 4294967308: unknown queue, using error log instead")) << Log();
}

TEST_F(LogMessageTest, AFileThatCannotBeOpenedFallsBackAndIsTriedAgain) {
    fs::create_directories("queues/day");
    // With a plain file in the folder's place, opening blocked/five.log20231114 fails with
    // ENOTDIR.
    testenv::WriteFile("queues/day/blocked", "a file where a folder should be");
    LogMessage("m", 5, "first");
    EXPECT_EQ(testenv::ReadFile("queues/day/errors.log20231114"), "20231114 235958 m: first\n");
    EXPECT_TRUE(Logged("GetLogFile: could not open file queues/day/blocked/five.log20231114: Not a directory")) << Log();
    EXPECT_TRUE(Logged("LogMessage: queue 5: log file not open"));
    EXPECT_TRUE(Logged("LogMessage: queue 5: using error log instead"));

    // The failure must not be remembered: the next message creates the folder and reaches its own
    // queue again.
    fs::remove("queues/day/blocked");
    LogMessage("m", 5, "second");
    EXPECT_EQ(testenv::ReadFile("queues/day/blocked/five.log20231114"), "20231114 235958 m: second\n");
}

TEST_F(LogMessageTest, ALongTextIsCutToTheBuffer) {
    const std::string text(70000, 'x');
    // 65535 characters are kept and 4465 dropped; the shortened line is still written, with its
    // newline.
    logMessageF(12, "m", "%s", text.c_str());
    EXPECT_TRUE(Logged("logMessageF: queue 12: log message truncated")) << Log();
    EXPECT_EQ(testenv::ReadFile("queues/day/twelve.log20231114"),
              "20231114 235958 m: " + std::string(65535, 'x') + "\n");
}

using LogMessageDeathTest = LogMessageTest;

TEST_F(LogMessageDeathTest, AnUnreadableConfigurationEndsTheProcess) {
    // This style starts the test program anew for the child, which runs SetUp and the lines before
    // the statement again. It therefore reads its configuration after the removal.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::remove("deployment/log.deployment");
    EXPECT_EXIT(LogMessage("m", 12, "x"), ::testing::ExitedWithCode(1), "");
}

TEST_F(LogMessageDeathTest, AFailingErrorLogEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::create_directories("queues/day");
    testenv::WriteFile("queues/day/blocked", "");
    WriteQueues("blocked/errors.log", "twelve.log");
    // Queue 5 and the error log both lie below the plain file "blocked", so the fallback fails too
    // and nothing is left to write to.
    EXPECT_EXIT(LogMessage("m", 5, "x"), ::testing::ExitedWithCode(1), "");
    // Reached only by the parent: the queue itself still works.
    LogMessage("m", 12, "x");
    EXPECT_EQ(testenv::ReadFile("queues/day/twelve.log20231114"), "20231114 235958 m: x\n");
}

} // namespace
