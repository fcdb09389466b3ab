// Feeds arbitrary bytes, in chunks of a size the input chooses, to the
// receive path of a remote comm client: packet assembly from the socket,
// the header checks, and the hand-over of whole packets to the comm object
// and its local node.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "basekit/foundation/globals.h"
#include "basekit/foundation/threadlocal.h"
#include "wirekit/commnode.h"
#include "wirekit/commremote.h"

namespace {

// A connected socket whose peer is the fuzz input; what is sent vanishes.
class MemorySocket : public Socket {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    size_t chunk = 1;
    bool open = true;

    bool Connected() const override { return open; }
    bool Connecting() const override { return false; }
    bool GetReadEvent() const override { return pos < size; }
    void Close(bool) override { open = false; }
    bool Recv(char* buf, unsigned long& len, unsigned long max) override {
        if (!buf || len >= max) return true;
        const size_t n = std::min({static_cast<size_t>(max - len), size - pos, chunk});
        std::memcpy(buf + len, data + pos, n);
        pos += n;
        len += n;
        return true;
    }
    bool Send(const char*, unsigned long& len, unsigned long total) override {
        len = total;
        return true;
    }

protected:
    bool FinalizeConnectCheck() override { return true; }
};

bool Setup() {
    glb = new SGlobals;
    sglb = new SSysGlobals;
    xThreadLocalData_GlobalInit();
    xThreadLocalData_LocalInit();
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
        auto* memory = new MemorySocket;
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
