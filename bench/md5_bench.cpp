// MD5 throughput of CMD5 beside the md5sum tool on the same 64 MiB file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "basekit/foundation/codecs/md5.h"

extern char** environ;

namespace {

constexpr size_t kSize = 64u << 20;

const std::string& DataFile() {
    static const std::string path = [] {
        std::string p = "/tmp/casino-md5-bench.bin";
        std::mt19937 rng(1);
        std::string data(kSize, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        std::ofstream(p, std::ios::binary) << data;
        return p;
    }();
    return path;
}

void BM_Md5File(benchmark::State& state) {
    const std::string& path = DataFile();
    CMD5 md5;
    char out[33];
    for (auto _ : state) benchmark::DoNotOptimize(md5.DigestFile16(out, path.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond);

void BM_Md5sumTool(benchmark::State& state) {
    const std::string& path = DataFile();
    for (auto _ : state) {
        pid_t pid;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
        char* argv[] = {const_cast<char*>("md5sum"), const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("md5sum not available");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status;
        waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Md5sumTool)->Unit(benchmark::kMillisecond);

} // namespace
