// Money and date texts: FormatAmountString with the demo brand kit's
// patterns, beside snprintf of the same pattern and arguments; and
// DateTimeFormat::Convert of server date texts (GMT shown as local time),
// beside strptime, the zone change and strftime of the same texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "basekit/resources/stringlist.h"
#include "bench/tempfolder.h"
#include "lobbykit/format/currencyformatxrs.h"
#include "lobbykit/format/datetimeformat.h"
#include "tests/lobbykit/currencypeer.h"

namespace {

// Times the formatting of money and of dates, each followed by a bare C library version as a
// yardstick. The two library benchmarks first convert one known value and compare the text, so a
// missing set-up shows up as an error and not as a good time. They then walk through a short table
// of inputs in a circle. The formatter, the string list and the time zone are shared by the whole
// process, so each benchmark prepares what it needs and clears it at the end.
const char* const kAmounts[] = {"1234567.891", "-1234.5", "0.99", "987654.32", "-0.5", "12.05", "1000", "42"};
constexpr size_t kAmountCount = sizeof kAmounts / sizeof kAmounts[0];

void BM_FormatAmountString(benchmark::State& state) {
    bench::Folder folder("formatting-bench");
    std::filesystem::copy(std::filesystem::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".",
                          std::filesystem::copy_options::recursive);
    common::CurrencyFormatXrsTestPeer::Reset();
    common::CurrencyFormatXrs& format = common::CurrencyFormatXrs::Instance();
    if (format.FormatAmountString(xmoney("1234567.891"), true, true) != "$1,234,567.89") {
        // No return is needed: after an error the timed loop runs no iterations, and the reset at
        // the end still takes place.
        state.SkipWithError("the demo brand kit's currency style is not read");
    }
    xmoney amounts[kAmountCount];
    // Parsed ahead of the loop, so that only the formatting is timed.
    for (size_t i = 0; i < kAmountCount; ++i) amounts[i] = xmoney(kAmounts[i]);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format.FormatAmountString(amounts[i], true, true));
        i = (i + 1) % kAmountCount;
    }
    state.SetItemsProcessed(state.iterations());
    common::CurrencyFormatXrsTestPeer::Reset();
}
BENCHMARK(BM_FormatAmountString);

// The brand's AMOUNT_FORMAT3 and CURRENCY_FORMAT with the groups already
// split: what is left when nothing is checked, split or cut.
void BM_SnprintfAmount(benchmark::State& state) {
    // The volatile pointers hide the patterns from the compiler, which could otherwise work out
    // part of the formatting in advance. The arguments below give "1,234,567.89", then
    // "$1,234,567.89"; %03d keeps the zeros of a group such as 005.
    const char* volatile pattern = "%d%s%03d%s%03d%s%02d";
    const char* volatile currency = "$%s";
    char number[256];
    char text[256];
    for (auto _ : state) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(number, sizeof number, pattern, 1, ",", 234, ",", 567, ".", 89);
        std::snprintf(text, sizeof text, currency, number);
#pragma GCC diagnostic pop
        benchmark::DoNotOptimize(std::string(text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfAmount);

// The second date moves to the next day in local time, 15 July 01:59. The last lies half an hour
// after the clocks go back at 01:00 GMT, so it becomes 02:30 and not 03:30.
const char* const kDates[] = {"2018-03-05T07:04:09Z", "2019-07-14T23:59:59Z", "2020-12-31T00:00:01Z",
                              "2021-10-31T01:30:00Z"};
constexpr size_t kDateCount = sizeof kDates / sizeof kDates[0];
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Sets central European time for its lifetime. The rule is spelled out in POSIX form, so no zone
// database is needed: one hour ahead of GMT, two from the last Sunday in March to the last Sunday
// in October.
class Berlin {
public:
    Berlin() {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // localtime_r need not look at TZ again by itself, so each change is followed by this
        // call.
        tzset();
    }
    ~Berlin() {
        unsetenv("TZ");
        tzset();
    }
};

void BM_DateTimeConvert(benchmark::State& state) {
    Berlin zone;
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    for (int month = 1; month <= 12; ++month) {
        strings.SetString("STR_ABBREVIATED_MONTH_" + std::to_string(month), kMonths[month - 1], "");
    }
    common::DateTimeFormat format;
    // Early March is still winter time, so 07:04 GMT becomes 08:04; the seconds are dropped.
    if (format.Convert(kDates[0], common::DateTimeFormat::INPUT_ISO8601, true, false) != "05 Mar 2018 08:04") {
        state.SkipWithError("the date is not converted");
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format.Convert(kDates[i], common::DateTimeFormat::INPUT_ISO8601, true, false));
        i = (i + 1) % kDateCount;
    }
    state.SetItemsProcessed(state.iterations());
    strings.Clear();
}
BENCHMARK(BM_DateTimeConvert);

void BM_StrptimeStrftime(benchmark::State& state) {
    Berlin zone;
    size_t i = 0;
    char text[64];
    for (auto _ : state) {
        // Zeroed because strptime fills in only the fields its pattern names.
        tm fields{};
        strptime(kDates[i], "%Y-%m-%dT%H:%M:%SZ", &fields);
        // Reads the fields as GMT; mktime would take them as local time and cancel the zone change
        // that follows.
        const time_t instant = timegm(&fields);
        tm local{};
        localtime_r(&instant, &local);
        const size_t length = std::strftime(text, sizeof text, "%d %b %Y %H:%M", &local);
        benchmark::DoNotOptimize(std::string(text, length));
        i = (i + 1) % kDateCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrptimeStrftime);

} // namespace
