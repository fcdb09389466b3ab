/*
 * Checks how the log queue settings are read from an operations file and a deployment file, kept
 * in glb->logQueueConfig and used by HidePasswordInLogs. The fixture writes a valid pair of files
 * before each test, and a test overwrites what it needs before the first read, since a successful
 * read is kept. A refused read shows itself in two ways: the global stays null and an ERROR line
 * appears in logs/log.txt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basekit/foundation/process/globals.h"
#include "tests/support/testenv.h"
#include "wirekit/comm/logqueue.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

class LogQueueTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        std::filesystem::create_directories("operations");
        std::filesystem::create_directories("deployment");
        testenv::WriteFile("serverglobals.cfg", "monitorinterval = 60\n");
        WriteOperations("logs", "yes");
        // Two queues nested in the queues block; the negative ID is deliberate, as IDs are signed
        // numbers.
        WriteDeployment("errorlog = errors.log\n{ = queues\n{ = 12\nfile = twelve.log\n}\n{ = -3\nfile = minus.log\n}\n}\n");
    }
    void TearDown() override {
        // The configuration lives until the process ends; the test's globals do not.
        delete Config();
        // The pointer just freed must not stay behind in glb. Both steps come before the base
        // TearDown because they still need glb.
        glb->logQueueConfig = nullptr;
        FoundationTest::TearDown();
    }

    // Null until a read succeeds, which the delete in TearDown tolerates.
    static LogQueueConfig* Config() { return static_cast<LogQueueConfig*>(glb->logQueueConfig); }
    static void WriteOperations(const std::string& logdir, const std::string& hide) {
        testenv::WriteFile("operations/log.operations", "logdir = " + logdir + "\nHidePasswordInLogs = " + hide + "\n");
    }
    static void WriteDeployment(const std::string& text) { testenv::WriteFile("deployment/log.deployment", text); }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
};

TEST_F(LogQueueTest, ReadsTheQueueConfiguration) {
    ASSERT_TRUE(ReadConfig());
    LogQueueConfig* config = Config();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->logDir, "logs/");
    EXPECT_TRUE(config->hidePasswords);
    EXPECT_EQ(config->errorQueue.fileName, "errors.log");
    ASSERT_EQ(config->queues.size(), 2u);
    EXPECT_EQ(config->queues.at(12)->fileName, "twelve.log");
    EXPECT_EQ(config->queues.at(-3)->fileName, "minus.log");
    // Reading only records the settings: no queue file is open yet and no renew time is set.
    EXPECT_EQ(config->queues.at(12)->file, nullptr);
    EXPECT_EQ(config->queues.at(12)->renewTime, 0);
    EXPECT_TRUE(HidePasswordInLogs());
}

TEST_F(LogQueueTest, DirectoryEndsWithASlash) {
    WriteOperations("logs/", "0");
    ASSERT_TRUE(ReadConfig());
    EXPECT_EQ(Config()->logDir, "logs/");
    EXPECT_FALSE(Config()->hidePasswords);
}

// An ID must be a whole number that fits: 4294967308 is 2^32 + 12 and would turn into 12 if cut to
// 32 bits. IDs are compared by value, so +5 collides with 5, while the message quotes the text as
// written. A quoted empty value gets its own message; a missing one is a store error.
TEST_F(LogQueueTest, BadSettingsAreRefusedWithTheirMessage) {
    struct Case {
        const char* logdir;
        const char* hide;
        const char* deployment;
        const char* message;  // the error line's text
    } cases[] = {
        {"\"\"", "1", "errorlog = e\n{ = queues\n}\n", "logdir is an empty string"},
        {"l", "1", "errorlog = \"\"\n{ = queues\n}\n", "errorlog is an empty string"},
        {"l", "1", "errorlog = e\n{ = queues\n{ = 12a\nfile = f\n}\n}\n", "Invalid queue ID: 12a"},
        {"l", "1", "errorlog = e\n{ = queues\n{ = x\nfile = f\n}\n}\n", "Invalid queue ID: x"},
        {"l", "1", "errorlog = e\n{ = queues\n{ = 4294967308\nfile = f\n}\n}\n", "Invalid queue ID: 4294967308"},
        {"l", "1", "errorlog = e\n{ = queues\n{ = 5\nfile = \"\"\n}\n}\n", "file is an empty string for queue 5"},
        {"l", "1", "errorlog = e\n{ = queues\n{ = 5\nfile = a\n}\n{ = +5\nfile = b\n}\n}\n",
         "Duplicate queue ID: +5"},
        // Store errors leave an empty line.
        {"l", "perhaps", "errorlog = e\n{ = queues\n}\n", ""},
        {"l", "1", "errorlog = e\n", ""},
        {"l", "1", "{ = queues\n}\n", ""},
        {"l", "1", "errorlog = e\n{ = queues\n{ = 5\n}\n}\n", ""},
        {"l", "1", "errorlog = e\n{ = queues\n{ = 5\nfile =\n}\n}\n", ""},
    };
    for (const Case& c : cases) {
        WriteOperations(c.logdir, c.hide);
        WriteDeployment(c.deployment);
        // Without a fresh log, a line from an earlier case could satisfy the check below.
        std::filesystem::remove("logs/log.txt");
        EXPECT_FALSE(ReadConfig()) << c.deployment;
        EXPECT_EQ(Config(), nullptr);
        // The newline ties the match to the end of the line, so an empty message matches only an
        // ERROR line without text.
        EXPECT_NE(Log().find(std::string("log - ERROR ") + c.message + "\n"), std::string::npos)
            << c.message << "\n" << Log();
    }
}

TEST_F(LogQueueTest, AFailedReadIsTriedAgain) {
    std::filesystem::remove("deployment/log.deployment");
    WriteOperations("logs", "no");
    // The file says no as well, so false proves little here; the null configuration and the two
    // log lines show that the read failed.
    EXPECT_FALSE(HidePasswordInLogs());
    EXPECT_EQ(Config(), nullptr);
    EXPECT_NE(Log().find("log - ERROR \n"), std::string::npos);
    EXPECT_NE(Log().find("log - ERROR LogMessage: Unable to read configuration, aborting\n"), std::string::npos);

    WriteDeployment("errorlog = e\n{ = queues\n}\n");
    WriteOperations("logs", "yes");
    EXPECT_TRUE(HidePasswordInLogs());
    ASSERT_NE(Config(), nullptr);
    // Read once: later changes of the files do not matter.
    WriteOperations("logs", "no");
    EXPECT_TRUE(HidePasswordInLogs());
}

TEST_F(LogQueueTest, MaskingDoesNotDependOnTheSetting) {
    WriteOperations("logs", "false");
    EXPECT_FALSE(HidePasswordInLogs());
    EXPECT_EQ(MaskPasswords("SetUserInfo = a,b,c"), "SetUserInfo = a, **********,c");
}

} // namespace
