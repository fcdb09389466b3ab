// Message throughput of the coordinator: queueing with SendAsync and
// delivery by ProcessQueue to a subscriber and a sniffer.
#include <benchmark/benchmark.h>

#include "basekit/foundation/messaging/msgcoord.h"

namespace {

// Counts deliveries so that the benchmark can queue a batch of messages, drain it with one call
// and check that the named subscriber got them all. The sniffer adds a second receiver to the
// load; its count is not checked.
class Counter : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message&) override { ++count; }
    long count = 0;
};

void BM_SendAsyncAndProcessQueue(benchmark::State& state) {
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    Counter subscriber;
    Counter sniffer;
    subscriber.AddSubscription("Player.Login.Success");
    sniffer.AddSniffer();
    msgcoord::Message message("Player.Login.Success");
    message.AddArgument("alice");
    message.AddArgument(1234);
    const long batch = state.range(0);
    for (auto _ : state) {
        for (long i = 0; i < batch; ++i) coordinator.SendAsync(message);
        coordinator.ProcessQueue();
    }
    // The count grows over the whole run: 10 iterations with a batch of 64 must give 640.
    if (subscriber.count != static_cast<long>(state.iterations()) * batch) state.SkipWithError("messages lost");
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SendAsyncAndProcessQueue)->Arg(1)->Arg(64);

} // namespace
