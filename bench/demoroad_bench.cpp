// The installer road's download and unpacking: the download engine fetching
// the demo casino's package (the archives of Main, Installer, Lang_en and
// Wheel of release 1) from nginx on 127.0.0.1 over https, and the archives
// unpacked into an installation folder, beside curl fetching the same
// archives from the same nginx over one connection. MB/s of the archives
// and the CPU seconds of the process (of curl for curl). The releases are
// those of the roads' tests: `ctest -R roads.releases` makes them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/formats/ndrx.h"
#include "bench/downloadrun.h"
#include "bench/runprogram.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "tests/lobbykit/demopeers.h"
#include "tests/support/threadrecord.h"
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
    std::vector<std::string> archives;  // below the release folder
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
        for (const char* module : kModules) {
            if (!serverMap.FindModule(module)) continue;
            const std::string archive = serverMap.CurrModule_GetPackedFileName();
            archives.push_back(archive);
            urls.push_back(nginx_->Url() + "/filemap/r1/" + archive);
            bytes += serverMap.CurrModule_GetPackedFileSize();
        }
    }

    const char* missing_ = nullptr;
    std::unique_ptr<demopeers::DemoAuthority> authority_;
    std::unique_ptr<demopeers::Mirror> nginx_;
};

void BM_RoadPackageDownloadAndUnpack(benchmark::State& state) {
    EnsureThreadRecord();
    RoadMirror& mirror = RoadMirror::Get();
    if (mirror.Missing()) {
        state.SkipWithError(mirror.Missing());
        return;
    }
    SSLSocket::SetDefaultCAVerifyFile(mirror.folder_ + "/ca/ca.pem");
    const fs::path old = fs::current_path();
    const std::string work = mirror.folder_ + "/install";
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work);
        fs::create_directories(work);
        fs::current_path(work);
        const double before = CpuSeconds(RUSAGE_SELF);
        state.ResumeTiming();
        BDownLoad engine(&mirror.serverMap);
        for (const char* module : kModules) engine.AddDownloadModule(module);
        bench::RunUntilIdle(engine);
        bool unpacked = engine.GetErrorCode() == 0;
        for (const std::string& archive : mirror.archives) {
            CArchive reader;
            unpacked = unpacked && reader.ExtractArchive(("download/" + archive).c_str(), ".", 0, 0, 1) == 1;
        }
        state.PauseTiming();
        cpu += CpuSeconds(RUSAGE_SELF) - before;
        fs::current_path(old);
        state.ResumeTiming();
        if (!unpacked) {
            state.SkipWithError("the package did not download and unpack");
            break;
        }
    }
    SSLSocket::SetDefaultCAVerifyFile("");
    state.SetBytesProcessed(state.iterations() * mirror.bytes);
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RoadPackageDownloadAndUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RoadPackageCurl(benchmark::State& state) {
    RoadMirror& mirror = RoadMirror::Get();
    if (mirror.Missing()) {
        state.SkipWithError(mirror.Missing());
        return;
    }
    const std::string out = mirror.folder_ + "/curl";
    fs::create_directories(out);
    std::vector<std::string> args = {"curl", "-s", "--fail", "--cacert", mirror.folder_ + "/ca/ca.pem"};
    for (size_t i = 0; i < mirror.urls.size(); ++i) {
        args.push_back("-o");
        args.push_back(out + "/" + std::to_string(i));
        args.push_back(mirror.urls[i]);
    }
    bench::CurlRuns(state, args, mirror.bytes);
}
BENCHMARK(BM_RoadPackageCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
