/*
 * Pins the byte layout of packets and the checks made when they are read back. Packets are built
 * with BuildPacket and compared byte for byte, or laid out by hand in a PacketBuffer and read
 * through SXPacket and SXPacketCNode, which view the raw bytes in place. Numbers are big-endian:
 * the 12-byte header has the type at 4, flags at 5 and size at 8; a node packet adds id at 12,
 * session at 16, node type at 20, name length at 24 and the name from 28. Damaged packets are
 * mostly kNodeExample with one field changed, and refusals are checked by result and log line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/testenv.h"
#include "wirekit/comm/packet.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A packet buffer of exactly the given bytes, as a received packet is.
class PacketBuffer {
public:
    // The block has no spare bytes, so a memory checker can notice a read past the packet's end.
    // This object owns it, which is why copying is disabled: two owners would delete it twice.
    explicit PacketBuffer(const Bytes& bytes) : data_(new char[bytes.size()]) {
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~PacketBuffer() { delete[] data_; }
    PacketBuffer(const PacketBuffer&) = delete;
    PacketBuffer& operator=(const PacketBuffer&) = delete;
    // Both views are plain casts without a check, so that damaged bytes reach the code under test.
    SXPacket* packet() { return reinterpret_cast<SXPacket*>(data_); }
    SXPacketCNode* node() { return reinterpret_cast<SXPacketCNode*>(data_); }

private:
    char* data_;
};

// Decodes the size from bytes 8 to 11 itself, so the comparison does not lean on GetPacketSize.
// For 00 00 00 24 it copies 36 bytes. The packet must really be as long as its size field says.
Bytes BytesOf(const SXPacket* packet) {
    const auto* p = reinterpret_cast<const unsigned char*>(packet);
    uint32_t size = (uint32_t(p[8]) << 24) | (uint32_t(p[9]) << 16) | (uint32_t(p[10]) << 8) | p[11];
    return Bytes(p, p + size);
}

// The node packet of the wire description: id 5, CNODE_CLIENT, session 0,
// name "Info", payload "abc".
const Bytes kNodeExample = {
    0x50, 0x43, 0x4B, 0x54, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24,  // header
    0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,  // id, session, type
    0x00, 0x00, 0x00, 0x04, 'I',  'n',  'f',  'o',  0x00, 'a',  'b',  'c',   // name, payload
};

// What ExtractPacket gave; the payload copy is taken over and released.
struct Extracted {
    // Both pointers start as the non-null junk value 1, and the numbers as 0xEE, so a null or zero
    // found afterwards was written by ExtractPacket and is not a leftover.
    explicit Extracted(SXPacket* packet) {
        char* payload = reinterpret_cast<char*>(1);
        name = reinterpret_cast<char*>(1);
        ok = ExtractPacket(packet, type, id, name, nodeType, session, payload, size);
        payloadNull = payload == nullptr;
        if (payload) {
            data.assign(payload, size);
            // Reads one byte past the payload's size; the copy carries an extra zero there that is
            // not counted in size.
            terminated = payload[size] == '\0';
        }
        delete[] payload;
    }
    bool ok;
    bool terminated = false;  // a zero byte after the payload
    unsigned char type = 0xEE;
    unsigned long id = 0xEE, session = 0xEE, size = 0xEE;
    // Not a copy: it points into the extracted packet and is valid only as long as that packet's
    // memory.
    char* name;
    CNODETYPES nodeType = CNODE_ANY;
    bool payloadNull;
    std::string data;
};

class PacketTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // Returns everything logged so far in the test, so a line found may come from an earlier step.
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
};

// A raw packet ignores id, name, node type and session, so an empty one is just the 12-byte
// header. A null data pointer with size 3 yields three zero bytes, 15 in all. A node packet always
// carries the name's NUL: 12 + 16 + 0 + 1 = 29 (0x1D) without a name, and 30 (0x1E) with the name
// "N".
TEST_F(PacketTest, BuildsTheWireBytes) {
    struct Case {
        const char* what;
        SXPacket* packet;
        Bytes expected;
    } cases[] = {
        {"node data", BuildPacket(PACKET_TYPE_CNODE, 5, "Info", CNODE_CLIENT, 0, "abc", 3, false),
         kNodeExample},
        {"empty raw", BuildPacket(PACKET_TYPE_RAW, 9, "ignored", CNODE_SERVER, 4, nullptr, 0, false),
         {0x50, 0x43, 0x4B, 0x54, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C}},
        {"raw, don't log", BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, "\x01\xFF", 2, true),
         {0x50, 0x43, 0x4B, 0x54, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x01, 0xFF}},
        {"raw without data pointer", BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, nullptr, 3, false),
         {0x50, 0x43, 0x4B, 0x54, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00}},
        {"registration, no name", BuildPacket(PACKET_TYPE_CNODEREG, 7, nullptr, CNODE_ANY, 0, nullptr, 0, false),
         {0x50, 0x43, 0x4B, 0x54, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x07, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"unregistration, big values",
         BuildPacket(PACKET_TYPE_CNODEUNREG, 0xFEDCBA98, "N", CNODE_SERVER, 0x01020304, nullptr, 0,
                     true),
         {0x50, 0x43, 0x4B, 0x54, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0xFE, 0xDC, 0xBA, 0x98,
          0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 'N', 0x00}},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.packet, nullptr) << c.what;
        EXPECT_EQ(BytesOf(c.packet), c.expected) << c.what;
        FreePacket(c.packet);
    }
    // Building valid packets must not log anything.
    EXPECT_EQ(Log(), "");
}

TEST_F(PacketTest, RefusesTypesAndNodeTypesItCannotBuild) {
    struct Case {
        unsigned char type;
        // Held as int because 0 and 4 are not valid node types; the cast happens at the call.
        int nodeType;
        const char* line;
    } cases[] = {
        {PACKET_TYPE_MESSAGE, CNODE_ANY, "BuildPacket: Not a valid packet type."},
        {5, CNODE_ANY, "BuildPacket: Not a valid packet type."},
        {0, CNODE_ANY, "BuildPacket: Not a valid packet type."},
        {PACKET_TYPE_CNODE, 0, "BuildPacket: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT)"},
        {PACKET_TYPE_CNODEREG, 4, "BuildPacket: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildPacket(c.type, 1, "n", static_cast<CNODETYPES>(c.nodeType), 0, "x", 1,
                              false),
                  nullptr);
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.line;
    }
}

TEST_F(PacketTest, ExtractsWhatWasBuilt) {
    PacketBuffer example(kNodeExample);
    Extracted node(example.packet());
    ASSERT_TRUE(node.ok);
    EXPECT_EQ(node.type, PACKET_TYPE_CNODE);
    EXPECT_EQ(node.id, 5u);
    EXPECT_STREQ(node.name, "Info");
    // The name starts after the 12 header bytes and the four 4-byte node fields.
    EXPECT_EQ(node.name, reinterpret_cast<char*>(example.packet()) + 28);  // points into the packet
    EXPECT_EQ(node.nodeType, CNODE_CLIENT);
    EXPECT_EQ(node.session, 0u);
    EXPECT_EQ(node.data, "abc");
    EXPECT_TRUE(node.terminated);

    SXPacket* raw = BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, nullptr, 0, false);
    Extracted empty(raw);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.type, PACKET_TYPE_RAW);
    EXPECT_EQ(empty.size, 0u);
    // An empty payload still gives an allocated block holding just the zero byte; a null payload
    // is what a refused packet gives.
    EXPECT_FALSE(empty.payloadNull);
    EXPECT_TRUE(empty.terminated);
    EXPECT_EQ(empty.id, 0u);
    EXPECT_EQ(empty.name, nullptr);
    FreePacket(raw);

    SXPacket* nameless = BuildPacket(PACKET_TYPE_CNODE, 7, nullptr, CNODE_ANY, 0, nullptr, 0, false);
    auto* view = static_cast<SXPacketCNode*>(nameless);
    EXPECT_STREQ(view->GetNodeName(), "");
    unsigned long header = 0;
    ASSERT_TRUE(view->GetFullNodeHeaderSize(header));
    // 12 header bytes, 16 bytes of node fields and the NUL of the empty name.
    EXPECT_EQ(header, 29u);
    void* payload = nullptr;
    ASSERT_TRUE(view->GetNodeDataPtr(payload));
    // With no payload this is the end of the packet, so the pointer may be compared but not read
    // through.
    EXPECT_EQ(payload, reinterpret_cast<char*>(nameless) + 29);
    FreePacket(nameless);
}

// The header string must match in all four bytes and in letter case. Setting byte 11 to 11 turns
// the size from 36 into 11, one less than the header itself. The getters validate first, so each
// damaged header makes them fail too.
TEST_F(PacketTest, ValidateHeaderRefusesDamagedHeaders) {
    struct Case {
        size_t at;
        unsigned char value;
        const char* line;
    } cases[] = {
        {0, 'X', "Invalid header, headerstring is not PCKT."},
        {1, 'c', "Invalid header, headerstring is not PCKT."},
        {2, 0, "Invalid header, headerstring is not PCKT."},
        {3, 'K', "Invalid header, headerstring is not PCKT."},
        {11, 11, "Packetsize is invalid (smaller than the packetheader which is impossible)"},
        {4, 5, "Invalid header, not supported type (PACKET_TYPE_RAW, PACKET_TYPE_CNODE, PACKET_TYPE_CNODEREG or "
               "PACKET_TYPE_CNODEUNREG."},
        {4, 0, "Invalid header, not supported type"},
    };
    for (const Case& c : cases) {
        Bytes bytes = kNodeExample;
        bytes[c.at] = c.value;
        PacketBuffer buffer(bytes);
        unsigned char type = 0xEE;
        unsigned long size = 0xEE;
        EXPECT_FALSE(buffer.packet()->ValidateHeader()) << c.line;
        EXPECT_FALSE(buffer.packet()->GetPacketType(type));
        EXPECT_FALSE(buffer.packet()->GetPacketSize(size));
        // A failed getter leaves the caller's variable as it was.
        EXPECT_EQ(type, 0xEE);  // outputs untouched
        EXPECT_EQ(size, 0xEEu);
        EXPECT_NE(Log().find("SXPacket::ValidateHeader: " + std::string(c.line)), std::string::npos) << c.line;
    }
}

// The name must fit together with its NUL. Length 8 needs 28 + 8 + 1 = 37 bytes but the packet has
// 36, so 7 would be the longest. The all-ones length guards against overflow: 28 + 0xFFFFFFFF + 1
// wraps to 28 in 32 bits and would seem to fit.
TEST_F(PacketTest, NodeReadsRefuseInconsistentNodeHeaders) {
    struct Case {
        const char* what;
        size_t at;
        Bytes value;
        const char* line;
    } cases[] = {
        {"name length all ones", 24, {0xFF, 0xFF, 0xFF, 0xFF},
         "Invalid header, packet header is smaller than the size of a nodepacket header"},
        {"name longer than packet", 24, {0x00, 0x00, 0x00, 0x08},
         "Invalid header, packet header is smaller than the size of a nodepacket header"},
        {"node type 0", 20, {0x00, 0x00, 0x00, 0x00}, "Invalid header, nodetype is invalid."},
        {"node type 4", 20, {0x00, 0x00, 0x00, 0x04}, "Invalid header, nodetype is invalid."},
        {"message packet", 4, {PACKET_TYPE_MESSAGE}, "Invalid header, not a node packet"},
    };
    for (const Case& c : cases) {
        Bytes bytes = kNodeExample;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + c.at);
        PacketBuffer buffer(bytes);
        EXPECT_FALSE(buffer.node()->ValidateNodeHeader()) << c.what;
        unsigned long id = 0xEE;
        EXPECT_FALSE(buffer.node()->GetNodeId(id)) << c.what;
        EXPECT_EQ(id, 0xEEu);
        EXPECT_EQ(buffer.node()->GetNodeName(), nullptr) << c.what;
        Extracted refused(buffer.packet());
        EXPECT_FALSE(refused.ok) << c.what;
        // Unlike the single getters, which leave their output alone, a refused ExtractPacket
        // clears its outputs to zero and null.
        EXPECT_EQ(refused.id, 0u);
        EXPECT_EQ(refused.name, nullptr);
        EXPECT_TRUE(refused.payloadNull);
        EXPECT_EQ(refused.size, 0u);
        EXPECT_NE(Log().find("SXPacketCNode::ValidateNodeHeader: " + std::string(c.line)), std::string::npos)
            << c.what;
    }
    // A message packet passes the header check; extraction refuses it.
    PacketBuffer message(Bytes{'P', 'C', 'K', 'T', 6, 0, 0, 0, 0, 0, 0, 13, 'm'});
    EXPECT_TRUE(message.packet()->ValidateHeader());
    // Only the header check was run on the packet above; this line was logged in the loop, when
    // the "message packet" case was extracted.
    EXPECT_NE(Log().find("ExtractPacket: Invalid header, not a valid type of packet"), std::string::npos);
}

// Each level logs after the check it called has failed, so one bad byte leaves three lines, from
// the header check out to the getter.
TEST_F(PacketTest, OneFailedReadLogsInnermostFirst) {
    Bytes bytes = kNodeExample;
    bytes[0] = 'X';
    PacketBuffer buffer(bytes);
    unsigned long id = 0;
    EXPECT_FALSE(buffer.node()->GetNodeId(id));
    std::string log = Log();
    size_t inner = log.find("SXPacket::ValidateHeader: Invalid header, headerstring is not PCKT.");
    size_t middle = log.find("SXPacketCNode::ValidateNodeHeader: ValidateHeader returned error.");
    size_t outer = log.find("SXPacketCNode::GetNodeId: ValidateNodeHeader returned error.");
    // Checking outer alone is enough: a line that is missing gives npos, the largest value, and
    // one of the comparisons below then fails.
    ASSERT_NE(outer, std::string::npos);
    EXPECT_LT(inner, middle);
    EXPECT_LT(middle, outer);
}

// These getters check that the packet is long enough for their field, not that it is a node
// packet. The id lies in bytes 12 to 15, so a 16-byte raw packet yields its payload 00 00 01 02 as
// 0x102. Session, node type and name size lie further on and fail, and a 12-byte packet has no id
// either.
TEST_F(PacketTest, RawPacketsAnswerNodeIdAndNameSizeFromTheirPayload) {
    // Raw packet whose payload happens to hold 16 bytes.
    PacketBuffer raw16(Bytes{'P', 'C', 'K', 'T', 1, 0, 0, 0, 0, 0, 0, 16, 0, 0, 1, 2});
    unsigned long value = 0;
    EXPECT_TRUE(raw16.node()->GetNodeId(value));
    EXPECT_EQ(value, 0x102u);
    EXPECT_FALSE(raw16.node()->GetNodeNameSize(value));
    CNODETYPES type = CNODE_ANY;
    EXPECT_FALSE(raw16.node()->GetNodeType(type));
    EXPECT_FALSE(raw16.node()->GetNodeSessionIndex(value));
    EXPECT_NE(Log().find("SXPacketCNode::GetNodeType: Packet size is to small to be a node packet."),
              std::string::npos);

    PacketBuffer raw12(Bytes{'P', 'C', 'K', 'T', 1, 0, 0, 0, 0, 0, 0, 12});
    EXPECT_FALSE(raw12.node()->GetNodeId(value));
}

// A missing NUL costs only the name: extraction still succeeds, and the payload is found through
// the stored length, at 28 + 4 + 1 = 33.
TEST_F(PacketTest, NameWithoutItsNulIsExtractedWithoutName) {
    Bytes bytes = kNodeExample;
    bytes[32] = 'X';  // the name's NUL
    PacketBuffer buffer(bytes);
    EXPECT_EQ(buffer.node()->GetNodeName(), nullptr);
    EXPECT_NE(Log().find("SXPacketCNode::GetNodeName: Node name is not correctly NULL terminated."),
              std::string::npos);
    Extracted unnamed(buffer.packet());
    EXPECT_TRUE(unnamed.ok);
    EXPECT_EQ(unnamed.name, nullptr);
    EXPECT_EQ(unnamed.id, 5u);
    EXPECT_EQ(unnamed.session, 0u);
    EXPECT_EQ(unnamed.data, "abc");
}

TEST_F(PacketTest, FlagsInitAndNameSetters) {
    char buffer[40];
    // The filler makes sure that the zeros checked below were written by the init call.
    std::memset(buffer, 0x5A, sizeof buffer);
    auto* node = reinterpret_cast<SXPacketCNode*>(buffer);
    node->SXPacketCNode_Init();
    // Init blanks even the header string and the type, leaving only a size of 12, so the result is
    // not yet a valid packet.
    EXPECT_EQ(Bytes(buffer, buffer + 29),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    node->MakePacket(PACKET_TYPE_CNODE, 32);
    // The flag is the lowest bit of byte 5. The upper bits are set first to show that switching
    // the flag keeps them.
    buffer[5] = static_cast<char>(0xF0);
    node->SetDontLogFlag(true);
    EXPECT_EQ(static_cast<unsigned char>(buffer[5]), 0xF1);
    EXPECT_TRUE(node->GetDontLogFlag());
    node->SetDontLogFlag(false);
    EXPECT_EQ(static_cast<unsigned char>(buffer[5]), 0xF0);
    EXPECT_FALSE(node->GetDontLogFlag());

    // The stored size has to be set before the name, because SetNodeName checks the name against
    // it. A name that is too long is refused whole, not cut to "ab".
    node->SetNodeNameSize(2);
    node->SetNodeName("abc");  // one byte longer than stored: nothing written
    EXPECT_EQ(buffer[28], 0);
    EXPECT_NE(Log().find("SXPacketCNode::SetNodeName: Node name don't fit (nodename size specified in packet is "
                         "smaller than actual name)."),
              std::string::npos);
    node->SetNodeName("ab");
    // Three bytes are compared, so the terminating NUL is covered as well.
    EXPECT_EQ(std::string(buffer + 28, 3), std::string("ab\0", 3));
}

TEST_F(PacketTest, MakeNewPacketClonesTheWholePacket) {
    PacketBuffer example(kNodeExample);
    SXPacket* copy = nullptr;
    ASSERT_TRUE(example.packet()->MakeNewPacket(copy));
    EXPECT_NE(copy, example.packet());
    EXPECT_EQ(BytesOf(copy), kNodeExample);
    FreePacket(copy);

    Bytes bad = kNodeExample;
    // Size 3 is smaller than the header, so the packet is refused before anything is cloned.
    bad[11] = 3;
    PacketBuffer damaged(bad);
    EXPECT_FALSE(damaged.packet()->MakeNewPacket(copy));
    // The variable still held the address of the freed clone; the failed call has to reset it to
    // null.
    EXPECT_EQ(copy, nullptr);
}

} // namespace
