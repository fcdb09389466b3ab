/*
 * Checks how LogFile picks its file and limits its size. Without truncation the hour of the clock
 * becomes part of the name; with it the plain name is used and the file is emptied when a write
 * would pass the limit. The fixture fixes both clock and time zone, since the expected names
 * contain the hour.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "basekit/foundation/logging/logfile.h"
#include "tests/support/testenv.h"

namespace {

class LogFileTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ.
        tzset();
        clock.SetWall(1706720645);  // 2024-01-31 17:04:05
    }
};

TEST_F(LogFileTest, TruncationEmptiesTheFileAndCutsLongWrites) {
    LogFile f;
    f.SetName("small.log", false);
    f.EnableTruncation(true);
    f.SetTruncationSize(100);
    testenv::WriteFile("small.log", std::string(90, 'a'));
    // 90 + 20 bytes would pass 100, so the a's are dropped first and only the b's remain. The next
    // write of 150 is itself over the limit and is cut to 100.
    f.Write(std::string(20, 'b').c_str(), 20);
    EXPECT_EQ(testenv::ReadFile("small.log"), std::string(20, 'b'));

    f.Write(std::string(150, 'c').c_str(), 150);
    EXPECT_EQ(testenv::ReadFile("small.log"), std::string(100, 'c'));
}

TEST_F(LogFileTest, HourlyFilesChangeWithTheHour) {
    LogFile f;
    f.SetName("logs/comm.log", true);
    f.Write("a", 1);
    clock.Advance(55 * 60 * 1000);  // 17:59:05
    f.Write("b", 1);
    clock.Advance(60 * 1000);  // 18:00:05
    f.Write("c", 1);
    EXPECT_EQ(testenv::ReadFile("logs/comm2024013117.log"), "ab");
    EXPECT_EQ(testenv::ReadFile("logs/comm2024013118.log"), "c");
}

TEST_F(LogFileTest, NameWithoutExtensionGetsTheHourAtItsEnd) {
    LogFile f;
    f.SetName("commlog", false);
    f.Write("x", 1);
    EXPECT_EQ(testenv::ReadFile("commlog2024013117"), "x");
}

TEST_F(LogFileTest, CreatesPrivateFoldersAndFiles) {
    LogFile f;
    f.SetName("logs/deep/t.txt", true);
    f.EnableTruncation(true);
    f.SetTruncationSize(1000);
    f.Write("hello", 5);
    EXPECT_EQ(testenv::ReadFile("logs/deep/t.txt"), "hello");
    struct stat st;
    ASSERT_EQ(stat("logs/deep", &st), 0);
    // No permission bit may be set for group or others.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(stat("logs/deep/t.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, WithoutFolderCreationTheTextIsLost) {
    LogFile f;
    f.SetName("missing/t.txt", false);
    f.EnableTruncation(true);
    f.SetTruncationSize(1000);
    f.Write("x", 1);
    struct stat st;
    EXPECT_NE(stat("missing", &st), 0);
}

TEST_F(LogFileTest, SettingTheSameNameAgainKeepsTheHourlyFile) {
    LogFile f;
    f.SetName("c.log", false);
    f.Write("a", 1);
    // Repeating a name must neither empty the file nor start another one.
    f.SetName("c.log", false);
    f.Write("b", 1);
    EXPECT_EQ(testenv::ReadFile("c2024013117.log"), "ab");
    f.SetName("d.log", false);
    f.Write("c", 1);
    EXPECT_EQ(testenv::ReadFile("d2024013117.log"), "c");
}

} // namespace
