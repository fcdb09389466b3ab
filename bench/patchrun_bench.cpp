// The updater applying 1,000 pending files over their targets (each written
// to the disk, the target kept as ".prev" until dropped, one rename and a
// folder sync per file), beside `mv` of the same files (one mv per file, as
// a shell loop runs it) and beside bare renames in one process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "patchrun/pendingfiles.h"

extern char** environ;

namespace {

constexpr int kPendingFiles = 1000;
using Clock = std::chrono::steady_clock;

// kFiles targets and their pending files (4 KiB each) in a new folder.
void MakeUpdate(const std::string& folder) {
    std::filesystem::create_directory(folder);
    const std::string oldContent(4096, 'o'), newContent(4096, 'n');
    for (int i = 0; i < kPendingFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.dll", i);
        for (const auto& [path, content] :
             {std::make_pair(folder + name, &oldContent), std::make_pair(folder + name + "_", &newContent)}) {
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) std::abort();
            std::fwrite(content->data(), 1, content->size(), f);
            std::fclose(f);
        }
    }
}

void RunMv(const std::string& folder) {
    const std::string script = "cd '" + folder + "' && for f in *_; do mv -f \"$f\" \"${f%_}\"; done";
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
}

void RenameAll(const std::string& folder) {
    for (int i = 0; i < kPendingFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.dll", i);
        const std::string target = folder + name;
        if (std::rename((target + "_").c_str(), target.c_str()) != 0) std::abort();
    }
}

double PatchSeconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_ApplyPendingFiles(benchmark::State& state) {
    bench::Folder folder("patchrun");
    std::vector<double> ours, mv, renames;
    for (auto _ : state) {
        MakeUpdate("ours");
        MakeUpdate("mv");
        MakeUpdate("rename");
        auto start = Clock::now();
        patchrun::PreviousFiles previous;
        if (!patchrun::ApplyPendingFiles({"ours"}, previous)) std::abort();
        previous.Drop();
        ours.push_back(PatchSeconds(start));
        state.SetIterationTime(ours.back());
        start = Clock::now();
        RunMv("mv");
        mv.push_back(PatchSeconds(start));
        start = Clock::now();
        RenameAll("rename");
        renames.push_back(PatchSeconds(start));
        for (const char* f : {"ours", "mv", "rename"}) std::filesystem::remove_all(f);
    }
    state.counters["ours_files/s"] = kPendingFiles / bench::Median(ours);
    state.counters["mv_files/s"] = kPendingFiles / bench::Median(mv);
    state.counters["rename_files/s"] = kPendingFiles / bench::Median(renames);
    state.counters["ratio_to_mv"] = bench::Median(mv) / bench::Median(ours);
}
BENCHMARK(BM_ApplyPendingFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
