// A standalone table's per-connection filter: FilterPacket packets per
// second for 10 connections, each message holding a private chunk for
// every one of them (1 to 4 KB), beside the bare NDRX import and export of
// the same text, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "basekit/foundation/formats/ndrx.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/packet.h"

namespace {

// The same count sets the private chunks in a message and the passes of both timed loops, so the
// message is filtered once for each user it addresses.
constexpr long kConnections = 10;

// A public item and one private chunk per connection, about bytes long.
std::string Message(size_t bytes) {
    CNDRX message;
    ndrx::NewItem(message, "Msg", "all");
    // Each chunk's share loses 40 bytes before the filler is sized: 4096 / 10 = 409 gives 369
    // characters, 1024 / 10 = 102 gives 62. The test comes first because size_t would wrap below
    // zero; a share of 40 or less gets one character.
    const std::string filler(bytes / kConnections > 40 ? bytes / kConnections - 40 : 1, 'd');
    for (long user = 1; user <= kConnections; ++user) {
        message.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "D", KLONG, user, KLONG, 0L, KEND);
        ndrx::NewItem(message, "Data", filler);
        message.ExitChunk();
    }
    long size = 0;
    message.ExportSize(&size);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    long written = 0;
    message.Export(&text[0], size + 1, &written, false);
    text.resize(static_cast<size_t>(written));
    return text;
}

void BM_FilterPacket(benchmark::State& state) {
    EnsureThreadRecord();
    TestGame table(3);
    const std::string text = Message(static_cast<size_t>(state.range(0)));
    SXPacket* original = BuildPacket(PACKET_TYPE_CNODE, 0, "G:playerNode_77", CNODE_SERVER, 1, text.c_str(),
                                     static_cast<unsigned long>(text.size() + 1), false);
    unsigned long size = 0;
    original->GetPacketSize(size);
    std::vector<char> copy(size);
    std::vector<char> exported(text.size() + 1);
    bool filtered = true;
    bench::SideBySide(
        state, text.size() * kConnections,
        [&] {
            for (unsigned long user = 1; user <= kConnections; ++user) {
                // FilterPacket gets a writable packet, so every user starts from a fresh copy of
                // the full message. The copying is part of our measured time.
                std::memcpy(copy.data(), original, size);
                // The call stands left of && so that it still runs after an earlier false;
                // swapped, one failure would skip the remaining filtering and shorten the timing.
                filtered = table.FilterPacket(reinterpret_cast<SXPacketCNode*>(copy.data()), user) && filtered;
            }
        },
        [&] {
            for (long i = 0; i < kConnections; ++i) {
                CNDRX message;
                long written = 0;
                benchmark::DoNotOptimize(message.Import(text.c_str()));
                benchmark::DoNotOptimize(
                    message.Export(exported.data(), static_cast<long>(exported.size()), &written, false));
            }
        });
    if (!filtered) state.SkipWithError("a packet was not kept");
    if (state.counters.count("ours_MB/s")) {
        // A round is credited with the text once per connection, so dividing by one text's size
        // gives packets: 8 MB/s with a 4000-byte text is 2000 packets/s.
        state.counters["ours_packets/s"] = state.counters["ours_MB/s"] * 1e6 / static_cast<double>(text.size());
        state.counters["peer_packets/s"] = state.counters["peer_MB/s"] * 1e6 / static_cast<double>(text.size());
    }
    FreePacket(original);
}
BENCHMARK(BM_FilterPacket)->Arg(1024)->Arg(2048)->Arg(4096)->Iterations(200);

} // namespace
