// Speed of PCKT node packets: building one around an NDRX text and taking
// it apart again, as every comm node message does.
#include <benchmark/benchmark.h>

#include <string>

#include "wirekit/comm/maskpasswords.h"
#include "wirekit/comm/packet.h"

namespace {

std::string Payload(size_t size) {
    std::string text;
    while (text.size() < size) text += "Balance = 1234, EUR, \"Some text\"\n";
    text.resize(size);
    return text;
}

void BM_BuildNodePacket(benchmark::State& state) {
    const std::string payload = Payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        SXPacket* packet =
            BuildPacket(PACKET_TYPE_CNODE, 5, "Info", CNODE_CLIENT, 3, payload.data(), payload.size(), false);
        benchmark::DoNotOptimize(packet);
        FreePacket(packet);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_BuildNodePacket)->Arg(64)->Arg(1024)->Arg(16384);

void BM_ExtractNodePacket(benchmark::State& state) {
    const std::string payload = Payload(static_cast<size_t>(state.range(0)));
    SXPacket* packet =
        BuildPacket(PACKET_TYPE_CNODE, 5, "Info", CNODE_CLIENT, 3, payload.data(), payload.size(), false);
    for (auto _ : state) {
        unsigned char type;
        unsigned long id, session, size;
        char* name;
        char* data;
        CNODETYPES nodeType;
        bool ok = ExtractPacket(packet, type, id, name, nodeType, session, data, size);
        benchmark::DoNotOptimize(ok);
        delete[] data;
    }
    FreePacket(packet);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_ExtractNodePacket)->Arg(64)->Arg(1024)->Arg(16384);

void BM_MaskPasswordsOfPacketText(benchmark::State& state) {
    const std::string text = Payload(static_cast<size_t>(state.range(0))) + "Login = user, secret, 1, EUR, en, 2\n";
    for (auto _ : state) benchmark::DoNotOptimize(MaskPasswords(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MaskPasswordsOfPacketText)->Arg(1024)->Arg(16384);

} // namespace
