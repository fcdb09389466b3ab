// Speed of the per-frame text paths: resolving resource strings (plain and
// with references) and matching an input rule.
#include <benchmark/benchmark.h>

#include <string>

#include "basekit/foundation/formats/regexp.h"
#include "basekit/resources/stringlist.h"

namespace {

// Each string benchmark fills its own manager before the loop, so only lookups are timed and no
// state is shared. GREETING refers to USER and BALANCE, which refer to KEY_17 and KEY_1999, so
// resolving it goes two levels deep. The pattern benchmark needs no table and reuses one RegExp
// object throughout.
void FillTable(ResourceStrings::StringListManager& manager) {
    for (int i = 0; i < 2000; ++i) {
        manager.SetString("KEY_" + std::to_string(i), "Text number " + std::to_string(i),
                          "xrs\\string_main.xrs");
    }
    manager.SetString("GREETING", "Welcome <USER>, your balance is <BALANCE> \\<ok>",
                      "xrs\\string_main.xrs");
    manager.SetString("USER", "<KEY_17>", "xrs\\string_main.xrs");
    manager.SetString("BALANCE", "<KEY_1999>", "xrs\\string_main.xrs");
}

void BM_GetStringPlain(benchmark::State& state) {
    ResourceStrings::StringListManager manager;
    FillTable(manager);
    for (auto _ : state) {
        // The file name differs in case from the one used when filling the table, so the lookup
        // cannot rely on a byte-for-byte comparison.
        benchmark::DoNotOptimize(manager.GetString("KEY_1000", "XRS\\String_Main.xrs"));
    }
}
BENCHMARK(BM_GetStringPlain);

void BM_GetStringWithReferences(benchmark::State& state) {
    ResourceStrings::StringListManager manager;
    FillTable(manager);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.GetString("GREETING", "xrs\\string_main.xrs"));
    }
}
BENCHMARK(BM_GetStringWithReferences);

void BM_RegExpMatch(benchmark::State& state) {
    RegExp re;
    const std::string subject = "player.name-42@example.com";
    const std::string pattern = "^(?P<user>[A-Za-z0-9._-]+)@(?P<host>[A-Za-z0-9.-]+)$";
    for (auto _ : state) {
        benchmark::DoNotOptimize(re.Match(subject, pattern));
        // Reads the capture left by the Match just before, so the order matters; "host" covers the
        // part after the @.
        benchmark::DoNotOptimize(re.GetCapturedSubstring("host"));
    }
}
BENCHMARK(BM_RegExpMatch);

} // namespace
