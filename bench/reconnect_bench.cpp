// A client joining a server table whose packet store holds 200 messages of
// the round (answers, replay, player data, "ReconnectEnd"), beside sending
// the same 200 messages on a plain node, measured in turn in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "common/table/tableprotocol.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/commmisc.h"

namespace {

// Each iteration times two halves back to back: a join request sent to an open table, answered by
// ServerHandler and drained from four client nodes, then the same stored messages sent and drained
// over a plain pair of nodes. The messages are exported once and go into both the table's packet
// log and a local vector, so both halves start from identical texts. The table must be open and
// the nodes initialised before the loop; the medians of the two halves become the counters.
constexpr long kTable = 92;
constexpr int kReconnectMessages = 200;

// The players are not in the file database: everybody has 100.
class JoinGame : public TestGame {
public:
    JoinGame() : TestGame(4, "R") {}
    long db_GetUserCash(unsigned long, xmoney& cash, long& done) override {
        cash = xmoney(100);
        done = 1;
        return 1;
    }
};

// Frees each packet before receiving the next and stops at the first failed receive, so the count
// covers only packets really received.
long Drain(CCommNode& node) {
    long n = 0;
    while (node.IsDataAvailable(false) && node.RecvNDRXPacket()) {
        node.RecvNDRXFree();
        ++n;
    }
    return n;
}

void BM_JoinWithFullPacketStore(benchmark::State& state) {
    bench::Folder folder("join-bench");
    testenv::GlobalsScope globals;
    {
        WriteTableRecord(kTable, 1);
        JoinGame table;
        if (!table.InitTable(CGameLink(kTable, 3, TABLETYPE_PRIVATE, 0), 0)) {
            state.SkipWithError("the table did not open");
            return;
        }
        table.creatorConnected = 1;
        std::vector<std::string> messages;
        for (int i = 0; i < kReconnectMessages; ++i) {
            CNDRX out;
            ndrx::NewItem(out, "Command", "Deal");
            // The second number cycles through 0 to 51, so message 199 carries 199 and 43.
            ndrx::NewItem(out, "Card", static_cast<long>(i), static_cast<long>(i % 52));
            long size = 0;
            out.ExportSize(&size);
            // Export is given one byte more than the reported size; the resize below then cuts the
            // text to the count really written, so no filler bytes reach the log or the plain
            // sends.
            std::string text(static_cast<size_t>(size) + 1, '\0');
            long written = 0;
            out.Export(&text[0], size + 1, &written, false);
            text.resize(static_cast<size_t>(written));
            table.packetLog.Add(text);
            messages.push_back(text);
        }
        CCommNode alloc(false, "R", ":slotAllocNode", kTable, 0, 0), own(false, "R", kTable, 0, 0),
            player(false, "R", ":playerNode", kTable, 0, 0), tableClient(false, "R", kTable, 0, 0);
        // The join request in the loop carries the same 700, so change both together.
        own.SetId(700);
        for (CCommNode* node : {&alloc, &player, &tableClient}) node->SetId(0);
        for (CCommNode* node : {&alloc, &own, &player, &tableClient}) node->InitCommNode(CNODE_CLIENT);
        CCommNode plainFrom(false, "P", 1, 0, 0), plainTo(false, "P", 1, 0, 0);
        plainFrom.SetId(1);
        plainTo.SetId(1);
        plainFrom.InitCommNode(CNODE_SERVER);
        plainTo.InitCommNode(CNODE_CLIENT);

        using Clock = std::chrono::steady_clock;
        std::vector<double> joinSeconds, plainSeconds;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            alloc.SendInit();
            protocol::AddJoinStep(alloc.sendNDRX, protocol::kRequestReconnect, 700);
            alloc.SendNDRXPacket(false);
            table.ServerHandler();
            // Draining inside the timed span charges receiving to the join and keeps packets from
            // piling up between iterations.
            benchmark::DoNotOptimize(Drain(own) + Drain(alloc) + Drain(player) + Drain(tableClient));
            const auto t1 = Clock::now();
            for (std::string& m : messages) {
                plainFrom.SendInit();
                plainFrom.SendPacket(m.data(), static_cast<unsigned long>(m.size()), false);
            }
            benchmark::DoNotOptimize(Drain(plainTo));
            const auto t2 = Clock::now();
            joinSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
            plainSeconds.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        if (!joinSeconds.empty()) {
            state.counters["join_ms"] = bench::Median(joinSeconds) * 1e3;
            state.counters["plain_200_sends_ms"] = bench::Median(plainSeconds) * 1e3;
        }
    }
    // The inner block has ended, so the nodes and the table are already destroyed when this runs.
    xCommClosedown();
}
BENCHMARK(BM_JoinWithFullPacketStore)->Unit(benchmark::kMillisecond);

} // namespace
