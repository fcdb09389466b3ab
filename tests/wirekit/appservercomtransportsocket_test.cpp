/*
 * Tests the transport that carries a channel over a TCP socket, against real listeners on the
 * local host. Connect either blocks until the link is up or only starts it, and then
 * ConnectHandler has to be called until it reports the outcome; Send and Receive work on the
 * socket that results, or on one handed over through Attach. A configured proxy is dialled instead
 * of the host and is told the real destination in a record sent ahead of the first payload. The
 * last test covers switching a channel between this transport and the loop-back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/wirekit/testsocket.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/appserver/appservercomtransport.h"
#include "wirekit/sockets/proxylocation.h"
#include "basekit/foundation/codecs/quicklz.h"

namespace {

using testsocket::Owned;

// A clock whose every reading is later by step milliseconds: a connect that
// never completes meets its time-out after a bounded number of passes.
class SteppingClock : public platform::ManualClock {
public:
    explicit SteppingClock(uint64_t step) : step_(step) {}
    // Time moves before it is read, so even a loop that never sleeps sees it pass.
    uint64_t MonotonicMs() override {
        Advance(step_);
        return ManualClock::MonotonicMs();
    }

private:
    uint64_t step_;
};

class SocketTransportTest : public testsocket::SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        glb->minFrameTime = 5;
    }
    static bool LoggedError(const std::string& line) {
        return Logged("com.appservercomtransportsocket - ERROR " + line);
    }
    static AppServerConnectInfo Settings(unsigned short port) {
        AppServerConnectInfo info;
        // EXPECT, not ASSERT: an ASSERT macro returns without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(info.Init("127.0.0.1", port));
        return info;
    }
    // Accepts the transport's connection on the listener.
    static void Accept(Owned& listener, Owned& server) {
        // Accept can succeed with no connection there yet, so it is repeated until the pointer is
        // filled. A failed ASSERT ends only this helper; the calling test goes on.
        ASSERT_TRUE(Pump([&] {
            if (!server.s) {
                EXPECT_TRUE(listener->Accept(server.s));
            }
            return server.s != nullptr;
        }));
    }
    // Everything the server end reads until want bytes have arrived.
    static std::string ServerRead(Owned& server, size_t want) {
        std::string data(want, '\0');
        unsigned long got = 0;
        // got carries over between passes, so each Recv appends. If the bytes do not come, Pump
        // gives up and a shorter string is returned, which fails the caller's comparison.
        Pump([&] {
            EXPECT_TRUE(server->Recv(data.data(), got, want));
            return got == want;
        });
        data.resize(got);
        return data;
    }
    static std::string Receive(AppServerCommTransportBase& transport, size_t want, bool* ok = nullptr) {
        std::string data(want, '\0');
        unsigned long got = 0;
        bool result = true;
        // The loop must end at got == want, because Receive refuses a position equal to the size.
        // It also stops on the first failure, and after 2000 passes if too little arrives.
        for (int i = 0; i < 2000 && result && got < want; ++i) {
            transport.WaitForReadEvent(5);
            result = transport.Receive(reinterpret_cast<unsigned char*>(data.data()), got, want);
        }
        if (ok) *ok = result;
        data.resize(got);
        return data;
    }
};

TEST_F(SocketTransportTest, ExchangeAfterANonBlockingConnect) {
    Owned listener, server;
    AppServerConnectInfo info = Settings(Listen(listener));
    info.SetProxyHost("", true);  // the compress-proxy flag without a proxy changes nothing
    AppServerCommTransportSocket transport;
    EXPECT_EQ(transport.GetType(), APP_TRANSPORT_TYPE_SOCKET);
    EXPECT_FALSE(transport.IsConnected());

    // This only starts the connect; the calls to ConnectHandler carry it through, and the first of
    // them still reports it as under way.
    ASSERT_TRUE(transport.Connect(info, false));
    EXPECT_EQ(transport.ConnectHandler(info), APP_CONNECT_HANDLER_RESULT_CONNECTING);
    ASSERT_TRUE(Pump([&] { return transport.ConnectHandler(info) == APP_CONNECT_HANDLER_RESULT_CONNECTED; }));
    EXPECT_TRUE(transport.IsConnected());
    // The system completes the handshake from the listener's queue, so the client can be connected
    // before anyone accepts.
    Accept(listener, server);

    std::string request = "<request/>";
    unsigned long pos = 0;
    ASSERT_TRUE(transport.Send(reinterpret_cast<unsigned char*>(request.data()), pos, request.size(), true));
    EXPECT_EQ(pos, request.size());
    EXPECT_EQ(ServerRead(server, request.size()), request);

    const std::string answer = "<answer>done</answer>";
    unsigned long sent = 0;
    ASSERT_TRUE(server->Send(answer.data(), sent, answer.size()));
    ASSERT_EQ(sent, answer.size());
    EXPECT_EQ(Receive(transport, answer.size()), answer);

    ASSERT_TRUE(transport.Disconnect());
    EXPECT_FALSE(transport.IsConnected());
}

TEST_F(SocketTransportTest, BlockingConnects) {
    Owned listener;
    AppServerConnectInfo info = Settings(Listen(listener));
    AppServerCommTransportSocket transport;
    ASSERT_TRUE(transport.Connect(info, true));
    EXPECT_TRUE(transport.IsConnected());

    Owned closed;
    const unsigned short port = Listen(closed);
    // Listening first yields a free port number, and closing the listener makes connects to it
    // refused.
    closed->Close(true);  // nobody listens there any more
    AppServerConnectInfo refused = Settings(port);
    // The transport is still connected from the first Connect; a failed second one leaves it
    // without a connection.
    EXPECT_FALSE(transport.Connect(refused, true));
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Connect: Blocked connect handler failed (host: 127.0.0.1, "
                            "port: " +
                            std::to_string(port) +
                            ", proxy host: N/A, proxy port: 0, SSL: 0, connect timeout: 30000)."));
    EXPECT_EQ(transport.ConnectHandler(refused), APP_CONNECT_HANDLER_RESULT_FAILED);
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::ConnectHandler: Non blocked handler call failed (host: "
                            "127.0.0.1, port: " +
                            std::to_string(port) + ", proxy host: N/A, proxy port: 0, SSL: 0)."));
}

TEST_F(SocketTransportTest, BlockingConnectThatNeverCompletesTimesOutQuietly) {
    // A listener whose accept queue is full drops further connection
    // requests, so the next connect stays in progress.
    Owned listener(new Socket);
    ASSERT_TRUE(listener->Listen(0, true, 0));
    unsigned long address = 0;
    unsigned short port = 0;
    ASSERT_TRUE(listener->GetAddressPort(address, port, true));
    Owned fill[2];
    // Nobody accepts these two, so they stay in the listener's queue and take up its room.
    for (Owned& f : fill) {
        f.s = new Socket;
        ASSERT_TRUE(f->Connect("127.0.0.1", port));
    }
    Pump([&] { return fill[0]->Connected() && fill[1]->Connected(); }, 200);

    SteppingClock stepping(10);
    // Installed only after the fillers were pumped, and declared after stepping so that it is
    // destroyed first and never refers to a dead clock.
    platform::ScopedClock scoped(stepping);
    glb->minFrameTime = 1;
    AppServerConnectInfo info = Settings(port);
    // At 10 ms a reading, 200 ms are used up after about 20 readings, so the test needs little
    // real waiting.
    info.SetConnectTimeout(200);
    AppServerCommTransportSocket transport;
    EXPECT_FALSE(transport.Connect(info, true));
    // A time-out returns false without the error line that a refused connect logs.
    EXPECT_FALSE(Logged("Blocked connect handler failed"));
    EXPECT_FALSE(transport.IsConnected());
}

TEST_F(SocketTransportTest, ConnectsThroughAProxy) {
    Owned proxy, server;
    const unsigned short proxyPort = Listen(proxy);
    AppServerConnectInfo info = Settings(4242);
    ASSERT_TRUE(info.SetHost("10.1.2.3"));
    ASSERT_TRUE(info.SetProxyHost("127.0.0.1", false));
    info.SetProxyPort(proxyPort);
    AppServerCommTransportSocket transport;
    ASSERT_TRUE(transport.Connect(info, true));
    EXPECT_STREQ(info.GetCurrentProxyHost(), "127.0.0.1");
    Accept(proxy, server);

    std::string request = "x";
    unsigned long pos = 0;
    ASSERT_TRUE(transport.Send(reinterpret_cast<unsigned char*>(request.data()), pos, 1, true));
    ProxyLocation expected;
    ASSERT_TRUE(expected.SetLocation("10.1.2.3", 4242));
    std::string announced(expected.Bytes(), ProxyLocation::kSize);
    // One read of kSize + 1 bytes checks the order too: the whole record comes first, and the
    // payload byte follows it directly.
    EXPECT_EQ(ServerRead(server, ProxyLocation::kSize + 1), announced + "x");
}

TEST_F(SocketTransportTest, ACompressingProxyConnectionSendsQuickLzBlocks) {
    Owned proxy, server;
    const unsigned short proxyPort = Listen(proxy);
    AppServerConnectInfo info = Settings(4242);
    ASSERT_TRUE(info.SetHost("10.1.2.3"));
    ASSERT_TRUE(info.SetProxyHost("127.0.0.1", true));
    info.SetProxyPort(proxyPort);
    ASSERT_TRUE(info.GetCompressProxy());
    AppServerCommTransportSocket transport;
    ASSERT_TRUE(transport.Connect(info, true));
    Accept(proxy, server);
    std::string request = "x";
    unsigned long pos = 0;
    ASSERT_TRUE(transport.Send(reinterpret_cast<unsigned char*>(request.data()), pos, 1, true));

    // The location record travels as the stream's first block.
    std::string head = ServerRead(server, 3);
    ASSERT_EQ(head.size(), 3u);
    // The second header byte holds the length of the whole block with its 3 header bytes, so a
    // value of 20 means 17 more to read. The cast to unsigned char keeps a length above 127 from
    // turning negative.
    std::string block = head + ServerRead(server, static_cast<unsigned char>(head[1]) - 3u);
    // The decoder carries its history in this memory; the first block of a stream has none, so it
    // starts zeroed.
    std::vector<char> state(static_cast<size_t>(qlz_get_setting(2)), 0);
    std::string plain(ProxyLocation::kSize, '\0');
    ASSERT_EQ(qlz_decompress_bounded(block.data(), block.size(), plain.data(), plain.size(), state.data()),
              ProxyLocation::kSize);
    ProxyLocation expected;
    ASSERT_TRUE(expected.SetLocation("10.1.2.3", 4242));
    EXPECT_EQ(plain, std::string(expected.Bytes(), ProxyLocation::kSize));
}

TEST_F(SocketTransportTest, TlsConnectionsStart) {
    Owned listener;
    AppServerConnectInfo info = Settings(Listen(listener));
    info.SetSSL(true);
    AppServerCommTransportSocket transport;
    // Nobody accepts or answers at the listener, so the TLS handshake cannot finish; only the
    // start of the connect is checked.
    EXPECT_TRUE(transport.Connect(info, false));
    EXPECT_FALSE(LoggedError("AppServerCommTransportSocket::Connect: Failed to connect socket."));
}

TEST_F(SocketTransportTest, APeerThatClosesEndsTheConnection) {
    Owned listener, server;
    AppServerConnectInfo info = Settings(Listen(listener));
    AppServerCommTransportSocket transport;
    transport.Init(true);
    ASSERT_TRUE(transport.Connect(info, true));
    Accept(listener, server);
    SocketBase::Close(server.s, true);

    bool ok = true;
    // The close arrives as a failed Receive, which ends the loop in the helper early. The
    // transport drops its socket at that point, so the later Send finds none.
    EXPECT_EQ(Receive(transport, 10, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_TRUE(Logged("com.appservercomtransportsocket - INFO AppServerCommTransportSocket::Receive: Disconnect."));
    unsigned char byte = 'x';
    unsigned long pos = 0;
    EXPECT_FALSE(transport.Send(&byte, pos, 1, false));
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Send: No socket."));
}

TEST_F(SocketTransportTest, Refusals) {
    AppServerCommTransportSocket transport;
    AppServerConnectInfo none;
    EXPECT_FALSE(transport.Connect(none, true));
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Connect: No host."));
    EXPECT_EQ(transport.ConnectHandler(none), APP_CONNECT_HANDLER_RESULT_FAILED);
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::ConnectHandler: No host."));
    unsigned char buffer[4] = {};
    unsigned long pos = 0;
    EXPECT_FALSE(transport.Receive(buffer, pos, 4));
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Receive: No socket."));
    SocketBase* nothing = nullptr;
    EXPECT_FALSE(transport.Attach(nothing));
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Attach: Socket not given."));

    Owned listener, client, server;
    ConnectPair(listener, client, server);
    // Attach takes the socket over and clears the caller's pointer, so Owned will not release it a
    // second time.
    ASSERT_TRUE(transport.Attach(server.s));
    EXPECT_EQ(server.s, nullptr);
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_FALSE(transport.Receive(nullptr, pos, 4));
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Receive: No buffer (pubDest: -, ulSize: 4)."));
    pos = 4;
    EXPECT_FALSE(transport.Receive(buffer, pos, 4));
    EXPECT_TRUE(LoggedError(
        "AppServerCommTransportSocket::Receive: Position is larger or equal to size (ulPos: 4, ulSize: 4)."));
    // Position and size are both wrong here; the log shows that the buffer and size check comes
    // before the position check.
    EXPECT_FALSE(transport.Send(buffer, pos, 0, false));
    EXPECT_TRUE(LoggedError("AppServerCommTransportSocket::Send: No buffer (pubSource: -, ulSize: 0)."));
    EXPECT_FALSE(transport.Send(buffer, pos, 4, false));
    EXPECT_TRUE(LoggedError(
        "AppServerCommTransportSocket::Send: Position is larger or equal to size (ulPos: 4, ulSize: 4)."));
    EXPECT_TRUE(transport.IsConnected());  // refused arguments leave the connection alone
}

// The channel's default transport and the loop-back's refusal of it.
class TestChannel : public AppServerComm {
public:
    AppServerCommTransportBase* Transport() { return m_pTransport; }
};

TEST_F(SocketTransportTest, ALoopBackToAPeerOnItsSocketTransportIsRefused) {
    TestChannel client, peer;
    EXPECT_EQ(client.Transport()->GetType(), APP_TRANSPORT_TYPE_SOCKET);
    ASSERT_TRUE(client.RegisterLoopBack(&peer));
    unsigned char byte = 'x';
    unsigned long pos = 0;
    // peer was never registered and still has its socket transport, which the loop-back cannot
    // deliver into, so the send is refused.
    EXPECT_FALSE(client.Transport()->Send(&byte, pos, 1, false));
    EXPECT_TRUE(Logged("com.appservercomtransportloopback - ERROR AppServerCommTransportLoopBack::Send: Loopback "
                       "transport object of wrong type."));

    // A socket handed to the loop-back is taken and closed.
    Owned listener, other, server;
    ConnectPair(listener, other, server);
    ASSERT_TRUE(client.Transport()->Attach(server.s));
    EXPECT_EQ(server.s, nullptr);
    EXPECT_TRUE(client.Transport()->IsConnected());

    // Registering null undoes the loop-back and gives the channel a socket transport again.
    ASSERT_TRUE(client.RegisterLoopBack(nullptr));
    EXPECT_EQ(client.Transport()->GetType(), APP_TRANSPORT_TYPE_SOCKET);
}

} // namespace
