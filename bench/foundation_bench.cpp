// Speed of the foundation's hot paths: log lines with logging on, and the
// per-frame tick refresh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"

namespace {

// Runs in a scratch folder holding a "log.cas" that switches logging on.
class ScratchFolder {
public:
    ScratchFolder() {
        char templ[] = "/tmp/casino-bench-XXXXXX";
        dir_ = mkdtemp(templ);
        char cwd[4096];
        old_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
        // Going on from the wrong folder would leave the switch file and the log there, so the run
        // ends instead.
        if (chdir(dir_.c_str()) != 0) std::abort();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a log is opened.
        std::ofstream("log.cas") << CASINO_LOG_ACCESS_CODE << "\n";
    }
    ~ScratchFolder() {
        // Steps out first, so the process is not left in a working folder that no longer exists.
        if (chdir(old_.c_str()) != 0) std::abort();
        std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
    std::string old_;
};

void BM_LogLine(benchmark::State& state) {
    // Declared before the log and so destroyed after it: the log is gone by the time its folder is
    // removed.
    ScratchFolder folder;
    zr::log::Log log("bench.log");
    if (!log.IsEnabled()) state.SkipWithError("logging did not switch on");
    long n = 0;
    for (auto _ : state) {
        // The counter makes each line's text different.
        log.Info("frame %ld took %d ms for table %s", n++, 16, "blackjack-7");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LogLine);

void BM_TickUpdate(benchmark::State& state) {
    Tick tick(true);
    for (auto _ : state) {
        tick.Update();
        // Using the value keeps the compiler from dropping the read.
        benchmark::DoNotOptimize(tick.GetValue());
    }
}
BENCHMARK(BM_TickUpdate);

} // namespace
