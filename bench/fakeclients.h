#pragma once
// A server table with eight seated in-process clients who all bet as soon
// as a round is announced: the fake clients of the table benchmarks.
#include <memory>

#include "tests/common/testgame.h"

namespace bench {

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

// The table with a client on every seat, opened in the working folder.
struct FakeTable {
    bool Open() {
        WriteTableRecord(kTable, 1);
        if (!table.InitTable(CGameLink(kTable, 3, TABLETYPE_PRIVATE, 0), 0)) return false;
        table.creatorConnected = 1;
        table.SetBetTimeout(30);
        for (long seat = 0; seat < kSeats; ++seat) {
            table.AllocateSlot(seat, 1000 + seat);
            table.playerConnections[seat]->inGame = 1;
            clients[seat] = std::make_unique<BenchClient>(seat);
        }
        return true;
    }
    // One round: the table and its clients run until the game ran once more.
    void Round() {
        const int target = table.games + 1;
        while (table.games < target) {
            table.ServerHandler();
            for (auto& client : clients) client->Poll();
        }
    }
    BenchGame table;
    std::unique_ptr<BenchClient> clients[kSeats];
};

} // namespace bench
