// Round trips between two local comm nodes of one thread: a client sends an
// NDRX request, the server node takes it and answers, the client takes the
// answer. Every step is the application's polled path.
#include <benchmark/benchmark.h>

#include "bench/noderoundtrip.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commnode.h"
#include "tests/support/threadrecord.h"

namespace {

using bench::Exchange;

void BM_LocalNodeRoundTrip(benchmark::State& state) {
    testenv::GlobalsScope globals;
    {
        CCommNode client(false, "Table", 12, 0, 7), server(false, "Table", 12, 0, 7);
        client.SetId(1);
        server.SetId(1);
        client.InitCommNode(CNODE_CLIENT);
        server.InitCommNode(CNODE_SERVER);
        long n = 0;
        for (auto _ : state) {
            Exchange(client, server, ++n);
            Exchange(server, client, n);
        }
        state.counters["round_trips_per_s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    xCommClosedown();
}
BENCHMARK(BM_LocalNodeRoundTrip);

} // namespace
