#pragma once
// Runs a program of the machine (curl, ...) with an argument vector (no
// shell) and waits for it: the side-by-side half of a benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

enum class RunResult { kDone, kNotStarted, kFailed };

// With quiet, the program's standard output goes to /dev/null.
inline RunResult RunProgram(const std::vector<std::string>& args, bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const bool started = argv.size() >= 2 && posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return RunResult::kNotStarted;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return RunResult::kFailed;
    return RunResult::kDone;
}

// The CPU seconds (user and system) of the process (RUSAGE_SELF) or of its
// ended children (RUSAGE_CHILDREN).
inline double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs curl with args every iteration: bytes a run as the bytes processed,
// its CPU seconds as "cpu_s".
inline void CurlRuns(benchmark::State& state, const std::vector<std::string>& args, int64_t bytes) {
    double cpu = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const RunResult run = RunProgram(args);
        if (run != RunResult::kDone) {
            state.SkipWithError(run == RunResult::kNotStarted ? "curl not available" : "curl failed");
            return;
        }
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

} // namespace bench
