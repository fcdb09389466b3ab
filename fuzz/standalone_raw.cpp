// Raw packets from a player's process at a standalone table: the input is
// cut at 0x01 bytes into payloads ("ClientID", "RequestInvite", "Ping",
// anything), each received on one connection whose identity the first byte
// may preset; tokens are checked and masked on their own too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/tabletoken.h"
#include "fuzz/splitmessages.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/packet.h"

namespace {

// 32 bytes of 0xaa; the seeds carry tokens of this key for table 77.
const std::string kKeyHex(64, 'a');

class Table : public TestGame {
public:
    Table() : TestGame(3) { DecodeTableTokenKey(kKeyHex, tableTokenKey); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    EnsureThreadRecord();
    Table table;
    table.gameLink = CGameLink(77, 3, TABLETYPE_PRIVATE, 0);
    TableClientConnection client(&table);
    std::string key;
    DecodeTableTokenKey(kKeyHex, key);
    ForEachMessage(bytes, length, [&](const uint8_t* message, size_t size) {
        if (size == 0) return true;
        if (message[0] == 'U') client.userId = 5;  // as if identified
        const char* payload = reinterpret_cast<const char*>(message + 1);
        SXPacket* packet = BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, payload, size - 1, false);
        if (packet) {
            bool deliver = true;
            CServerTableBase::RecvPacketCallback(packet, static_cast<SXPacketCNode*>(packet), deliver, &client);
            FreePacket(packet);
        }
        const std::string text(payload, size - 1);
        CheckTableToken(key, 5, 77, text.c_str(), 1700000000);
        MaskTableTokens(text);
        return true;
    });
    return 0;
}
