/*
 * Installs a crash handler when the switch file allows it, and turns a crash into a report file.
 * The constructor checks the switch, claims g_installed and has the platform fill g_previous,
 * which the handler later chains to. On a crash the handler claims g_written, takes the time,
 * builds the path, makes its folder and writes the report before passing the signal on. The path
 * is put together by the local append and date helpers in a stack buffer, without the heap or C
 * library formatting.
 */
#include "lobbykit/crash/crashdumpmanager.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iomanip>

#include "basekit/foundation/files/fileutil.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace common {
namespace {

constexpr const char* kFolder = "reports/";
constexpr const char* kStem = "crash_report";
constexpr const char* kSuffix = "";
constexpr const char* kExtension = ".dmp";
constexpr const char* kSwitchFile = "crash.cas";
constexpr const char* kSwitchToken = CASINO_CRASH_SWITCH_TOKEN;

platform::SavedCrashHandlers g_previous;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_written{false};

// Appends text at out[at]; false when it does not fit with its zero.
bool Append(char* out, size_t size, size_t& at, const char* text) {
    for (; *text; ++text) {
        if (at + 1 >= size) return false;
        out[at++] = *text;
    }
    out[at] = '\0';
    return true;
}

bool AppendNumber(char* out, size_t size, size_t& at, int64_t value) {
    char digits[24];
    int n = 0;
    // Negating as unsigned keeps the smallest int64_t from overflowing; its 19 digits, sign and
    // zero fit the 24 characters.
    uint64_t u = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (value < 0) digits[n++] = '-';
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    return Append(out, size, at, text);
}

// The civil date of a day number (days since 1970-01-01), without the C
// library: gmtime is not async-signal-safe.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    // Counts from 1 March of year 0, so a leap day comes last in its year. Day 0 becomes 719468:
    // era 4, day of era 135080, year of era 369, day of year 306, month index 10, which gives 1
    // January 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Makes the folders of a relative or absolute file path. Async-signal-safe.
void CreateDirsForFile(char* path) {
    // Starts at the second character so that the '/' of an absolute path is not cut to an empty
    // name.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        platform::MakeCrashReportFolder(path);
        *p = '/';
    }
}

} // namespace

CrashDumpManager::CrashDumpManager() {
    if (!SwitchOn()) return;
    if (g_installed.exchange(true)) return;
    // A failed installation gives the claim back, so a later object can try again.
    if (!platform::InstallCrashHandlers(&CrashHandler, g_previous)) g_installed = false;
}

bool CrashDumpManager::SwitchOn() {
    std::ifstream in(kSwitchFile);
    if (!in) return false;
    const std::string token = kSwitchToken;
    // A longer word is read only so far that it cannot match.
    std::string word;
    in >> std::setw(static_cast<int>(token.size() + 2)) >> word;
    return word == token;
}

int CrashDumpManager::FileExists(const char* path) { return path && xFileExists(path) && !platform::IsDirectory(path); }

size_t CrashDumpManager::GetDatePrefix(int64_t utcSeconds, char* out, size_t size) {
    int64_t days = utcSeconds / 86400;
    int64_t rest = utcSeconds % 86400;
    // Division rounds toward zero, so times before 1970 need a step back: -1 becomes day -1 with
    // 86399 seconds, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // 1000000000 is day 11574 with 6400 seconds left, giving "9_9_2001_1_46_40".
    const int64_t fields[6] = {day, month, year, rest / 3600, rest / 60 % 60, rest % 60};
    size_t at = 0;
    if (size > 0) out[0] = '\0';
    for (int i = 0; i < 6; ++i) {
        if ((i > 0 && !Append(out, size, at, "_")) || !AppendNumber(out, size, at, fields[i])) return 0;
    }
    return at;
}

bool CrashDumpManager::GenerateFileName(int64_t utcSeconds, char* out, size_t size) {
    size_t at = 0;
    if (size == 0 || !Append(out, size, at, kFolder) || !Append(out, size, at, kStem) ||
        !Append(out, size, at, "_")) {
        return false;
    }
    const size_t date = GetDatePrefix(utcSeconds, out + at, size - at);
    if (date == 0) return false;
    at += date;
    return Append(out, size, at, "_") && Append(out, size, at, kSuffix) && Append(out, size, at, kExtension);
}

void CrashDumpManager::CrashHandler(int signal, platform::CrashSignalInfo* info, void* context) {
    const int savedErrno = errno;
    // Claimed before writing, so a crash inside the report or on another thread goes straight to
    // the chained handler.
    if (!g_written.exchange(true)) {
        int64_t seconds = 0;
        int32_t micros = 0;
        platform::GetClock().WallTime(seconds, micros);
        char path[256];
        if (GenerateFileName(seconds, path, sizeof path)) {
            CreateDirsForFile(path);
            platform::WriteCrashReport(path, signal, info, context);
        }
    }
    platform::ChainCrashSignal(g_previous, signal, info, context);
    // Matters when the chained handler returns: the interrupted code finds its errno unchanged.
    errno = savedErrno;
}

} // namespace common
