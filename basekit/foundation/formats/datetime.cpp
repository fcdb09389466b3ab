/*
 * Breaks clock readings and date texts into calendar fields and compares, checks or prints them.
 * Calls that need the present time go through LocalNow, which converts the platform clock's
 * reading to local time; when it fails they leave the caller's fields alone or return null or an
 * empty text. Two conventions meet here: TDate and its classes count months from 1 and keep full
 * years, while the C structure and xGetDateInfo count months from 0 and years from 1900. Parsing
 * stores fields without a calendar check, which VerifyDate makes.
 */
#include "basekit/foundation/formats/datetime.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/logging/log.h"
#include "platform/clock.h"

namespace {

ZR_MODULE_LOG(TimeLog, "system.time")

ZR_MODULE_LOG(TimerLog, "timer")

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Gives exactly -1, 0 or 1, so callers can go on to the next smaller unit while the result is 0.
int Compare(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

// The local time of the installed clock; false (logged) when the C library fails.
bool LocalNow(tm& out, int32_t* millis = nullptr) {
    int64_t seconds = 0;
    int32_t micros = 0;
    platform::GetClock().WallTime(seconds, micros);
    if (millis) *millis = micros / 1000;
    time_t t = static_cast<time_t>(seconds);
    if (!localtime_r(&t, &out)) {
        TimeLog().Error("localtime failed: %s", GetOSErrnoString().c_str());
        return false;
    }
    return true;
}

// A decimal number of exactly n characters; digits only count, anything
// else reads as the C library's atoi of the piece would (leading number).
int Field(const std::string& text, size_t at, size_t n) {
    // substr throws when at lies past the end, so callers check the length first. A piece such as
    // "1a" reads as 1 and "xx" as 0.
    std::string piece = text.substr(at, n);
    return static_cast<int>(std::strtol(piece.c_str(), nullptr, 10));
}

int16_t Narrow(long v) { return static_cast<int16_t>(v); }

} // namespace

void GetCurrentDate(TDate* date) {
    if (!date) return;
    tm now{};
    // On failure the record keeps its old content. For a new BDate that is the zeros set by
    // BDateTime, so bIsValid then gives false.
    if (!LocalNow(now)) return;
    date->second = Narrow(now.tm_sec);
    date->minute = Narrow(now.tm_min);
    date->hour = Narrow(now.tm_hour);
    date->day = Narrow(now.tm_mday);
    date->month = Narrow(now.tm_mon + 1);
    date->year = Narrow(now.tm_year + 1900);
    date->weekday = Narrow(now.tm_wday);
    date->yearDay = Narrow(now.tm_yday);
}

int VerifyDate(const TDate* date) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked first because it indexes kDays below. February 29 passes for 2024 and
    // 2000 but not for 1900; the time fields are not looked at.
    if (!date || date->month < 1 || date->month > 12) return 0;
    int days = kDays[date->month - 1] + (date->month == 2 && IsLeapYear(date->year) ? 1 : 0);
    return date->day >= 1 && date->day <= days ? 1 : 0;
}

int CompareDate(const TDate& a, const TDate& b) {
    int c = Compare(a.year, b.year);
    if (!c) c = Compare(a.month, b.month);
    if (!c) c = Compare(a.day, b.day);
    if (!c) c = Compare(a.hour, b.hour);
    if (!c) c = Compare(a.minute, b.minute);
    if (!c) c = Compare(a.second, b.second);
    return c;
}

int GetMonthIndexFromString(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < 12; ++i) {
        // Three characters decide, so "January" gives 0 as "Jan" does, and a shorter text ends the
        // comparison at its terminator without a match.
        if (std::strncmp(text, kMonths[i], 3) == 0) return i;
    }
    return -1;
}

BDateTime::BDateTime() : TDate{0, 0, 0, 0, 0, 0, 0, 0} {}

bool BDateTime::operator<(const BDateTime& other) const { return CompareDate(*this, other) < 0; }

BDate::BDate() { GetCurrentDate(this); }

// The base constructor has already zeroed the fields, so a null or short text leaves a date that
// bIsValid rejects. The time of day stays 0 in either case.
BDate::BDate(const char* text) { SetDate(text); }

bool BDate::bIsValid() const { return year != 0 && month != 0 && day != 0; }

int BDate::SetDate(const char* text) {
    if (!text || std::strlen(text) < 8) return 0;
    std::string t(text, 8);
    year = Narrow(Field(t, 0, 4));
    month = Narrow(Field(t, 4, 2));
    day = Narrow(Field(t, 6, 2));
    return 1;
}

// Only the day counts here: two values on the same date with different hours are equal in this
// order, whereas the BDateTime overload tells them apart.
bool BDate::operator<(const BDate& other) const {
    int c = Compare(year, other.year);
    if (!c) c = Compare(month, other.month);
    if (!c) c = Compare(day, other.day);
    return c < 0;
}

void BDate::GetDate(char* out) const {
    if (!out) return;
    char text[32];
    std::snprintf(text, sizeof text, "%4d%02d%02d", year, month, day);
    size_t n = std::strlen(text);
    if (n > 11) n = 11;  // a date of four, two and two digits always fits
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool BTime::operator<(const BTime& other) const {
    int c = Compare(hour, other.hour);
    if (!c) c = Compare(minute, other.minute);
    if (!c) c = Compare(second, other.second);
    return c < 0;
}

std::ostream& operator<<(std::ostream& out, const BDateTime& v) {
    if (v.year != 0 && v.month != 0 && v.day != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute,
                      v.second);
        out << text;
    }
    return out;
}

std::istream& operator>>(std::istream& in, BDateTime& v) {
    std::string word;
    if (!(in >> word)) return in;
    // The layout is YYYYMMDD?hh?mm?ss, as in 20240315-10:20:30: month at 4, day at 6, hour at 9,
    // minute at 12, second at 15. A word under 17 characters leaves the time as it was, and one
    // under 8 changes nothing.
    if (word.size() >= 8) {
        v.year = Narrow(Field(word, 0, 4));
        v.month = Narrow(Field(word, 4, 2));
        v.day = Narrow(Field(word, 6, 2));
    }
    if (word.size() >= 17) {
        v.hour = Narrow(Field(word, 9, 2));
        v.minute = Narrow(Field(word, 12, 2));
        v.second = Narrow(Field(word, 15, 2));
    }
    return in;
}

std::string ConvertDateTimeStringToLocaltime(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    // Fields the text lacks stay 0, and timegm below carries such values over: month 0 counts as
    // December of the year before.
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute);

    // The text is UTC: take it as an instant and break that down with the
    // zone's rules, so the offset is the one in force on that date (summer
    // or winter time), not the zone's standard offset.
    tm fields{};
    // Plain subtraction would overflow an int near INT_MIN, so such values are held at the
    // minimum. The additions in the output use long long because of the same limit at the upper
    // end.
    fields.tm_year = year < INT_MIN + 1900 ? INT_MIN : year - 1900;
    fields.tm_mon = month == INT_MIN ? INT_MIN : month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // timegm reads the fields as UTC whatever the machine's zone. Where local time is two hours
    // ahead, 2024-07-01 22:30 comes out as 2024-07-02 00:30.
    time_t instant = timegm(&fields);
    tm local{};
    if (!localtime_r(&instant, &local)) local = fields;  // beyond the calendar: the fields as read
    char out[64];
    std::snprintf(out, sizeof out, "%4lld-%02lld-%02d %02d:%02d", local.tm_year + 1900LL, local.tm_mon + 1LL,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return out;
}

char* xGetDateString() {
    tm now{};
    if (!LocalNow(now)) return nullptr;
    char* text = new char[128];
    // When strftime returns 0 the content of the array is unspecified, so it is made an empty
    // string.
    if (std::strftime(text, 128, "%Y-%m-%d", &now) == 0) text[0] = '\0';
    return text;
}

long xGetDateInfo(long& second, long& minute, long& hour, long& day, long& month, long& year, long& weekday,
                  long& yearDay, long& daylightSaving) {
    tm now{};
    if (!LocalNow(now)) return 0;
    // The C values are passed on unshifted: March 2024 gives month 2 and year 124 here, but 3 and
    // 2024 in GetCurrentDate.
    second = now.tm_sec;
    minute = now.tm_min;
    hour = now.tm_hour;
    day = now.tm_mday;
    month = now.tm_mon;
    year = now.tm_year;
    weekday = now.tm_wday;
    yearDay = now.tm_yday;
    daylightSaving = now.tm_isdst;
    return 1;
}

void xLocalTime(int64_t time, tm& out) {
    time_t t = static_cast<time_t>(time);
    tm result{};
    if (localtime_r(&t, &result)) out = result;
}

void xGmtTime(int64_t time, tm& out) {
    time_t t = static_cast<time_t>(time);
    tm result{};
    if (gmtime_r(&t, &result)) out = result;
}

std::string xGetLocalTime() {
    tm now{};
    int32_t millis = 0;
    if (!LocalNow(now, &millis)) return std::string();
    char text[64];
    // The C library's text form without the year: "Www Mmm dd hh:mm:ss",
    // the day padded with a blank as asctime does.
    char ascii[32];
    if (std::strftime(ascii, sizeof ascii, "%a %b %e %H:%M:%S", &now) == 0) ascii[0] = '\0';
    // The date and time part is exactly 19 characters long with three-letter names. The
    // milliseconds carry no leading zeros, so 7 of them print as ".7".
    std::snprintf(text, sizeof text, "%.19s.%hu", ascii, static_cast<unsigned short>(millis));
    return text;
}

bool GetDateFromString(const std::string& text, TDate& date) {
    char month[16] = {};
    char half[3] = {};
    int day = 0, year = 0, hour = 0, minute = 0;
    // The separator read by %*c is not counted, which makes six conversions a full match. The
    // widths 15 and 2 leave room for the terminators in month and half.
    if (std::sscanf(text.c_str(), "%15s %d %d %d %*c %d %2s", month, &day, &year, &hour, &minute, half) != 6) {
        return TimerLog().Error("Incorrect date format");
    }
    // Twelve o'clock: 12 AM is midnight (hour 0), 12 PM is noon (hour 12).
    if (std::strcmp(half, "PM") == 0 && hour < 12) hour += 12;
    if (std::strcmp(half, "AM") == 0 && hour == 12) hour = 0;
    date.second = 0;
    date.minute = Narrow(minute);
    date.hour = Narrow(hour);
    date.day = Narrow(day);
    // An unknown month name gives -1 + 1 = 0, and the call still returns true; VerifyDate turns
    // such a date down.
    date.month = Narrow(GetMonthIndexFromString(month) + 1);
    date.year = Narrow(year);
    return true;
}
