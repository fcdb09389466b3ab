// Two comm processes of one thread (each a comm context of its own) joined
// by a remote comm client and a server's accepted client on loopback:
// node round trips (NDRX request and answer between a client and a server
// node) and the throughput of large raw PCKT packets. Only the socket
// ticker of each side moves anything; the two sides take turns in one
// thread, so the ticker only polls (waits 0 ms). In a round trip only the
// side that waits for the message is ticked, as the plain ping-pong reads
// only at its receiving end, so the figures are those of the comm code and
// the loopback, not of the turns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/threadrecord.h"
#include "tests/wirekit/testremote.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketticker.h"

namespace {

using testremote::UseContext;

// A server and a connected client, each in its own context, with a node
// "Table" on either side.
struct Link {
    xCommCtx serverCtx, clientCtx;
    std::unique_ptr<CCommRemoteServer> server;
    std::unique_ptr<CCommRemoteClient> accepted, client;
    std::unique_ptr<CCommNode> serverNode, clientNode;
    bool ok = false;

    static bool Take(CCommRemoteServerBase* server, void* context, long) {
        auto* self = static_cast<Link*>(context);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetPacketTypes(true, true);
        if (!client->SetConnectFromServer(server)) return false;
        self->accepted = std::move(client);
        return true;
    }

    void Frame() {
        {
            UseContext use(serverCtx);
            server->Handler();
            SocketTicker(0);
        }
        UseContext use(clientCtx);
        SocketTicker(0);
    }
    // Ticks one side only until done.
    template <class Done>
    static bool Serve(xCommCtx& side, Done done) {
        UseContext use(side);
        for (int i = 0; i < 100000; ++i) {
            if (done()) return true;
            SocketTicker(0);
        }
        return false;
    }
    template <class Done>
    bool Run(Done done) {
        for (int i = 0; i < 100000; ++i) {
            if (done()) return true;
            Frame();
        }
        return false;
    }

    Link() {
        {
            UseContext use(serverCtx);
            server = std::make_unique<CCommRemoteServer>();
            server->SetCallbackFunction(&Take, this, 0);
            if (!server->StartListen()) return;
            serverNode = std::make_unique<CCommNode>(false, "Table");
            serverNode->SetId(1);
            serverNode->InitCommNode(CNODE_SERVER);
        }
        {
            UseContext use(clientCtx);
            client = std::make_unique<CCommRemoteClient>();
            client->SetPacketTypes(true, true);
            client->SetRemoteLocation("127.0.0.1", server->GetPort());
            clientNode = std::make_unique<CCommNode>(false, "Table");
            clientNode->SetId(1);
            clientNode->InitCommNode(CNODE_CLIENT);
            if (!client->Connect()) return;
        }
        bool connected = false;
        ok = Run([&] {
            UseContext use(clientCtx);
            if (!connected && !client->ConnectHandler(connected)) return true;
            return connected && accepted && accepted->OtherSideNodes_Get("Table") &&
                   client->OtherSideNodes_Get("Table");
        }) && connected;
    }
    ~Link() {
        clientNode.reset();
        serverNode.reset();
        client.reset();
        accepted.reset();
        server.reset();
    }
};

// Sends a message from one node and waits for it at the node to, which
// lives in the context toSide.
bool RemoteExchange(CCommNode& from, CCommNode& to, xCommCtx& toSide, long value) {
    from.SendInit();
    from.sendNDRX.NewItem("Bet", static_cast<int>(KLONG), value, static_cast<int>(KEND));
    from.SendNDRXPacket(false);
    if (!Link::Serve(toSide, [&] { return to.IsDataAvailable(false) != 0; })) return false;
    long received = 0;
    if (to.RecvNDRXPacket()) {
        if (to.recvNDRX.FindItem("Bet")) to.recvNDRX.GetLong(0, &received);
        to.RecvNDRXFree();
    }
    return received == value;
}

void BM_RemoteNodeRoundTrip(benchmark::State& state) {
    EnsureThreadRecord();
    Link link;
    if (!link.ok) {
        state.SkipWithError("no loopback link");
        return;
    }
    long n = 0;
    for (auto _ : state) {
        if (!RemoteExchange(*link.clientNode, *link.serverNode, link.serverCtx, ++n) ||
            !RemoteExchange(*link.serverNode, *link.clientNode, link.clientCtx, n)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoteNodeRoundTrip)->UseRealTime();

// Raw packets of the given size, client to server, one at a time.
void BM_RemotePcktThroughput(benchmark::State& state) {
    EnsureThreadRecord();
    Link link;
    if (!link.ok) {
        state.SkipWithError("no loopback link");
        return;
    }
    const std::string payload(static_cast<size_t>(state.range(0)), 'p');
    for (auto _ : state) {
        link.client->SendRawData(payload.data(), payload.size(), true, true);
        char* data = nullptr;
        unsigned long size = 0;
        if (!link.Run([&] { return link.accepted->RecvRawData(data, size); })) {
            state.SkipWithError("packet lost");
            break;
        }
        delete[] data;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RemotePcktThroughput)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->UseRealTime();

} // namespace
