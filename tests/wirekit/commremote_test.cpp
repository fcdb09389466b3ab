// The remote comm client and server against raw loopback peers that the
// test drives byte by byte; everything moves through the socket ticker.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/wirekit/testcomm.h"
#include "tests/wirekit/testremote.h"
#include "tests/wirekit/testsocket.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

using testremote::Header;
using testremote::Ploc;
using testremote::Raw;
using testsocket::Owned;

// Drives remote comm clients and a listening server from one thread, with the far end of each
// connection either a raw socket whose bytes the test writes and reads itself or a second socket
// it polls. A client gets its connection by adopting an accepted socket, by connecting out, or
// from the server's callback; it then sits in its context's client set, where the socket ticker
// services it. Tests send bytes, pump the ticker until a condition holds, and look at queues, log
// text and set membership. Limits, trusted proxies and the ticker switch are static settings
// shared by the clients, so a test that changes one relies on the teardown to put it back.
class CommRemoteTest : public testsocket::SocketTest {
protected:
    // The settings are static and would outlive the test that changed them: a packet cap of 1000
    // left behind would end connections in a later test that sends 40000 bytes.
    void TearDown() override {
        SocketBase::SetTickRemoteClients(true);
        CCommRemoteClient::SetMaxPacketSize(compressedsocket::kDefaultMaxPacketSize);
        CCommRemoteClient::SetTrustedProxyAddresses({"127.0.0.1"});
        CCommRemoteClient::SetPartialPacketTimeout(60000);
        CCommRemoteClient::SetMaxPartialPacketBytes(256ull << 20);
        SocketTest::TearDown();
    }

    // The client adopts the accepted end of a loopback connection whose
    // other end, peer, the test writes raw.
    static void Adopt(CCommRemoteClient& client, Owned& listener, Owned& peer, bool location = false) {
        // After the adoption the client owns the socket and accepted.s is null, so the Owned going
        // out of scope has nothing left to close. The listener and peer stay with the caller, who
        // must keep the peer alive for as long as the connection should last.
        Owned accepted;
        ConnectPair(listener, peer, accepted);
        ASSERT_TRUE(client.SetConnectFromSocket(accepted.s, location));
        EXPECT_EQ(accepted.s, nullptr);
    }

    static bool SendRaw(SocketBase* s, const std::string& bytes) {
        // sent is a running offset: the same start pointer and full size are passed on each try,
        // and Send carries on behind what went out before. A failed Send ends the pumping at once
        // and is told apart from success by ok.
        unsigned long sent = 0;
        bool ok = true;
        Pump([&] {
            ok = s->Send(bytes.data(), sent, bytes.size());
            return !ok || sent == bytes.size();
        });
        return ok && sent == bytes.size();
    }

    // Reads exactly n bytes (fewer when the bound is reached).
    static std::string RecvRaw(SocketBase* s, size_t n) {
        // got counts up across calls in the same way, so a stream arriving in parts fills the one
        // buffer. Cutting the string to got makes a shortfall show up as a mismatch in the
        // caller's comparison.
        std::string out(n, '\0');
        unsigned long got = 0;
        Pump([&] { return !s->Recv(&out[0], got, n) || got == n; });
        out.resize(got);
        return out;
    }

    // Some ticker passes, for data that may or may not come.
    static void Settle(int passes = 20) {
        // Meant for checks that nothing has changed, where there is no condition to pump for, and
        // for letting one piece of a stream be read before the next is sent.
        for (int i = 0; i < passes; ++i) SocketTicker(2);
    }

    // The payloads of the raw packets received so far, in order.
    static std::vector<std::string> Payloads(CCommRemoteClient& client) {
        // RecvRawData hands over a buffer that the caller must free with delete[]. The length is
        // passed to the string explicitly, so payloads with zero bytes survive and a packet with
        // an empty payload still counts as one entry.
        std::vector<std::string> payloads;
        char* data = nullptr;
        unsigned long size = 0;
        while (client.RecvRawData(data, size)) {
            payloads.emplace_back(data, size);
            delete[] data;
        }
        return payloads;
    }

    // Looks the client up by pointer in its own context's set, the one the ticker goes through.
    // Connected clients are expected in it, and ended or disconnected ones are not.
    static bool InSet(CCommRemoteClient& client) { return client.GetCtx()->m_remoteClients.count(&client) == 1; }

    // Polls the client's outgoing connection until it is up and the
    // listener accepted it into accepted.
    static void ConnectThrough(CCommRemoteClient& client, Owned& listener, Owned& accepted) {
        // Both ends live in this thread, so accepting and finishing the connect have to take turns
        // in one loop. ConnectHandler is not called again once it has reported the connection.
        // ASSERT macros return from this helper alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(client.Connect());
        bool connected = false;
        ASSERT_TRUE(Pump([&] {
            if (!accepted.s) {
                EXPECT_TRUE(listener->Accept(accepted.s));
            }
            if (!connected) {
                EXPECT_TRUE(client.ConnectHandler(connected));
            }
            return connected && accepted.s;
        }));
    }
};

// The caller owns the result. The name matters: expected log messages further down contain
// "objectname: raw".
CCommRemoteClient* RawClient() {
    auto* client = new CCommRemoteClient;
    client->SetObjName("raw");
    client->SetPacketTypes(true, false);
    return client;
}

// A header is 12 bytes and announces the size of the whole packet, itself included: Header(15) is
// followed by 3 payload bytes, Header(20) by 8. In the case with a third packet, the cut at 14 of
// the 16 bytes leaves the header and "ef" in the first piece and "gh" in the second. Each case
// gets a fresh client, so nothing carries over.
TEST_F(CommRemoteTest, PacketsAreAssembledFromAnySplitOfTheStream) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> payloads;
    } cases[] = {
        {"header split", {Header(15).substr(0, 5), Header(15).substr(5) + "abc"}, {"abc"}},
        {"20 announced, 8 follow", {Header(20), "12345678"}, {"12345678"}},
        {"body split", {Header(16) + "ab", "c", "d"}, {"abcd"}},
        {"two in one segment", {Raw("ab") + Raw("cd")}, {"ab", "cd"}},
        {"header only", {Raw("")}, {""}},
        {"two and part of a third", {Raw("ab") + Raw("cd") + Raw("efgh").substr(0, 14), Raw("efgh").substr(14)},
         {"ab", "cd", "efgh"}},
        {"large body after a short packet",
         {Raw("x") + Raw(std::string(40000, 'y')).substr(0, 30000), Raw(std::string(40000, 'y')).substr(30000)},
         {"x", std::string(40000, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CCommRemoteClient> client(RawClient());
        Owned listener, peer;
        Adopt(*client, listener, peer);
        EXPECT_TRUE(InSet(*client));
        for (const std::string& piece : c.pieces) {
            ASSERT_TRUE(SendRaw(peer.s, piece));
            // Gives the client the chance to read this piece on its own; sent back to back, the
            // pieces could reach it as one and the split would go untested.
            Settle();
        }
        ASSERT_TRUE(Pump([&] { return client->NumRecvQuePackets() == c.payloads.size(); }));
        EXPECT_EQ(Payloads(*client), c.payloads);
        EXPECT_TRUE(client->IsConnected());
    }
}

// Packets that arrived together are all handed on in one ticker pass: the
// pass stops only once nothing is left to read, ahead or in the socket.
TEST_F(CommRemoteTest, OnePassHandsOnEveryPacketThatArrived) {
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, peer;
    Adopt(*client, listener, peer);
    // The large packet stands between short ones, so the pass has to go on reading after a body of
    // 20000 bytes to reach "ef".
    const std::string large(20000, 'z');
    ASSERT_TRUE(SendRaw(peer.s, Raw("ab") + Raw("cd") + Raw(large) + Raw("ef")));
    // The payloads are checked right after this one call, without pumping for a count, since a
    // packet left for a later pass is what the test is to catch.
    SocketTicker(0);
    EXPECT_EQ(Payloads(*client), (std::vector<std::string>{"ab", "cd", large, "ef"}));
}

// Seven of the header's 12 bytes arrive before the close. The client must drop them, leave the set
// and give up its socket, without queueing a packet.
TEST_F(CommRemoteTest, PeerClosingMidHeaderLeavesNoPacketAndEndsTheConnection) {
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, peer;
    Adopt(*client, listener, peer);
    ASSERT_TRUE(SendRaw(peer.s, Header(20).substr(0, 7)));
    Settle();
    SocketBase::Close(peer.s, true);
    ASSERT_TRUE(Pump([&] { return !client->IsConnected(); }));
    EXPECT_EQ(client->NumRecvQuePackets(), 0u);
    EXPECT_FALSE(InSet(*client));
    EXPECT_EQ(client->GetSocket(), nullptr);
}

// The rows cover a wrong magic, a size of 11 that is smaller than the header itself, an unknown
// type 9, and a size one above the cap of 1000. The last row, 0xFFFFFFFF, would be -1 as a signed
// number and slip under the cap, so the logged 4294967295 shows that the size is compared
// unsigned.
TEST_F(CommRemoteTest, BadHeadersEndTheConnectionBeforeAnythingIsAllocated) {
    CCommRemoteClient::SetMaxPacketSize(1000);
    struct Case {
        std::string bytes;
        const char* logged;
    } cases[] = {
        {Header(12, 1, "PCKX"), "SXPacket::ValidateHeader: Invalid header, headerstring is not PCKT."},
        {Header(11), "Packetsize is invalid"},
        {Header(12, 9), "not supported type"},
        {Header(1001), "PacketTransferHandler: Packet of 1001 bytes is larger than the maximum packet size of 1000 "
                       "bytes, discarding it."},
        {Header(0xFFFFFFFFu), "PacketTransferHandler: Packet of 4294967295 bytes is larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::unique_ptr<CCommRemoteClient> client(RawClient());
        Owned listener, peer;
        Adopt(*client, listener, peer);
        ASSERT_TRUE(SendRaw(peer.s, c.bytes));
        // The header alone is enough to end the connection; no body is sent in these cases.
        ASSERT_TRUE(Pump([&] { return !client->IsConnected(); }));
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(client->NumRecvQuePackets(), 0u);
        EXPECT_FALSE(InSet(*client));
        // The peer sees the connection end.
        char byte;
        unsigned long got = 0;
        // The end can show up as a failing Recv or as a socket that no longer counts as connected,
        // so either one is accepted.
        EXPECT_TRUE(Pump([&] { return !peer->Recv(&byte, got, 1) || !peer->Connected(); }));
    }
    EXPECT_TRUE(Logged("PacketTransferHandler:(ValidateHeader()):Function failed. This is not a valid packet, "
                       "discarding it."));

    // A packet of exactly the maximum size passes.
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, peer;
    Adopt(*client, listener, peer);
    // 988 payload bytes and the 12 of the header make exactly 1000, the cap set above.
    const std::string payload(988, 'x');
    ASSERT_TRUE(SendRaw(peer.s, Raw(payload)));
    ASSERT_TRUE(Pump([&] { return client->NumRecvQuePackets() == 1; }));
    EXPECT_EQ(Payloads(*client), std::vector<std::string>{payload});
}

TEST_F(CommRemoteTest, PartialPacketsHoldWhatArrivedAndEndWhenStalled) {
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketTimeout(), 60000u);
    EXPECT_EQ(CCommRemoteClient::GetMaxPartialPacketBytes(), 256ull << 20);
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, peer;
    Adopt(*client, listener, peer);

    // A header announcing 16 MiB reserves only a first buffer.
    ASSERT_TRUE(SendRaw(peer.s, Header(16u << 20) + "abc"));
    Settle();
    // The counter holds what is reserved, not what is announced or has arrived: 64 KiB here,
    // against 16 MiB announced and 3 payload bytes received.
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketBytes(), 64u * 1024);

    // The buffer grows with what comes; a large packet arrives whole.
    const std::string payload(300000, 'p');
    // A second client, while the first still holds its unfinished packet. The counter is the sum
    // over both, which the check after this packet depends on.
    std::unique_ptr<CCommRemoteClient> big(RawClient());
    Owned bigListener, bigPeer;
    Adopt(*big, bigListener, bigPeer);
    ASSERT_TRUE(SendRaw(bigPeer.s, Raw(payload)));
    ASSERT_TRUE(Pump([&] { return big->NumRecvQuePackets() == 1; }));
    EXPECT_EQ(Payloads(*big), std::vector<std::string>{payload});
    // The finished packet's buffer no longer counts, so the total is back to the first client's 64
    // KiB.
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketBytes(), 64u * 1024);

    // No progress for the time-out ends the connection and frees the buffer.
    clock.Advance(CCommRemoteClient::GetPartialPacketTimeout() - 1);
    Settle();
    // 59999 ms without a byte is still within the limit of 60000. The test clock is moved by hand,
    // so no real time is spent waiting.
    EXPECT_TRUE(client->IsConnected());
    ASSERT_TRUE(SendRaw(peer.s, "d"));  // progress restarts the time
    Settle();
    // Counted from the "d", this is again 59999 ms, although 119998 ms have passed since the
    // header. One more millisecond reaches the limit.
    clock.Advance(CCommRemoteClient::GetPartialPacketTimeout() - 1);
    Settle();
    EXPECT_TRUE(client->IsConnected());
    clock.Advance(1);
    ASSERT_TRUE(Pump([&] { return !client->IsConnected(); }));
    EXPECT_TRUE(Logged("PacketTransferHandler: No bytes of the packet being received for 60000 ms, ending the "
                       "connection."));
    // Ending the connection must also take its buffer out of the shared count, or stalled peers
    // would use up the cap for the others.
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketBytes(), 0u);

    // An idle connection between packets never times out.
    clock.Advance(10 * CCommRemoteClient::GetPartialPacketTimeout());
    Settle();
    // The time-out runs while a packet is partly received. This client's last packet is complete,
    // so ten times the limit does not end it.
    EXPECT_TRUE(big->IsConnected());
}

TEST_F(CommRemoteTest, PartialPacketsBeyondTheServerCapAreRefused) {
    // The cap of 102400 bytes has room for one first buffer of 65536 but not for two, which would
    // make 131072. It applies to reserved memory across clients: the first client may announce 1
    // MiB, more than the cap, because it holds just 64 KiB so far.
    CCommRemoteClient::SetMaxPartialPacketBytes(100 * 1024);
    std::unique_ptr<CCommRemoteClient> first(RawClient()), second(RawClient());
    Owned firstListener, firstPeer, secondListener, secondPeer;
    Adopt(*first, firstListener, firstPeer);
    Adopt(*second, secondListener, secondPeer);
    ASSERT_TRUE(SendRaw(firstPeer.s, Header(1u << 20)));
    Settle();
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketBytes(), 64u * 1024);
    ASSERT_TRUE(SendRaw(secondPeer.s, Header(1u << 20)));
    ASSERT_TRUE(Pump([&] { return !second->IsConnected(); }));
    EXPECT_TRUE(Logged("PacketTransferHandler: Partial packets would hold more than 102400 bytes, refusing the packet "
                       "of 1048576 bytes."));
    // The refusal falls on the newcomer alone; the client that already holds a buffer keeps both
    // its connection and its share.
    EXPECT_TRUE(first->IsConnected());
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketBytes(), 64u * 1024);
    // Destroying a client in the middle of a packet must give its share back as well.
    first.reset();
    EXPECT_EQ(CCommRemoteClient::GetPartialPacketBytes(), 0u);
}

TEST_F(CommRemoteTest, OutgoingConnectionAnnouncesDestinationAndForwardLocationBeforeItsPackets) {
    Owned listener, proxySide;
    const unsigned short port = Listen(listener);
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    // The remote location is what the proxy is told to reach; the TCP connection itself goes to
    // the proxy's address, so the port reported further down is the listener's and not 443.
    client->SetRemoteLocation("10.0.0.1", 443);
    client->SetProxy("127.0.0.1", port, false);
    client->SetForwardLocation("192.168.1.7", 5000);
    ASSERT_TRUE(client->Startup());
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(*client, listener, proxySide));
    // typeid on a reference to a polymorphic object gives its dynamic type, so this checks the
    // exact socket class and would not accept a derived one.
    const auto& socket = *client->GetSocket();
    EXPECT_EQ(typeid(socket), typeid(Socket));
    EXPECT_TRUE(InSet(*client));
    EXPECT_EQ(client->GetRemotePort(), port);
    EXPECT_NE(client->GetLocalPort(), 0);
    // An idle connection writes a queued packet at once, behind both records.
    ASSERT_TRUE(client->SendRawData("hi", 2, false, true));
    // No ticker pass lies between the send and this check: SendRawData has done the writing
    // itself.
    EXPECT_TRUE(client->IsFlushed());

    // The destination record comes first, then the forward location, then the packet. The header's
    // last four bytes hold the size in big-endian order, 14 for 12 header bytes and "hi". The
    // length 12 is given because the literal contains zero bytes, at which a plain C string would
    // end.
    const std::string expected = Ploc("10.0.0.1", "443") + Ploc("192.168.1.7", "5000") +
                                 std::string("PCKT\x01\0\0\0\0\0\0\x0e", 12) + "hi";
    EXPECT_EQ(RecvRaw(proxySide.s, expected.size()), expected);
    EXPECT_TRUE(Pump([&] { return client->IsFlushed(); }));
}

TEST_F(CommRemoteTest, QueuedPacketsWaitBehindAPacketInFlightAndForTheLocationRecord) {
    {
        SCOPED_TRACE("behind a packet larger than one step");
        std::unique_ptr<CCommRemoteClient> client(RawClient());
        Owned listener, peer;
        Adopt(*client, listener, peer);
        // One step's worth and 1000 bytes more, so the packet cannot leave within a single step
        // and is still in flight when "tail" is sent.
        const std::string large(CCommRemoteClient::kStepBytes + 1000, 'L');
        ASSERT_TRUE(client->SendRawData(large.data(), large.size(), false, true));
        // A packet being written has left the queue and is not counted here. An empty queue
        // therefore does not mean that everything is out; IsFlushed tells that.
        EXPECT_EQ(client->NumSendQuePackets(), 0u);
        EXPECT_FALSE(client->IsFlushed());
        ASSERT_TRUE(client->SendRawData("tail", 4, false, true));
        EXPECT_EQ(client->NumSendQuePackets(), 1u);
        const std::string expected = Raw(large) + Raw("tail");
        // Compared inside EXPECT_TRUE so that a failure does not print the whole packet.
        EXPECT_TRUE(RecvRaw(peer.s, expected.size()) == expected);
        EXPECT_TRUE(Pump([&] { return client->IsFlushed(); }));
    }
    {
        SCOPED_TRACE("during the location phase");
        std::unique_ptr<CCommRemoteClient> client(RawClient());
        Owned listener, proxy;
        Adopt(*client, listener, proxy, true);
        ASSERT_TRUE(client->SendRawData("early", 5, false, true));
        // Until the proxy's record has arrived nothing is written, even though the connection is
        // up. The record sent next releases the packet, 12 header bytes and the 5 of "early".
        EXPECT_EQ(client->NumSendQuePackets(), 1u);
        ASSERT_TRUE(SendRaw(proxy.s, Ploc("10.20.30.40", "6543")));
        EXPECT_EQ(RecvRaw(proxy.s, 17), Raw("early"));
        std::string host;
        unsigned short port = 0;
        EXPECT_TRUE(client->GetClientLocationFromProxy(host, port));
        EXPECT_EQ(host, "10.20.30.40");
    }
    {
        SCOPED_TRACE("behind a packet added to the send queue without a write");
        std::unique_ptr<CCommRemoteClient> client(RawClient());
        Owned listener, peer;
        Adopt(*client, listener, peer);
        ASSERT_TRUE(client->SendQueAdd(BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, "first", 5, false)));
        EXPECT_EQ(client->NumSendQuePackets(), 1u);
        // This send has to write the packet already waiting before its own, or the order of the
        // queue would be broken. Both are out when it returns.
        ASSERT_TRUE(client->SendRawData("next", 4, false, true));
        EXPECT_TRUE(client->IsFlushed());
        const std::string expected = Raw("first") + Raw("next");
        EXPECT_EQ(RecvRaw(peer.s, expected.size()), expected);
    }
}

TEST_F(CommRemoteTest, ConnectRefusalsAndSocketKinds) {
    CCommRemoteClient client;
    bool connected = false;
    // Without a preceding Connect there is no socket to poll, which counts as a failure and not as
    // "not connected yet".
    EXPECT_FALSE(client.ConnectHandler(connected));
    EXPECT_TRUE(Logged("CCommRemoteClient::ConnectHandler: No socket."));

    // 70000 does not fit a 16-bit port and would turn into 4464 if cut down. It is refused before
    // a socket is made, hence the null socket.
    client.SetRemoteLocation("127.0.0.1", 70000);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetSocket(), nullptr);
    EXPECT_TRUE(Logged("CCommRemoteClient::Connect: Invalid port 70000"));

    // Zero passes the client's own range check and is refused one level down by the socket, so
    // both layers log.
    client.SetRemoteLocation("127.0.0.1", 0);
    EXPECT_FALSE(client.Connect());
    EXPECT_TRUE(Logged("SocketBase::Connect: Invalid parameters (127.0.0.1:0)."));
    EXPECT_TRUE(Logged("CCommRemoteClient::Connect: Connect returned false (classname: CCommRemoteClient "
                       "objectname: default comm object)"));

    // Nothing listens on a port that was just given up.
    unsigned short port = 0;
    {
        Owned listener;
        port = Listen(listener);
    }
    client.SetRemoteLocation("127.0.0.1", port);
    ASSERT_TRUE(client.Connect());
    bool result = true;
    // Connecting does not block: Connect succeeds even though nobody listens, and the refusal
    // comes out later, when ConnectHandler returns false. Until then it returns true with
    // connected still false.
    ASSERT_TRUE(Pump([&] { return !(result = client.ConnectHandler(connected)); }));
    EXPECT_FALSE(connected);
    EXPECT_TRUE(Logged("CCommRemoteClient::ConnectHandler: Not connecting."));

    // Compressed only through a proxy that asks for it.
    struct Case {
        bool ssl, proxy, compress;
        const std::type_info& kind;
    } cases[] = {
        {false, false, true, typeid(Socket)},
        {false, true, true, typeid(CompressedSocket<Socket>)},
        {false, true, false, typeid(Socket)},
        {true, false, true, typeid(SSLSocket)},
        {true, true, true, typeid(CompressedSocket<SSLSocket>)},
    };
    // Connect picks the socket class, so it can be checked at once without waiting for a
    // connection, and a port without a listener will do.
    for (const Case& c : cases) {
        CCommRemoteClient kind;
        kind.SetRemoteLocation("127.0.0.1", port);
        kind.SetEncryption(c.ssl);
        kind.SetProxy(c.proxy ? "127.0.0.1" : "", port, c.compress);
        ASSERT_TRUE(kind.Connect());
        const auto& socket = *kind.GetSocket();
        EXPECT_EQ(typeid(socket), c.kind);
    }
}

TEST_F(CommRemoteTest, LocationFromTrustedProxyIsReadFirstAndEndsItsPass) {
    // With the ticker leaving clients alone, the record is read by the test's own calls, which
    // makes the steps of the location phase visible one by one.
    SocketBase::SetTickRemoteClients(false);
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, proxy;
    Adopt(*client, listener, proxy, true);
    ASSERT_TRUE(client->GetClientLocationFromProxyFlag());
    // Both queues are empty, yet there is work to do: the location is still outstanding.
    EXPECT_TRUE(client->NeedProcessing());
    // Filled with other values first, to show that an incomplete record overwrites them with an
    // empty location.
    std::string host = "x";
    unsigned short port = 1;
    // Incomplete: still true, with an empty location.
    EXPECT_TRUE(client->GetClientLocationFromProxy(host, port));
    EXPECT_EQ(host, "");
    EXPECT_EQ(port, 0);

    const std::string record = Ploc("10.20.30.40", "6543");
    ASSERT_TRUE(SendRaw(proxy.s, record.substr(0, 20)));
    Settle();
    EXPECT_EQ(client->NumRecvQuePackets(), 0u);  // the ticker leaves the client alone
    ASSERT_TRUE(SendRaw(proxy.s, record.substr(20) + Raw("after")));
    // A true result says that a location is expected, not that it is there, so the host has to be
    // checked as well.
    ASSERT_TRUE(Pump([&] { return client->GetClientLocationFromProxy(host, port) && !host.empty(); }));
    EXPECT_EQ(host, "10.20.30.40");
    EXPECT_EQ(port, 6543);
    // The packet behind the record moves in the next pass.
    EXPECT_EQ(client->NumRecvQuePackets(), 0u);
    bool activity = false;
    // Called by hand because the ticker is off; activity reports that this pass moved something.
    ASSERT_TRUE(client->Handler(&activity));
    EXPECT_TRUE(activity);
    EXPECT_EQ(Payloads(*client), std::vector<std::string>{"after"});
}

TEST_F(CommRemoteTest, UntrustedPeersGetNoLocationPhase) {
    CCommRemoteClient::SetTrustedProxyAddresses({"10.1.2.3", "localhost", "1.2.3.256", "1.2.3.4x"});
    EXPECT_EQ(CCommRemoteClient::GetTrustedProxyAddresses(), std::vector<std::string>{"10.1.2.3"});
    EXPECT_TRUE(Logged("CCommRemoteClient::SetTrustedProxyAddresses: 'localhost' is not an IPv4 address, ignored."));
    EXPECT_TRUE(CCommRemoteClient::IsTrustedProxy(0x0A010203ul));
    EXPECT_FALSE(CCommRemoteClient::IsTrustedProxy(0x7F000001ul));

    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, peer;
    // The location is asked for, but the loopback peer is not on the list. The adoption still
    // succeeds and the client goes straight to reading packets.
    Adopt(*client, listener, peer, true);
    EXPECT_FALSE(client->GetClientLocationFromProxyFlag());
    EXPECT_TRUE(Logged("CCommRemoteClient::SetConnectFromSocket: Peer 127.0.0.1 is not a trusted proxy, no client "
                       "location is read from it (classname: CCommRemoteClient objectname: raw)"));
    std::string host;
    unsigned short port = 0;
    EXPECT_FALSE(client->GetClientLocationFromProxy(host, port));
    // Its record is taken for a packet header and refused.
    ASSERT_TRUE(SendRaw(peer.s, Ploc("10.0.0.1", "80")));
    ASSERT_TRUE(Pump([&] { return !client->IsConnected(); }));
    EXPECT_TRUE(Logged("PacketTransferHandler:(ValidateHeader()):Function failed."));
}

// Three ways for the phase to fail: nothing comes in time, the 48th byte of the record is wrong,
// or the proxy closes after four bytes.
TEST_F(CommRemoteTest, LocationPhaseFailuresEndTheConnection) {
    struct Case {
        std::string sent;
        bool closePeer;
        uint64_t advance;
        const char* logged;
    } cases[] = {
        {"", false, 15001, "Timeout when trying to get client ip/port from proxyserver."},
        {Ploc("10.0.0.1", "80").substr(0, 47) + "x", false, 0,
         "Trying to get client ip/port from proxyserver: Header is invalid."},
        {"PLOC", true, 0, "Trying to get client ip/port from proxyserver: socket disconnected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        std::unique_ptr<CCommRemoteClient> client(RawClient());
        Owned listener, proxy;
        Adopt(*client, listener, proxy, true);
        if (!c.sent.empty()) {
            ASSERT_TRUE(SendRaw(proxy.s, c.sent));
        }
        if (c.closePeer) SocketBase::Close(proxy.s, true);
        if (c.advance) {
            // For the time-out row this stops at 15000 ms, where the connection must still be up;
            // the next millisecond, 15001, ends it.
            clock.Advance(c.advance - 1);
            Settle(5);
            EXPECT_TRUE(client->IsConnected());
            clock.Advance(1);
        }
        ASSERT_TRUE(Pump([&] { return !client->IsConnected(); }));
        EXPECT_TRUE(Logged(std::string("CCommRemoteClient::SetConnectFromServer: ") + c.logged +
                           " (classname: CCommRemoteClient objectname: raw)"));
        EXPECT_FALSE(InSet(*client));
    }
}

TEST_F(CommRemoteTest, QueuedPacketsSurviveConnectExitButAdoptingEmptiesThem) {
    Owned listener;
    const unsigned short port = Listen(listener);
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    client->SetRemoteLocation("127.0.0.1", port);
    Owned first, second;
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(*client, listener, first));
    // With the ticker off the packet stays in the send queue instead of being written, so the
    // disconnect finds it there.
    SocketBase::SetTickRemoteClients(false);
    ASSERT_TRUE(client->SendRawData("kept", 4, false, true));
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(InSet(*client));
    EXPECT_EQ(client->NumSendQuePackets(), 1u);

    // Needed again before the second connection, which is to deliver the kept packet: 12 header
    // bytes and "kept" make the 16 read.
    SocketBase::SetTickRemoteClients(true);
    ASSERT_NO_FATAL_FAILURE(ConnectThrough(*client, listener, second));
    EXPECT_EQ(RecvRaw(second.s, 16), Raw("kept"));

    SocketBase::SetTickRemoteClients(false);
    ASSERT_TRUE(client->SendRawData("dropped", 7, false, true));
    client->Disconnect();
    Owned otherListener, peer;
    // Connecting out again goes to the same configured destination, while an adopted socket
    // belongs to a different peer, which must not receive what was queued for the last one.
    Adopt(*client, otherListener, peer);
    EXPECT_EQ(client->NumSendQuePackets(), 0u);
    EXPECT_FALSE(client->NeedProcessing());
}

TEST_F(CommRemoteTest, TickerPassesServiceOnlyWhileSwitchedOn) {
    std::unique_ptr<CCommRemoteClient> client(RawClient());
    Owned listener, peer;
    Adopt(*client, listener, peer);
    // A connection of another kind in the set is passed over.
    TestRemote other;
    ASSERT_TRUE(other.RegisterRemoteClient());
    SocketBase::SetTickRemoteClients(false);
    ASSERT_TRUE(SendRaw(peer.s, Raw("one")));
    Settle();
    // Sockets are still selected: the client's socket reports its data.
    EXPECT_TRUE(client->GetSocket()->GetReadEvent());
    EXPECT_EQ(client->NumRecvQuePackets(), 0u);
    SocketBase::SetTickRemoteClients(true);
    // A single pass is enough, as the data has been waiting in the socket since the switch was
    // turned off.
    Settle(1);
    EXPECT_EQ(Payloads(*client), std::vector<std::string>{"one"});

    // The ticker of one client.
    ASSERT_TRUE(SendRaw(peer.s, Raw("two")));
    // This overload is given the one client to service. The bound of 200 passes lets the test fail
    // instead of hanging when nothing arrives.
    for (int i = 0; i < 200 && client->NumRecvQuePackets() == 0; ++i) SocketTicker(5, *client);
    EXPECT_EQ(Payloads(*client), std::vector<std::string>{"two"});
}

// Bundles a server with the clients its callback creates. The callback is a static function, so
// the fixture travels as the context pointer. Members are destroyed in reverse order, which lets
// the clients go before the server.
struct ServerFixture {
    CCommRemoteServer server;
    std::vector<std::unique_ptr<CCommRemoteClient>> clients;
    CCommRemoteClient* busy = nullptr;  // an already connected client to offer connections to

    static bool Take(CCommRemoteServerBase* server, void* context, long number) {
        auto* self = static_cast<ServerFixture*>(context);
        EXPECT_EQ(number, 42);
        // A client that is already connected refuses the connection, and the false result tells
        // the server that nobody took it.
        if (self->busy) return self->busy->SetConnectFromServer(server);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetPacketTypes(true, false);
        // On failure the unique_ptr frees the new client; on success the server's pending socket
        // has moved into it.
        if (!client->SetConnectFromServer(server)) return false;
        self->clients.push_back(std::move(client));
        return true;
    }
};

// A server given an address listens there only; one that is not an IPv4
// address keeps it from listening.
TEST_F(CommRemoteTest, ServerListensOnTheAddressGiven) {
    CCommRemoteServer server;
    server.SetBindAddress("localhost");
    EXPECT_FALSE(server.StartListen());
    EXPECT_FALSE(server.RemoteServerRunning());
    EXPECT_TRUE(Logged("SocketBase::SetBindAddress: 'localhost' is not an IPv4 address."));

    // A failed start leaves the server reusable: another address and a second StartListen are
    // enough.
    server.SetBindAddress("127.0.0.1");
    ASSERT_TRUE(server.StartListen());
    const auto port = static_cast<unsigned short>(server.GetPort());
    EXPECT_TRUE(testsocket::Reaches("127.0.0.1", port));
    EXPECT_FALSE(testsocket::Reaches("127.0.0.2", port));
}

TEST_F(CommRemoteTest, ServerHandsConnectionsToItsCallbackAndShutsTheRest) {
    ServerFixture f;
    f.server.SetObjName("server");
    f.server.SetPort(70000);
    EXPECT_FALSE(f.server.StartListen());
    EXPECT_TRUE(Logged("CCommRemoteServer::StartListen: Invalid port 70000"));
    EXPECT_FALSE(f.server.ExecuteCallback());
    EXPECT_TRUE(Logged("CCommRemoteServerBase::ExecuteCallback: server is not running, this object is not listening "
                       "(classname: CCommRemoteServer objectname: server)"));

    // Port 0 lets the system choose a free one, and GetPort then returns the real number, which
    // the connections below need.
    f.server.SetPort(0);
    f.server.SetReuseAddress(true);
    ASSERT_TRUE(f.server.StartListen());
    ASSERT_TRUE(f.server.RemoteServerRunning());
    const long port = f.server.GetPort();
    ASSERT_NE(port, 0);

    // Without a callback, and with a callback that cannot take it, every
    // connection is shut at once.
    auto shut = [&] {
        Owned peer(new Socket);
        EXPECT_TRUE(peer->Connect("127.0.0.1", static_cast<unsigned short>(port)));
        char byte;
        unsigned long got = 0;
        return Pump([&] {
            EXPECT_TRUE(f.server.Handler());
            // A connect still under way does not count as connected either, so the end is looked
            // for only after the connection has been up.
            return peer->Connected() && (!peer->Recv(&byte, got, 1) || !peer->Connected());
        });
    };
    EXPECT_TRUE(shut());
    EXPECT_TRUE(Logged("CCommRemoteServer::NonBlockedHandler: connection was rejected (classname: CCommRemoteServer "
                       "objectname: server)"));

    f.server.SetCallbackFunction(&ServerFixture::Take, &f, 42);
    std::unique_ptr<CCommRemoteClient> busy(RawClient());
    Owned listener, peer;
    Adopt(*busy, listener, peer);
    f.busy = busy.get();
    EXPECT_TRUE(shut());
    EXPECT_TRUE(Logged("CCommRemoteClient::SetConnectFromServer: connected is true,  this object is already "
                       "connected (classname: CCommRemoteClient objectname: raw)"));
    // The refused connection must not stay behind in the server, where it could be mistaken for
    // the next one.
    EXPECT_EQ(f.server.GetConnectedSocket(), nullptr);

    // A callback that takes the connection.
    f.busy = nullptr;
    Owned taken(new Socket);
    ASSERT_TRUE(taken->Connect("127.0.0.1", static_cast<unsigned short>(port)));
    ASSERT_TRUE(Pump([&] {
        EXPECT_TRUE(f.server.Handler());
        return !f.clients.empty();
    }));
    EXPECT_EQ(f.server.GetConnectedSocket(), nullptr);
    ASSERT_TRUE(SendRaw(taken.s, Raw("hello")));
    ASSERT_TRUE(Pump([&] { return f.clients[0]->NumRecvQuePackets() == 1; }));
    unsigned long address = 0;
    unsigned short takenPort = 0;
    ASSERT_TRUE(taken->GetAddressPort(address, takenPort, true));
    // The two ends must mirror each other: the client's remote port is the connecting socket's own
    // port, and its local port is the one the server listens on.
    EXPECT_EQ(f.clients[0]->GetRemotePort(), takenPort);
    EXPECT_EQ(f.clients[0]->GetLocalPort(), port);

    f.server.Close();
    EXPECT_FALSE(f.server.RemoteServerRunning());
    // After Close the handler reports failure and logs it, so a loop that keeps polling a closed
    // server notices.
    EXPECT_FALSE(f.server.Handler());
    EXPECT_TRUE(Logged("CCommRemoteServer::NonBlockedHandler: running is false, this object is not listening"));
}

} // namespace
