// CPokerCalc on one thread: seven-card hands (every one of the 133,784,560
// in order, and a fixed list of 10 million random ones), and the hands of
// two of four hole cards and three of five board cards with their low hand.
// Every evaluation must run without allocating.
//
// The field's yardstick, measured on other machines and giving a rank only
// (no rest value, no order of the cards): OMPEval evaluates 775 million
// seven-card hands per second in sequence and 272 million at random on one
// core of an i7-3770K; PokerHandEvaluator 60 million per second over every
// seven-card hand and 32 million random Omaha hands (four hole cards, five
// board cards). They are a scale to read these figures against, not targets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/allocationcount.h"
#include "common/cards/pokercalc.h"

namespace {

cardarray Card(int number) { return {number % 4, number / 4}; }

// Reports the hands evaluated, and fails the benchmark when the
// evaluations allocated.
void Finish(benchmark::State& state, long sum, long hands, long allocationsBefore) {
    benchmark::DoNotOptimize(sum);
    const long made = static_cast<long>(bench::AllocationCount()) - allocationsBefore;
    state.counters["allocations"] = static_cast<double>(made);
    if (made) state.SkipWithError("evaluations allocated memory");
    state.SetItemsProcessed(hands);
}

void BM_SevenCardsEveryHand(benchmark::State& state) {
    CPokerCalc calc;
    long sum = 0, hands = 0;
    const long before = static_cast<long>(bench::AllocationCount());
    for (auto _ : state) {
        cardarray cards[7];
        for (int a = 0; a < 52; ++a) {
            cards[0] = Card(a);
            for (int b = a + 1; b < 52; ++b) {
                cards[1] = Card(b);
                for (int c = b + 1; c < 52; ++c) {
                    cards[2] = Card(c);
                    for (int d = c + 1; d < 52; ++d) {
                        cards[3] = Card(d);
                        for (int e = d + 1; e < 52; ++e) {
                            cards[4] = Card(e);
                            for (int f = e + 1; f < 52; ++f) {
                                cards[5] = Card(f);
                                for (int g = f + 1; g < 52; ++g) {
                                    cards[6] = Card(g);
                                    long category = 0;
                                    sum += calc.BestHand(cards, 7, category, 0, 0, 0) + calc.GetRestValue();
                                    ++hands;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    Finish(state, sum, hands, before);
}
BENCHMARK(BM_SevenCardsEveryHand)->Iterations(1)->Unit(benchmark::kMillisecond);

// Random deals of n cards, as card numbers.
const std::vector<uint8_t>& Deals(size_t deals, int n) {
    static std::vector<uint8_t> all[10];
    std::vector<uint8_t>& list = all[n];
    if (list.empty()) {
        std::mt19937_64 random(3770);
        int deck[52];
        for (int i = 0; i < 52; ++i) deck[i] = i;
        list.reserve(deals * static_cast<size_t>(n));
        for (size_t d = 0; d < deals; ++d) {
            for (int i = 0; i < n; ++i) {
                std::swap(deck[i], deck[i + static_cast<int>(random() % static_cast<uint64_t>(52 - i))]);
                list.push_back(static_cast<uint8_t>(deck[i]));
            }
        }
    }
    return list;
}

// Every deal of the list (n cards each) handed to evaluate, which gives a
// number to keep; the deals per second.
template <typename Evaluate>
void OverDeals(benchmark::State& state, const std::vector<uint8_t>& deals, int n, Evaluate evaluate) {
    long sum = 0, hands = 0;
    const long before = static_cast<long>(bench::AllocationCount());
    for (auto _ : state) {
        for (size_t at = 0; at < deals.size(); at += static_cast<size_t>(n)) {
            cardarray cards[9];
            for (int i = 0; i < n; ++i) cards[i] = Card(deals[at + static_cast<size_t>(i)]);
            sum += evaluate(cards);
            ++hands;
        }
    }
    Finish(state, sum, hands, before);
}

void BM_SevenCardsRandom(benchmark::State& state) {
    CPokerCalc calc;
    OverDeals(state, Deals(10000000, 7), 7, [&](const cardarray* cards) {
        long category = 0;
        return calc.BestHand(cards, 7, category, 0, 0, 0) + calc.GetRestValue();
    });
}
BENCHMARK(BM_SevenCardsRandom)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwoHoleCardsAndLowHand(benchmark::State& state) {
    CPokerCalc calc;
    OverDeals(state, Deals(1000000, 9), 9, [&](const cardarray* cards) {
        long category = 0;
        return calc.BestHand(cards, 9, category, 0, 0, 1) + calc.GetRestValue() + calc.LowHand(cards, 9);
    });
}
BENCHMARK(BM_TwoHoleCardsAndLowHand)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
