/*
 * Builds, checks, reads and takes apart PCKT packets in place, over a single byte buffer.
 * BuildPacket works out the size, allocates, clears the header and fills it through the setters;
 * ExtractPacket goes the other way and validates before it copies the payload out. The readers
 * ending in Checked or Logged are the slow half of inline tests in the class: they run when the
 * inline test did not accept the packet, repeat the checks one by one and log the one that fails.
 * Raw packets also take this path, since the inline node readers leave them out. Apart from
 * SetNodeName, the setters write at fixed offsets without checking, so the buffer must already be
 * large enough.
 */
#include "wirekit/comm/packet.h"

#include <cstring>
#include <new>

#include "basekit/foundation/formats/byteorder.h"
#include "basekit/foundation/logging/log.h"

namespace {

ZR_MODULE_LOG(Logger, "com.commnode")

constexpr unsigned long kMaxPacketSize = 0xFFFFFFFFul;  // the size field is 32 bits

// Offsets of the fields.
constexpr size_t kTypeAt = 4;
constexpr size_t kFlagsAt = 5;
constexpr size_t kSizeAt = 8;
constexpr size_t kNodeIdAt = 12;
constexpr size_t kSessionAt = 16;
constexpr size_t kNodeTypeAt = 20;
constexpr size_t kNameSizeAt = 24;
constexpr size_t kNameAt = 28;

// The fields are 32 bits wide; wider values keep their low 32 bits.
void WriteBE32(unsigned char* p, unsigned long value) { StoreBE32(p, static_cast<uint32_t>(value)); }

} // namespace

// ---- SXPacket ----

void SXPacket::SXPacket_Init() {
    // Leaves the magic and type at 0, so the packet does not pass ValidateHeader until MakePacket
    // has run.
    std::memset(Bytes(), 0, kSizeAt);
    WriteBE32(Bytes() + kSizeAt, kHeaderSize);
}

// Overwrites the whole 12-byte header, flags included, so a don't-log flag has to be set after
// this call. The total size is stored as given and must match the length of the buffer, because
// later reads and copies rely on it.
void SXPacket::MakePacket(unsigned char type, unsigned long totalSize) {
    unsigned char* b = Bytes();
    std::memcpy(b, "PCKT", 4);
    b[kTypeAt] = type;
    b[kFlagsAt] = 0;
    b[6] = 0;
    b[7] = 0;
    WriteBE32(b + kSizeAt, totalSize);
}

// Applies the same three tests as HeaderIsSound, but separately, so that the log names the one
// that failed. The size is tested first, then the type, then the magic; a packet with several
// faults reports only the first. The 12 header bytes must be readable, since the size is taken
// from the packet itself.
bool SXPacket::CheckHeaderLogged() const {
    const unsigned char* b = Bytes();
    if (RawSize() < kHeaderSize) {
        return Logger().Error(
            "SXPacket::ValidateHeader: Packetsize is invalid (smaller than the packetheader which is impossible)");
    }
    unsigned char type = b[kTypeAt];
    if (!IsKnownPacketType(type)) {
        return Logger().Error(
            "SXPacket::ValidateHeader: Invalid header, not supported type (PACKET_TYPE_RAW, PACKET_TYPE_CNODE, "
            "PACKET_TYPE_CNODEREG or PACKET_TYPE_CNODEUNREG.");
    }
    if (LoadBE32(b) != 0x50434B54u) {  // "PCKT"
        return Logger().Error("SXPacket::ValidateHeader: Invalid header, headerstring is not PCKT.");
    }
    return true;
}

// The number of bytes copied comes from the size field, so the source buffer must really be that
// long. The caller owns the copy and releases it with FreePacket.
bool SXPacket::MakeNewPacket(SXPacket*& copy) const {
    copy = nullptr;
    unsigned long size = 0;
    if (!GetPacketSize(size)) return false;
    char* buffer = new (std::nothrow) char[size];
    if (!buffer) return Logger().Error("SXPacket::MakeNewPacket: Unable to allocate memory for packet.");
    std::memcpy(buffer, Bytes(), size);
    copy = reinterpret_cast<SXPacket*>(buffer);
    return true;
}

bool SXPacket::GetDataPtr(void*& data) {
    if (!ValidateHeader()) return false;
    data = Bytes() + kHeaderSize;
    return true;
}

bool SXPacket::GetFullHeaderSize(unsigned long& size) const {
    if (!ValidateHeader()) return false;
    size = kHeaderSize;
    return true;
}

// Changes bit 0 only and keeps the other flag bits: flags 0x05 become 0x04 when the bit is
// cleared. The header is not validated here or in the getter.
void SXPacket::SetDontLogFlag(bool dontLog) {
    if (dontLog) {
        Bytes()[kFlagsAt] |= 0x01;
    } else {
        Bytes()[kFlagsAt] &= static_cast<unsigned char>(~0x01);
    }
}

bool SXPacket::GetDontLogFlag() const { return (Bytes()[kFlagsAt] & 0x01) != 0; }

// ---- SXPacketCNode ----

void SXPacketCNode::SXPacketCNode_Init() {
    SXPacket_Init();
    // Clears bytes 12 to 28, 17 in all: four 4-byte fields and the first name byte, which makes
    // the name an empty, terminated string.
    std::memset(Bytes() + kNodeIdAt, 0, kNodeHeaderSize - kNodeIdAt);
}

// A message packet (type 6) passes ValidateHeader but is turned down at the end, as it is neither
// raw nor a node packet. A raw packet is accepted with no look at the node fields, so readers that
// let raw packets through must check the size themselves.
bool SXPacketCNode::CheckNodeHeaderLogged() const {
    if (!ValidateHeader()) {
        return Logger().Error("SXPacketCNode::ValidateNodeHeader: ValidateHeader returned error.");
    }
    unsigned char type = Bytes()[kTypeAt];
    if (IsNodePacketType(type)) {
        // The name length is only read once the packet is known to hold it;
        // the sum is taken in 64 bits so that no length wraps around.
        uint64_t total = RawSize();
        // The left test guards the right one: below 29 bytes the name length field may not be
        // there to read. With a name length of 5 the total must be at least 34.
        if (total < kNodeHeaderSize || total < uint64_t(LoadBE32(Bytes() + kNameSizeAt)) + kNodeHeaderSize) {
            return Logger().Error(
                "SXPacketCNode::ValidateNodeHeader: Invalid header, packet header is smaller than the size of a "
                "nodepacket header");
        }
        if (!IsNodeType(LoadBE32(Bytes() + kNodeTypeAt))) {
            return Logger().Error("SXPacketCNode::ValidateNodeHeader: Invalid header, nodetype is invalid.");
        }
        return true;
    }
    if (type == PACKET_TYPE_RAW) return true;
    return Logger().Error("SXPacketCNode::ValidateNodeHeader: Invalid header, not a node packet");
}

// The logging branch of CheckNodeRead; the function name only serves the log text. On success
// total holds the size field, which the callers compare with the bytes they are about to read.
bool SXPacketCNode::CheckNodeReadLogged(const char* function, unsigned long& total) const {
    if (!ValidateNodeHeader()) {
        return Logger().Error("SXPacketCNode::%s: ValidateNodeHeader returned error.", function);
    }
    if (!GetPacketSize(total)) return Logger().Error("SXPacketCNode::%s: GetPacketSize failed.", function);
    return true;
}

bool SXPacketCNode::GetNodeIdChecked(unsigned long& id) const {
    unsigned long total = 0;
    if (!CheckNodeRead("GetNodeId", total)) return false;
    // A raw packet is read at the same offset: its first payload bytes.
    unsigned long needed = Bytes()[kTypeAt] == PACKET_TYPE_RAW ? kNodeIdAt + 4 : kNodeHeaderSize;
    // A raw packet needs 16 bytes here, a node packet the full 29. A raw packet with 4 payload
    // bytes therefore still yields a value, one with 3 is refused.
    if (total < needed) {
        return Logger().Error("SXPacketCNode::GetNodeId: Packet size is to small to be a node packet.");
    }
    id = LoadBE32(Bytes() + kNodeIdAt);
    return true;
}

bool SXPacketCNode::GetNodeTypeChecked(CNODETYPES& type) const {
    unsigned long total = 0;
    if (!CheckNodeRead("GetNodeType", total)) return false;
    if (total < kNodeHeaderSize) {
        return Logger().Error("SXPacketCNode::GetNodeType: Packet size is to small to be a node packet.");
    }
    uint32_t value = LoadBE32(Bytes() + kNodeTypeAt);
    // Header validation skips the node type of a raw packet, so the value has to be tested here
    // before it is cast to the enum.
    if (!IsNodeType(value)) {
        return Logger().Error(
            "SXPacketCNode::GetNodeType: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT).");
    }
    type = static_cast<CNODETYPES>(value);
    return true;
}

bool SXPacketCNode::GetNodeSessionIndexChecked(unsigned long& index) const {
    unsigned long total = 0;
    if (!CheckNodeRead("GetNodeSessionIndex", total)) return false;
    if (total < kNodeHeaderSize) {
        return Logger().Error("SXPacketCNode::GetNodeSessionIndex: Packet size is to small to be a node packet.");
    }
    index = LoadBE32(Bytes() + kSessionAt);
    return true;
}

bool SXPacketCNode::GetNodeNameSizeChecked(unsigned long& size) const {
    unsigned long total = 0;
    if (!CheckNodeRead("GetNodeNameSize", total)) return false;
    // For a raw packet it is enough that bytes 24 to 27 exist, a total of 28; the value is then
    // whatever the payload holds there, not a checked name length.
    unsigned long needed = Bytes()[kTypeAt] == PACKET_TYPE_RAW ? kNameSizeAt + 4 : kNodeHeaderSize;
    if (total < needed) {
        return Logger().Error("SXPacketCNode::GetNodeNameSize: Packet size is to small to be a node packet.");
    }
    size = LoadBE32(Bytes() + kNameSizeAt);
    return true;
}

bool SXPacketCNode::GetFullNodeHeaderSize(unsigned long& size) const {
    unsigned long nameSize = 0;
    if (!GetNodeNameSize(nameSize)) {
        return Logger().Error("SXPacketCNode::GetFullNodeHeaderSize: GetNodeNameSize failed.");
    }
    size = nameSize + kNodeHeaderSize;
    return true;
}

// The payload starts after the name's NUL, so its offset depends on the stored name length: 29 for
// an empty name, 34 for a name of 5. When the total equals that offset the payload is empty and
// the pointer stands just past the packet's end, not to be read.
bool SXPacketCNode::GetNodeDataPtr(void*& data) {
    unsigned long headerSize = 0;
    unsigned long total = 0;
    if (!GetFullNodeHeaderSize(headerSize)) {
        return Logger().Error("SXPacketCNode::GetNodeDataPtr: GetFullNodeHeaderSize failed.");
    }
    if (!GetPacketSize(total)) return Logger().Error("SXPacketCNode::GetNodeDataPtr: GetPacketSize failed.");
    if (total < headerSize) {
        return Logger().Error(
            "SXPacketCNode::GetNodeDataPtr: Packet size is to small to be able to inlude the whole nodename.");
    }
    data = Bytes() + headerSize;
    return true;
}

char* SXPacketCNode::GetNodeNameChecked() {
    unsigned long total = 0;
    if (!CheckNodeRead("GetNodeName", total)) return nullptr;
    if (total < kNodeHeaderSize) {
        Logger().Error("SXPacketCNode::GetNodeName: Packet size is to small to be a node packet.");
        return nullptr;
    }
    // Read into 64 bits so that adding 29 cannot wrap, even for the largest length. The check is
    // needed again for raw packets, whose name length has not been compared with the total.
    uint64_t nameSize = LoadBE32(Bytes() + kNameSizeAt);
    if (total < nameSize + kNodeHeaderSize) {
        Logger().Error(
            "SXPacketCNode::GetNodeName: Packet size is to small to be able to inlude the whole nodename.");
        return nullptr;
    }
    // The size check above makes this index valid: the NUL of a name of n bytes sits at offset 28
    // + n, and the total is at least 29 + n.
    if (Bytes()[kNameAt + nameSize] != 0) {
        Logger().Error("SXPacketCNode::GetNodeName: Node name is not correctly NULL terminated.");
        return nullptr;
    }
    return reinterpret_cast<char*>(Bytes() + kNameAt);
}

void SXPacketCNode::SetNodeId(unsigned long id) { WriteBE32(Bytes() + kNodeIdAt, id); }

void SXPacketCNode::SetNodeType(CNODETYPES type) { WriteBE32(Bytes() + kNodeTypeAt, static_cast<uint32_t>(type)); }

void SXPacketCNode::SetNodeSessionIndex(unsigned long index) { WriteBE32(Bytes() + kSessionAt, index); }

void SXPacketCNode::SetNodeNameSize(unsigned long size) { WriteBE32(Bytes() + kNameSizeAt, size); }

// Needs the total size and the name length to be stored already, as it checks the name against
// both. A null name, a length that differs in either direction or a name that would run past the
// packet is logged and leaves the packet unchanged.
void SXPacketCNode::SetNodeName(const char* name) {
    size_t length = name ? std::strlen(name) : 0;
    uint64_t stored = LoadBE32(Bytes() + kNameSizeAt);
    // The name and its NUL must also lie inside the packet.
    if (!name || length != stored || stored + kNodeHeaderSize > RawSize()) {
        Logger().Error(
            "SXPacketCNode::SetNodeName: Node name don't fit (nodename size specified in packet is smaller than "
            "actual name).");
        return;
    }
    std::memcpy(Bytes() + kNameAt, name, length + 1);
}

// ---- building and taking apart ----

SXPacket* BuildPacket(unsigned char type, unsigned long nodeId, const char* nodeName, CNODETYPES nodeType,
                      unsigned long sessionIndex, const char* data, unsigned long dataSize, bool dontLog) {
    // Null data with a nonzero dataSize is allowed and gives a payload of that many zero bytes, so
    // no uninitialised heap memory ends up in the packet.
    bool copyData = data && dataSize;
    if (type == PACKET_TYPE_RAW) {
        // Comparing with the remaining room instead of adding first keeps the sum from wrapping
        // where unsigned long has 32 bits. The largest raw payload is 0xFFFFFFFF - 12 bytes.
        if (dataSize > kMaxPacketSize - SXPacket::kHeaderSize) {
            Logger().Error("BuildPacket: Packet is too large.");
            return nullptr;
        }
        unsigned long total = dataSize + SXPacket::kHeaderSize;
        char* buffer = new (std::nothrow) char[total];
        if (!buffer) {
            Logger().Error("BuildPacket: Unable to allocate memory for packet.");
            return nullptr;
        }
        auto* packet = reinterpret_cast<SXPacket*>(buffer);
        packet->SXPacket_Init();
        packet->MakePacket(PACKET_TYPE_RAW, total);
        if (dontLog) packet->SetDontLogFlag(true);
        if (copyData) {
            std::memcpy(buffer + SXPacket::kHeaderSize, data, dataSize);
        } else {
            std::memset(buffer + SXPacket::kHeaderSize, 0, dataSize);
        }
        return packet;
    }
    if (!IsNodePacketType(type)) {
        Logger().Error("BuildPacket: Not a valid packet type.");
        return nullptr;
    }
    if (!nodeName) nodeName = "";
    if (!IsNodeType(static_cast<uint32_t>(nodeType))) {
        Logger().Error("BuildPacket: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT)");
        return nullptr;
    }
    unsigned long nameSize = std::strlen(nodeName);
    unsigned long headerSize = nameSize + SXPacketCNode::kNodeHeaderSize;
    // The name is tested first because the second subtraction is only meaningful once headerSize
    // is known to fit; the short circuit keeps that order.
    if (nameSize > kMaxPacketSize - SXPacketCNode::kNodeHeaderSize || dataSize > kMaxPacketSize - headerSize) {
        Logger().Error("BuildPacket: Packet is too large.");
        return nullptr;
    }
    unsigned long total = headerSize + dataSize;
    char* buffer = new (std::nothrow) char[total];
    if (!buffer) {
        Logger().Error("BuildPacket: Unable to allocate memory for packet.");
        return nullptr;
    }
    auto* packet = reinterpret_cast<SXPacketCNode*>(buffer);
    packet->SXPacketCNode_Init();
    // The order matters from here on. MakePacket stores the total and zeroes the flags, so it
    // precedes the flag; the name length precedes the name, because SetNodeName compares against
    // both the stored length and the total.
    packet->MakePacket(type, total);
    if (dontLog) packet->SetDontLogFlag(true);
    packet->SetNodeNameSize(nameSize);
    packet->SetNodeName(nodeName);
    packet->SetNodeId(nodeId);
    packet->SetNodeSessionIndex(sessionIndex);
    packet->SetNodeType(nodeType);
    if (copyData) {
        std::memcpy(buffer + headerSize, data, dataSize);
    } else {
        std::memset(buffer + headerSize, 0, dataSize);
    }
    return packet;
}

bool ExtractPacket(SXPacket* packet, unsigned char& type, unsigned long& nodeId, char*& nodeName,
                   CNODETYPES& nodeType, unsigned long& sessionIndex, char*& data, unsigned long& dataSize) {
    // The type, node type and session index are not reset here. For a raw packet the last two keep
    // the caller's values, so they mean something only after a node packet was extracted.
    nodeId = 0;
    nodeName = nullptr;
    data = nullptr;
    dataSize = 0;
    if (!packet || !packet->ValidateHeader()) return false;
    unsigned long total = 0;
    if (!packet->GetPacketType(type)) return Logger().Error("ExtractPacket: GetPacketType failed.");
    if (!packet->GetPacketSize(total)) return Logger().Error("ExtractPacket: GetPacketSize failed.");
    const char* bytes = reinterpret_cast<const char*>(packet);

    if (type == PACKET_TYPE_RAW) {
        // Cannot go below zero, as a valid header has a total of at least 12. A total of 12 gives
        // an empty payload, still returned as a one-byte buffer holding the zero.
        unsigned long size = total - SXPacket::kHeaderSize;
        data = new (std::nothrow) char[size + 1];
        if (!data) return Logger().Error("ExtractPacket: Unable to allocate memory for data.");
        std::memcpy(data, bytes + SXPacket::kHeaderSize, size);
        data[size] = 0;
        dataSize = size;
        return true;
    }
    if (!IsNodePacketType(type)) return Logger().Error("ExtractPacket: Invalid header, not a valid type of packet");

    auto* node = static_cast<SXPacketCNode*>(packet);
    if (total < SXPacketCNode::kNodeHeaderSize) {
        return Logger().Error(
            "ExtractPacket: Packetsize is invalid (smaller than the size of a nodepacket header (nodepacket)");
    }
    unsigned long nameSize = 0;
    if (!node->GetNodeId(nodeId)) return Logger().Error("ExtractPacket: GetNodeId failed.");
    if (!node->GetNodeType(nodeType)) return Logger().Error("ExtractPacket: GetNodeType failed.");
    if (!node->GetNodeNameSize(nameSize)) return Logger().Error("ExtractPacket: GetNodeNameSize failed.");
    // Subtracting the 29 bytes, already known to be there, avoids a sum that could wrap.
    if (total - SXPacketCNode::kNodeHeaderSize < nameSize) {
        return Logger().Error(
            "ExtractPacket: Invalid packetsize, packetsize is smaller than the size of a nodpacket header+length of "
            "nodename (nodepacket)");
    }
    // With a name of 3 bytes and a total of 40, the header takes 32 bytes and the payload 8.
    unsigned long headerSize = nameSize + SXPacketCNode::kNodeHeaderSize;
    unsigned long size = total - headerSize;
    data = new (std::nothrow) char[size + 1];
    if (!data) return Logger().Error("ExtractPacket: Unable to allocate memory for data.");
    std::memcpy(data, bytes + headerSize, size);
    data[size] = 0;
    dataSize = size;
    // A null name is not treated as a failure, so callers must test it. The pointer is valid only
    // as long as the packet buffer lives, unlike the copied payload.
    nodeName = node->GetNodeName();
    if (!node->GetNodeSessionIndex(sessionIndex)) return Logger().Error("ExtractPacket: GetNodeSessionIndex failed.");
    return true;
}
