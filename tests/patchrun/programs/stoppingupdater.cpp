// The updater as the program runs it, stopped dead before its N-th change
// of a file when PATCHRUN_STOP_AT is N, as a kill or a power cut would stop
// it: nothing after that change runs, not even the program's exit. Each
// change is told on standard error ("change N: rename ./casino"), the stop
// as "stopped before change N"; a stopped run ends with kStoppedExit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "patchrun/filechanges.h"
#include "patchrun/updater.h"
#include "platform/cmdline.h"

namespace {

constexpr int kStoppedExit = 86;
unsigned long g_stopAt = 0;
unsigned long g_changes = 0;

void BeforeChange(const char* call, const std::string& path) {
    ++g_changes;
    if (g_changes == g_stopAt) {
        std::fprintf(stderr, "stopped before change %lu: %s %s\n", g_changes, call, path.c_str());
        std::fflush(stderr);
        _exit(kStoppedExit);
    }
    std::fprintf(stderr, "change %lu: %s %s\n", g_changes, call, path.c_str());
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const char* stopAt = std::getenv("PATCHRUN_STOP_AT");
    g_stopAt = stopAt ? std::strtoul(stopAt, nullptr, 10) : 0;
    patchrun::SetFileChangeHook(BeforeChange);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    patchrun::Updater updater(platform::JoinCommandLine(arguments));
    return updater.Run();
}
