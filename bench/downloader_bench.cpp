// The module downloader's longest frame: one module of 2,000 installed
// files (64 MB) whose CRC-32s all differ from the server map's; the check
// worker reads the files' CRCs, the frame that works out the update and
// hands the 2,000 files to the pipeline is the longest. Beside cksum over
// the same files in the same round (page cache warm for both).
// Reports the median longest Tick, the median cksum run and "ratio" =
// cksum / longest Tick (above 1: the frame is shorter than cksum).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "bench/runprogram.h"
#include "bench/side_by_side.h"
#include "common/update/modstatus.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "lobbykit/business/downloads/downloader.h"
#include "tests/lobbykit/fakeengine.h"
#include "tests/support/threadrecord.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTreeFiles = 2000;
constexpr size_t kTreeFileSize = 32u * 1024;

// The pipeline's engine never fetches: the round ends when the download
// starts.
class BenchDownloader : public common::Downloader {
protected:
    std::unique_ptr<BInstaller> MakeInstaller(CFVModuleHandler*) override {
        auto engine = std::make_unique<FakeEngine>();
        engine->hold = true;
        return std::make_unique<BInstaller>(std::move(engine), 0);
    }
};

bool Plenty(const char*, unsigned long long& bytes) {
    bytes = 1ull << 40;
    return true;
}

// The installation (old content) and a server map naming the new content.
std::vector<std::string> MakeTree() {
    std::vector<std::string> names;
    std::string map = "{ = module, Game\nDescription = d\nClassname = c\nPackedFile = TRUE, modules/game.rpk, TRUE, "
                      "1, TRUE, 1\nMode = Normal\nMustDownload = TRUE\n";
    std::string content(kTreeFileSize, '\0');
    for (int i = 0; i < kTreeFiles; ++i) {
        const std::string folder = "part" + std::to_string(i % 20);
        fs::create_directories(folder);
        const std::string name = folder + "/file" + std::to_string(i) + ".dll";
        for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>((k * 131 + i * 7) >> 3);
        std::ofstream(name, std::ios::binary) << content;
        content[0] = static_cast<char>(content[0] + 1);  // the server's version
        unsigned long crc = 0;
        xCalcCRC(reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned long>(content.size()),
                 crc, 1, kCrc32Polynomial);
        const std::string values = std::to_string(crc) + ", TRUE, " + std::to_string(kTreeFileSize);
        map += "File = TRUE, " + name + ", TRUE, " + values + ", TRUE, " + name + ".rpk, TRUE, " + values + "\n";
        names.push_back(name);
    }
    std::ofstream("srvmap.lst") << map << "}\n{ = FileFtps\nftp = https://mirror.example, u, p, d\n}\n";
    return names;
}

bool Spawn(const std::vector<std::string>& args) { return bench::RunProgram(args, true) == bench::RunResult::kDone; }

// One request up to the start of the download; the longest Tick in seconds,
// or a negative value when the request failed.
double LongestTick() {
    CNDRXModStatus::Instance().SetFlagForThisModule("Game", GAME_DIRTY);
    BenchDownloader downloader;
    if (!downloader.Init()) return -1;
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    coordinator.SendAsync(msgcoord::Message("FilemapClient.Success"));
    coordinator.ProcessQueue();
    if (!downloader.InstallAndUpdateModules({"Game"}, false)) return -1;
    double longest = 0;
    while (downloader.IsActive() && !downloader.IsDownloading()) {
        coordinator.ProcessQueue();
        const auto start = Clock::now();
        if (!downloader.Tick()) return -1;
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::yield();
    }
    const bool started = downloader.IsDownloading() && !downloader.GetDownloadUnits().empty() &&
                         downloader.GetDownloadUnits()[0].GetDownloadFiles().size() == kTreeFiles;
    downloader.Exit();
    coordinator.ProcessQueue();
    return started ? longest : -1;
}

void BM_DownloaderLongestTick2000DirtyFilesVsCksum(benchmark::State& state) {
    const fs::path previous = fs::current_path();
    std::string folder = (fs::temp_directory_path() / "downloader-bench-XXXXXX").string();
    if (!mkdtemp(&folder[0])) {
        state.SkipWithError("no temporary folder");
        return;
    }
    fs::current_path(folder);
    EnsureThreadRecord();  // the check worker needs the process globals
    common::Downloader::SetFreeSpaceFunction(&Plenty);
    std::vector<std::string> cksum = MakeTree();
    cksum.insert(cksum.begin(), "cksum");
    bool ok = Spawn(cksum);  // the page cache
    std::vector<double> ours, peer;
    for (auto _ : state) {
        const double longest = LongestTick();
        ok = ok && longest >= 0;
        const auto start = Clock::now();
        ok = Spawn(cksum) && ok;
        ours.push_back(longest);
        peer.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (!ok) state.SkipWithError("a run failed");
    if (ok && !ours.empty()) {
        const double oursMedian = bench::Median(ours), peerMedian = bench::Median(peer);
        state.counters["longest_tick_ms"] = oursMedian * 1e3;
        state.counters["cksum_ms"] = peerMedian * 1e3;
        state.counters["ratio"] = peerMedian / oursMedian;
    }
    common::Downloader::SetFreeSpaceFunction(nullptr);
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_DownloaderLongestTick2000DirtyFilesVsCksum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
