// The per-connection filter of a standalone table on arbitrary node data:
// the first byte picks the user (0 to 7), the rest is the packet's data.
// The filter works in place: the packet keeps its size, and what it keeps
// holds no private chunk of another player.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "tests/common/testgame.h"
#include "tests/support/threadrecord.h"
#include "wirekit/comm/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    EnsureThreadRecord();
    if (length < 1) return 0;
    static TestGame* table = new TestGame(3);
    const unsigned long user = bytes[0] % 8;
    SXPacket* packet = BuildPacket(PACKET_TYPE_CNODE, 0, "G:playerNode_77", CNODE_SERVER, 1,
                                   reinterpret_cast<const char*>(bytes + 1), length - 1, false);
    if (!packet) return 0;
    auto* node = static_cast<SXPacketCNode*>(packet);
    unsigned long before = 0, after = 0;
    packet->GetPacketSize(before);
    const bool kept = table->FilterPacket(node, user);
    packet->GetPacketSize(after);
    if (before != after) std::abort();
    if (kept) {
        void* data = nullptr;
        unsigned long header = 0;
        node->GetFullNodeHeaderSize(header);
        node->GetNodeDataPtr(data);
        const std::string text(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), after - header));
        CNDRX message;
        message.RestartMode(0);
        if (message.Import(text.c_str())) {
            message.MainChunk();
            bool more = message.FirstItem() != 0;
            while (more && message.FindSubChunk("PrivatePlayerData")) {
                unsigned long named = 0;
                if (!message.GetULong(2, &named) || named != user) std::abort();
                more = message.NextItem() != 0;
            }
        }
    }
    FreePacket(packet);
    return 0;
}
