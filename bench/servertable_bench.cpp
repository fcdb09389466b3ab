// Rounds of a server table with eight seated in-process clients who all
// bet at once, beside a plain round trip between two local nodes measured
// in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/fakeclients.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "db/dbconn.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commmisc.h"

namespace {

void TableExchange(CCommNode& from, CCommNode& to) {
    from.SendInit();
    ndrx::NewItem(from.sendNDRX, "Bet", 1L);
    from.SendNDRXPacket(false);
    if (to.IsDataAvailable(false) && to.RecvNDRXPacket()) to.RecvNDRXFree();
}

void BM_ServerTableRounds(benchmark::State& state) {
    bench::Folder folder("table-bench");
    testenv::GlobalsScope globals;
    {
        bench::FakeTable fake;
        if (!fake.Open()) {
            state.SkipWithError("the table did not open");
            return;
        }
        CCommNode other(false, "X", 1, 0, 0), back(false, "X", 1, 0, 0);
        other.SetId(1);
        back.SetId(1);
        other.InitCommNode(CNODE_CLIENT);
        back.InitCommNode(CNODE_SERVER);

        // A round of the table and a plain node round trip in turn, so both
        // see the same machine load.
        using Clock = std::chrono::steady_clock;
        std::vector<double> roundSeconds, tripSeconds;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            fake.Round();
            const auto t1 = Clock::now();
            TableExchange(other, back);
            TableExchange(back, other);
            const auto t2 = Clock::now();
            roundSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
            tripSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        if (!roundSeconds.empty()) {
            state.counters["rounds_per_s"] = 1.0 / bench::Median(roundSeconds);
            state.counters["node_round_trips_per_s"] = 1.0 / bench::Median(tripSeconds);
        }
    }
    xCommClosedown();
}
BENCHMARK(BM_ServerTableRounds);

} // namespace
