/*
 * Tests date checking, comparison, parsing, formatting and time zone conversion, mostly through
 * tables of inputs and expected fields. Tests that depend on the zone hold a ZoneScope, which must
 * exist before the conversion under test runs and undoes its change of TZ at the end of its block.
 * Tests of the current time set the fixture's clock first, so their results do not depend on when
 * they run. BDateTime, BDate and BTime share the TDate fields but order them by different parts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

#include "basekit/foundation/formats/datetime.h"
#include "tests/support/testenv.h"

namespace {

// Nothing is checked here, so impossible dates can be built for the tests of refusal. Fields
// without a parameter, such as weekday and yearDay, stay 0.
TDate Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    TDate d{};
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<int16_t>(month);
    d.day = static_cast<int16_t>(day);
    d.hour = static_cast<int16_t>(hour);
    d.minute = static_cast<int16_t>(minute);
    d.second = static_cast<int16_t>(second);
    return d;
}

// Sets TZ for one test and restores it afterwards.
class ZoneScope {
public:
    // The old value is copied before setenv, because the pointer from getenv may no longer be
    // valid afterwards. tzset makes the C library take up the new zone.
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had_) setenv("TZ", old_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }

private:
    // Keeps an unset TZ apart from an empty one, since the two are restored differently.
    bool had_;
    std::string old_;
};

// 2000 is a leap year because it divides by 400, while 1900 divides by 100 but not by 400 and has
// no 29 February.
TEST(Dates, VerifyDate) {
    struct Case { int y, m, d, ok; };
    for (const Case& c : std::vector<Case>{{2000, 2, 29, 1}, {2024, 2, 29, 1}, {1900, 2, 29, 0}, {2023, 2, 29, 0},
                                           {2023, 0, 1, 0}, {2023, 13, 1, 0}, {2023, 4, 31, 0}, {2023, 4, 30, 1},
                                           {2023, 12, 31, 1}, {2023, 1, 0, 0}}) {
        TDate d = Date(c.y, c.m, c.d);
        EXPECT_EQ(VerifyDate(&d), c.ok) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(VerifyDate(nullptr), 0);
}

TEST(Dates, CompareAndOrder) {
    TDate a = Date(2010, 3, 5, 11, 30, 0);
    TDate b = a;
    b.weekday = 3;
    b.yearDay = 100;
    EXPECT_EQ(CompareDate(a, b), 0) << "weekday and day of the year are ignored";
    b.second = 1;
    EXPECT_EQ(CompareDate(a, b), -1);
    EXPECT_EQ(CompareDate(b, a), 1);
    // Later than a in month, day and time but one year earlier, so the year must decide.
    TDate c = Date(2009, 12, 31, 23, 59, 59);
    EXPECT_EQ(CompareDate(a, c), 1) << "year before everything else";

    BDateTime x, y;
    // Assigning through the base reference copies the plain fields into the derived object without
    // needing a conversion from TDate.
    static_cast<TDate&>(x) = a;
    static_cast<TDate&>(y) = b;
    EXPECT_TRUE(x < y);
    EXPECT_FALSE(y < x);

    BDate d1("20100305"), d2("20100305");
    d2.hour = 5;
    EXPECT_FALSE(d1 < d2) << "dates compare year, month and day only";
    BTime t1, t2;
    static_cast<TDate&>(t1) = Date(1999, 1, 1, 10, 0, 0);
    // The date is 19 years earlier but the time one second later, so t1 < t2 holds only when the
    // date is left out.
    static_cast<TDate&>(t2) = Date(1980, 1, 1, 10, 0, 1);
    EXPECT_TRUE(t1 < t2) << "times compare hour, minute and second only";
}

// The index counts from 0 and comes from the first three letters, with case significant; what
// follows them is ignored. A short, unknown or null text gives -1.
TEST(Dates, MonthIndex) {
    EXPECT_EQ(GetMonthIndexFromString("Dec. 2009"), 11);
    EXPECT_EQ(GetMonthIndexFromString("Jan"), 0);
    EXPECT_EQ(GetMonthIndexFromString("dec"), -1);
    EXPECT_EQ(GetMonthIndexFromString("De"), -1);
    EXPECT_EQ(GetMonthIndexFromString(nullptr), -1);
}

TEST(Dates, BDateTextForms) {
    BDate d("20091225");
    EXPECT_EQ(d.year, 2009);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 25);
    EXPECT_TRUE(d.bIsValid());
    // Seven digits are refused with 0, as is null. The fields keep their earlier values, so a
    // caller must look at the result to notice.
    EXPECT_EQ(d.SetDate("2009122"), 0);
    EXPECT_EQ(d.SetDate(nullptr), 0);
    EXPECT_EQ(d.day, 25) << "unchanged after a refused text";
    char out[12];
    d.GetDate(out);
    EXPECT_STREQ(out, "20091225");
    EXPECT_FALSE(BDate("2009122").bIsValid());

    std::ostringstream text;
    // The cast picks the output operator of BDateTime, which writes the time as well.
    text << static_cast<BDateTime&>(d);
    EXPECT_EQ(text.str(), "2009-12-25 00:00:00");
    BDateTime empty;
    empty.year = 2009;
    empty.month = 1;
    std::ostringstream none;
    none << empty;
    EXPECT_EQ(none.str(), "") << "day 0 writes nothing";
}

// The time counts only if it follows the eight-digit date directly and is complete. A blank before
// it, or seconds of one digit, leave hour, minute and second at 0 while the date still stands. A
// text without a full date leaves all six fields at 0.
TEST(Dates, StreamInput) {
    struct Case { const char* text; int y, mo, d, h, mi, s; };
    for (const Case& c : std::vector<Case>{{"20091225T10:20:30 rest", 2009, 12, 25, 10, 20, 30},
                                           {"20091225-10-20-30", 2009, 12, 25, 10, 20, 30},
                                           {"20091225 10:20:30", 2009, 12, 25, 0, 0, 0},
                                           {"20091225T10:20:3", 2009, 12, 25, 0, 0, 0},
                                           {"2009-12", 0, 0, 0, 0, 0, 0}}) {
        BDateTime v;
        std::istringstream in(c.text);
        in >> v;
        EXPECT_EQ(v.year, c.y) << c.text;
        EXPECT_EQ(v.month, c.mo) << c.text;
        EXPECT_EQ(v.day, c.d) << c.text;
        EXPECT_EQ(v.hour, c.h) << c.text;
        EXPECT_EQ(v.minute, c.mi) << c.text;
        EXPECT_EQ(v.second, c.s) << c.text;
    }
}

// In POSIX zone texts the sign counts westward, so "UTC-1" is one hour ahead of UTC and 23:30
// becomes 00:30 on the next day. In "2009-13-01 24:60" month 13 becomes January 2010, and 24:60 is
// 25 hours, giving 2 January 01:00. M3.5.0 means the last Sunday in March. In Berlin 01:00 UTC on
// that day jumps from 01:59 to 03:00 local time; in October the clock falls from 02:59 back to
// 02:00, so one local hour occurs twice. The named zones need the system's time zone data.
TEST(Dates, ConvertUtcTextToLocalTime) {
    struct Case { const char* zone; const char* utc; const char* local; };
    for (const Case& c : std::vector<Case>{
             {"UTC-1", "2009-01-31 23:30", "2009-02-01 00:30"},          // one hour east, no daylight saving
             {"UTC+5", "2009-03-01 02:15", "2009-02-28 21:15"},          // west, across a month end
             {"IST-5:30", "2009-12-31 23:30", "2010-01-01 05:00"},       // half-hour zone, across a year end
             {"UTC0", "2009-05-06 07:08", "2009-05-06 07:08"},
             {"UTC-1", "2009-01-31", "2009-01-31 01:00"},                // missing time counts as 0
             {"UTC0", "2009-13-01 24:60", "2010-01-02 01:00"},           // overflowing fields carry over
             // The offset is the one in force at that instant: summer time
             // adds its hour, and each change falls on its exact minute.
             {"CET-1CEST,M3.5.0,M10.5.0/3", "2009-07-01 12:00", "2009-07-01 14:00"},
             {"CET-1CEST,M3.5.0,M10.5.0/3", "2009-01-01 12:00", "2009-01-01 13:00"},
             {"Europe/Berlin", "2024-07-01 12:00", "2024-07-01 14:00"},
             {"Europe/Berlin", "2024-01-01 12:00", "2024-01-01 13:00"},
             {"Europe/Berlin", "2024-03-31 00:59", "2024-03-31 01:59"},
             {"Europe/Berlin", "2024-03-31 01:00", "2024-03-31 03:00"},
             {"Europe/Berlin", "2024-10-27 00:59", "2024-10-27 02:59"},
             {"Europe/Berlin", "2024-10-27 01:00", "2024-10-27 02:00"},
             {"America/New_York", "2024-07-01 12:00", "2024-07-01 08:00"},
             {"America/New_York", "2024-01-01 12:00", "2024-01-01 07:00"},
             {"America/New_York", "2024-03-10 06:59", "2024-03-10 01:59"},
             {"America/New_York", "2024-03-10 07:00", "2024-03-10 03:00"},
             {"America/New_York", "2024-11-03 05:59", "2024-11-03 01:59"},
             {"America/New_York", "2024-11-03 06:00", "2024-11-03 01:00"},
             // Southern hemisphere: summer time over the turn of the year.
             {"Australia/Sydney", "2024-01-15 12:00", "2024-01-15 23:00"},
             {"Australia/Sydney", "2024-07-01 12:00", "2024-07-01 22:00"},
             {"Australia/Sydney", "2024-04-06 15:59", "2024-04-07 02:59"},
             {"Australia/Sydney", "2024-04-06 16:00", "2024-04-07 02:00"},
             {"Australia/Sydney", "2024-10-05 15:59", "2024-10-06 01:59"},
             {"Australia/Sydney", "2024-10-05 16:00", "2024-10-06 03:00"}}) {
        // Built anew for each case, so the previous zone is undone before the next one is set.
        ZoneScope zone(c.zone);
        EXPECT_EQ(ConvertDateTimeStringToLocaltime(c.utc), c.local) << c.zone << " " << c.utc;
    }
}

class ClockDates : public FoundationTest {};

TEST_F(ClockDates, CurrentDateFromTheInstalledClock) {
    ZoneScope zone("UTC-2");
    clock.SetWall(1262304000 + 3600 + 61, 456789);  // 2010-01-01 01:01:01 UTC, a Friday
    TDate d{};
    GetCurrentDate(&d);
    // 01:01:01 UTC plus the two hours of "UTC-2" gives 03:01:01.
    EXPECT_EQ(CompareDate(d, Date(2010, 1, 1, 3, 1, 1)), 0);
    // Weekdays count from Sunday as 0 and days of the year from 0, so a Friday on 1 January gives
    // 5 and 0.
    EXPECT_EQ(d.weekday, 5);
    EXPECT_EQ(d.yearDay, 0);
    // A null target must be tolerated; the test passes here by simply returning.
    GetCurrentDate(nullptr);

    std::unique_ptr<char[]> text(xGetDateString());
    EXPECT_STREQ(text.get(), "2010-01-01");
    // These values follow the conventions of struct tm, unlike TDate: the month counts from 0 and
    // the year from 1900, so January 2010 is 0 and 110.
    long s, mi, h, day, mo, y, wd, yd, dst;
    EXPECT_EQ(xGetDateInfo(s, mi, h, day, mo, y, wd, yd, dst), 1);
    EXPECT_EQ(mo, 0);
    EXPECT_EQ(y, 110);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(xGetLocalTime(), "Fri Jan  1 03:01:01.456");
    time_t t = 1262304000 + 3600 + 61;
    tm local{};
    localtime_r(&t, &local);
    char ascii[32];
    // The first 19 characters, "Fri Jan  1 03:01:01", must equal asctime's layout; asctime puts
    // the year after them, where this text has a fraction.
    EXPECT_EQ(xGetLocalTime().substr(0, 19), std::string(asctime_r(&local, ascii)).substr(0, 19));
    clock.SetWall(1262304000, 5000);
    // The fraction is the clock's second value divided by 1000, written without leading zeros:
    // 456789 gives .456 and 5000 gives .5.
    EXPECT_EQ(xGetLocalTime(), "Fri Jan  1 02:00:00.5");
}

TEST(Dates, LocalAndUtcBreakdown) {
    ZoneScope zone("UTC-3");
    tm out{};
    // One day plus 3661 seconds after the epoch is 2 January 1970, 01:01:01 UTC. Three hours east
    // of that it is 04:01:01.
    xGmtTime(86400 + 3661, out);
    EXPECT_EQ(out.tm_mday, 2);
    EXPECT_EQ(out.tm_hour, 1);
    xLocalTime(86400 + 3661, out);
    EXPECT_EQ(out.tm_hour, 4);
    tm kept{};
    kept.tm_year = 77;
    // The year for this many seconds does not fit into tm_year, so the conversion fails and the
    // preset 77 must remain.
    xGmtTime(INT64_MAX, kept);
    EXPECT_EQ(kept.tm_year, 77) << "an impossible time leaves the structure alone";
}

// 12 AM becomes hour 0 and 12 PM stays 12; other PM hours gain 12, so 11:30 PM is 23:30. An
// unknown month name is still accepted and yields month 0, whereas a missing AM or PM makes the
// whole text fail.
TEST(Dates, DateFromString) {
    struct Case { const char* text; bool ok; int y, mo, d, h, mi; };
    for (const Case& c : std::vector<Case>{{"Mar 5 2010 11:30 PM", true, 2010, 3, 5, 23, 30},
                                           {"Mar 5 2010 11:30 AM", true, 2010, 3, 5, 11, 30},
                                           {"Dec 31 1999 12:05 AM", true, 1999, 12, 31, 0, 5},
                                           {"Dec 31 1999 12:05 PM", true, 1999, 12, 31, 12, 5},
                                           {"Xyz 1 2000 1:00 PM", true, 2000, 0, 1, 13, 0},
                                           {"Mar 5 2010 11:30", false, 0, 0, 0, 0, 0},
                                           {"", false, 0, 0, 0, 0, 0}}) {
        // Preset to 1 throughout, so the comparison with second 0 shows that the seconds are reset
        // too.
        TDate d = Date(1, 1, 1, 1, 1, 1);
        EXPECT_EQ(GetDateFromString(c.text, d), c.ok) << c.text;
        // After a refused text nothing is expected of the fields.
        if (!c.ok) continue;
        EXPECT_EQ(CompareDate(d, Date(c.y, c.mo, c.d, c.h, c.mi, 0)), 0) << c.text;
    }
    // A first word far longer than any month name is read safely.
    TDate d{};
    std::string longWord(5000, 'M');
    EXPECT_FALSE(GetDateFromString(longWord + " 5 2010 11:30 PM", d));
}

} // namespace
