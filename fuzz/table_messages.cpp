// Arbitrary node messages at a table: the text is imported as a received
// message and read through the player-data chunk readers, the protocol's
// readers and the history server's request handler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/history/playerhistoryserver.h"
#include "common/table/tablebase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "tests/support/threadrecord.h"

namespace {

struct Process {
    Process() { EnsureThreadRecord(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Process process;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CCommNode node(false, "G", 1, 0, 0);
    node.recvNDRX.RestartMode(0);
    if (!node.recvNDRX.Import(text.c_str(), static_cast<long>(text.size()))) return 0;

    CNDRX& in = node.recvNDRX;
    long extra = 0, player = 0;
    for (const char* label : {"AllocateSlot", "SetNickname", "EnableButton", "PlNode", "GameSpec"}) {
        in.FirstItem();
        if (CTableBase::RecvEnterPrivatePlayerData(&node, extra, player, label) && extra != -1) {
            long value = 0;
            std::string nick;
            protocol::ReadLongHere(in, protocol::kSlot, value);
            protocol::ReadTextHere(in, protocol::kNickName, nick);
            CTableBase::RecvExitPrivatePlayerData(&node);
        }
        in.FirstItem();
        if (CTableBase::RecvEnterPlayerData(&node, extra, player, label) && extra != -1) {
            CTableBase::RecvExitPlayerData(&node);
        }
    }
    long seconds = 0, tick = 0;
    unsigned long round = 0;
    protocol::ReadNewRound(in, seconds, tick, round);
    std::vector<long> values;
    protocol::ReadSeries(in, protocol::kSlotAllocStatus, protocol::kSlotStatus, values);
    std::vector<xmoney> money;
    protocol::ReadMoneySeries(in, protocol::kMoneyAll, money);
    std::vector<protocol::SeatState> seats;
    protocol::ReadPlayerSeats(in, seats);
    xmoney a, b, c;
    protocol::Lock lock;
    bool locked = false;
    protocol::ReadBetLimits(in, a, b, c, lock, locked);

    // Every item as a history request; the answers go nowhere (no node).
    CDBConn db;
    CPlayerHistoryServer history;
    history.Init(&db, nullptr);
    if (in.FirstItem()) {
        do {
            history.HandleCmd(&in, -1);
        } while (in.NextItem());
    }
    return 0;
}
