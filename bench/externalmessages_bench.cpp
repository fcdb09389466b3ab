// The external messages' frame timer: an idle pass (the 1 ms timer of every
// frame, nothing queued) beside a bare test of the inbound event, and a pass
// that fills the whole outbound block.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/allocationcount.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/external/externalmessages.h"
#include "platform/namedobjects.h"
#include "platform/shm.h"

namespace {

using common::ExternalMessages;
using Clock = std::chrono::steady_clock;

// The channel open in a folder of its own, objects included.
struct Channel {
    // Declared first, so it is constructed before the constructor's body uses relative paths and
    // destroyed after the destructor's body has closed the channel.
    bench::Folder folder{"extmsg"};
    // Empty when the variable was not set, in which case the destructor unsets it again.
    std::string oldRuntime;
    bool ok = false;
    Channel() {
        if (const char* r = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = r;
        // The XDG convention asks for a runtime folder that only its owner can access, and for an
        // absolute path to it, hence the working folder put in front below.
        mkdir("run", 0700);
        char* cwd = getcwd(nullptr, 0);
        setenv("XDG_RUNTIME_DIR", (std::string(cwd) + "/run").c_str(), 1);
        std::free(cwd);
        std::ofstream("extmess.cas").put('\n');
        ok = ExternalMessages::Instance().Init();
    }
    // The channel closes while the variable still names the folder it was opened with; only then
    // does the old value return.
    ~Channel() {
        ExternalMessages::Instance().Exit();
        if (oldRuntime.empty()) unsetenv("XDG_RUNTIME_DIR"); else setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
};

void BM_ExternalMessagesIdlePass(benchmark::State& state) {
    Channel channel;
    if (!channel.ok) {
        state.SkipWithError("the channel does not open");
        return;
    }
    ExternalMessages& messages = ExternalMessages::Instance();
    std::unique_ptr<platform::NamedEvent> event = platform::NamedEvent::Open(ExternalMessages::kInboundEventName);
    // One pass is too short to time by itself, so each sample covers 10,000 and is divided
    // afterwards: a median of 1 ms would be reported as 100 ns a pass.
    constexpr int kPasses = 10000;
    std::vector<double> passSeconds, testSeconds;
    uint64_t allocations = 0;
    bool any = false;
    for (auto _ : state) {
        const uint64_t before = bench::AllocationCount();
        const auto t0 = Clock::now();
        for (int i = 0; i < kPasses; ++i) messages.TimerHandler(ExternalMessages::kReadPeriod, 0, false);
        const auto t1 = Clock::now();
        // Read after t1, so the counter's own cost stays out of the pass time, and before the
        // event loop, so only the handler's passes are charged with allocations.
        allocations += bench::AllocationCount() - before;
        for (int i = 0; i < kPasses; ++i) any |= event->TestAndReset();
        const auto t2 = Clock::now();
        passSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        testSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    // Using the collected result keeps the compiler from treating the event tests as work without
    // effect.
    benchmark::DoNotOptimize(any);
    // Without samples there is no median to take, and the division for the allocations would be by
    // zero.
    if (passSeconds.empty()) return;
    state.counters["idle_pass_ns"] = bench::Median(passSeconds) / kPasses * 1e9;
    state.counters["event_test_ns"] = bench::Median(testSeconds) / kPasses * 1e9;
    state.counters["allocations_per_pass"] =
        static_cast<double>(allocations) / (static_cast<double>(passSeconds.size()) * kPasses);
}
// Gives 50 samples for each median, 500,000 passes of either kind in total.
BENCHMARK(BM_ExternalMessagesIdlePass)->Iterations(50);

void BM_ExternalMessagesFullBlockPass(benchmark::State& state) {
    Channel channel;
    if (!channel.ok) {
        state.SkipWithError("the channel does not open");
        return;
    }
    ExternalMessages& messages = ExternalMessages::Instance();
    std::unique_ptr<platform::SharedMemory> block = platform::SharedMemory::Open(ExternalMessages::kOutboundBlockName);
    // A block that did not open gives a null view too, so the one check below covers both
    // failures.
    std::unique_ptr<platform::SharedView> view = block ? block->Map(0, ExternalMessages::kBlockSize) : nullptr;
    if (!view) {
        state.SkipWithError("the outbound block does not open");
        return;
    }
    msgcoord::Message message("Lobby.TableInfo");
    // Eight arguments of 40 characters, from forty times 'a' to forty times 'h', make 320
    // characters of argument text in each message.
    for (int i = 0; i < 8; ++i) message.AddArgument(std::string(40, static_cast<char>('a' + i)));
    for (auto _ : state) {
        state.PauseTiming();
        // Nobody reads the block here, so the benchmark empties every entry's text itself, then
        // queues one message per entry.
        for (int k = 0; k < ExternalMessages::kEntries; ++k) view->Data()[ExternalMessages::TextOffset(k)] = 0;
        for (int k = 0; k < ExternalMessages::kEntries; ++k) msgcoord::Coordinator::Instance().SendAsync(message);
        // Delivers the messages while the clock is stopped, so that the timed part is the
        // handler's pass alone.
        msgcoord::Coordinator::Instance().ProcessQueue();
        state.ResumeTiming();
        messages.TimerHandler(ExternalMessages::kReadPeriod, 0, false);
    }
    // Counts the whole block for each pass, however much of it the texts take up.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ExternalMessages::kBlockSize);
}
BENCHMARK(BM_ExternalMessagesFullBlockPass);

} // namespace
