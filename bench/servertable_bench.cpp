// Rounds of a server table with eight seated in-process clients who all
// bet at once, beside a plain round trip between two local nodes measured
// in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/tempfolder.h"
#include "db/dbconn.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commmisc.h"

namespace {

constexpr long kSeats = 8;
constexpr long kTable = 91;

// The players are not in the file database: everybody has 100.
class BenchGame : public TestGame {
public:
    BenchGame() : TestGame(kSeats, "B") { endRounds = true; }
    long db_GetUserCash(unsigned long, xmoney& cash, long& done) override {
        cash = xmoney(100);
        done = 1;
        return 1;
    }
};

// A client's table node: answers each round announcement with its bet.
struct BenchClient {
    explicit BenchClient(long seat) : seat(seat), node(false, "B", kTable, 0, 0) {
        node.SetId(0);
        node.InitCommNode(CNODE_CLIENT);
    }
    void Poll() {
        bool announced = false;
        while (node.IsDataAvailable(false) && node.RecvNDRXPacket()) {
            announced = announced || protocol::IsRoundAnnouncement(node.recvNDRX);
            node.RecvNDRXFree();
        }
        if (!announced) return;
        node.SendInit();
        ndrx::NewItem(node.sendNDRX, "Bet", seat);
        node.SendNDRXPacket(false);
    }
    long seat;
    CCommNode node;
};

void Exchange(CCommNode& from, CCommNode& to) {
    from.SendInit();
    ndrx::NewItem(from.sendNDRX, "Bet", 1L);
    from.SendNDRXPacket(false);
    if (to.IsDataAvailable(false) && to.RecvNDRXPacket()) to.RecvNDRXFree();
}

double Median(std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_ServerTableRounds(benchmark::State& state) {
    bench::Folder folder("table-bench");
    testenv::GlobalsScope globals;
    {
        WriteTableRecord(kTable, 1);

        BenchGame table;
        if (!table.InitTable(CGameLink(kTable, 3, TABLETYPE_PRIVATE, 0), 0)) {
            state.SkipWithError("the table did not open");
            return;
        }
        table.creatorConnected = 1;
        table.SetBetTimeout(30);
        std::unique_ptr<BenchClient> clients[kSeats];
        for (long seat = 0; seat < kSeats; ++seat) {
            table.AllocateSlot(seat, 1000 + seat);
            table.playerConnections[seat]->inGame = 1;
            clients[seat] = std::make_unique<BenchClient>(seat);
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
            const int target = table.games + 1;
            while (table.games < target) {
                table.ServerHandler();
                for (auto& client : clients) client->Poll();
            }
            const auto t1 = Clock::now();
            Exchange(other, back);
            Exchange(back, other);
            const auto t2 = Clock::now();
            roundSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
            tripSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        if (!roundSeconds.empty()) {
            state.counters["rounds_per_s"] = 1.0 / Median(roundSeconds);
            state.counters["node_round_trips_per_s"] = 1.0 / Median(tripSeconds);
        }
    }
    xCommClosedown();
}
BENCHMARK(BM_ServerTableRounds);

} // namespace
