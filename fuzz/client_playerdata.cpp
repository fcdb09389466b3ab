// Arbitrary player-node packets at a client table: the input's first byte
// picks the table (bits 0-1: one to four seats; bits 2-5: the seats the own
// player holds; bit 6: the other seats are another player's; bit 7: a bot
// table); the rest is cut at 0x01 bytes into packets of the server's
// player node, and the table's player-node step runs after each. So the
// game description, practice money and join request blocks, every item of
// the player data with its notices, and the icon and nick-name changes run
// on what a server may send, at the top level and in "PlNode" chunks.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "fuzz/clienttableprocess.h"
#include "fuzz/splitmessages.h"
#include "tests/common/testgameclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    const fuzzfiles::InputFolder inputFolder;
    static clientfuzz::Process process("client_playerdata");
    if (length == 0) return 0;
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    const uint8_t setup = bytes[0];
    const long seats = 1 + (setup & 3);
    TestClient client(seats);
    client.SetBotMode((setup & 0x80) ? 1 : 0);
    if (!client.Start(clientfuzz::kPlayer, clientfuzz::kTable)) return 0;
    for (long slot = 0; slot < seats; ++slot) {
        if (setup & (4 << slot))
            client.AllocateSlot(slot, clientfuzz::kPlayer);
        else if (setup & 0x40)
            client.AllocateSlot(slot, 600);
    }
    std::unique_ptr<CCommNode> node = clientfuzz::ServerNode(":playerNode");
    ForEachMessage(bytes + 1, length - 1, [&](const uint8_t* message, size_t size) {
        if (size > 0 && node->SendInit())
            node->SendPacket(reinterpret_cast<char*>(const_cast<uint8_t*>(message)), size, false);
        client.CheckPlayerStatusData();
        return true;
    });
    // What the table published goes nowhere, and does not pile up.
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
