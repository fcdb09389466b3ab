// Feeds arbitrary bytes, in chunks of a size the input chooses, to the
// receive path of a remote comm client: packet assembly from the socket,
// the header checks, and the hand-over of whole packets to the comm object
// and its local node.
#include <cstdint>

#include "fuzz/memorysocket.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "tests/support/threadrecord.h"

namespace {

// The input's socket as a live connection: open until closed, readable
// while input is left.
class LiveMemorySocket : public MemorySocket {
public:
    bool open = true;

    bool Connected() const override { return open; }
    bool Connecting() const override { return false; }
    bool GetReadEvent() const override { return pos < size; }
    void Close(bool) override { open = false; }
};

bool Setup() {
    EnsureThreadRecord();
    CCommRemoteClient::SetMaxPacketSize(1 << 20);
    return true;
}

// Takes whatever reached the node, so its queue stays small.
void DrainNode(CCommNode& node) {
    char* data = nullptr;
    unsigned long size = 0;
    while (node.IsDataAvailable(false) && node.RecvPacket(data, size)) {
        delete[] data;
        node.RecvFree();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size < 1) return 0;
    CCommNode node(false, "Table");
    node.SetId(1);
    node.InitCommNode(CNODE_CLIENT);
    {
        CCommRemoteClient client;
        client.SetPacketTypes(true, true);
        auto* memory = new LiveMemorySocket;
        memory->data = data + 1;
        memory->size = size - 1;
        memory->chunk = 1 + data[0] * 8;
        SocketBase* socket = memory;
        if (client.SetConnectFromSocket(socket, false)) {
            // Each pass reads at least one chunk while the connection lasts.
            for (size_t i = 0; i < size + 16 && client.GetSocket() == memory; ++i) {
                const size_t before = memory->pos;
                client.Handler();
                DrainNode(node);
                char* raw = nullptr;
                unsigned long rawSize = 0;
                while (client.RecvRawData(raw, rawSize)) delete[] raw;
                if (client.GetSocket() == memory && memory->pos == before && !client.NeedProcessing()) break;
            }
        }
        SocketBase::Close(socket, false);
    }
    node.ExitCommNode();
    return 0;
}
