// Arbitrary bytes as a received PCKT packet: every header view, the
// extraction, the masking of its text for the comm log, and a comm object
// taking it from its transport.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "wirekit/comm/commbase.h"
#include "wirekit/comm/maskpasswords.h"
#include "wirekit/comm/packet.h"
#include "tests/support/threadrecord.h"

namespace {

class FuzzComm : public CCommBase {
public:
    bool IsPrivate() override { return true; }
    bool Handler() override { return true; }
    const char* GetClassNameA() override { return "FuzzComm"; }
    bool IsConnected() override { return true; }
    void Receive(SXPacket* packet) {
        m_incoming.push_back(packet);
        RecvHandler();
        Cleanup();
    }
};

struct Process {
    Process() {
        EnsureThreadRecord();
        comm = std::make_unique<FuzzComm>();
        comm->SetPacketTypes(true, true);
        receiver = std::make_unique<MessageReceiverRemoteClient>(comm.get());
    }
    std::unique_ptr<FuzzComm> comm;
    std::unique_ptr<MessageReceiverRemoteClient> receiver;
};

void ReadEverything(SXPacket* packet) {
    auto* node = static_cast<SXPacketCNode*>(packet);
    unsigned char type;
    unsigned long value;
    CNODETYPES nodeType;
    void* pointer;
    packet->ValidateHeader();
    packet->GetPacketType(type);
    packet->GetPacketSize(value);
    node->ValidateNodeHeader();
    node->GetNodeId(value);
    node->GetNodeType(nodeType);
    node->GetNodeSessionIndex(value);
    node->GetNodeNameSize(value);
    node->GetFullNodeHeaderSize(value);
    if (node->GetNodeDataPtr(pointer)) {
        unsigned long total = 0, header = 0;
        packet->GetPacketSize(total);
        node->GetFullNodeHeaderSize(header);
        if (header > total) __builtin_trap();
    }
    if (const char* name = node->GetNodeName()) (void)std::strlen(name);

    char* name = nullptr;
    char* data = nullptr;
    unsigned long id, session, size = 0;
    if (ExtractPacket(packet, type, id, name, nodeType, session, data, size) && size) {
        volatile char last = data[size - 1];
        (void)last;
    }
    delete[] data;

    SXPacket* copy = nullptr;
    if (packet->MakeNewPacket(copy)) FreePacket(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static Process process;
    if (length < SXPacket::kHeaderSize) return 0;
    // A received packet buffer is exactly as long as its size field says
    // (the transport reads the 12-byte header, then the rest); a size field
    // beyond the input is cut to the input.
    uint32_t declared = (uint32_t(bytes[8]) << 24) | (uint32_t(bytes[9]) << 16) | (uint32_t(bytes[10]) << 8) |
                        uint32_t(bytes[11]);
    size_t total = declared < SXPacket::kHeaderSize ? SXPacket::kHeaderSize : declared;
    if (total > length) {
        total = length;
        declared = static_cast<uint32_t>(length);
    }
    char* buffer = new char[total];
    std::memcpy(buffer, bytes, total);
    buffer[8] = static_cast<char>(declared >> 24);
    buffer[9] = static_cast<char>(declared >> 16);
    buffer[10] = static_cast<char>(declared >> 8);
    buffer[11] = static_cast<char>(declared);
    auto* packet = reinterpret_cast<SXPacket*>(buffer);

    ReadEverything(packet);
    (void)MaskPasswords(std::string(buffer, total));
    process.comm->Receive(packet);  // the comm object owns and frees it
    return 0;
}
