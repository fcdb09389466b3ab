// Lines written into a log queue with logMessageF, beside fprintf and
// fflush of the same lines into a plain file, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "common/logqueue/logmessage.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/logqueue.h"

namespace {

// Times two ways of putting the same thousand lines on disk. A scratch folder gets three small
// configuration files, ReadConfig turns them into the log queue setup held in glb, and SideBySide
// then runs one lambda for the queue and one for the plain file. The configuration has to be read
// before the first logMessageF, and the setup object is released by hand at the end.
constexpr int kLines = 1000;

void WriteFile(const char* path, const char* text) { std::ofstream(path, std::ios::binary) << text; }

void BM_LogMessageF(benchmark::State& state) {
    bench::Folder folder("logqueue-bench");
    testenv::GlobalsScope globals;
    std::filesystem::create_directories("operations");
    std::filesystem::create_directories("deployment");
    WriteFile("serverglobals.cfg", "monitorinterval = 60\n");
    WriteFile("operations/log.operations", "logdir = queues\nHidePasswordInLogs = yes\n");
    WriteFile("deployment/log.deployment", "errorlog = errors.log\n{ = queues\n{ = 1\nfile = q.log\n}\n}\n");
    if (!ReadConfig()) {
        state.SkipWithError("log configuration");
        return;
    }
    FILE* plain = std::fopen("plain.log", "a");
    const std::string payload(static_cast<size_t>(state.range(0)), 'p');
    // "yyyymmdd hhmmss module: " and the newline.
    const size_t lineBytes = 16 + 8 + 2 + 8 + payload.size() + 1;

    // Both sides are credited with the same byte count. With a payload of 64, a line counts 16 + 8
    // + 2 + 8 + 64 + 1 = 99 bytes and a pass 99,000.
    bench::SideBySide(
        state, lineBytes * kLines,
        [&] {
            for (int i = 0; i < kLines; ++i) logMessageF(1, "bench", "%08d%s", i, payload.c_str());
        },
        [&] {
            for (int i = 0; i < kLines; ++i) {
                std::fprintf(plain, "%s %s: %08d%s\n", "20240101 120000", "bench", i, payload.c_str());
                // Flushing inside the loop hands each line to the system before the next one,
                // instead of letting stdio gather many lines into one write.
                std::fflush(plain);
            }
        });
    // Looked up first because operator[] on the counters would add a missing entry as zero. At 99
    // bytes a line, 99 MB/s becomes 1,000,000 lines/s.
    if (state.counters.count("ours_MB/s")) {
        state.counters["ours_lines/s"] = state.counters["ours_MB/s"] * 1e6 / static_cast<double>(lineBytes);
        state.counters["peer_lines/s"] = state.counters["peer_MB/s"] * 1e6 / static_cast<double>(lineBytes);
    }
    std::fclose(plain);
    delete static_cast<LogQueueConfig*>(glb->logQueueConfig);
    glb->logQueueConfig = nullptr;
}
BENCHMARK(BM_LogMessageF)->Arg(64)->Arg(1024)->Iterations(20);

} // namespace
