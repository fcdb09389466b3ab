// Arbitrary messages of clients at a running server table: the input is cut
// at 0x01 bytes into messages; the first byte of each picks the slot
// allocation, player or table node it arrives on, and the table polls once
// after each. One player sits at the table, others may ask for seats.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "db/dbconn.h"
#include "fuzz/splitmessages.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"

namespace {

// Odd players are in a game when they leave: they are crashed.
class Game : public TestGame {
public:
    Game() : TestGame(3) { endRounds = true; }
    long LeaveAsCrash(long player) override { return player & 1; }
};

constexpr long kTable = 77;

struct Process {
    Process() {
        EnsureThreadRecord();
        WriteTableRecord(kTable, 1);
        CDBConn db;
        db.Init();
        long result = 0;
        c2dbUser user;
        std::strcpy(user.userName, "anna");
        std::strcpy(user.nickName, "Anna");
        std::strcpy(user.password, "pw");
        unsigned long unused = 0;
        db.CreateUser(&user, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result);
        player = static_cast<long>(user.id);
    }
    long player = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static Process process;
    Game table;
    if (!table.InitTable(CGameLink(kTable, 3, TABLETYPE_PRIVATE, 0), 0)) return 0;
    table.creatorConnected = 1;
    table.SetBetTimeout(0);
    table.SendAllocateSlot(0, process.player);
    CCommNode alloc(false, "G", ":slotAllocNode", kTable, 0, 0), players(false, "G", ":playerNode", kTable, 0, 0),
        tableClient(false, "G", kTable, 0, 0);
    CCommNode* nodes[] = {&alloc, &players, &tableClient};
    for (CCommNode* node : nodes) {
        node->SetId(0);
        node->InitCommNode(CNODE_CLIENT);
    }
    ForEachMessage(bytes, length, [&](const uint8_t* message, size_t size) {
        if (size > 1) {
            CCommNode& node = *nodes[message[0] % 3];
            if (node.SendInit())
                node.SendPacket(reinterpret_cast<char*>(const_cast<uint8_t*>(message + 1)), size - 1, false);
        }
        return table.ServerHandler() != 0;
    });
    return 0;
}
