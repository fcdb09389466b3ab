/*
 * Checks how DateTimeFormat reads date texts in several layouts, moves them between GMT and local
 * time and writes them in the chosen order and clock style. The month names come from the shared
 * string list, and the zone comes from the TZ variable through the C library, so the fixture fills
 * the first and puts the second back after each test. Further tests cover the lobby clock, which
 * depends on a setting in the main configuration, and the storing and restoring of the settings. A
 * restore announces itself through the message coordinator, whose queue has to be run before the
 * message can be checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/format/datetimeformat.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using common::DateTimeFormat;

// Zones given as rules, so that they do not depend on the zone files.
constexpr char kBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// In this notation the number is what has to be added to local time to get GMT, so 5 means five
// hours behind. Summer time runs from the second Sunday in March to the first Sunday in November.
constexpr char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";
// The minus means ahead of GMT, here by five and a half hours, with no summer time.
constexpr char kKolkata[] = "IST-5:30";
constexpr char kUtc[] = "UTC0";

// Counted from 0, while the keys of the string list count from 1.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

class DateTimeFormatTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        const char* zone = std::getenv("TZ");
        // An unset TZ is not the same as an empty one, so the flag is needed besides the text to
        // put it back exactly.
        hadZone_ = zone != nullptr;
        // The text is copied, since a later setenv may change or free what getenv returned.
        if (zone) oldZone_ = zone;
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        // Names left by other users of the shared list must not show up in the results.
        strings.Clear();
        for (int month = 1; month <= 12; ++month) {
            strings.SetString("STR_ABBREVIATED_MONTH_" + std::to_string(month), kMonths[month - 1], "");
        }
    }
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", oldZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps the zone it has worked out, so it has to be told to read TZ again
        // after the change.
        tzset();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        FoundationTest::TearDown();
    }
    // Has to be called before the conversion it is meant for. It changes the zone of the whole
    // process, not just of one object.
    static void Zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static size_t Count(const std::string& line) {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }

    // Made anew for each test. It starts with local time, the 24 hour clock and the day first, and
    // tests that need something else set it before they convert.
    DateTimeFormat format;

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

// A GMT text shown in local time, a local text shown in GMT, with and
// without summer time.
TEST_F(DateTimeFormatTest, TextsChangeZoneWithSummerTime) {
    struct Case {
        const char* zone;
        const char* text;
        DateTimeFormat::InputFormat layout;
        // The zone changes when this flag and the next are equal: both true takes GMT to local
        // time, both false takes local time to GMT. When they differ, text and display share a
        // zone and the fields stay as read.
        bool textIsGMT;
        bool local;  // the object shows local time
        const char* shown;
    } const cases[] = {
        {kBerlin, "2018-03-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, true, "05 Mar 2018 08:04"},
        {kBerlin, "2018-07-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, true, "05 Jul 2018 09:04"},
        {kBerlin, "2018-03-25T00:59:59Z", DateTimeFormat::INPUT_ISO8601, true, true, "25 Mar 2018 01:59"},
        {kBerlin, "2018-03-25T01:00:00Z", DateTimeFormat::INPUT_ISO8601, true, true, "25 Mar 2018 03:00"},
        {kBerlin, "2018-12-31T23:30:00Z", DateTimeFormat::INPUT_ISO8601, true, true, "01 Jan 2019 00:30"},
        {kBerlin, "2018.07.05 12:30", DateTimeFormat::INPUT_YMD_DOTS_HM, false, false, "05 Jul 2018 10:30"},
        {kBerlin, "2018.01.05 12:30", DateTimeFormat::INPUT_YMD_DOTS_HM, false, false, "05 Jan 2018 11:30"},
        {kBerlin, "2018-01-01 00:30", DateTimeFormat::INPUT_YMD_DASHES_HM, false, false, "31 Dec 2017 23:30"},
        {kNewYork, "2018-03-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, true, "05 Mar 2018 02:04"},
        {kNewYork, "2018-07-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, true, "05 Jul 2018 03:04"},
        {kNewYork, "07-05-2018 22:15:00", DateTimeFormat::INPUT_MDY_DASHES_HMS, false, false, "06 Jul 2018 02:15"},
        {kKolkata, "2018-07-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, true, "05 Jul 2018 12:34"},
        {kUtc, "2018-07-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, true, "05 Jul 2018 07:04"},
        // The same zone on both sides: the fields as read.
        {kBerlin, "2018-07-05T07:04:09Z", DateTimeFormat::INPUT_ISO8601, true, false, "05 Jul 2018 07:04"},
        {kBerlin, "2018.07.05 12:30", DateTimeFormat::INPUT_YMD_DOTS_HM, false, true, "05 Jul 2018 12:30"},
        // Dates only are read as midnight and move too.
        {kNewYork, "2018.07.05", DateTimeFormat::INPUT_YMD_DOTS, true, true, "04 Jul 2018"},
        {kKolkata, "2018-07-05", DateTimeFormat::INPUT_YMD_DASHES, false, false, "04 Jul 2018"},
    };
    // The pair on 25 March lies on both sides of Berlin's change to summer time: 00:59:59 GMT is
    // 01:59 and one second later it is 03:00. A date alone counts as midnight, so 5 July GMT is
    // 20:00 on 4 July in New York, and 5 July in Kolkata began at 18:30 GMT on the 4th.
    for (const Case& c : cases) {
        Zone(c.zone);
        format.SetLocal(c.local);
        EXPECT_EQ(format.Convert(c.text, c.layout, c.textIsGMT, false), c.shown) << c.zone << " " << c.text;
    }
    EXPECT_EQ(Count("ERROR"), 0u) << Log();
}

TEST_F(DateTimeFormatTest, LayoutsAndFormats) {
    // With GMT on both sides the zone changes nothing, so the results show only the reading and
    // the writing.
    Zone(kUtc);
    format.SetLocal(false);
    struct Case {
        const char* text;
        // A plain number, cast at the call. Layouts 3 and 6 hold a date only, and then no time is
        // written, whatever the clock style and the seconds flag say.
        int layout;
        DateTimeFormat::DateFormat date;
        DateTimeFormat::TimeFormat time;
        // A layout that has no seconds gives 00 when they are asked for: "2018.3.5 7:04" becomes
        // 07:04:00.
        bool seconds;
        const char* shown;
    } const cases[] = {
        {"2018.3.5 7:04", 0, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, true, "05 Mar 2018 07:04:00"},
        {"03/05/2018 12:30:00 PM", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 12:30"},
        {"03/05/2018 01:30:00 PM", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 13:30"},
        {"03/05/2018 12:30:00 AM", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 00:30"},
        {"03/05/2018 01:30:00 AM", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 01:30"},
        {"03/05/2018 01:30:00 pm", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 01:30"},
        {"03/05/2018 01:30:00 PMT", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 13:30"},
        {"03/05/2018 01:30:00 PM", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_12H, true,
         "05 Mar 2018 01:30:00 PM"},
        {"03/05/2018 00:30:00 AM", 1, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_12H, false,
         "05 Mar 2018 12:30 AM"},
        {"03-05-2018 13:14:15", 2, DateTimeFormat::DATE_MON_DD_YYYY, DateTimeFormat::TIME_24H, true,
         "Mar 05 2018 13:14:15"},
        {"2018.03.05", 3, DateTimeFormat::DATE_YYYY_MON_DD, DateTimeFormat::TIME_24H, true, "2018 Mar 05"},
        {"2018-03-05T07:04:09Z", 4, DateTimeFormat::DATE_YYYY_MON_DD, DateTimeFormat::TIME_12H, true,
         "2018 Mar 05 07:04:09 AM"},
        {"2018-03-05T07:04:09", 4, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, false,
         "05 Mar 2018 07:04"},
        {" 2018-12-05  23:59", 5, DateTimeFormat::DATE_MON_DD_YYYY, DateTimeFormat::TIME_12H, false,
         "Dec 05 2018 11:59 PM"},
        {"2018-10-05", 6, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, true, "05 Oct 2018"},
        // Fields out of their range are shown as the C library counts them.
        {"2018-13-01", 6, DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, true, "01  2018"},
    };
    // On the 12 hour clock 12 PM stays 12 and 12 AM becomes 0, while 01:30 PM becomes 13:30. The
    // mark is matched by its capital letters at the start: "PMT" counts as PM, but "pm" does not
    // and leaves 01:30. Month 13 has no name in the list, so its place between the two blanks
    // stays empty.
    for (const Case& c : cases) {
        format.SetDFormat(c.date);
        format.SetTFormat(c.time);
        EXPECT_EQ(format.Convert(c.text, static_cast<DateTimeFormat::InputFormat>(c.layout), true, c.seconds), c.shown)
            << c.text;
    }
    EXPECT_EQ(Count("ERROR"), 0u) << Log();
}

// A text fails when a part of its layout is missing, such as the seconds, the minutes or the AM or
// PM mark, when a separator is wrong, or when the year is too large. The caller then gets its own
// text back and one line is logged.
TEST_F(DateTimeFormatTest, TextsThatDoNotFitComeBackUnchanged) {
    Zone(kBerlin);
    struct Case {
        const char* text;
        // Layouts run from 0 to 6, so 7 and -1 test the numbers just outside.
        int layout;
        const char* log;
    } const cases[] = {
        {"2018-03-05T07:04Z", 4, "Incorrect date format!"},
        {"03/05/2018 01:30:00", 1, "Incorrect date format!"},
        {"03/05/2018 01:30:00 ", 1, "Incorrect date format!"},
        {"2018.03.05 7", 0, "Incorrect date format!"},
        {"2018/03/05", 6, "Incorrect date format!"},
        {"", 3, "Incorrect date format!"},
        {"99999999999-01-01", 6, "Incorrect date format!"},
        {"2018-03-05", 7, "Unknown date format 7"},
        {"2018-03-05", -1, "Unknown date format -1"},
    };
    for (const Case& c : cases) {
        // Several cases log the same line, so each is checked by the count rising by exactly one.
        const size_t before = Count(c.log);
        EXPECT_EQ(format.Convert(c.text, static_cast<DateTimeFormat::InputFormat>(c.layout), true, true), c.text);
        EXPECT_EQ(Count(std::string("common.datetimeformat - ERROR ") + c.log + "\n"), before + 1) << c.text;
    }
}

TEST_F(DateTimeFormatTest, FormatPutsInTheMonth) {
    tm time{};
    // The C library counts years from 1900 and months from 0, so 118 and 2 mean March 2018.
    time.tm_year = 118;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 19;
    // Only the first <MON> is replaced; a second one stays in the text.
    EXPECT_EQ(format.Format(&time, "<MON> %d <MON> %p"), "Mar 05 <MON> PM");
    EXPECT_EQ(format.Format(&time, "%H"), "19");
    // A null time or a null pattern gives an empty text.
    EXPECT_EQ(format.Format(nullptr, "%H"), "");
    EXPECT_EQ(format.Format(&time, nullptr), "");
    // 63 characters is the longest text that comes back. One more gives an empty text, not a
    // shortened one.
    EXPECT_EQ(format.Format(&time, std::string(63, 'x').c_str()), std::string(63, 'x'));
    EXPECT_EQ(format.Format(&time, std::string(64, 'x').c_str()), "");
    time.tm_mon = 11;
    EXPECT_EQ(format.Format(&time, "<MON>"), "Dec");
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    // With no name in the list the mark is still taken out, so the user never sees <MON>.
    EXPECT_EQ(format.Format(&time, "[<MON>]"), "[]");
}

TEST_F(DateTimeFormatTest, TimesAndTheCurrentTime) {
    Zone(kNewYork);
    clock.SetWall(1530774249);  // 2018-07-05 07:04:09 GMT
    // The current time is read from the test's clock. New York is four hours behind GMT in July,
    // so 07:04 GMT is shown as 03:04 on the same day.
    EXPECT_EQ(format.GetCurrentDateMDY(), "Jul 05 2018");
    EXPECT_EQ(format.GetCurrentDateDMY(), "05 Jul 2018");
    EXPECT_EQ(format.GetCurrentDateYMD(), "2018 Jul 05");
    EXPECT_EQ(format.GetCurrentTime12h(), "03:04 AM");
    EXPECT_EQ(format.GetCurrentTime24h(), "03:04");
    // The long value selects the conversion of a time in seconds, where the flag asks for seconds
    // in the text.
    EXPECT_EQ(format.Convert(1530774249L, true), "05 Jul 2018 03:04:09");
    format.SetLocal(false);
    // The same moment as before, now shown in GMT.
    EXPECT_EQ(format.GetCurrentTime24h(), "07:04");
    format.SetTFormat(DateTimeFormat::TIME_12H);
    EXPECT_EQ(format.Convert(1530774249L, false), "05 Jul 2018 07:04 AM");
    // Zero is an ordinary time, the start of 1970, and its midnight is written as 12 AM.
    EXPECT_EQ(format.Convert(0L, true), "01 Jan 1970 12:00:00 AM");
}

TEST_F(DateTimeFormatTest, LobbyClock) {
    Zone(kBerlin);
    fs::create_directories("xrs");
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    struct Case {
        // With 0 the time is shown as given and with 1 it is turned into GMT, both regardless of
        // the object's own choice. With 2 that choice decides: local keeps 12:30 and GMT gives
        // 10:30.
        int setting;
        bool local;
        const char* shown;
    } const cases[] = {
        {0, true, "12:30"}, {0, false, "12:30"}, {1, true, "10:30"},
        {1, false, "10:30"}, {2, true, "12:30"}, {2, false, "10:30"},
    };
    for (const Case& c : cases) {
        // The configuration object is shared by the process, so it is put back before each new
        // file to have the new setting read.
        common::ConfigMainXrsTestPeer::Reset(config);
        testenv::WriteFile("xrs/config_common_main.xrs",
                           "{ = Config\n LOBBY_CLOCK_FORMAT = " + std::to_string(c.setting) + "\n}\n");
        format.SetLocal(c.local);
        tm time{};
        time.tm_year = 118;
        time.tm_mon = 6;
        time.tm_mday = 5;
        time.tm_hour = 12;
        time.tm_min = 30;
        // Lets the C library work out whether summer time applies. Berlin is two hours ahead of
        // GMT in July, hence 10:30; a 0 here would claim winter time, which is one hour ahead.
        time.tm_isdst = -1;
        EXPECT_EQ(format.ConvertLobbyTime(time), c.shown) << c.setting << c.local;
    }
    // Keeps the last setting from reaching other tests through the shared object.
    common::ConfigMainXrsTestPeer::Reset(config);
}

// Notes the names of the messages it receives, so a test can tell both which message came and how
// often.
class LoadedMessages : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message& message) override { names.push_back(message.Name()); }
    std::vector<std::string> names;
};

TEST_F(DateTimeFormatTest, SettingsAreStoredAndRestored) {
    LoadedMessages loaded;
    // Subscribed before anything is restored, so that the first message is not missed.
    msgcoord::Coordinator::Instance().AddSubscriber(&loaded, "DateTimeFormat.Loaded");

    format.SetDFormat(DateTimeFormat::DATE_YYYY_MON_DD);
    format.SetTFormat(DateTimeFormat::TIME_12H);
    format.SetLocal(false);
    CNDRX settings;
    ASSERT_TRUE(format.Store(settings));
    std::string text;
    ASSERT_TRUE(settings.ExportText(text));
    EXPECT_EQ(text, "DateFormat = YYYY_MON_DD\nTimeLocalOrGMT = GMT\nTimeFormat12Or24h = 12\n");

    // A second object with its default settings, so the values checked below can only have come
    // from the stored ones.
    DateTimeFormat fresh;
    EXPECT_FALSE(fresh.IsLoaded());
    settings.MainChunk();
    fresh.Restore(settings);
    EXPECT_TRUE(fresh.IsLoaded());
    EXPECT_EQ(fresh.GetDFormat(), DateTimeFormat::DATE_YYYY_MON_DD);
    EXPECT_EQ(fresh.GetTFormat(), DateTimeFormat::TIME_12H);
    EXPECT_FALSE(fresh.IsLocal());
    // The message waits in the queue, so the queue has to be run before the names are checked.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(loaded.names, std::vector<std::string>{"DateTimeFormat.Loaded"});

    // Values it cannot use keep the settings; the message still goes.
    struct Case {
        // Values are compared as whole words and by letter case: 15, 24x, gmt, mon_dd_yyyy and a
        // name with an underscore too many are all passed over. Each setting is taken on its own,
        // and one that is missing or cannot be used stays at its default.
        const char* text;
        DateTimeFormat::DateFormat date;
        DateTimeFormat::TimeFormat time;
        bool local;
    } const cases[] = {
        {"TimeFormat12Or24h = 15\nTimeLocalOrGMT = gmt\nDateFormat = mon_dd_yyyy\n", DateTimeFormat::DATE_DD_MON_YYYY,
         DateTimeFormat::TIME_24H, true},
        {"DateFormat = MON_DD_YYYY_\nTimeFormat12Or24h = 24x\n", DateTimeFormat::DATE_DD_MON_YYYY,
         DateTimeFormat::TIME_24H, true},
        {"TimeFormat12Or24h = 12\nTimeLocalOrGMT = GMT\nDateFormat = MON_DD_YYYY\n", DateTimeFormat::DATE_MON_DD_YYYY,
         DateTimeFormat::TIME_12H, false},
        {"", DateTimeFormat::DATE_DD_MON_YYYY, DateTimeFormat::TIME_24H, true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size below counts this restore alone.
        loaded.names.clear();
        CNDRX file;
        ASSERT_TRUE(file.Import(c.text));
        DateTimeFormat restored;
        restored.Restore(file);
        EXPECT_EQ(restored.GetDFormat(), c.date) << c.text;
        EXPECT_EQ(restored.GetTFormat(), c.time) << c.text;
        EXPECT_EQ(restored.IsLocal(), c.local) << c.text;
        // Counts as loaded even when the settings were empty or none of them could be used.
        EXPECT_TRUE(restored.IsLoaded());
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(loaded.names.size(), 1u) << c.text;
    }
    // The coordinator was given the address of a local object, so it has to be removed before the
    // test returns.
    msgcoord::Coordinator::Instance().RemoveSubscriber(&loaded);
    EXPECT_EQ(&DateTimeFormat::Instance(), &DateTimeFormat::Instance());
}

// The demo brand kit's English month names.
TEST_F(DateTimeFormatTest, TheDemoBrandKit) {
    fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    // Removes the names from SetUp, which are the same English ones and would hide a kit whose
    // file lacks them.
    strings.Clear();
    const char* const path = "language/_en/xrs/strings_datetime.xrs";
    CResData texts;
    // Loading the file also fills the shared list, where the texts are then found under the file's
    // path.
    ASSERT_TRUE(texts.Load(path));
    for (int month = 1; month <= 12; ++month) {
        const std::string key = "STR_ABBREVIATED_MONTH_" + std::to_string(month);
        EXPECT_EQ(strings.GetString(key, path), kMonths[month - 1]);
        // Stored again with the same arguments as in SetUp, the form in which the other tests'
        // conversions find their month names.
        strings.SetString(key, strings.GetString(key, path), "");
    }
    Zone(kUtc);
    EXPECT_EQ(format.Convert("2018-09-05", DateTimeFormat::INPUT_YMD_DASHES, true, false), "05 Sep 2018");
}

} // namespace
