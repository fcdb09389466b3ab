// MD5 throughput of CMD5 beside OpenSSL's EVP MD5 on the same 64 MiB in
// memory, and beside the md5sum tool on the same file.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "basekit/foundation/codecs/md5.h"
#include "bench/side_by_side.h"

// Hashes one block of pseudo-random bytes in two comparisons, one from memory and one from a file.
// Md5Data makes the block once and DataFile writes it out once, each on first use, so neither is
// repeated per pass. The tool runs as a child process, which gets this environment.
extern char** environ;

namespace {

constexpr size_t kMd5Size = 64u << 20;

const std::string& Md5Data() {
    static const std::string data = [] {
        std::mt19937 rng(1);
        std::string d(kMd5Size, '\0');
        for (char& c : d) c = static_cast<char>(rng());
        return d;
    }();
    return data;
}

const std::string& DataFile() {
    static const std::string path = [] {
        std::string p = "/tmp/casino-md5-bench.bin";
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before anyone reads it.
        std::ofstream(p, std::ios::binary) << Md5Data();
        return p;
    }();
    return path;
}

void RunMd5sum(benchmark::State& state, const std::string& path) {
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's standard output to /dev/null, so the printed digest does not mix with the
    // benchmark report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    char* argv[] = {const_cast<char*>("md5sum"), const_cast<char*>(path.c_str()), nullptr};
    int spawned = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        state.SkipWithError("md5sum not available");
        return;
    }
    int status;
    // Waiting keeps the whole run of the tool, process start included, inside the timed lambda,
    // and reaps the child so that no zombie stays behind.
    waitpid(pid, &status, 0);
}

void BM_Md5BufferVsEvp(benchmark::State& state) {
    const std::string& data = Md5Data();
    auto bytes = reinterpret_cast<const unsigned char*>(data.data());
    CMD5 md5;
    unsigned char digest[16];
    bench::SideBySide(
        state, kMd5Size, [&] { md5.DigestBinary(digest, bytes, kMd5Size); },
        [&] { EVP_Digest(bytes, kMd5Size, digest, nullptr, EVP_md5(), nullptr); });
    benchmark::DoNotOptimize(digest);
}
BENCHMARK(BM_Md5BufferVsEvp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

void BM_Md5FileVsMd5sum(benchmark::State& state) {
    const std::string& path = DataFile();
    CMD5 md5;
    char out[33];
    bench::SideBySide(
        state, kMd5Size, [&] { benchmark::DoNotOptimize(md5.DigestFile16(out, path.c_str())); },
        [&] { RunMd5sum(state, path); });
}
BENCHMARK(BM_Md5FileVsMd5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace
