// Download speed of the HTTP download client beside curl, both fetching the
// same 100 MB file from nginx on 127.0.0.1 into a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/runprogram.h"
#include "tests/support/threadrecord.h"
#include "tests/wirekit/testhttp.h"
#include "wirekit/http/downloadclient.h"
#include "wirekit/sockets/socketticker.h"

namespace {

// Times two ways of fetching one file from a local nginx: an in-process client that has to be
// polled, and a curl process started for each iteration. Both benchmarks take the server and its
// folder from one shared object, so the first to run pays for the set-up, before its timed loop
// begins. Each checks that the server is up before asking for its address, and writes its copy
// under a name of its own in the shared folder.
constexpr size_t kDownloadSize = 100u * 1000 * 1000;

// nginx serving one 100 MB file from a temporary folder, made on first use
// and removed when the program ends.
class Site {
public:
    static Site& Get() {
        static Site site;
        return site;
    }
    bool Ready() const { return nginx_ && nginx_->Running(); }
    std::string Url() const { return nginx_->Url() + "/big.bin"; }
    std::string Target(const char* name) const { return folder_ + "/" + name; }
    const std::string& Folder() const { return folder_; }
    // The server goes first: members are destroyed only after this body, so without the reset
    // nginx_ would outlive the folder it was given.
    ~Site() {
        nginx_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

private:
    Site() {
        char name[] = "/tmp/casino-download-bench-XXXXXX";
        // Returning here leaves nginx_ null, which is what Ready() reports as false. Url()
        // dereferences that pointer, so it may be called only after Ready() said yes.
        if (!mkdtemp(name) || !testhttp::HaveNginx()) return;
        folder_ = name;
        nginx_ = std::make_unique<testhttp::Nginx>(folder_);
        testhttp::WriteText(folder_ + "/www/big.bin", testhttp::Pattern(kDownloadSize, 7));
    }
    std::string folder_;
    std::unique_ptr<testhttp::Nginx> nginx_;
};

void BM_DownloadClient(benchmark::State& state) {
    EnsureThreadRecord();
    Site& site = Site::Get();
    if (!site.Ready()) {
        state.SkipWithError("nginx not available");
        return;
    }
    const std::string target = site.Target("client.bin");
    for (auto _ : state) {
        // A new client for each iteration, so start-up and connecting are part of the time, as
        // they are for a new curl process.
        CHTTPClient client;
        client.Startup();
        client.SetTimeouts(5, 30);
        client.SetBaseFolder(site.Folder());  // local names stay below it
        client.Connect(site.Url().c_str());
        client.RetrieveFile("client.bin", "/big.bin");
        unsigned long seen = 0;
        while (!client.IsWaitingForUserCommands()) {
            if (!client.Update()) {
                state.SkipWithError("download failed");
                return;
            }
            const unsigned long now = client.GetDownloadBytesTransfered();
            if (now == seen) SocketTicker(10);  // wait for the network only when nothing moved
            seen = now;
        }
    }
    if (std::filesystem::file_size(target) != kDownloadSize) state.SkipWithError("wrong size");
    // Three iterations count as 300,000,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadSize));
}
BENCHMARK(BM_DownloadClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadCurl(benchmark::State& state) {
    Site& site = Site::Get();
    if (!site.Ready()) {
        state.SkipWithError("nginx not available");
        return;
    }
    const std::string target = site.Target("curl.bin");
    const std::string url = site.Url();
    for (auto _ : state) {
        const bench::RunResult run = bench::RunProgram({"curl", "-s", "-o", target, url});
        if (run != bench::RunResult::kDone) {
            state.SkipWithError(run == bench::RunResult::kNotStarted ? "curl not available" : "curl failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadSize));
}
// Wall time is needed because the transfer happens in a child process, whose work does not show in
// this thread's CPU time.
BENCHMARK(BM_DownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
