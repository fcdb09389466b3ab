// Messages of a peer read by the two ends of the time synchronisation: the
// input is cut at 0x01 bytes into messages that a scripted peer sends
// alternately to a client waiting for its answer and to a server waiting
// for the request or for "Done".
#include <cstddef>
#include <cstdint>

#include "wirekit/comm/timediff.h"
#include "tests/support/threadrecord.h"

namespace {

struct Process {
    Process() {
        EnsureThreadRecord();
    }
};

void Deliver(CCommNode& peer, const uint8_t* data, size_t size) {
    if (peer.SendInit()) peer.SendPacket(reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    static Process process;
    CTimeDiffClient client("TD", "", 1, 0, 0, false);
    CTimeDiffServer server("TS", "", 1, 0, 0, false);
    CCommNode toClient(false, "TD"), toServer(false, "TS");
    client.SetId(1);
    server.SetId(1);
    toClient.SetId(1);
    toServer.SetId(1);
    client.Init();
    server.Init();
    toClient.InitCommNode(CNODE_SERVER);
    toServer.InitCommNode(CNODE_CLIENT);
    client.Handler();  // the request
    bool forClient = true;
    while (length > 0) {
        size_t size = 0;
        while (size < length && bytes[size] != 0x01) ++size;
        Deliver(forClient ? toClient : toServer, bytes, size);
        if (forClient) client.Handler();
        else server.Handler();
        forClient = !forClient;
        const size_t step = size < length ? size + 1 : size;
        bytes += step;
        length -= step;
    }
    return 0;
}
