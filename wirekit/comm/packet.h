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

#include "wirekit/export.h"

enum CNODETYPES {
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

struct WIREKIT_API SXPacket {
    static constexpr unsigned long kHeaderSize = 12;

    // Bytes 0 to 7 become 0, the total size 12.
    void SXPacket_Init();
    // "PCKT", the type, zero flags and reserved bytes, the total size.
    void MakePacket(unsigned char type, unsigned long totalSize);
    bool ValidateHeader() const;
    // A new buffer holding the whole packet; false (copy null) when the
    // header is invalid or memory is short.
    bool MakeNewPacket(SXPacket*& copy) const;

    bool GetPacketType(unsigned char& type) const;
    bool GetPacketSize(unsigned long& size) const;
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
    uint32_t RawSize() const;
};

struct WIREKIT_API SXPacketCNode : SXPacket {
    static constexpr unsigned long kNodeHeaderSize = 29;  // with an empty name

    // SXPacket_Init, then node id, session index, node type, name length
    // and the first name byte 0. The buffer must hold 29 bytes.
    void SXPacketCNode_Init();
    bool ValidateNodeHeader() const;

    bool GetNodeId(unsigned long& id) const;
    bool GetNodeType(CNODETYPES& type) const;
    bool GetNodeSessionIndex(unsigned long& index) const;
    bool GetNodeNameSize(unsigned long& size) const;
    bool GetFullNodeHeaderSize(unsigned long& size) const;
    bool GetNodeDataPtr(void*& data);
    // The NUL-terminated name inside the packet, or null.
    char* GetNodeName();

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
    bool CheckNodeRead(const char* function, unsigned long& total) const;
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
