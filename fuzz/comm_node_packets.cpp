// A peer's stream of node packets (registrations, withdrawals, node data)
// read by a comm object that has local nodes and a second connection to
// route to. The input is cut into packets by their size fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "wirekit/comm/commbase.h"
#include "wirekit/comm/commnode.h"
#include "tests/support/threadrecord.h"

namespace {

// Plays a peer whose packets come ready-made from memory instead of a socket; the overrides simply
// report a connection that is up. The entry point cuts the input into heap packets and passes each
// to Receive, which queues it and runs the inherited RecvHandler. What reached the first node is
// drained at the end. The second remote is registered but receives nothing itself.
class FuzzRemote : public CCommRemoteClientBase {
public:
    FuzzRemote() { SetPacketTypes(true, true); }
    bool IsConnected() override { return true; }
    bool Handler() override { return true; }
    bool Startup() override { return true; }
    bool Closedown() override { return true; }
    bool Connect() override { return true; }
    void Disconnect() override {}
    bool ConnectHandler(bool& connected) override { return connected = true; }
    bool SetConnectFromServer(CCommRemoteServerBase*) override { return true; }
    bool IsFlushed() override { return true; }
    void SetEncryption(bool) override {}
    // Takes over the packet; whatever RecvHandler leaves queued is freed here, so nothing carries
    // over to the next call.
    void Receive(SXPacket* packet) {
        m_incoming.push_back(packet);
        RecvHandler();
        for (SXPacket* left : m_incoming) FreePacket(left);
        m_incoming.clear();
    }
};

struct Process {
    Process() {
        EnsureThreadRecord();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static Process process;
    FuzzRemote from, other;
    from.SetMaxOtherSideNodes(16);
    from.RegisterRemoteClient();
    other.RegisterRemoteClient();
    // Declared after the remotes, so the nodes are destroyed first, while both connections still
    // exist.
    CCommNode table(false, "Table"), serialized(true, "Table");
    table.SetId(7);
    serialized.SetId(8);
    table.InitCommNode(CNODE_CLIENT);
    serialized.InitCommNode(CNODE_ANY);
    while (length >= SXPacket::kHeaderSize) {
        uint32_t declared = (uint32_t(bytes[8]) << 24) | (uint32_t(bytes[9]) << 16) | (uint32_t(bytes[10]) << 8) |
                            uint32_t(bytes[11]);
        // Clamped to between one header and the bytes left: a declared 0 becomes kHeaderSize, and
        // 1000 with 40 left becomes 40. The loop therefore advances on every pass.
        size_t total = declared < SXPacket::kHeaderSize ? SXPacket::kHeaderSize : declared;
        if (total > length) total = length;
        char* buffer = new char[total];
        std::memcpy(buffer, bytes, total);
        // Written back big-endian, as it was read, so the size field matches the allocation
        // exactly.
        buffer[8] = static_cast<char>(total >> 24);
        buffer[9] = static_cast<char>(total >> 16);
        buffer[10] = static_cast<char>(total >> 8);
        buffer[11] = static_cast<char>(total);
        from.Receive(reinterpret_cast<SXPacket*>(buffer));
        bytes += total;
        length -= total;
    }
    char* data = nullptr;
    unsigned long size = 0;
    while (table.IsDataAvailable(true) && table.RecvPacket(data, size)) {
        delete[] data;
        table.RecvFree();
    }
    if (from.NumOtherSideNodes() > 16) __builtin_trap();
    return 0;
}
