/*
 * Checks how the updater's settings are read from its command line: a table gives whole command
 * lines with the fields expected from each, and two shorter tests cover the limits of the
 * confirmation wait and the text that stands before the settings. The calls take a string and give
 * back a value, so the tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "patchrun/settings.h"

namespace {

struct SettingsCase {
    // In "restart_app=other.exe,restart=1" the key restart first matches inside restart_app, whose
    // value reads as 0, so restart is false; with restart=1 in front it is true.
    const char* commandLine;
    // A flag is set by the number 1 alone: 2, -1 and 4294967297 (which would be 1 if cut to 32
    // bits) give false. Silent is false without settings, but true once there are some that leave
    // it out.
    bool sleep, restart, silent;
    const char* restartApplication;
    // An empty "message=" counts as none too, and a comma ends the value: "a,b" gives "a".
    const char* message;  // null: none
};

// Keys match by plain prefix at any position, so order and neighbours
// matter; integers read as "%ld" with 0 for what does not parse.
const SettingsCase kCases[] = {
    {"", true, false, false, "casino.exe", nullptr},
    {"updateconf=restart=1,restart_app=casino.exe", true, true, true, "casino.exe", nullptr},
    {"updateconf=restart_app=other.exe,restart=1", true, false, true, "other.exe", nullptr},
    {"updateconf=", true, false, false, "casino.exe", nullptr},
    {"updateconf", true, false, false, "casino.exe", nullptr},
    {"UPDATECONF=restart=1", true, false, false, "casino.exe", nullptr},
    {"-x updateconf=sleep=0,silent=0,message=Hello world", false, false, false, "casino.exe", "Hello world"},
    {"updateconf=silent=1,message=a,b", true, false, true, "casino.exe", "a"},
    {"updateconf=restart=1,message=", true, true, true, "casino.exe", nullptr},
    {"updateconf=sleep=,sleep=0", false, false, true, "casino.exe", nullptr},
    {"updateconf=sleep", true, false, true, "casino.exe", nullptr},
    {"updateconf=sleep,restart=1", true, true, true, "casino.exe", nullptr},
    {"updateconf=restart=1abc", true, true, true, "casino.exe", nullptr},
    {"updateconf=restart= +1", true, true, true, "casino.exe", nullptr},
    {"updateconf=restart=4294967297", true, false, true, "casino.exe", nullptr},
    {"updateconf=restart=x,sleep=2,silent=-1", false, false, false, "casino.exe", nullptr},
    {"a updateconf b=restart=1 c", true, true, true, "casino.exe", nullptr},
    {"updateconf==restart=1", true, true, true, "casino.exe", nullptr},
};

TEST(Settings, ReadFromTheCommandLine) {
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.commandLine);
        const patchrun::Settings s = patchrun::ReadSettings(c.commandLine);
        EXPECT_EQ(s.sleep, c.sleep);
        EXPECT_EQ(s.restart, c.restart);
        EXPECT_EQ(s.silent, c.silent);
        EXPECT_EQ(s.restartApplication, c.restartApplication);
        EXPECT_EQ(s.hasMessage, c.message != nullptr);
        EXPECT_EQ(s.message, c.message ? c.message : "");
        // No row sets confirm_wait, so the default must hold with and without settings.
        EXPECT_EQ(s.confirmSeconds, 30);
    }
}

TEST(Settings, WaitForTheRestartedClient) {
    EXPECT_EQ(patchrun::ReadSettings("updateconf=confirm_wait=5").confirmSeconds, 5);
    // A value that does not parse gives 0, not the default of 30.
    EXPECT_EQ(patchrun::ReadSettings("updateconf=confirm_wait=x").confirmSeconds, 0);
    EXPECT_EQ(patchrun::ReadSettings("updateconf=confirm_wait=-3").confirmSeconds, 0);
    // The wait is held between 0 and 3600 seconds.
    EXPECT_EQ(patchrun::ReadSettings("updateconf=confirm_wait=99999999999").confirmSeconds, 3600);
}

TEST(Settings, CommandLineBeforeTheSettings) {
    // The cut keeps quotes and the space before the marker as they were.
    EXPECT_EQ(patchrun::CutAtUpdateConf("-a \"b c\" updateconf=restart=0"), "-a \"b c\" ");
    EXPECT_EQ(patchrun::CutAtUpdateConf("updateconf=restart=0"), "");
    EXPECT_EQ(patchrun::CutAtUpdateConf("-a b"), "-a b");
}

} // namespace
