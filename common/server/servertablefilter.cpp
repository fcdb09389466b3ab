// What one direct connection of a standalone table may see or send: the
// private chunks of other players are cut out of node packets in place,
// and node packets are logged into the table's log queue.
#include <cstring>

#include "basekit/foundation/formats/ndrx.h"
#include "common/logqueue/logmessage.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/table/tableprotocol.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

// The data of a node packet and its length; false when it cannot be read.
bool NodeData(SXPacketCNode* packet, char*& data, unsigned long& length) {
    unsigned long total = 0, header = 0;
    void* at = nullptr;
    if (!packet->GetPacketSize(total) || !packet->GetFullNodeHeaderSize(header) || total < header ||
        !packet->GetNodeDataPtr(at))
        return false;
    data = static_cast<char*>(at);
    length = total - header;
    return true;
}

// Whether every private chunk of the text names the user: the filtered text
// is read back as its receiver reads it, since the text format writes some
// items (a name that starts a chunk) that read back as chunks.
bool OnlyOwnPrivateChunks(const std::string& text, unsigned long user) {
    CNDRX message;
    message.RestartMode(0);
    if (!message.Import(text.c_str())) return false;
    message.MainChunk();
    bool more = message.FirstItem() != 0;
    while (more && message.FindSubChunk(protocol::kPrivatePlayerData)) {
        unsigned long named = 0;
        if (!message.GetULong(2, &named) || named != user) return false;
        more = message.NextItem() != 0;
    }
    return true;
}

} // namespace

bool CServerTableBase::FilterPacket(SXPacketCNode* packet, unsigned long user) {
    unsigned char type = 0;
    char* data = nullptr;
    unsigned long length = 0;
    if (!packet || !packet->GetPacketType(type) || type == PACKET_TYPE_RAW || !NodeData(packet, data, length))
        return false;
    // The text ends at its first zero byte, or with the packet.
    const std::string text(data, strnlen(data, length));
    CNDRX message;
    message.RestartMode(0);
    if (!message.Import(text.c_str())) {
        return ServerTableLog().Error("FilterPacket: could not parse NDRX:\n%s", MaskPasswords(text).c_str());
    }
    message.MainChunk();
    bool deleted = false;
    bool more = message.FirstItem() != 0;
    while (more && message.FindSubChunk(protocol::kPrivatePlayerData)) {
        unsigned long named = 0;
        if (message.GetULong(2, &named) && named == user) {
            more = message.NextItem() != 0;
            continue;
        }
        if (!message.GetULong(2, &named))
            ServerTableLog().Error("FilterPacket: invalid %s chunk:\n%s", protocol::kPrivatePlayerData,
                                   MaskPasswords(text).c_str());
        message.KillItem();
        deleted = true;
        more = message.ItemExists() != 0;
    }
    if (!deleted) return true;
    message.MainChunk();
    if (!message.FirstItem() || !message.ItemExists()) return false;
    // The filtered text is shorter than the old one: it is written over it,
    // and the rest of the old text stays zero.
    std::memset(data, 0, length);
    long written = 0;
    if (!message.Export(data, static_cast<long>(length), &written, false) || written < 0 ||
        static_cast<unsigned long>(written) > length)
        return ServerTableLog().Error("FilterPacket: failed to re-export filtered packet");
    if (!OnlyOwnPrivateChunks(std::string(data, strnlen(data, length)), user)) {
        return ServerTableLog().Error("FilterPacket: the filtered packet reads back with private chunks of others:\n%s",
                                      MaskPasswords(text).c_str());
    }
    return true;
}

long CServerTableBase::LogNodePacket(long queue, const char* prefix, SXPacketCNode* packet) {
    unsigned long id = 0, session = 0;
    char* data = nullptr;
    unsigned long length = 0;
    if (!packet || !packet->GetNodeId(id) || !packet->GetNodeSessionIndex(session) || !NodeData(packet, data, length))
        return 0;
    const char* name = packet->GetNodeName();
    logMessageF(queue, prefix, "Name: %s Id: %lu Session: %lu Data: %s", name ? name : "", id, session,
                MaskPasswords(std::string(data, strnlen(data, length))).c_str());
    return 1;
}
