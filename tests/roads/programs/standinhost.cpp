// The stand-in of the lobby host "casino" in the demo's release 2 and the
// release 2 that cannot start (release 1 ships the host itself): the
// updater's road needs a host it can end and one that ends at once. It
// says which release it is, on its standard output and in "casino.log" of
// its working folder (the program folder), holds the client's mutex
// "TARV_Casino" as the host does while it runs, and ends with 0 when
// "casino.stop" appears there (or after two minutes). Built as a broken release it ends at once with 1, as a host
// that cannot start does.
//
// STANDIN_RELEASE names the release; STANDIN_BROKEN makes the broken one.
#include <poll.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "platform/namedobjects.h"

#ifndef STANDIN_RELEASE
#define STANDIN_RELEASE "1"
#endif

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (FILE* log = std::fopen("casino.log", "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string arguments;
    for (int i = 1; i < argc; ++i) arguments += std::string(i > 1 ? " " : "") + argv[i];
#ifdef STANDIN_BROKEN
    Say("casino: release " STANDIN_RELEASE " cannot start [" + arguments + "]");
    return 1;
#else
    std::unique_ptr<platform::Mutex> running = platform::Mutex::Create("TARV_Casino");
    if (!running || running->Wait(0) == platform::WaitResult::kTimeout || running->Wait(0) == platform::WaitResult::kFailed) {
        Say("casino: release " STANDIN_RELEASE " cannot hold TARV_Casino");
        return 1;
    }
    Say("casino: release " STANDIN_RELEASE " runs [" + arguments + "]");
    std::puts("casino: the lobby host is not part of this build; this stand-in only holds its place.");
    for (int waited = 0; waited < 120000 && !platform::PathExists("casino.stop"); waited += 50) poll(nullptr, 0, 50);
    running->Release();
    Say("casino: release " STANDIN_RELEASE " ends");
    return 0;
#endif
}
