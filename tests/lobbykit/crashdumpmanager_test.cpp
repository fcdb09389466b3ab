// Crash reports switched on by "crash.cas": the switch, the report's name
// and crashes of child processes that still end by their signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "lobbykit/crash/crashdumpmanager.h"
#include "platform/clock.h"
#include "tests/support/testenv.h"

namespace {

using common::CrashDumpManager;

// Forty characters long, so cutting it to 39 or adding one more gives a word that differs only in
// its length.
const std::string kToken = "0b1c2d3e4f5061728394a5b6c7d8e9f0a1b2c3d4";

class CrashDumpManagerTest : public TempDirTest {};

TEST_F(CrashDumpManagerTest, SwitchIsTheFileFirstWordExactly) {
    EXPECT_FALSE(CrashDumpManager::SwitchOn()) << "no file";
    struct Case {
        std::string content;
        bool on;
    };
    std::string upper = kToken;
    upper[1] = 'B';
    // The first word may have blanks and line ends before it and other text after it, but it must
    // match in full: a changed letter case, a 41st character, a missing last one or a word in
    // front leaves the switch off.
    for (const Case& k : {
             Case{kToken, true},
             Case{kToken + " and other text\nmore", true},
             Case{"\n\t " + kToken + "\n", true},
             Case{upper, false},
             Case{kToken + "0", false},
             Case{kToken.substr(0, 39), false},
             Case{"x " + kToken, false},
             Case{"", false},
             Case{std::string(100000, 'a'), false},
         }) {
        testenv::WriteFile("crash.cas", k.content);
        // Only the first 60 characters are printed, which keeps the 100000 letter case readable
        // when it fails.
        EXPECT_EQ(CrashDumpManager::SwitchOn(), k.on) << k.content.substr(0, 60);
    }
}

TEST_F(CrashDumpManagerTest, ReportNameHoldsTheUtcTimeWithoutLeadingZeros) {
    struct Case {
        int64_t seconds;
        const char* name;
    };
    // The name holds day, month, year, hour, minute and second: 1331302025 is 9 March 2012
    // 14:07:05 UTC and gives 9_3_2012_14_7_5. A time before 1970 works too, as -1 is the last
    // second of 1969.
    for (const Case& k : {
             Case{1331302025, "reports/crash_report_9_3_2012_14_7_5_.dmp"},
             Case{0, "reports/crash_report_1_1_1970_0_0_0_.dmp"},
             Case{951868799, "reports/crash_report_29_2_2000_23_59_59_.dmp"},
             Case{-1, "reports/crash_report_31_12_1969_23_59_59_.dmp"},
         }) {
        char name[128];
        ASSERT_TRUE(CrashDumpManager::GenerateFileName(k.seconds, name, sizeof name));
        EXPECT_STREQ(name, k.name);
    }
    // The part up to "crash_report_" alone takes 21 characters, so no name fits into 20 bytes.
    char small[20];
    EXPECT_FALSE(CrashDumpManager::GenerateFileName(0, small, sizeof small));
    EXPECT_FALSE(CrashDumpManager::GenerateFileName(0, small, 0));
}

TEST_F(CrashDumpManagerTest, FileExistsOnlyForFiles) {
    testenv::WriteFile("f", "x");
    ASSERT_EQ(mkdir("d", 0700), 0);
    EXPECT_TRUE(CrashDumpManager::FileExists("f"));
    EXPECT_FALSE(CrashDumpManager::FileExists("d"));
    EXPECT_FALSE(CrashDumpManager::FileExists("none"));
    EXPECT_FALSE(CrashDumpManager::FileExists(nullptr));
}

// The handler that was there before, as the program's own crash report is:
// it writes its report and the default action follows.
platform::SavedCrashHandlers g_before;
void EarlierHandler(int signal, siginfo_t* info, void* context) {
    platform::WriteCrashReport("earlier.txt", signal, info, context);
    platform::ChainCrashSignal(g_before, signal, info, context);
}

// A child that installs the earlier handler, then the manager, at a fixed
// clock, and faults.
void CrashChild() {
    // The sanitizers catch SIGSEGV themselves: start from the default action.
    std::signal(SIGSEGV, SIG_DFL);
    // This must come before the manager is made, so that the manager finds EarlierHandler in
    // place. What g_before holds is the default action set above, which ends the child.
    platform::InstallCrashHandlers(&EarlierHandler, g_before);
    // The same seconds as in the name test, so the parent knows the report's name in advance.
    static platform::ManualClock clock(1000, 1331302025);
    platform::SetClock(&clock);
    CrashDumpManager manager;
    // Address 24 is 0x18, which the test looks for in the report.
    volatile int* volatile address = reinterpret_cast<volatile int*>(24);  // not folded away
    *address = 1;
}

TEST_F(CrashDumpManagerTest, CrashWritesTheReportAndEndsByItsSignal) {
    testenv::WriteFile("crash.cas", kToken + "\n");
    // The crash happens in a child process; the parent lives on and reads the files it left.
    EXPECT_EXIT(CrashChild(), testing::KilledBySignal(SIGSEGV), "");
    const std::string report = testenv::ReadFile("reports/crash_report_9_3_2012_14_7_5_.dmp");
    EXPECT_NE(report.find("Signal: SIGSEGV (11)"), std::string::npos) << report;
    EXPECT_NE(report.find("Address: 0x0000000000000018"), std::string::npos);
    EXPECT_NE(report.find("Backtrace:"), std::string::npos);
    struct stat st{};
    ASSERT_EQ(stat("reports/crash_report_9_3_2012_14_7_5_.dmp", &st), 0);
    // Only the owner may read or write the report.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(testenv::ReadFile("earlier.txt").find("Signal: SIGSEGV"), std::string::npos)
        << "the handler installed before still runs";
}

TEST_F(CrashDumpManagerTest, WithoutTheSwitchACrashTakesTheOrdinaryPath) {
    std::string upper = kToken;
    // Changes just the last character, so a near match must leave the switch off.
    upper[39] = 'D';
    testenv::WriteFile("crash.cas", upper);
    EXPECT_EXIT(CrashChild(), testing::KilledBySignal(SIGSEGV), "");
    struct stat st{};
    EXPECT_NE(stat("reports", &st), 0) << "no report, no folder";
    EXPECT_NE(testenv::ReadFile("earlier.txt").find("Signal: SIGSEGV"), std::string::npos);
}

} // namespace
