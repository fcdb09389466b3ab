// The player's date and time format and the texts of times in it.
#include "lobbykit/format/datetimeformat.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/config/configmainxrs.h"
#include "platform/clock.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.datetimeformat")

const char* const kDateFormats[3] = {"<MON> %d %Y", "%d <MON> %Y", "%Y <MON> %d"};
const char* const kTimeFormats[2] = {"%I:%M %p", "%H:%M"};
const char* const kTimeFormatsWithSeconds[2] = {"%I:%M:%S %p", "%H:%M:%S"};
// The names written to the settings. Store and Restore use the index of a name as the date format,
// so this array and kDateFormats must keep the same order.
const char* const kDateFormatNames[3] = {"MON_DD_YYYY", "DD_MON_YYYY", "YYYY_MON_DD"};

constexpr char kMonthPlaceholder[] = "<MON>";
constexpr char kMonthKey[] = "STR_ABBREVIATED_MONTH_";
constexpr size_t kFormatBuffer = 64;

// The fields of a layout, in reading order.
enum Field { Y, M, D, H, MIN, S, kFields };

struct Layout {
    const char* pattern;  // as sscanf reads it: %d, %2s, blanks and other characters
    int count;            // fields a complete text gives
    Field order[6];
    bool withTime;
};

// Indexed by InputFormat, so the rows must stay in step with its values. The second row counts 7
// but orders only six fields: the seventh is the AM or PM word, which ReadFields returns apart
// from the numbers.
const Layout kLayouts[7] = {
    {"%d.%d.%d %d:%d", 5, {Y, M, D, H, MIN}, true},
    {"%d/%d/%d %d:%d:%d %2s", 7, {M, D, Y, H, MIN, S}, true},
    {"%d-%d-%d %d:%d:%d", 6, {M, D, Y, H, MIN, S}, true},
    {"%d.%d.%d", 3, {Y, M, D}, false},
    {"%d-%d-%dT%d:%d:%dZ", 6, {Y, M, D, H, MIN, S}, true},
    {"%d-%d-%d %d:%d", 5, {Y, M, D, H, MIN}, true},
    {"%d-%d-%d", 3, {Y, M, D}, false},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// One "%d": blanks, a sign and digits; false when there is no number or it
// does not fit an int.
bool ReadInt(const char*& p, int& value) {
    const char* q = SkipBlanks(p);
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    if (*q < '0' || *q > '9') return false;
    int64_t magnitude = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        magnitude = magnitude * 10 + (*q - '0');
        // Checked after each digit, so the 64-bit sum cannot overflow however long the number is.
        // One more than INT_MAX is let through because -2147483648 is a valid int; without the
        // minus sign the next test refuses it.
        if (magnitude > static_cast<int64_t>(INT_MAX) + 1) return false;
    }
    if (!negative && magnitude > INT_MAX) return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    // The caller's position moves only when a number was read.
    p = q;
    return true;
}

// Reads the text as sscanf reads it with a layout's pattern: the numbers
// in reading order, the word of "%2s" (at most two characters). The count
// of fields read; a number beyond an int ends the reading.
int ReadFields(const char* text, const char* pattern, int* numbers, char (&word)[3]) {
    // "3/15/2024 2:05:09 PM" with the second layout gives 3, 15, 2024, 2, 5, 9 and "PM", a count
    // of 7. Text left over after the pattern's end is ignored. count also indexes numbers, so a
    // "%2s" has to come after all the "%d" of its pattern.
    const char* p = text;
    int count = 0;
    for (const char* f = pattern; *f;) {
        if (IsBlank(*f)) {
            p = SkipBlanks(p);
            ++f;
        } else if (f[0] == '%' && f[1] == 'd') {
            if (!ReadInt(p, numbers[count])) break;
            ++count;
            f += 2;
        } else if (f[0] == '%' && f[1] == '2' && f[2] == 's') {
            p = SkipBlanks(p);
            size_t n = 0;
            while (n < 2 && p[n] && !IsBlank(p[n])) ++n;
            if (n == 0) break;
            std::memcpy(word, p, n);
            word[n] = '\0';
            p += n;
            ++count;
            f += 3;
        } else {
            // At the end of the text *p is zero and differs from every pattern character, so the
            // reading stops there.
            if (*p != *f) break;
            ++p;
            ++f;
        }
    }
    return count;
}

// field - offset, or the smallest int where that would leave the range.
int Less(int field, int offset) { return field < INT_MIN + offset ? INT_MIN : field - offset; }

} // namespace

DateTimeFormat& DateTimeFormat::Instance() {
    static DateTimeFormat instance;
    return instance;
}

DateTimeFormat::DateTimeFormat() = default;

DateTimeFormat::~DateTimeFormat() = default;

bool DateTimeFormat::Store(CNDRX& settings) const {
    bool stored = true;
    // A value outside the three formats has no name to look up; the item is then not written, and
    // this does not count as a failure.
    if (m_dateFormat >= DATE_MON_DD_YYYY && m_dateFormat <= DATE_YYYY_MON_DD) {
        stored = ndrx::NewItem(settings, "DateFormat", kDateFormatNames[m_dateFormat]) != 0;
    }
    // The call stands before "&& stored", so this item is written even when the one before it
    // failed.
    stored = ndrx::NewItem(settings, "TimeLocalOrGMT", m_local ? "LOCAL" : "GMT") != 0 && stored;
    stored = ndrx::NewItem(settings, "TimeFormat12Or24h", m_timeFormat > TIME_12H ? 24L : 12L) != 0 && stored;
    return stored;
}

void DateTimeFormat::Restore(CNDRX& settings) {
    const char* text = settings.FindItem("DateFormat") ? settings.GetString(0) : nullptr;
    // An unknown or missing value leaves the current setting as it is; the same holds for the zone
    // and the clock below.
    for (int i = 0; text && i < 3; ++i) {
        if (std::strcmp(text, kDateFormatNames[i]) == 0) m_dateFormat = static_cast<DateFormat>(i);
    }
    text = settings.FindItem("TimeLocalOrGMT") ? settings.GetString(0) : nullptr;
    if (text && std::strcmp(text, "LOCAL") == 0) m_local = true;
    if (text && std::strcmp(text, "GMT") == 0) m_local = false;
    long hours = 0;
    if (settings.FindItem("TimeFormat12Or24h") && settings.GetLong(0, &hours)) {
        if (hours == 12) m_timeFormat = TIME_12H;
        if (hours == 24) m_timeFormat = TIME_24H;
    }
    m_loaded = true;
    // Sent on every Restore, even when the settings held none of the three items.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("DateTimeFormat.Loaded"));
}

std::string DateTimeFormat::Format(const tm* time, const char* format) const {
    if (!time || !format) return std::string();
    char buffer[kFormatBuffer];
    // strftime returns 0 when the result does not fit into the 64 bytes, and the text is then
    // empty. It copies "<MON>" through unchanged, and the month's name goes in afterwards, so a
    // long translated name is not bound by the buffer.
    const size_t length = std::strftime(buffer, sizeof buffer, format, time);
    std::string text(buffer, length);
    const size_t at = text.find(kMonthPlaceholder);
    if (at == std::string::npos) return text;
    char month[kFormatBuffer];
    if (std::strftime(month, sizeof month, "%m", time) == 0) month[0] = '\0';
    // March gives "03", then 3 and the key "STR_ABBREVIATED_MONTH_3". Base 10 keeps the leading
    // zero from mattering.
    const std::string key = kMonthKey + std::to_string(std::strtol(month, nullptr, 10));
    text.replace(at, sizeof kMonthPlaceholder - 1,
                 ResourceStrings::StringListManager::GetSharedInstance().GetString(key, ""));
    return text;
}

void DateTimeFormat::GetCurrent(tm*& current) {
    const time_t now = static_cast<time_t>(platform::UnixTime());
    tm broken{};
    // The caller gets a pointer to m_current, which the next call overwrites. If the time cannot
    // be broken down, it still shows the previous one.
    if (m_local ? localtime_r(&now, &broken) : gmtime_r(&now, &broken)) m_current = broken;
    current = &m_current;
}

// The texts built on this have a fixed layout and ignore the player's date and clock formats; only
// the choice between local time and GMT has an effect.
std::string DateTimeFormat::CurrentText(const char* format) {
    tm* now = nullptr;
    GetCurrent(now);
    return Format(now, format);
}

std::string DateTimeFormat::GetCurrentDateMDY() { return CurrentText(kDateFormats[DATE_MON_DD_YYYY]); }

std::string DateTimeFormat::GetCurrentDateDMY() { return CurrentText(kDateFormats[DATE_DD_MON_YYYY]); }

std::string DateTimeFormat::GetCurrentDateYMD() { return CurrentText(kDateFormats[DATE_YYYY_MON_DD]); }

std::string DateTimeFormat::GetCurrentTime12h() { return CurrentText(kTimeFormats[TIME_12H]); }

std::string DateTimeFormat::GetCurrentTime24h() { return CurrentText(kTimeFormats[TIME_24H]); }

std::string DateTimeFormat::DateText(const tm& time) const {
    // A date format set outside 0-2 shows as the default.
    const int date = m_dateFormat >= DATE_MON_DD_YYYY && m_dateFormat <= DATE_YYYY_MON_DD ? m_dateFormat
                                                                                           : DATE_DD_MON_YYYY;
    return Format(&time, kDateFormats[date]);
}

std::string DateTimeFormat::DateAndTime(const tm& time, bool withSeconds) const {
    // Anything above TIME_12H counts as the 24-hour clock, as in Store, which also keeps the index
    // within the arrays.
    const int clock = m_timeFormat > TIME_12H ? TIME_24H : TIME_12H;
    return DateText(time) + " " + Format(&time, withSeconds ? kTimeFormatsWithSeconds[clock] : kTimeFormats[clock]);
}

std::string DateTimeFormat::Convert(std::string text, InputFormat layout, bool textIsGMT, bool withSeconds) {
    if (layout < 0 || layout > 6) {
        Logger().Error("Unknown date format %d", static_cast<int>(layout));
        return text;
    }
    const Layout& read = kLayouts[layout];
    int numbers[6] = {};
    char word[3] = {};
    // Every field of the layout must be there. On a mismatch the text goes back to the caller
    // unchanged, so the caller still has something to show.
    if (ReadFields(text.c_str(), read.pattern, numbers, word) != read.count) {
        Logger().Error("Incorrect date format!");
        return text;
    }
    int fields[kFields] = {};
    for (int i = 0; i < read.count && i < 6; ++i) fields[read.order[i]] = numbers[i];
    if (layout == INPUT_MDY_SLASHES_HMS_AMPM) {
        // 2:05 PM becomes 14:05, 12:30 PM stays 12:30 and 12:30 AM becomes 0:30. Only the capital
        // forms are recognised; any other word leaves the hour as read.
        if (std::strncmp(word, "PM", 2) == 0 && fields[H] < 12) fields[H] += 12;
        if (std::strncmp(word, "AM", 2) == 0 && fields[H] == 12) fields[H] = 0;
    }
    tm time{};
    // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    time.tm_year = Less(fields[Y], 1900);
    time.tm_mon = Less(fields[M], 1);
    time.tm_mday = fields[D];
    time.tm_hour = fields[H];
    time.tm_min = fields[MIN];
    time.tm_sec = fields[S];
    time.tm_isdst = -1;  // the zone's rules on that date decide
    // The time is moved only when the text's zone and the player's differ; at most one of the two
    // conversions runs. A date without a time counts as midnight.
    if (textIsGMT && m_local) GMT2Local(time);
    if (!textIsGMT && !m_local) Local2GMT(time);
    return read.withTime ? DateAndTime(time, withSeconds) : DateText(time);
}

std::string DateTimeFormat::Convert(long time, bool withSeconds) {
    const time_t value = static_cast<time_t>(time);
    tm broken{};
    // Unlike the conversion from a text, a failure here gives an empty result, as there is no text
    // to hand back.
    if (!(m_local ? localtime_r(&value, &broken) : gmtime_r(&value, &broken))) {
        Logger().Error("Convert: time %ld cannot be broken down", time);
        return std::string();
    }
    return DateAndTime(broken, withSeconds);
}

std::string DateTimeFormat::ConvertLobbyTime(tm& time) {
    const ConfigMainXrs::ClockFormat clock = ConfigMainXrs::Instance().GetLobbyClockFormat();
    // A selectable clock follows the player's own choice; any setting other than local or
    // selectable shows GMT.
    const bool keepLocal = clock == ConfigMainXrs::CLOCK_LOCAL || (clock == ConfigMainXrs::CLOCK_SELECTABLE && m_local);
    // The incoming time is taken as local, and the caller's tm itself is changed to GMT.
    if (!keepLocal) Local2GMT(time);
    return Format(&time, kTimeFormats[TIME_24H]);
}

void DateTimeFormat::GMT2Local(tm& time) const {
    tm fields = time;
    errno = 0;
    // timegm normalises the tm it is given, so it works on a copy and the caller's fields stay
    // untouched on failure. Its -1 is also a valid result, one second before 1970 began, and only
    // errno tells the two apart; that is why errno is cleared first.
    const time_t instant = timegm(&fields);
    if (instant == static_cast<time_t>(-1) && errno == EOVERFLOW) return;  // beyond time_t: the fields as read
    tm local{};
    if (localtime_r(&instant, &local)) time = local;
}

void DateTimeFormat::Local2GMT(tm& time) const {
    tm fields = time;
    // Whatever summer time flag the caller left is overruled, so mktime finds out from the zone's
    // rules whether it applied on that date.
    fields.tm_isdst = -1;
    errno = 0;
    const time_t instant = mktime(&fields);
    if (instant == static_cast<time_t>(-1) && errno == EOVERFLOW) return;
    tm gmt{};
    if (gmtime_r(&instant, &gmt)) time = gmt;
}

} // namespace common
