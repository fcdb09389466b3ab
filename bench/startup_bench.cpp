// Start-up of a program linking basekit and the platform layer beside an
// empty C++ program, both started and waited for in turn.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/side_by_side.h"
#include "platform/dynlib.h"

extern char** environ;

namespace {

void Run(benchmark::State& state, const std::string& path) {
    pid_t pid;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError(("cannot start " + path).c_str());
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError((path + " failed").c_str());
}

void BM_StartupVsEmptyProgram(benchmark::State& state) {
    const std::string folder = platform::ProgramFolder();
    bench::SideBySide(
        state, 1, [&] { Run(state, folder + "/startup_kitprobe"); }, [&] { Run(state, folder + "/startup_empty"); });
}
BENCHMARK(BM_StartupVsEmptyProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace
