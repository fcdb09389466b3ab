// The player session's request pattern.
//
// - BM_PlayerRequestPractice: requests per second answered by the practice
//   user process: a "UsernameCheck" sent by the player, the connection's
//   tick that lets the server answer, and the player's timer round that
//   takes the reply; beside BM_BareNodeRoundTrip, the same request and
//   reply packets through the bare nodes.
// - BM_PlayerTimerRound: one 100 ms round of the alarms with all 65 waits
//   armed on the information node while an unclaimed 4 KiB packet stands
//   at its head (each wait looks at it and leaves it).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "bench/tempfolder.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/practice/upserver.h"
#include "platform/clock.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbykit/practiceclient.h"
#include "tests/support/threadrecord.h"
#include "timer/timer.h"
#include "wirekit/comm/commnode.h"

namespace {

using common::Player;
using Peer = common::PlayerTestPeer;
using Waiting = Player::Waiting;

// The frame of the program: time, the connection, the alarms, the messages.
void Frame(platform::ManualClock& clock, uint32_t ms) {
    clock.Advance(ms);
    ::Tick now(true);
    now.Update();
    common::Connection::Instance().Tick();
    timer::Timer::Instance().Tick(now);
    msgcoord::Coordinator::Instance().ProcessQueue();
}

void BM_PlayerRequestPractice(benchmark::State& state) {
    EnsureThreadRecord();
    bench::Folder folder("player-bench");
    testenv::GlobalsScope globals;
    platform::ManualClock clock;
    platform::ScopedClock useClock(clock);
    common::Connection& connection = common::Connection::Instance();
    common::ConnectionTestPeer::Reset(connection);
    Peer::Reset(Player::Instance());
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    if (!connection.GetInfoNode()) return state.SkipWithError("no practice servers");
    {
        int answered = 0;
        Peer::Wait wait(Player::Instance(), Waiting::UsernameCheckResponse,
                        Peer::InfoNodePoll("UsernameCheck", [&](CNDRX&) { ++answered; }));
        for (auto _ : state) {
            const int before = answered;
            if (!Peer::Request(Player::Instance(), Waiting::UsernameCheckResponse, "UsernameCheck", "alice")) {
                return state.SkipWithError("not sent");
            }
            // The server answers in the connection's tick; the wait's round takes it.
            for (int i = 0; i < 4 && answered == before; ++i) Frame(clock, 100);
            if (answered == before) return state.SkipWithError("no answer");
        }
        state.SetItemsProcessed(state.iterations());
    }
    connection.Exit();
    Peer::Reset(Player::Instance());
    common::ConnectionTestPeer::Reset(connection);
}
BENCHMARK(BM_PlayerRequestPractice)->Unit(benchmark::kMicrosecond);

void BM_BareNodeRoundTrip(benchmark::State& state) {
    EnsureThreadRecord();
    bench::Folder folder("player-bench");
    testenv::GlobalsScope globals;
    common::UPServer server;
    if (!server.StartUp(111111, 2222)) return state.SkipWithError("no server");
    practice::ClientNode client(2222);
    for (auto _ : state) {
        if (!client.Send([](CNDRX& out) { return ndrx::NewItem(out, "UsernameCheck", "alice"); })) {
            return state.SkipWithError("not sent");
        }
        server.Ticker();
        if (!client.Take()) return state.SkipWithError("no answer");
        client.Reply().RestartMode(1);
        benchmark::DoNotOptimize(client.Reply().FindItem("UsernameCheck"));
        client.Release();
    }
    state.SetItemsProcessed(state.iterations());
    server.ShutDown();
}
BENCHMARK(BM_BareNodeRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PlayerTimerRound(benchmark::State& state) {
    EnsureThreadRecord();
    testenv::GlobalsScope globals;
    platform::ManualClock clock;
    platform::ScopedClock useClock(clock);
    common::Connection& connection = common::Connection::Instance();
    common::ConnectionTestPeer::Reset(connection);
    Player& player = Player::Instance();
    Peer::Reset(player);

    CCommNode server(false, "InfoNode");
    server.SetId(4444);
    server.SetObjName("UserProcessInfoNode");
    auto client = std::make_unique<CCommNode>(false, "InfoNode");
    client->SetId(4444);
    client->SetObjName("ClientInfoNode");
    if (!server.InitCommNode(CNODE_SERVER) || !client->InitCommNode(CNODE_CLIENT)) {
        return state.SkipWithError("no nodes");
    }
    client->recvNDRX.RestartMode(1);
    CCommNode* node = client.get();
    common::ConnectionTestPeer::AttachInfoNode(connection, std::move(client));
    {
        // Every wait polls for a reply item of its own; none is the head's.
        std::vector<std::unique_ptr<Peer::Wait>> waits;
        for (int i = 0; i < Player::kWaitingCount; ++i) {
            const auto waiting = static_cast<Waiting>(i);
            waits.push_back(std::make_unique<Peer::Wait>(
                player, waiting, Peer::InfoNodePoll("Reply" + std::to_string(i), [](CNDRX&) {})));
            Peer::TimerOf(player, waiting).Start(Player::kPollMs, -1);
        }
        server.SendInit();
        ndrx::NewItem(server.sendNDRX, "Unclaimed", std::string(4096, 'x'));
        server.SendNDRXPacket(false);
        if (node->NumQueued() != 1) return state.SkipWithError("no head packet");
        int fired = 0;
        for (auto _ : state) {
            clock.Advance(Player::kPollMs);
            ::Tick now(true);
            now.Update();
            timer::Timer::Instance().Tick(now);
        }
        for (const auto& wait : waits) fired += wait->fired;
        if (node->NumQueued() != 1) return state.SkipWithError("the head packet was taken");
        state.counters["waits per round"] = benchmark::Counter(static_cast<double>(fired) / state.iterations());
    }
    Peer::Reset(player);
    common::ConnectionTestPeer::Reset(connection);
}
BENCHMARK(BM_PlayerTimerRound)->Unit(benchmark::kMicrosecond);

} // namespace
