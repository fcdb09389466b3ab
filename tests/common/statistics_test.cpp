/*
 * Checks CStatistics from outside: its return values, its map of errors, its log lines and the
 * exact text of the two files it writes. The summary is written when the object is destroyed, so
 * tests put it in an inner block and read the file after the block closes. A fixture pins the
 * clock and the time zone, which makes the expected time stamps fixed text. For the database path,
 * a derived class hands out a fake connection that shares a script with the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "common/statistics/statistics.h"
#include "db/dbconn.h"
#include "tests/common/testtable.h"

namespace {

// A database whose steps fail as told, and which counts its calls.
class ScriptedDb : public CDBConn {
public:
    // The first three fields are what the fake returns, 1 for success and 0 for failure. The last
    // two are filled in by the fake for the test to read.
    struct Script {
        long init = 1, connect = 1, use = 1;
        int exits = 0;
        std::string connected;
    };
    explicit ScriptedDb(Script& script) : script_(script) {}
    long Init() override { return script_.init; }
    long Connect(const char* host, const char* user, const char* password, const char* database) override {
        // Building strings from these pointers requires all four to be non-null. The bars keep the
        // arguments apart, so a swapped user and password would show.
        script_.connected = std::string(host) + "|" + user + "|" + password + "|" + database;
        return script_.connect;
    }
    long Use(const char*) override { return script_.use; }
    long Exit() override {
        ++script_.exits;
        return 1;
    }

private:
    // A reference, because the connection is gone by the time the test reads the exit count. The
    // script must outlive it.
    Script& script_;
};

class ScriptedStatistics : public CStatistics {
public:
    explicit ScriptedStatistics(ScriptedDb::Script& script) : script_(script) {}

protected:
    // Replaces the real connection with the fake. The caller owns the result, while the script
    // stays with the test.
    std::unique_ptr<CDBConn> CreateDatabase() override { return std::make_unique<ScriptedDb>(script_); }

private:
    ScriptedDb::Script& script_;
};

// Local times in UTC for the length of a test.
class StatisticsTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag tells an unset TZ from one set to an empty string.
        if (const char* tz = std::getenv("TZ")) oldTz_ = tz, hadTz_ = true;
        setenv("TZ", "UTC", 1);
        tzset();
        clock.SetWall(1700000000);  // 2023-11-14 22:13:20 UTC
    }
    void TearDown() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        // Makes the C library take up the restored zone, so later tests in the process don't keep
        // UTC.
        tzset();
        CommonTest::TearDown();
    }

private:
    std::string oldTz_;
    bool hadTz_ = false;
};

} // namespace

TEST_F(StatisticsTest, ErrorLinesAndSummary) {
    {
        CStatistics stats;
        EXPECT_TRUE(stats.MapError(12, "Timeout"));
        EXPECT_TRUE(stats.MapError(3, "Lost connection"));
        EXPECT_FALSE(stats.MapError(12, "Other"));
        EXPECT_TRUE(stats.SetErrorFile("errors.txt"));
        EXPECT_TRUE(stats.SetStatisticsFile("stats.txt"));

        EXPECT_TRUE(stats.Error(12, "bot7"));
        // 61 seconds take 22:13:20 to 22:14:21, so the second error shows that the last time is
        // updated.
        clock.Advance(61000);
        EXPECT_TRUE(stats.Error(12, "bot7"));
        // Counts an occurrence without recording an error: number 3 ends with count 2 but
        // errorCount 1.
        EXPECT_TRUE(stats.Statistics(3));
        EXPECT_TRUE(stats.Error(3, "a-bot-with-a-very-long-name"));
        EXPECT_FALSE(stats.Error(99, "bot7"));
        EXPECT_FALSE(stats.Statistics(98));
        EXPECT_TRUE(Logged("CStatistics: Unknown ERROR: 99"));
        EXPECT_TRUE(Logged("CStatistics: Unknown ERROR: 98"));

        const CStatistics::CMap* map = stats.GetFirstMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->number, 12);
        EXPECT_EQ(map->name, "Timeout");  // the first name stays
        EXPECT_EQ(map->count, 2);
        EXPECT_EQ(map->errorCount, 2);
        EXPECT_EQ(map->botName, "bot7");
        EXPECT_EQ(map->lastTime, "22:14:21");
        map = stats.GetNextMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->count, 2);
        EXPECT_EQ(map->errorCount, 1);
        // The name is cut to its first 20 characters.
        EXPECT_EQ(map->botName, "a-bot-with-a-very-lo");
        EXPECT_EQ(stats.GetNextMap(), nullptr);
        EXPECT_EQ(stats.GetFirstMap()->number, 12);

        EXPECT_EQ(testenv::ReadFile("stats.txt"), "");  // written at the end
        // One hour after the start, so the summary's 23:13:20 proves that it takes the time of
        // destruction, not of the last error.
        clock.SetWall(1700003600);
    }
    // Statistics(3) leaves no line here, yet it raises the count, so the first line for number 3
    // already says 2.
    EXPECT_EQ(testenv::ReadFile("errors.txt"),
              "20231114 22:13:20 (  12) Timeout (count: 1, bot: bot7)\r\n"
              "20231114 22:14:21 (  12) Timeout (count: 2, bot: bot7)\r\n"
              "20231114 22:14:21 (   3) Lost connection (count: 2, bot: a-bot-with-a-very-lo)\r\n");
    EXPECT_EQ(testenv::ReadFile("stats.txt"),
              "Stopped at: 20231114 23:13:20\r\n"
              "Count   Error\r\n"
              "       2 Timeout\r\n"
              "       2 Lost connection\r\n");
}

TEST_F(StatisticsTest, FilesAreAppendedTo) {
    testenv::WriteFile("stats.txt", "before\r\n");
    // The clock stands still between the runs, so both add identical text. Two copies after the
    // earlier content show that neither run truncates a file.
    for (int run = 0; run < 2; ++run) {
        CStatistics stats;
        stats.MapError(1, "One");
        stats.SetErrorFile("errors.txt");
        stats.SetStatisticsFile("stats.txt");
        stats.Error(1, "b");
    }
    EXPECT_EQ(testenv::ReadFile("errors.txt"),
              "20231114 22:13:20 (   1) One (count: 1, bot: b)\r\n"
              "20231114 22:13:20 (   1) One (count: 1, bot: b)\r\n");
    EXPECT_EQ(testenv::ReadFile("stats.txt"),
              "before\r\n"
              "Stopped at: 20231114 22:13:20\r\nCount   Error\r\n       1 One\r\n"
              "Stopped at: 20231114 22:13:20\r\nCount   Error\r\n       1 One\r\n");
}

TEST_F(StatisticsTest, WithoutFilesNothingIsWritten) {
    {
        CStatistics stats;
        stats.MapError(1, "One");
        // A missing bot name is accepted and stored as an empty string, and having no error file
        // is not a failure.
        EXPECT_TRUE(stats.Error(1, nullptr));
        EXPECT_TRUE(stats.SetStatisticsFile("stats.txt"));
        EXPECT_FALSE(stats.SetStatisticsFile(nullptr));  // cleared
        EXPECT_FALSE(stats.SetErrorFile(nullptr));
        EXPECT_EQ(stats.GetFirstMap()->botName, "");
    }
    EXPECT_FALSE(testenv::ReadFile("stats.txt").size());
    // An error file that cannot be opened fails the error.
    CStatistics stats;
    stats.MapError(1, "One");
    stats.SetErrorFile("no/such/folder/errors.txt");
    EXPECT_FALSE(stats.Error(1, "b"));
    // The occurrence is counted even though its line could not be written.
    EXPECT_EQ(stats.GetFirstMap()->count, 1);
}

// A device that takes no byte: nothing counts as written.
TEST_F(StatisticsTest, AFullDiskFailsTheErrorAndTheSummary) {
    {
        CStatistics stats;
        stats.MapError(12, "Timeout");
        stats.SetErrorFile("/dev/full");
        stats.SetStatisticsFile("/dev/full");
        // The write failure has to surface in this call's result, not later when the object is
        // destroyed.
        EXPECT_FALSE(stats.Error(12, "bot7"));
        EXPECT_EQ(stats.GetFirstMap()->count, 1);
        EXPECT_TRUE(Logged("CStatistics::Error: Unable to write to error file /dev/full: No space left on device"));
    }
    // The summary fails in the destructor, which has no return value, so the log is the place to
    // see it.
    EXPECT_TRUE(Logged("CStatistics: Unable to write to statistics file /dev/full: No space left on device"));
}

TEST_F(StatisticsTest, ErrorDatabase) {
    struct Case {
        ScriptedDb::Script script;
        bool result;
        int exits;
        const char* log;
    };
    // Each row gives the script, the expected result, the expected number of Exit calls and the
    // log line. A failed Init needs no Exit, but once Init has succeeded, a failure in Connect or
    // Use must still be followed by one.
    const Case cases[] = {
        {{1, 1, 1, 0, ""}, true, 1, nullptr},  // Exit when the statistics end
        {{0, 1, 1, 0, ""}, false, 0, "CStatistics::SetErrorDB: Unable to initialise database."},
        {{1, 0, 1, 0, ""}, false, 1, "CStatistics::SetErrorDB: Unable to connect to database."},
        {{1, 1, 0, 0, ""}, false, 1, "CStatistics::SetErrorDB: Unable to run USE command in database."},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, since the fake writes to its script and the table is const.
        ScriptedDb::Script script = c.script;
        {
            ScriptedStatistics stats(script);
            EXPECT_EQ(stats.SetErrorDB("host", "errors", "anna", "secret-pw"), c.result);
            if (c.script.init) {
                // Connect gets ChatServer as its database, not the "errors" passed to SetErrorDB.
                EXPECT_EQ(script.connected, "host|anna|secret-pw|ChatServer");
            }
            stats.MapError(1, "One");
            EXPECT_TRUE(stats.Error(1, "b"));  // the database gets no statistics
        }
        // Read after the block so that an Exit made during destruction is included. An exact count
        // also catches a second Exit after a failed step.
        EXPECT_EQ(script.exits, c.exits);
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.log;
        }
    }
    // The password must stay out of the log, even when connecting fails.
    EXPECT_FALSE(Logged("secret-pw"));
    ScriptedDb::Script script;
    ScriptedStatistics stats(script);
    EXPECT_FALSE(stats.SetErrorDB("host", nullptr, "anna", "pw"));
    // Still empty, so a null database name is refused before Connect is reached.
    EXPECT_EQ(script.connected, "");
}
