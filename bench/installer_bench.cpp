// The module installer's two halves.
// Download: the download engine fetching one batch of 50 files (200 MB)
// from nginx on 127.0.0.1 over https, with its CRC checks of every file and
// of the whole batch, beside curl fetching the same files from the same
// nginx over one connection; MB/s and the CPU seconds of the process (of
// curl for curl).
// Unpacking: the installer pipeline unpacking four module archives (two
// ".wpk", two ".zpk", 24 MB of text) on its worker thread with slow mode
// off (the throttling sleeps are taken by a manual clock; "throttle_s" says
// what they would have waited), beside the archive reader extracting the
// same archives alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/files/fileutil.h"
#include "bench/downloadrun.h"
#include "bench/runprogram.h"
#include "common/update/gamedescriptor.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "platform/clock.h"
#include "tests/lobbykit/fakeengine.h"
#include "tests/support/threadrecord.h"
#include "tests/support/tlspeers.h"
#include "tests/wirekit/testhttp.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstallerFiles = 50;
constexpr size_t kInstallerFileSize = 4u * 1000 * 1000;  // 200 MB in all

using bench::CpuSeconds;

// mkdtemp replaces the X's in place, so the returned string is the real folder name.
std::string MakeFolder(const char* name) {
    std::string folder = (fs::temp_directory_path() / name).string() + "-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    return folder;
}

// Runs while it lives in the folder, and goes back.
class InFolder {
public:
    // old_ is filled before the body changes the folder, so nested objects unwind to where each
    // one started.
    explicit InFolder(const std::string& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

// nginx serving the 50 files over https with a test authority's
// certificate, made on first use and removed when the program ends.
class Mirror {
public:
    // The local static is built on the first call and shared by both download benchmarks, so the
    // files are made once.
    static Mirror& Get() {
        static Mirror mirror;
        return mirror;
    }
    // False when the constructor returned before starting nginx or nginx is not running; check it
    // before using items or urls.
    bool Ready() const { return nginx_ && nginx_->Running(); }
    ~Mirror() {
        // nginx must stop before the folder it serves from is removed.
        nginx_.reset();
        fs::remove_all(folder_);
    }

    std::string folder_;
    // items[i] and urls[i] describe the same file, one for the engine and one for curl.
    std::vector<SFVersionDownloadItem> items;
    CFVModuleHandler serverMap;
    std::vector<std::string> urls;

private:
    Mirror() : folder_(MakeFolder("casino-installer-bench")) {
        if (!testhttp::HaveNginx()) return;
        {
            // The certificates are written to the current folder, so it is switched for this
            // block; nginx is then given their full paths.
            InFolder in(folder_);
            if (!testtls::WriteCertificates()) return;
        }
        nginx_ = std::make_unique<testhttp::Nginx>(
            folder_, "", testhttp::Nginx::Tls{folder_ + "/good.pem", folder_ + "/server.key"});
        if (!nginx_->Running()) return;
        for (int i = 0; i < kInstallerFiles; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            const std::string content = testhttp::Pattern(kInstallerFileSize, static_cast<unsigned>(i + 1));
            // The pattern itself is served under the .wpk name, so the CRC and size below are
            // those of the packed file.
            testhttp::WriteText(folder_ + "/www/" + name + ".wpk", content);
            unsigned long crc = 0;
            xCalcCRC(reinterpret_cast<const unsigned char*>(content.data()), static_cast<unsigned long>(content.size()),
                     crc, 1, kCrc32Polynomial);
            SFVersionDownloadItem item;
            item.SetNormalFileName(name.c_str());
            item.SetPackedFileName((name + ".wpk").c_str());
            item.packedCRC = static_cast<long>(crc);
            item.packedSize = static_cast<long>(content.size());
            items.push_back(item);
            urls.push_back(nginx_->Url() + "/" + name + ".wpk");
        }
        serverMap.AddFtpSite(nginx_->Url().c_str(), "", "", "/", 30, 30);
    }

    std::unique_ptr<testhttp::Nginx> nginx_;
};

void BM_EngineBatch(benchmark::State& state) {
    EnsureThreadRecord();
    Mirror& mirror = Mirror::Get();
    if (!mirror.Ready()) {
        state.SkipWithError("nginx or the openssl tool not available");
        return;
    }
    // Must be set before an engine connects, since the server's certificate comes from the test
    // authority in this file.
    SSLSocket::SetDefaultCAVerifyFile(mirror.folder_ + "/ca.pem");
    const std::string work = mirror.folder_ + "/engine";
    fs::create_directories(work);
    // The engine is given no path here, so the relative "download" folder cleared in the loop lies
    // below this one.
    InFolder in(work);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all("download");
        // Taken after the clean-up, so the deletion counts neither as CPU nor as wall time.
        // RUSAGE_SELF covers all threads of this process, but not nginx, which is a process of its
        // own.
        const double before = CpuSeconds(RUSAGE_SELF);
        state.ResumeTiming();
        BDownLoad engine(&mirror.serverMap);
        for (const SFVersionDownloadItem& item : mirror.items) engine.AddDownloadItem(&item);
        bench::RunUntilIdle(engine);
        // The error code is read once the engine is idle; a failed round ends the loop and adds
        // nothing to cpu.
        if (engine.GetErrorCode() != 0) {
            state.SkipWithError("the batch failed");
            break;
        }
        cpu += CpuSeconds(RUSAGE_SELF) - before;
    }
    SSLSocket::SetDefaultCAVerifyFile("");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInstallerFiles * kInstallerFileSize));
    // kAvgIterations divides the sum by the iterations: 6 CPU seconds over 3 rounds show as 2.
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EngineBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlBatch(benchmark::State& state) {
    Mirror& mirror = Mirror::Get();
    if (!mirror.Ready()) {
        state.SkipWithError("nginx or the openssl tool not available");
        return;
    }
    const std::string out = mirror.folder_ + "/curl";
    fs::create_directories(out);
    // --fail turns an HTTP error into a failing exit status, where curl would otherwise save the
    // error page and succeed.
    std::vector<std::string> args = {"curl", "-s", "--fail", "--cacert", mirror.folder_ + "/ca.pem"};
    for (int i = 0; i < kInstallerFiles; ++i) {
        // curl pairs each -o with a URL in order; one command for all files lets it keep the
        // connection open between them.
        args.push_back("-o");
        args.push_back(out + "/file" + std::to_string(i) + ".bin.wpk");
        args.push_back(mirror.urls[static_cast<size_t>(i)]);
    }
    bench::CurlRuns(state, args, static_cast<int64_t>(kInstallerFiles * kInstallerFileSize));
}
BENCHMARK(BM_CurlBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---------------------------------------------------------------------------
// Unpacking

constexpr int kArchives = 4;
constexpr int kEntries = 6;
// 4 archives x 6 entries x 1,000,000 bytes are the 24 MB that both unpacking benchmarks report per
// iteration.
constexpr size_t kEntrySize = 1000 * 1000;
const char* const kGameArchiveNames[kArchives] = {"game0.wpk", "game1.wpk", "game2.zpk", "game3.zpk"};

// Four module archives of varied text, made on first use.
const std::string& ArchiveFolder() {
    // The string is never deleted, so the exit handler can still read it. By then the static is
    // set, and the handler's call to ArchiveFolder just returns it.
    static const std::string* folder = [] {
        auto* made = new std::string(MakeFolder("casino-unpack-bench"));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(ArchiveFolder(), ec);
        });
        fs::create_directories(*made + "/server");
        // A fixed non-zero seed makes the text the same on each run; from zero, the xorshift steps
        // below would yield zero for ever.
        uint32_t x = 2463534242u;
        for (int a = 0; a < kArchives; ++a) {
            CArchive archive;
            if (!archive.OpenNew((*made + "/server/" + kGameArchiveNames[a]).c_str())) std::abort();
            for (int e = 0; e < kEntries; ++e) {
                std::string text;
                // Whole lines are added until the text reaches 1,000,000 bytes, then the resize
                // cuts the overshoot, so the byte count reported is exact.
                while (text.size() < kEntrySize) {
                    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                    text += "<seat table=\"" + std::to_string(x % 400) + "\" chips=\"" + std::to_string(x % 9973) +
                            "\" player=\"p" + std::to_string(x % 10007) + "\"/>\n";
                }
                text.resize(kEntrySize);
                const std::string source = *made + "/entry.src";
                testhttp::WriteText(source, text);
                const std::string name = "game" + std::to_string(a) + "/data" + std::to_string(e) + ".xml";
                if (!archive.AddFile(source.c_str(), name.c_str(), 1, 0)) std::abort();
            }
        }
        // The source file is reused for all 24 entries, and goes once the last archive object has
        // been destroyed.
        fs::remove(*made + "/entry.src");
        return made;
    }();
    return *folder;
}

void BM_InstallerUnpack(benchmark::State& state) {
    EnsureThreadRecord();
    const std::string folder = ArchiveFolder();
    const std::string work = folder + "/pipeline";
    fs::create_directories(work);
    InFolder in(work);
    platform::ManualClock clock;
    // The installed clock is a local, so it has to be replaced before the function returns.
    platform::SetClock(&clock);
    BInstaller::SetSlowMode(false);
    std::vector<GamestxtCFVModule> modules(kArchives);
    for (int a = 0; a < kArchives; ++a) {
        modules[a].SetModName(("Game" + std::to_string(a)).c_str());
        modules[a].SetModPackedFileName(kGameArchiveNames[a]);
        modules[a].SetModPackedFileSize(static_cast<long>(fs::file_size(folder + "/server/" + kGameArchiveNames[a])));
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::create_directories("download");
        for (const char* name : kGameArchiveNames) {
            // Each round starts with fresh copies, whatever the last one did to them, and the
            // copying stays out of the timing.
            fs::copy_file(folder + "/server/" + name, std::string("download/") + name,
                          fs::copy_options::overwrite_existing);
        }
        auto engine = std::make_unique<FakeEngine>();
        engine->copy = false;
        BInstaller installer(std::move(engine), 0);
        for (const GamestxtCFVModule& module : modules) installer.AddDownloadModule(&module);
        state.ResumeTiming();
        // Ticker runs at least once before IsActive is asked; yielding leaves the processor to the
        // worker thread.
        do {
            installer.Ticker();
            std::this_thread::yield();
        } while (installer.IsActive());
    }
    // TotalSlept is divided by 1000 and then by the iterations: 4500 over 3 rounds shows as 1.5.
    state.counters["throttle_s"] =
        benchmark::Counter(static_cast<double>(clock.TotalSlept()) / 1000.0, benchmark::Counter::kAvgIterations);
    platform::SetClock(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kArchives * kEntries * kEntrySize));
}
BENCHMARK(BM_InstallerUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveReaderAlone(benchmark::State& state) {
    const std::string folder = ArchiveFolder();
    // A folder of its own keeps this output apart from the pipeline's.
    const std::string target = folder + "/alone";
    for (auto _ : state) {
        for (const char* name : kGameArchiveNames) {
            CArchive archive;
            if (!archive.ExtractArchive((folder + "/server/" + name).c_str(), target.c_str(), 0, 0, 0)) {
                state.SkipWithError("failed");
                return;
            }
        }
    }
    // The same product as in the pipeline benchmark, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kArchives * kEntries * kEntrySize));
}
BENCHMARK(BM_ArchiveReaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
