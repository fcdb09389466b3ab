#pragma once
// PCKT packets: every byte a comm connection carries travels in one.
//
// A packet is one heap byte buffer (new char[]) whose length is exactly the
// total size in its header; whoever holds it releases it with FreePacket.
// SXPacket and SXPacketCNode are views laid over the first bytes of such a
// buffer; every field is read and written byte by byte, big-endian.
//
//  0  4  "PCKT"
//  4  1  packet type (PACKET_TYPE_*)
//  5  1  flags (bit 0: don't log)
//  6  2  reserved, 0
//  8  4  total size, header included (at least 12)
// Node packets (types 2, 3, 4) go on with the node header:
// 12  4  node id
// 16  4  session index (0: none)
// 20  4  node type (CNODETYPES)
// 24  4  name length n, without the NUL
// 28  n+1 node name and its NUL
// 29+n   payload
#include <cstdint>

#include "basekit/foundation/formats/byteorder.h"
#include "wirekit/export.h"

enum CNODETYPES : int {
    // 0: not set (a node not yet initialised); never valid in a packet.
    CNODE_ANY = 1,
    CNODE_SERVER = 2,
    CNODE_CLIENT = 3,
};

constexpr unsigned char PACKET_TYPE_RAW = 1;
constexpr unsigned char PACKET_TYPE_CNODE = 2;
constexpr unsigned char PACKET_TYPE_CNODEREG = 3;
constexpr unsigned char PACKET_TYPE_CNODEUNREG = 4;
constexpr unsigned char PACKET_TYPE_MESSAGE = 6;

WIREKIT_API inline bool IsNodeType(uint32_t type) { return type >= CNODE_ANY && type <= CNODE_CLIENT; }

WIREKIT_API inline bool IsNodePacketType(unsigned char type) {
    return type == PACKET_TYPE_CNODE || type == PACKET_TYPE_CNODEREG || type == PACKET_TYPE_CNODEUNREG;
}

WIREKIT_API inline bool IsKnownPacketType(unsigned char type) {
    return type == PACKET_TYPE_RAW || IsNodePacketType(type) || type == PACKET_TYPE_MESSAGE;
}

struct WIREKIT_API SXPacket {
    static constexpr unsigned long kHeaderSize = 12;

    // Bytes 0 to 7 become 0, the total size 12.
    void SXPacket_Init();
    // "PCKT", the type, zero flags and reserved bytes, the total size.
    void MakePacket(unsigned char type, unsigned long totalSize);
    // A packet is read many times on its way; the checks of a sound header
    // run inline, and only a damaged one takes the logging path.
    bool ValidateHeader() const { return HeaderIsSound() || CheckHeaderLogged(); }
    // A new buffer holding the whole packet; false (copy null) when the
    // header is invalid or memory is short.
    bool MakeNewPacket(SXPacket*& copy) const;

    bool GetPacketType(unsigned char& type) const {
        if (!ValidateHeader()) return false;
        type = m_type;
        return true;
    }
    bool GetPacketSize(unsigned long& size) const {
        if (!ValidateHeader()) return false;
        size = RawSize();
        return true;
    }
    bool GetDataPtr(void*& data);
    bool GetFullHeaderSize(unsigned long& size) const;

    void SetDontLogFlag(bool dontLog);
    bool GetDontLogFlag() const;

    unsigned char m_magic[4];
    unsigned char m_type;
    unsigned char m_flags;
    unsigned char m_reserved[2];
    unsigned char m_size[4];

protected:
    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
    // The size field as it stands, unchecked.
    uint32_t RawSize() const { return LoadBE32(m_size); }
    // Every check of ValidateHeader, without a log line.
    bool HeaderIsSound() const {
        return LoadBE32(m_magic) == 0x50434B54u /* "PCKT" */ && RawSize() >= kHeaderSize && IsKnownPacketType(m_type);
    }

private:
    // The checks one by one, logging the first that fails.
    bool CheckHeaderLogged() const;
};

struct WIREKIT_API SXPacketCNode : SXPacket {
    static constexpr unsigned long kNodeHeaderSize = 29;  // with an empty name

    // SXPacket_Init, then node id, session index, node type, name length
    // and the first name byte 0. The buffer must hold 29 bytes.
    void SXPacketCNode_Init();
    bool ValidateNodeHeader() const { return NodeHeaderIsSound() || CheckNodeHeaderLogged(); }

    // The field readers check the header as ValidateNodeHeader does; a
    // sound node packet is read inline, anything else (a raw packet, a
    // damaged one) takes the checking path that logs.
    bool GetNodeId(unsigned long& id) const {
        if (!IsSoundNodePacket()) return GetNodeIdChecked(id);
        id = LoadBE32(m_nodeId);
        return true;
    }
    bool GetNodeType(CNODETYPES& type) const {
        if (!IsSoundNodePacket()) return GetNodeTypeChecked(type);
        type = static_cast<CNODETYPES>(LoadBE32(m_nodeType));
        return true;
    }
    bool GetNodeSessionIndex(unsigned long& index) const {
        if (!IsSoundNodePacket()) return GetNodeSessionIndexChecked(index);
        index = LoadBE32(m_sessionIndex);
        return true;
    }
    bool GetNodeNameSize(unsigned long& size) const {
        if (!IsSoundNodePacket()) return GetNodeNameSizeChecked(size);
        size = LoadBE32(m_nameSize);
        return true;
    }
    bool GetFullNodeHeaderSize(unsigned long& size) const;
    bool GetNodeDataPtr(void*& data);
    // The NUL-terminated name inside the packet, or null.
    char* GetNodeName() {
        if (IsSoundNodePacket() && m_name[LoadBE32(m_nameSize)] == 0) return m_name;
        return GetNodeNameChecked();
    }

    void SetNodeId(unsigned long id);
    void SetNodeType(CNODETYPES type);
    void SetNodeSessionIndex(unsigned long index);
    void SetNodeNameSize(unsigned long size);
    // The name must be as long as the stored name length.
    void SetNodeName(const char* name);

    unsigned char m_nodeId[4];
    unsigned char m_sessionIndex[4];
    unsigned char m_nodeType[4];
    unsigned char m_nameSize[4];
    char m_name[1];

private:
    // Every check of ValidateNodeHeader, without a log line. The name
    // length is only read once the packet is known to hold it; the sum is
    // taken in 64 bits so that no length wraps around.
    bool NodeHeaderIsSound() const {
        if (!HeaderIsSound()) return false;
        if (m_type == PACKET_TYPE_RAW) return true;
        if (!IsNodePacketType(m_type)) return false;
        const uint64_t total = RawSize();
        return total >= kNodeHeaderSize && total >= uint64_t(LoadBE32(m_nameSize)) + kNodeHeaderSize &&
               IsNodeType(LoadBE32(m_nodeType));
    }
    bool CheckNodeHeaderLogged() const;
    // A sound header of a node packet (not a raw one): it holds the node
    // header and the whole name, and its node type is valid.
    bool IsSoundNodePacket() const { return m_type != PACKET_TYPE_RAW && NodeHeaderIsSound(); }
    bool GetNodeIdChecked(unsigned long& id) const;
    bool GetNodeTypeChecked(CNODETYPES& type) const;
    bool GetNodeSessionIndexChecked(unsigned long& index) const;
    bool GetNodeNameSizeChecked(unsigned long& size) const;
    char* GetNodeNameChecked();
    // The common first steps of every node-field read: a valid node header
    // and its total size.
    bool CheckNodeRead(const char* function, unsigned long& total) const {
        if (!NodeHeaderIsSound()) return CheckNodeReadLogged(function, total);
        total = RawSize();
        return true;
    }
    bool CheckNodeReadLogged(const char* function, unsigned long& total) const;
};

static_assert(sizeof(SXPacket) == SXPacket::kHeaderSize, "PCKT header is 12 bytes");
static_assert(sizeof(SXPacketCNode) == SXPacketCNode::kNodeHeaderSize, "node header with empty name is 29 bytes");
static_assert(alignof(SXPacketCNode) == 1, "packet views lie over unaligned bytes");

// Allocates and fills a packet; null on failure. Types 1 to 4 only.
WIREKIT_API SXPacket* BuildPacket(unsigned char type, unsigned long nodeId, const char* nodeName, CNODETYPES nodeType,
                      unsigned long sessionIndex, const char* data, unsigned long dataSize, bool dontLog);

// Takes a packet apart. The payload is a new buffer (delete[]) that the
// caller owns, also after a failure that happens once it is allocated; a
// zero byte follows its dataSize bytes, so a text payload reads as a
// string. The name points into the packet and is null when it is not
// terminated.
WIREKIT_API bool ExtractPacket(SXPacket* packet, unsigned char& type, unsigned long& nodeId, char*& nodeName,
                   CNODETYPES& nodeType, unsigned long& sessionIndex, char*& data, unsigned long& dataSize);

// Releases a packet buffer (null is ignored).
WIREKIT_API inline void FreePacket(SXPacket* packet) { delete[] reinterpret_cast<char*>(packet); }
