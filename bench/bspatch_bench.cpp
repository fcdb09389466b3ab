// Applying one delta patch to a 50 MB file: our patcher (as a program of
// its own) beside Debian's bspatch, both run under GNU time in turn for
// wall time and peak resident memory.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/side_by_side.h"
#include "platform/dynlib.h"
#include "tests/common/patchmaker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kOldSize = 50u << 20;
constexpr size_t kBlock = 1u << 20;

// A release-like patch: every 1 MiB block of the old file comes back with a
// few changed bytes (diff), 64 new bytes (extra), and the old position
// skipping 32 bytes.
std::string MakePatch(size_t& newSize) {
    std::vector<patchmaker::Triple> triples;
    std::string diff, extra;
    for (size_t at = 0; at + kBlock <= kOldSize; at += kBlock) {
        std::string block(kBlock - 32, '\0');
        for (size_t i = 0; i < block.size(); i += 4099) block[i] = 1;
        diff += block;
        extra += patchmaker::Pseudo(64, static_cast<uint32_t>(at));
        triples.push_back({static_cast<int64_t>(block.size()), 64, 32});
    }
    newSize = diff.size() + extra.size();
    return patchmaker::Make(triples, diff, extra, static_cast<int64_t>(newSize));
}

// Runs the program under GNU time; its peak resident set in kB.
long RunTimed(benchmark::State& state, const std::string& program, const std::string& folder) {
    const std::string report = folder + "/time.txt";
    const std::string argv0 = "/usr/bin/time";
    std::string args[] = {argv0, "-v", "-o", report, program, folder + "/old", folder + "/new", folder + "/patch"};
    char* argv[9];
    for (int i = 0; i < 8; ++i) argv[i] = &args[i][0];
    argv[8] = nullptr;
    pid_t pid;
    int status = 0;
    if (posix_spawn(&pid, argv0.c_str(), nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError((program + " failed").c_str());
        return 0;
    }
    std::ifstream in(report);
    std::string line;
    const std::string key = "Maximum resident set size (kbytes): ";
    while (std::getline(in, line)) {
        const size_t at = line.find(key);
        if (at != std::string::npos) return std::atol(line.c_str() + at + key.size());
    }
    return 0;
}

void BM_BsdiffPatch50MBVsBspatch(benchmark::State& state) {
    std::string folder = (fs::temp_directory_path() / "bspatch-bench-XXXXXX").string();
    if (!mkdtemp(&folder[0])) {
        state.SkipWithError("no temporary folder");
        return;
    }
    size_t newSize = 0;
    std::ofstream(folder + "/old", std::ios::binary) << patchmaker::Pseudo(kOldSize, 3);
    std::ofstream(folder + "/patch", std::ios::binary) << MakePatch(newSize);
    const std::string probe = platform::ProgramFolder() + "/bspatch_probe";
    long oursKb = 0, peerKb = 0;
    bench::SideBySide(
        state, newSize, [&] { oursKb = RunTimed(state, probe, folder); },
        [&] { peerKb = RunTimed(state, "/usr/bin/bspatch", folder); });
    state.counters["ours_peak_MB"] = static_cast<double>(oursKb) / 1024;
    state.counters["peer_peak_MB"] = static_cast<double>(peerKb) / 1024;
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_BsdiffPatch50MBVsBspatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
