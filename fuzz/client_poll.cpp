// Arbitrary node packets at a client table: the input's first byte picks
// how far the table is (fresh and joining, joined and seated at play, or
// restoring a crashed seat); the rest is cut at 0x01 bytes into packets
// whose first byte picks the server node they come from (seat allocation,
// seat status, player, table, or the player's reconnect node), and the
// table polls once after each, 100 ms later on the manual clock. So the
// peeks at the table and seat allocation nodes, the player node, the
// client states and both packet callbacks (holding and replaying) run on
// what a server may send.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "fuzz/clienttableprocess.h"
#include "fuzz/splitmessages.h"
#include "tests/common/testgameclient.h"

using clientfuzz::kPlayer;
using clientfuzz::kTable;
using clientfuzz::ServerNode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const fuzzfiles::InputFolder inputFolder;
    static clientfuzz::Process process("client_poll");
    if (length == 0) return 0;
    CClientTableBase::ResetSharedClocks();
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    const uint8_t setup = bytes[0] % 3;
    TestClient client(3);
    if (!client.Start(kPlayer, kTable, setup == 2 ? CClientTableBase::kFlagRestoreMode : 0)) return 0;
    if (setup == 1) client.JoinedAndSeated(1);
    std::unique_ptr<CCommNode> nodes[] = {ServerNode(":slotAllocNode"), ServerNode(":slotStatusNode"),
                                          ServerNode(":playerNode"), ServerNode(nullptr),
                                          ServerNode(nullptr, static_cast<unsigned long>(kPlayer))};
    // The table's own reconnect node exists while it attaches.
    if (setup != 1) client.ClientHandler();
    ForEachMessage(bytes + 1, length - 1, [&](const uint8_t* message, size_t size) {
        if (size > 1) {
            CCommNode& node = *nodes[message[0] % 5];
            if (node.SendInit())
                node.SendPacket(reinterpret_cast<char*>(const_cast<uint8_t*>(message + 1)), size - 1, false);
        }
        process.clock.Advance(100);
        return client.ClientHandler() != 0;
    });
    // What the table published goes nowhere, and does not pile up.
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
