// Money operations per second: parsing, adding, multiplying, rounding and
// printing amounts as balances, stakes and wins see them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"

namespace {

// Cycles a handful of sample amounts through xmoney, one operation per iteration. The texts are
// built once; Amounts parses them into values before timing starts. Multiplying, rounding and
// printing go through OverAmounts, which hands a lambda two neighbouring samples, while parsing
// and adding have loops of their own. Every benchmark ends in Rate, which reports the speed.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {"12.5", "-0.0049", "1234567.8912345678", "250", "0.01",
                                                   "-987654321.25"};
    return texts;
}

std::vector<xmoney> Amounts() {
    std::vector<xmoney> amounts;
    for (const std::string& t : Texts()) amounts.emplace_back(t);
    return amounts;
}

void Rate(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    // The iteration count is divided by the elapsed time, so this is correct only while an
    // iteration performs one operation.
    state.counters["ops/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MoneyParse(benchmark::State& state) {
    const auto& texts = Texts();
    size_t i = 0;
    for (auto _ : state) {
        xmoney m(texts[i++ % texts.size()].c_str());
        benchmark::DoNotOptimize(m);
    }
    Rate(state);
}
BENCHMARK(BM_MoneyParse);

void BM_MoneyAdd(benchmark::State& state) {
    const auto amounts = Amounts();
    xmoney total;
    size_t i = 0;
    for (auto _ : state) {
        // The total is carried along, and each round of six samples lowers it by about 986
        // million, so the numbers grow during the run.
        total += amounts[i++ % amounts.size()];
        benchmark::DoNotOptimize(total);
    }
    Rate(state);
}
BENCHMARK(BM_MoneyAdd);

// Runs op on the sample amounts in turn.
template <typename Op>
void OverAmounts(benchmark::State& state, Op op) {
    const auto amounts = Amounts();
    size_t i = 0;
    for (auto _ : state) {
        // The second operand wraps round: at i = 5, -987654321.25 is paired with 12.5.
        op(amounts[i % amounts.size()], amounts[(i + 1) % amounts.size()]);
        ++i;
    }
    Rate(state);
}

void BM_MoneyMultiply(benchmark::State& state) {
    OverAmounts(state, [](const xmoney& a, const xmoney& b) {
        xmoney product = a * b;
        benchmark::DoNotOptimize(product);
    });
}
BENCHMARK(BM_MoneyMultiply);

void BM_MoneyRound(benchmark::State& state) {
    OverAmounts(state, [](const xmoney& a, const xmoney&) {
        // Truncate changes its object and the samples are const, so a copy is rounded; the copying
        // is timed too.
        xmoney m = a;
        m.Truncate(2, xmoney::ROUND_HALF_EVEN);
        benchmark::DoNotOptimize(m);
    });
}
BENCHMARK(BM_MoneyRound);

void BM_MoneyToString(benchmark::State& state) {
    OverAmounts(state, [](const xmoney& a, const xmoney&) {
        std::string text = a.ToString(-1, 2, xmoney::ROUND_HALF_UP);
        benchmark::DoNotOptimize(text);
    });
}
BENCHMARK(BM_MoneyToString);

} // namespace
