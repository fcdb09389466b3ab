// Table chat lines through the comm nodes of one thread, beside a bare
// round trip of a one-item message between two nodes: a line goes from the
// chat client to the chat server's node, comes back as a public line and is
// read by the client's ticker. Both are timed in turn within each round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/noderoundtrip.h"
#include "bench/side_by_side.h"
#include "common/chat/tablechatclient.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commnode.h"

namespace {

class ChatView : public ITableChatClient {
public:
    void ChatLine(const char* text) override { shown += text[0] != 0; }
    void ChatRestriction(long, long) override {}
    void ChatNotSeated() override {}
    long shown = 0;
};

// The chat server's part: takes the player's line and sends it back to
// him as a public line of another player.
void RelayLine(CCommNode& server) {
    if (!server.IsDataAvailable(false) || !server.RecvNDRXPacket()) return;
    CNDRX& in = server.recvNDRX;
    std::string line;
    if (in.FindSubChunk("PrivatePlayerData", "ChatCmd") && in.EnterChunk() && in.FindItem("ChatCmd")) {
        line = in.GetString(1);
    }
    server.RecvNDRXFree();
    server.SendInit();
    server.sendNDRX.NewItem("ChatCmd", KLONG, 129L, KSTRING, line.c_str(), KLONG, 11L, KEND);
    server.SendNDRXPacket(false);
}

void BM_ChatLineBesideNodeRoundTrip(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    testenv::GlobalsScope globals;
    {
        ChatView view;
        CTableChatClient client;
        client.Init(1, 22, &view);
        CCommNode server(false, "CN");
        server.SetId(1);
        server.InitCommNode(CNODE_SERVER);
        CCommNode bareClient(false, "Table", 12, 0, 7), bareServer(false, "Table", 12, 0, 7);
        bareClient.SetId(1);
        bareServer.SetId(1);
        bareClient.InitCommNode(CNODE_CLIENT);
        bareServer.InitCommNode(CNODE_SERVER);

        std::vector<double> chat, bare;
        long n = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            client.SendText("Nice hand, well played<C>0</C>");
            RelayLine(server);
            client.Ticker();
            const auto t1 = Clock::now();
            bench::Exchange(bareClient, bareServer, ++n);
            bench::Exchange(bareServer, bareClient, n);
            const auto t2 = Clock::now();
            chat.push_back(std::chrono::duration<double>(t1 - t0).count());
            bare.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        if (view.shown != n) state.SkipWithError("a chat line got lost");
        if (!chat.empty()) {
            state.counters["chat_lines_per_s"] = 1.0 / bench::Median(chat);
            state.counters["bare_round_trips_per_s"] = 1.0 / bench::Median(bare);
        }
        client.Exit();
    }
    xCommClosedown();
}
BENCHMARK(BM_ChatLineBesideNodeRoundTrip);

} // namespace
