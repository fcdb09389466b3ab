// The installer road's download and unpacking: the installer pipeline
// (BInstaller with its download engine) installing the demo casino's
// package (the archives of Main, Installer, Lang_en and Wheel of release 1)
// from nginx on 127.0.0.1 over https into an installation folder, beside
// curl fetching the same archives from the same nginx over one connection,
// in turn, round by round. Reports the median times ("ours_ms",
// "curl_ms"), "time_ratio" = ours / curl, the CPU seconds of the process
// per install ("cpu_s") and the throttling sleeps of the pipeline's
// progress reports, which a clock takes without waiting ("throttle_s": what
// they would have waited). The installed files are checked against the
// CRCs of the server map. The releases are those of the roads' tests:
// `ctest -R roads.releases` makes them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/exception.h"
#include "bench/runprogram.h"
#include "bench/side_by_side.h"
#include "common/update/gamedescriptor.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "platform/clock.h"
#include "tests/lobbykit/demopeers.h"
#include "tests/support/threadrecord.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

namespace fs = std::filesystem;

const char* const kModules[] = {"Main", "Installer", "Lang_en", "Wheel"};

using bench::CpuSeconds;

// The mirror of release 1, pointed at its own port, made on first use and
// removed when the program ends.
class RoadMirror {
public:
    static RoadMirror& Get() {
        static RoadMirror mirror;
        return mirror;
    }
    ~RoadMirror() {
        nginx_.reset();
        authority_.reset();
        fs::remove_all(folder_);
    }
    const char* Missing() const { return missing_; }

    std::string folder_;
    CFVModuleHandler serverMap;
    std::vector<GamestxtCFVModule> modules;
    // Every file of the modules with its CRC-32.
    std::vector<std::pair<std::string, unsigned long>> files;
    std::vector<std::string> urls;
    int64_t bytes = 0;

private:
    RoadMirror() {
        folder_ = (fs::temp_directory_path() / "casino-road-bench-XXXXXX").string();
        if (!mkdtemp(folder_.data())) std::abort();
        const fs::path release = fs::path(ROADS_RELEASES) / "www/filemap/r1";
        if (!fs::exists(release / "srvmap.lst")) {
            missing_ = "the roads' releases are missing (ctest -R roads.releases makes them)";
            return;
        }
        if (!testhttp::HaveNginx()) {
            missing_ = "nginx not available";
            return;
        }
        fs::create_directories(folder_ + "/ca");
        authority_ = std::make_unique<demopeers::DemoAuthority>(folder_ + "/ca");
        nginx_ = std::make_unique<demopeers::Mirror>(folder_, *authority_);
        if (!authority_->Made() || !nginx_->Running()) {
            missing_ = "the openssl tool or nginx failed";
            return;
        }
        fs::remove_all(folder_ + "/www");
        fs::create_directories(folder_ + "/www/filemap");
        fs::create_directory_symlink(release, folder_ + "/www/filemap/r1");
        CNDRX container;
        if (!container.Load((release / "srvmap.lst").string().c_str()) || !serverMap.ReadModuleList(container, 1, 1)) {
            missing_ = "the release's server map does not load";
            return;
        }
        serverMap.RemoveFtpSites();
        serverMap.AddFtpSite(nginx_->Url().c_str(), "", "", "/filemap/r1/", 30, 30);
        for (const char* name : kModules) {
            if (!serverMap.FindModule(name)) continue;
            GamestxtCFVModule module;
            module.SetModName(name);
            module.SetModPackedFileName(serverMap.CurrModule_GetPackedFileName());
            module.SetModPackedFileSize(serverMap.CurrModule_GetPackedFileSize());
            modules.push_back(module);
            urls.push_back(nginx_->Url() + "/filemap/r1/" + serverMap.CurrModule_GetPackedFileName());
            bytes += serverMap.CurrModule_GetPackedFileSize();
            for (long more = serverMap.NormalFile_First(); more && serverMap.NormalFile_Exists();
                 more = serverMap.NormalFile_Next()) {
                serverMap.NormalFile_Fetch();
                files.emplace_back(serverMap.NormalFile_GetNormalName(), serverMap.NormalFile_GetNormalCRC());
            }
        }
    }

    const char* missing_ = nullptr;
    std::unique_ptr<demopeers::DemoAuthority> authority_;
    std::unique_ptr<demopeers::Mirror> nginx_;
};

// The real clocks, but the sleeps are only counted.
class CountedSleeps : public platform::Clock {
public:
    explicit CountedSleeps(platform::Clock& real) : real_(real) {}
    uint64_t MonotonicMs() override { return real_.MonotonicMs(); }
    void WallTime(int64_t& seconds, int32_t& micros) override { real_.WallTime(seconds, micros); }
    void Sleep(uint32_t ms) override { slept_ += ms; }
    uint64_t Slept() const { return slept_.load(); }

private:
    platform::Clock& real_;
    std::atomic<uint64_t> slept_{0};
};

// Steps the pipeline until it is idle, as the installer's frame loop does
// without a frame rate: the network is waited for briefly while nothing
// came in, the worker by a short sleep. False when it threw.
bool RunInstaller(BInstaller& installer, const std::vector<GamestxtCFVModule>& modules) {
    for (const GamestxtCFVModule& module : modules) installer.AddDownloadModule(&module);
    double seen = -1;
    do {
        try {
            installer.Ticker();
        } catch (CException* e) {
            delete e;
            return false;
        }
        const double progress = installer.GetProgress();
        if (installer.GetState() == BInstaller::INTERNAL_UNPACK) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        } else if (progress == seen) {
            SocketTicker(1);
        }
        seen = progress;
    } while (installer.IsActive());
    return true;
}

void BM_RoadPackageInstallVsCurl(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    EnsureThreadRecord();
    RoadMirror& mirror = RoadMirror::Get();
    if (mirror.Missing()) {
        state.SkipWithError(mirror.Missing());
        return;
    }
    SSLSocket::SetDefaultCAVerifyFile(mirror.folder_ + "/ca/ca.pem");
    const fs::path old = fs::current_path();
    const std::string work = mirror.folder_ + "/install";
    const std::string out = mirror.folder_ + "/curl";
    fs::create_directories(out);
    std::vector<std::string> curl = {"curl", "-s", "--fail", "--cacert", mirror.folder_ + "/ca/ca.pem"};
    for (size_t i = 0; i < mirror.urls.size(); ++i) {
        curl.push_back("-o");
        curl.push_back(out + "/" + std::to_string(i));
        curl.push_back(mirror.urls[i]);
    }
    CountedSleeps clock(platform::GetClock());
    platform::SetClock(&clock);
    std::vector<double> ours, theirs;
    double cpu = 0;
    const char* failed = nullptr;
    for (auto _ : state) {
        fs::remove_all(work);
        fs::create_directories(work);
        fs::current_path(work);
        const double before = bench::CpuSeconds(RUSAGE_SELF);
        const auto t0 = Clock::now();
        {
            BInstaller installer(&mirror.serverMap, 0);
            if (!RunInstaller(installer, mirror.modules)) failed = "the package did not download and unpack";
        }
        const auto t1 = Clock::now();
        cpu += bench::CpuSeconds(RUSAGE_SELF) - before;
        for (const auto& [name, crc] : mirror.files) {
            unsigned long found = 0;
            if (!xCalcFileCrc(name.c_str(), found, kCrc32Polynomial) || found != crc) failed = "an installed file is wrong";
        }
        fs::current_path(old);
        const auto t2 = Clock::now();
        if (bench::RunProgram(curl) != bench::RunResult::kDone) failed = "curl failed";
        const auto t3 = Clock::now();
        if (failed) {
            state.SkipWithError(failed);
            break;
        }
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        theirs.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    platform::SetClock(nullptr);
    SSLSocket::SetDefaultCAVerifyFile("");
    if (ours.empty()) return;
    state.SetBytesProcessed(state.iterations() * mirror.bytes);
    state.counters["ours_ms"] = bench::Median(ours);
    state.counters["curl_ms"] = bench::Median(theirs);
    state.counters["time_ratio"] = bench::Median(ours) / bench::Median(theirs);
    state.counters["cpu_s"] = cpu / static_cast<double>(ours.size());
    state.counters["throttle_s"] = static_cast<double>(clock.Slept()) / 1000.0 / static_cast<double>(ours.size());
}
BENCHMARK(BM_RoadPackageInstallVsCurl)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
