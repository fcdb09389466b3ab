// The registration's input checks: the four rulesets of the demo brand kit
// ("Username", "Password", "Email", "PromoCode") validated with
// stop-at-first, beside RegExp::Match alone on the same values with the
// same patterns, round by round in turn. Reports values checked per second
// of each ("validate/s", "regexp/s") and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/formats/regexp.h"
#include "basekit/resources/resdata.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "lobbykit/validation/rulesetvalidator.h"

namespace {

struct Field {
    std::string ruleset;
    std::string value;
    std::string pattern;  // the ruleset's "RegExp" in the kit
};

// The pattern of each ruleset, read from the definition file itself.
bool ReadPatterns(std::vector<Field>& fields) {
    CResData data;
    if (!data.Load("xrs/config_playerinfovalidator.xrs") || !data.EnterChunk("Rulesets", false)) return false;
    for (Field& field : fields) {
        data.RestartMode(1);
        if (!data.FindSubChunk("String", field.ruleset.c_str()) || !data.EnterChunk()) return false;
        const char* pattern = data.FindItem("RegExp") ? data.GetString(0) : nullptr;
        if (!pattern) return false;
        field.pattern = pattern;
        data.ExitChunk();
    }
    return true;
}

void BM_RegistrationValidation(benchmark::State& state) {
    bench::Folder folder("rulesets-bench");
    std::filesystem::copy(std::filesystem::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".",
                          std::filesystem::copy_options::recursive);
    std::vector<Field> fields = {
        {"Username", "LuckyPlayer77", ""},
        {"Password", "s3cret!Pass", ""},
        {"Email", "lucky.player@demo.casino.test", ""},
        {"PromoCode", "C3DE-ZCAMP-ZQ", ""},
    };
    common::RulesetValidator validator;
    if (!validator.Init("xrs/config_playerinfovalidator.xrs", false) || !ReadPatterns(fields)) {
        state.SkipWithError("the brand kit's rulesets cannot be read");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> validateSeconds, regexpSeconds;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Field& field : fields) {
            if (!validator.Validate(field.ruleset, field.value, true)) state.SkipWithError("a value failed");
        }
        const auto t1 = Clock::now();
        for (const Field& field : fields) {
            RegExp expression;
            if (!expression.Match(field.value, field.pattern)) state.SkipWithError("a pattern failed");
        }
        const auto t2 = Clock::now();
        validateSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        regexpSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    if (validateSeconds.empty()) return;
    const double values = static_cast<double>(fields.size());
    const double validate = bench::Median(validateSeconds);
    const double regexp = bench::Median(regexpSeconds);
    state.counters["validate/s"] = values / validate;
    state.counters["regexp/s"] = values / regexp;
    state.counters["ratio"] = regexp / validate;
}
BENCHMARK(BM_RegistrationValidation);

}  // namespace
