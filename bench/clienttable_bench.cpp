// The client table's poll and the demo wheel's rounds:
// - the pass of a seated table that waits for its next round with nothing
//   arriving (every table runs it every frame), beside bare
//   IsDataAvailable calls on its four nodes; with the allocations of a pass,
//   which must be none;
// - whole rounds of the demo wheel with four bot clients on in-process
//   nodes, the file database and the manual clock, beside rounds of the
//   server table with its eight fake clients;
// - player-node packets (the money of eight seats, as the server sends it
//   at every round's end) taken by the table's player-node step, beside the
//   bare import of the same packets' text into a container.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocationcount.h"
#include "bench/fakeclients.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "demo/games/wheel/wheelclient.h"
#include "demo/games/wheel/wheelserver.h"
#include "platform/clock.h"
#include "tests/common/testgameclient.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commmisc.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A player of the file database with that much cash; his id, 0 on failure.
unsigned long AddPlayer(CDBConn& db, const std::string& name, const xmoney& cash) {
    c2dbUser user;
    std::strncpy(user.userName, name.c_str(), sizeof user.userName - 1);
    std::strcpy(user.password, "pw");
    unsigned long unused = 0;
    long result = 0;
    if (db.CreateUser(&user, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result) != 1 ||
        db.SetUserCash(user.id, cash, result) != 1)
        return 0;
    return user.id;
}

void BM_ClientIdlePass(benchmark::State& state) {
    bench::Folder folder("client-bench");
    testenv::GlobalsScope globals;
    platform::ManualClock clock;
    platform::ScopedClock useClock(clock);
    {
        TestClient client(4);
        client.SetBotMode(1);
        if (!client.Start(500, 88)) {
            state.SkipWithError("the table did not start");
            return;
        }
        // Joined, seated on seat 1, in play and waiting for the next round.
        client.JoinedAndSeated(1);
        for (int i = 0; i < 10; ++i) client.ClientHandler();
        if (client.clientState != CClientTableBase::CLIENTTABLEWAITNEWROUND) {
            state.SkipWithError("the table is not in play");
            return;
        }
        CCommNode* nodes[] = {client.tableNode, client.slotAllocNode, client.slotStatusNode, client.playerNode};
        constexpr int kPasses = 1000;
        std::vector<double> passSeconds, peekSeconds;
        uint64_t allocations = 0;
        long result = 0;
        for (auto _ : state) {
            const uint64_t before = bench::AllocationCount();
            const auto t0 = Clock::now();
            for (int i = 0; i < kPasses; ++i) result += client.ClientHandler();
            const auto t1 = Clock::now();
            allocations += bench::AllocationCount() - before;
            for (int i = 0; i < kPasses; ++i) {
                for (CCommNode* node : nodes) result += node->IsDataAvailable(false);
            }
            const auto t2 = Clock::now();
            passSeconds.push_back(Seconds(t0, t1));
            peekSeconds.push_back(Seconds(t1, t2));
        }
        benchmark::DoNotOptimize(result);
        if (passSeconds.empty()) return;
        state.counters["passes_per_s"] = kPasses / bench::Median(passSeconds);
        state.counters["four_node_peeks_per_s"] = kPasses / bench::Median(peekSeconds);
        state.counters["allocations_per_pass"] =
            static_cast<double>(allocations) / (static_cast<double>(kPasses) * static_cast<double>(passSeconds.size()));
        if (allocations != 0) state.SkipWithError("the idle pass allocates");
    }
    xCommClosedown();
}
BENCHMARK(BM_ClientIdlePass);

// A game that keeps the seats' money without a word.
class QuietClient : public TestClient {
public:
    explicit QuietClient(long seats) : TestClient(seats) {}
    long GetPlayerMoneyCallback(long) override { return 1; }
};

void BM_PlayerNodePackets(benchmark::State& state) {
    bench::Folder folder("playernode-bench");
    testenv::GlobalsScope globals;
    platform::ManualClock clock;
    platform::ScopedClock useClock(clock);
    {
        constexpr long kSeats = 8;
        constexpr int kPackets = 200;
        QuietClient client(kSeats);
        client.SetBotMode(1);
        CCommNode server(false, "G", ":playerNode", 89, 0, 0);
        server.SetId(0);
        if (!client.Start(500, 89) || !server.InitCommNode(CNODE_SERVER)) {
            state.SkipWithError("the table did not start");
            return;
        }
        client.JoinedAndSeated(1);
        std::vector<xmoney> money;
        for (long seat = 0; seat < kSeats; ++seat) money.push_back(xmoney(1000 + 37 * seat) + xmoney("0.25"));
        const auto send = [&] {
            return server.SendInit() && protocol::AddMoneyAll(server.sendNDRX, money) &&
                   server.SendNDRXPacket(false) == 1;
        };
        CNDRX message;
        std::string text;
        if (!send() || !client.CheckPlayerStatusData() || !protocol::AddMoneyAll(message, money) ||
            !message.ExportText(text)) {
            state.SkipWithError("the money did not go");
            return;
        }
        std::vector<double> stepSeconds, importSeconds;
        long result = 0;
        for (auto _ : state) {
            for (int i = 0; i < kPackets; ++i) {
                if (!send()) {
                    state.SkipWithError("the money did not go");
                    return;
                }
            }
            const auto t0 = Clock::now();
            result += client.CheckPlayerStatusData();
            const auto t1 = Clock::now();
            for (int i = 0; i < kPackets; ++i) {
                CNDRX imported;
                result += imported.Import(text.c_str());
            }
            const auto t2 = Clock::now();
            stepSeconds.push_back(Seconds(t0, t1));
            importSeconds.push_back(Seconds(t1, t2));
        }
        benchmark::DoNotOptimize(result);
        if (client.seats[kSeats - 1].money != money.back()) state.SkipWithError("the money was not kept");
        if (stepSeconds.empty()) return;
        state.counters["packets_per_s"] = kPackets / bench::Median(stepSeconds);
        state.counters["bare_imports_per_s"] = kPackets / bench::Median(importSeconds);
    }
    xCommClosedown();
}
BENCHMARK(BM_PlayerNodePackets);

// The demo wheel's table with four bot players who bet at once.
struct WheelTable {
    static constexpr long kTable = 77;
    static constexpr int kPlayers = 4;

    explicit WheelTable(platform::ManualClock& manual) : clock(manual) {}

    bool Open() {
        CDBConn db;
        db.Init();
        for (int i = 0; i < kPlayers; ++i) {
            const unsigned long id = AddPlayer(db, "p" + std::to_string(i), xmoney(1000000));
            if (!id) return false;
            ids.push_back(static_cast<long>(id));
        }
        if (!wheel::CreatePracticeTable(db, kTable, static_cast<unsigned long>(ids[0]))) return false;
        server.SetReserveId(ids[0]);
        if (!server.InitTable(wheel::TableLink(kTable), 0)) return false;
        for (int i = 0; i < kPlayers; ++i) {
            auto client = std::make_unique<wheel::WheelClient>();
            client->SetBotMode(1);
            client->SetBotParams(10, 10, i % 2, -1);
            TGameParameters parameters;
            parameters.playerId = ids[static_cast<size_t>(i)];
            parameters.tableLink = wheel::TableLink(kTable);
            if (!client->InitializeCasinoClient(parameters, 0)) return false;
            clients.push_back(std::move(client));
        }
        // Until every player sits.
        for (int i = 0; i < 2000 && Seated() < kPlayers; ++i) Step();
        return Seated() == kPlayers;
    }
    int Seated() {
        int seated = 0;
        for (auto& client : clients) seated += client->HaveSlot() ? 1 : 0;
        return seated;
    }
    void Step() {
        clock.Advance(100);
        Tick(true).Update();
        server.ServerHandler();
        for (auto& client : clients) client->ClientHandler();
    }
    // One round: until the next round starts.
    bool Round() {
        const uint32_t next = server.roundId + 1;
        for (int i = 0; i < 2000; ++i) {
            if (server.roundId == next) return true;
            Step();
        }
        return false;
    }

    platform::ManualClock& clock;
    wheel::WheelServer server;
    std::vector<std::unique_ptr<wheel::WheelClient>> clients;
    std::vector<long> ids;
};

void BM_DemoWheelRounds(benchmark::State& state) {
    bench::Folder folder("wheel-bench");
    testenv::GlobalsScope globals;
    platform::ManualClock clock;
    platform::ScopedClock useClock(clock);
    {
        WheelTable wheel(clock);
        bench::FakeTable fake;
        if (!wheel.Open() || !fake.Open()) {
            state.SkipWithError("the tables did not open");
            return;
        }
        // A round of each in turn, so both see the same machine load.
        std::vector<double> wheelSeconds, fakeSeconds;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if (!wheel.Round()) {
                state.SkipWithError("the wheel stopped");
                break;
            }
            const auto t1 = Clock::now();
            fake.Round();
            const auto t2 = Clock::now();
            wheelSeconds.push_back(Seconds(t0, t1));
            fakeSeconds.push_back(Seconds(t1, t2));
        }
        if (!wheelSeconds.empty()) {
            state.counters["wheel_rounds_per_s"] = 1.0 / bench::Median(wheelSeconds);
            state.counters["fake_client_rounds_per_s"] = 1.0 / bench::Median(fakeSeconds);
        }
    }
    xCommClosedown();
}
BENCHMARK(BM_DemoWheelRounds);

} // namespace
