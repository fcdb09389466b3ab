// Bot statistics under contention: every thread moves its bots from state
// to state through one shared object. Beside it, one uncontended enter and
// leave of a critical section, the floor of every operation.
#include <benchmark/benchmark.h>

#include "basekit/foundation/threads/critsec.h"
#include "common/statistics/botstatistics.h"

namespace {

BotStatistics* g_stats = nullptr;

void BM_EnterState(benchmark::State& state) {
    if (state.thread_index() == 0) g_stats = new BotStatistics;
    // Google Benchmark starts the timed loops of all threads together, after
    // thread 0 has made the object.
    const long firstBot = state.thread_index() * 10;
    long i = 0;
    for (auto _ : state) {
        g_stats->EnterState(firstBot + i % 10, 1 + (i / 10) % 4);
        ++i;
    }
    state.counters["enter_state_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) {
        delete g_stats;
        g_stats = nullptr;
    }
}
BENCHMARK(BM_EnterState)->Threads(8)->UseRealTime();

void BM_CriticalSectionUncontended(benchmark::State& state) {
    CCriticalSection section;
    for (auto _ : state) {
        section.Enter();
        section.Leave();
    }
    state.counters["lock_unlock_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CriticalSectionUncontended);

} // namespace
