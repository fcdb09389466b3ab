// The updater as the program runs it, stopped dead before its N-th change
// of a file when PATCHRUN_STOP_AT is N, as a kill or a power cut would stop
// it: nothing after that change runs, not even the program's exit. Each
// change is told on standard error ("change N: rename ./casino"), the stop
// as "stopped before change N"; a stopped run ends with kStoppedExit. With
// PATCHRUN_FAIL_AT=N the N-th change fails instead (an input/output error,
// told as "failed change N: ...") and the run goes on.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "patchrun/filechanges.h"
#include "patchrun/updater.h"
#include "platform/cmdline.h"
#include "platform/error.h"

namespace {

constexpr int kStoppedExit = 86;
unsigned long g_stopAt = 0;
unsigned long g_failAt = 0;
unsigned long g_changes = 0;

bool BeforeChange(const char* call, const std::string& path) {
    ++g_changes;
    if (g_changes == g_stopAt) {
        std::fprintf(stderr, "stopped before change %lu: %s %s\n", g_changes, call, path.c_str());
        std::fflush(stderr);
        _exit(kStoppedExit);
    }
    const bool fails = g_changes == g_failAt;
    std::fprintf(stderr, "%schange %lu: %s %s\n", fails ? "failed " : "", g_changes, call, path.c_str());
    std::fflush(stderr);
    if (fails) platform::SetLastError(EIO);
    return !fails;
}

unsigned long Number(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::strtoul(value, nullptr, 10) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    g_stopAt = Number("PATCHRUN_STOP_AT");
    g_failAt = Number("PATCHRUN_FAIL_AT");
    patchrun::SetFileChangeHook(BeforeChange);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    patchrun::Updater updater(platform::JoinCommandLine(arguments));
    return updater.Run();
}
