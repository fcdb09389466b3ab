/*
 * Checks what zr::log::Log writes to logs/log.txt and when it writes at all. A log is switched on
 * by the access code in log.cas, which is read when the log is made, so a test has to write that
 * file before constructing its log. The fixture sets the wall clock to a known second, which lets
 * the tests compare whole lines, time stamp included.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "tests/support/testenv.h"

namespace {

// The switch cases need a code longer than 39 characters with at least one lower-case letter;
// otherwise the shortened or upper-case variant would equal the code itself.
const std::string kCode = CASINO_LOG_ACCESS_CODE;

class LogTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        clock.SetWall(1706720645);  // 2024-01-31 17:04:05 UTC
    }
    std::string LogText() { return testenv::ReadFile("logs/log.txt"); }
};

// Error and Fatal return false whether or not anything is written, so a caller can use the call as
// its own failing result.
TEST_F(LogTest, OffWithoutSwitchFileAndErrorStillReturnsFalse) {
    zr::log::Log log("test.off");
    EXPECT_FALSE(log.IsEnabled());
    EXPECT_FALSE(log.Error("nothing %d", 1));
    EXPECT_FALSE(log.Fatal("nothing"));
    log.Info("nothing");
    EXPECT_EQ(LogText(), "");
}

TEST_F(LogTest, SwitchNeedsTheExactFirstWord) {
    std::string upper = kCode;
    // The cast to unsigned char comes first because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Leading white space is skipped and the word ends at the next white space, so text after it
    // doesn't matter. One character more, one less or another case keeps the log off.
    struct Case {
        std::string content;
        bool enabled;
    } cases[] = {
        {kCode, true},
        {"  \n\t" + kCode + " and some other text", true},
        {kCode + "\r\nsecond line", true},
        {upper, false},
        {kCode + "0", false},
        {kCode.substr(0, 39), false},
        {"x" + kCode, false},
        {"", false},
    };
    for (const Case& c : cases) {
        testenv::WriteFile("log.cas", c.content);
        zr::log::Log log("test.switch");
        EXPECT_EQ(log.IsEnabled(), c.enabled) << "log.cas: [" << c.content << "]";
    }
}

TEST_F(LogTest, ModuleLogsReadTheSwitchAgainOnlyWhenAsked) {
    zr::log::Log plain("test.plain");
    const zr::log::Log& module = zr::log::Log::MakeModuleLog("test.module");
    EXPECT_FALSE(module.IsEnabled());
    testenv::WriteFile("log.cas", kCode);
    EXPECT_FALSE(module.IsEnabled()) << "the switch is read when the log is made";
    zr::log::RereadModuleLogSwitches();
    EXPECT_TRUE(module.IsEnabled());
    EXPECT_FALSE(plain.IsEnabled()) << "only module logs read it again";
    // Rereading also works the other way: without the file the module log goes off again.
    std::remove("log.cas");
    zr::log::RereadModuleLogSwitches();
    EXPECT_FALSE(module.IsEnabled());
}

TEST_F(LogTest, LineLayoutWithUtcTimeNameAndLevel) {
    testenv::EnableLogging();
    zr::log::Log log("container.ndrx");
    log.Debug("a %d", 1);
    log.Info("b %s", "x");
    log.Warning("c");
    EXPECT_FALSE(log.Error("d"));
    EXPECT_FALSE(log.Fatal("e"));
    EXPECT_EQ(LogText(),
              "20240131 170405: container.ndrx - DEBUG a 1\n"
              "20240131 170405: container.ndrx - INFO b x\n"
              "20240131 170405: container.ndrx - WARN c\n"
              "20240131 170405: container.ndrx - ERROR d\n"
              "20240131 170405: container.ndrx - FATAL e\n");
}

// Both line feeds of the message go and one is added back, so a message gives one line however
// many it ends with.
TEST_F(LogTest, TrailingLineFeedsAreDroppedCarriageReturnsStay) {
    testenv::EnableLogging();
    zr::log::Log log("t");
    log.Info("two\n\n");
    log.Info("cr\r");
    EXPECT_EQ(LogText(), "20240131 170405: t - INFO two\n20240131 170405: t - INFO cr\r\n");
}

TEST_F(LogTest, EmptyOrNullFormatWritesNothing) {
    testenv::EnableLogging();
    zr::log::Log log("t");
    // Here the format isn't empty, only its result, so the line consists of the prefix alone, with
    // the space after the level.
    log.Info("%s", "");  // an empty message is still a line
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    const char* none = nullptr;
    log.Info(none);
    log.Info("");
#pragma GCC diagnostic pop
    EXPECT_EQ(LogText(), "20240131 170405: t - INFO \n");
}

TEST_F(LogTest, LongMessagesAreCutAndLoseTheFinalLineFeed) {
    testenv::EnableLogging();
    zr::log::Log log("t");
    std::string big(20000, 'x');
    log.Info("%s", big.c_str());
    std::string text = LogText();
    // The limit covers the whole line, one below the 10000 of GetMaxMessageLength. The prefix
    // "20240131 170405: t - INFO " takes 26 characters, which leaves 9973 of the 20000 x's.
    EXPECT_EQ(text.size(), 9999u);
    EXPECT_NE(text.back(), '\n');
}

TEST_F(LogTest, SetReleaseLogOverridesTheSwitch) {
    zr::log::Log log("t");
    log.set_release_log(true);
    log.Info("on");
    EXPECT_NE(LogText().find("INFO on"), std::string::npos);
    EXPECT_EQ(zr::log::Log::GetMaxMessageLength(), 10000);
    EXPECT_TRUE(zr::log::Log::ReadConfiguration("logging.cfg"));
}

TEST_F(LogTest, FileIsEmptiedWhenTheNextLineReachesTenMebibytes) {
    testenv::EnableLogging();
    zr::log::Log log("t");
    // The log has already written to the file before it is swapped for a big one, so a size
    // remembered from this line would be wrong below.
    log.Info("first");
    // This line has 31 bytes, so the filler is 10485729 bytes and both together make exactly
    // 10485760. Reaching the limit is enough: the old content goes first and the new line is then
    // kept whole.
    const std::string line = "20240131 170405: t - INFO next\n";
    // Fill up so that the next line lands exactly on the limit.
    testenv::WriteFile("logs/log.txt", std::string(10485760 - line.size(), 'a'));
    log.Info("next");
    EXPECT_EQ(LogText(), line);
}

} // namespace
