// One key typed into an edit field with an input filter and an anchored
// pattern, which the field compiles for every key, beside the same match
// with the pattern compiled once through PCRE2 directly.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdlib>
#include <string>

#include "basekit/gui/controls/edittext.h"

namespace {

const char kPattern[] = "^[0-9]{0,8}$";
const char kText[] = "1234";

int Width(const int* text) {
    int width = 0;
    for (; *text; ++text) width += 9;
    return width;
}

void BM_EditTypedKey(benchmark::State& state) {
    ValidInput::Filter digits;
    digits.SetValidCharacters('0', '9');
    EditText edit;
    edit.SetMeasure(&Width);
    edit.SetMaxLength(8);
    edit.SetFilter(&digits);
    edit.SetPattern(kPattern);
    for (auto _ : state) {
        state.PauseTiming();
        edit.SetText(kText);
        edit.End(200);
        state.ResumeTiming();
        if (edit.TypeCharacter("5", true, 200) != EditText::Typed::Inserted) std::abort();
    }
}
BENCHMARK(BM_EditTypedKey);

void BM_Pcre2CompiledOnce(benchmark::State& state) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, 0, &error,
                                     &offset, nullptr);
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::string subject = std::string(kText) + "5";
    for (auto _ : state) {
        int found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, match,
                                nullptr);
        if (found < 1) std::abort();
        benchmark::DoNotOptimize(found);
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}
BENCHMARK(BM_Pcre2CompiledOnce);

} // namespace

#undef PCRE2_CODE_UNIT_WIDTH
