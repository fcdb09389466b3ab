// A client process and a server process, each a comm context of its own in
// this thread, connected on loopback plainly, over TLS, and compressed (also
// inside TLS) through a forwarding proxy of the test's own. After the
// connect, only the socket ticker of each process moves anything.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/wirekit/testnode.h"
#include "tests/wirekit/testremote.h"
#include "tests/wirekit/testsocket.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/proxylocation.h"
#include "wirekit/sockets/sslsocket.h"
#include "wirekit/comm/timediff.h"

namespace {

using testremote::UseContext;
using testsocket::Owned;

// A forwarding proxy: a compressed listener (over TLS when asked) whose
// connection first carries the destination's location record in its
// expanded stream. It connects on plainly to that destination, announces
// the client's own address there, and then copies bytes both ways.
class Relay {
public:
    explicit Relay(bool tls) {
        if (tls) {
            auto* listener = new CompressedSocket<SSLSocket>;
            listener->SetKeyFile(testtls::Abs("server.key"));
            listener->SetCertificateFile(testtls::Abs("good.pem"));
            listener_.s = listener;
        } else {
            listener_.s = new CompressedSocket<Socket>;
        }
        unsigned long address = 0;
        EXPECT_TRUE(listener_->SetBindAddress("127.0.0.1"));
        EXPECT_TRUE(listener_->Listen(0, true, 4));
        EXPECT_TRUE(listener_->GetAddressPort(address, port_, true));
    }
    unsigned short Port() const { return port_; }

    void Step() {
        if (!in_.s) {
            listener_->Accept(in_.s);
            return;
        }
        if (!out_.s) {
            in_->Recv(destination_.Bytes(), destinationRead_, ProxyLocation::kSize);
            if (destinationRead_ < ProxyLocation::kSize) return;
            std::string host;
            unsigned short port = 0;
            EXPECT_TRUE(destination_.GetLocation(host, port));
            out_.s = new Socket;
            EXPECT_TRUE(out_->Connect(host, port));
            unsigned long address = 0;
            unsigned short clientPort = 0;
            EXPECT_TRUE(in_->GetAddressPort(address, clientPort, false));
            toOut_ = testremote::Ploc(SocketBase::AddressToIP(address), std::to_string(clientPort));
            return;
        }
        Drain(in_.s, toOut_);
        if (!out_->Connected()) return;
        Drain(out_.s, toIn_);
        Flush(out_.s, toOut_);
        Flush(in_.s, toIn_);
    }

private:
    static void Drain(SocketBase* s, std::string& into) {
        char buffer[1 << 16];
        for (int i = 0; i < 64; ++i) {
            unsigned long got = 0;
            if (!s->Recv(buffer, got, sizeof buffer) || got == 0) return;
            into.append(buffer, got);
        }
    }
    static void Flush(SocketBase* s, std::string& from) {
        unsigned long sent = 0;
        if (s->Send(from.data(), sent, from.size())) from.erase(0, sent);
    }

    Owned listener_, in_, out_;
    unsigned short port_ = 0;
    ProxyLocation destination_;
    unsigned long destinationRead_ = 0;
    std::string toOut_, toIn_;
};

enum class Kind { Plain, Tls, CompressedProxy, CompressedTlsProxy };

using testnode::Send;
using testnode::Take;

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class CommRemoteEndToEndTest : public testsocket::SocketTest, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        tls_ = GetParam() == Kind::Tls || GetParam() == Kind::CompressedTlsProxy;
        proxy_ = GetParam() == Kind::CompressedProxy || GetParam() == Kind::CompressedTlsProxy;
        if (tls_) testtls::MakeCertificates();
    }
    void TearDown() override {
        clientNode_.reset();
        serverNode_.reset();
        client_.reset();
        accepted_.clear();
        server_.reset();
        relay_.reset();
        SSLSocket::SetDefaultCAVerifyFile("");
        CCommRemoteClient::SetMaxPacketSize(compressedsocket::kDefaultMaxPacketSize);
        SocketTest::TearDown();
    }

    static bool Accept(CCommRemoteServerBase* server, void* context, long) {
        auto* self = static_cast<CommRemoteEndToEndTest*>(context);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetObjName("accepted");
        client->SetPacketTypes(true, true);
        if (!client->SetConnectFromServer(server)) return false;
        self->accepted_.push_back(std::move(client));
        return true;
    }

    // One frame of each process: the server polls its listener, the relay
    // copies, and each runs its socket ticker.
    void Frame() {
        {
            UseContext use(serverCtx_);
            server_->Handler();
            SocketTicker(1);
        }
        if (relay_) {
            UseContext use(relayCtx_);
            relay_->Step();
            SocketTicker(1);
        }
        UseContext use(clientCtx_);
        SocketTicker(1);
    }
    template <class Done>
    bool Run(Done done, int frames = 20000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    // Server and its node, relay, client and its node; true when the
    // client is connected and both sides know the other's node.
    void Connect() {
        {
            UseContext use(serverCtx_);
            server_ = std::make_unique<CCommRemoteServer>();
            server_->SetPort(0);
            server_->SetCallbackFunction(&Accept, this, 0);
            // Through the proxy, TLS ends at the proxy, which connects on plainly.
            if (tls_ && !proxy_) server_->SetEncryption(true, testtls::Abs("server.key"), testtls::Abs("good.pem"));
            server_->SetClientLocationFromProxy(proxy_);
            ASSERT_TRUE(server_->StartListen());
            serverNode_ = std::make_unique<CCommNode>(false, "Table");
            serverNode_->SetId(7);
            ASSERT_TRUE(serverNode_->InitCommNode(CNODE_SERVER));
        }
        if (proxy_) {
            UseContext use(relayCtx_);
            relay_ = std::make_unique<Relay>(tls_);
        }
        UseContext use(clientCtx_);
        client_ = std::make_unique<CCommRemoteClient>();
        client_->SetObjName("client");
        client_->SetPacketTypes(true, true);
        client_->SetRemoteLocation("127.0.0.1", server_->GetPort());
        client_->SetEncryption(tls_);
        if (proxy_) client_->SetProxy("127.0.0.1", relay_->Port(), true);
        clientNode_ = std::make_unique<CCommNode>(false, "Table");
        clientNode_->SetId(7);
        ASSERT_TRUE(clientNode_->InitCommNode(CNODE_CLIENT));
        ASSERT_TRUE(client_->Startup());
        // The client trusts the test's authority; the server and the relay,
        // made before, ask for no client certificate.
        SSLSocket::SetDefaultCAVerifyFile(tls_ ? testtls::Abs("ca.pem") : "");
        ASSERT_TRUE(client_->Connect());
        SSLSocket::SetDefaultCAVerifyFile("");
        bool connected = false;
        ASSERT_TRUE(Run([&] {
            UseContext inClient(clientCtx_);
            if (!connected) {
                EXPECT_TRUE(client_->ConnectHandler(connected));
            }
            return connected;
        }));
        ASSERT_TRUE(Run([&] {
            return accepted_.size() == 1 && accepted_[0]->OtherSideNodes_Get("Table") &&
                   client_->OtherSideNodes_Get("Table");
        }));
    }

    // Sends a raw packet with that payload from one side and returns what
    // the other side received ("<none>" when nothing came).
    std::string Transfer(CCommRemoteClient& from, CCommRemoteClient& to, const std::string& payload) {
        EXPECT_TRUE(from.SendRawData(payload.data(), payload.size(), true, true));
        std::string received = "<none>";
        Run([&] {
            char* data = nullptr;
            unsigned long size = 0;
            if (!to.RecvRawData(data, size)) return !to.IsConnected();
            received.assign(data, size);
            delete[] data;
            return true;
        });
        return received;
    }

    // Declared first: the contexts outlive everything that points to them.
    xCommCtx serverCtx_, relayCtx_, clientCtx_;
    bool tls_ = false;
    bool proxy_ = false;
    std::unique_ptr<CCommRemoteServer> server_;
    std::vector<std::unique_ptr<CCommRemoteClient>> accepted_;
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<CCommRemoteClient> client_;
    std::unique_ptr<CCommNode> serverNode_, clientNode_;
};

TEST_P(CommRemoteEndToEndTest, NodesTalkMeasureTheirOffsetAndPacketsUpToTheCapPass) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CCommRemoteClient& accepted = *accepted_[0];

    // The server learns the real client's address only from the proxy.
    std::string host;
    unsigned short port = 0;
    EXPECT_EQ(accepted.GetClientLocationFromProxy(host, port), proxy_);
    if (proxy_) {
        EXPECT_EQ(host, "127.0.0.1");
        EXPECT_EQ(port, client_->GetLocalPort());
    }

    ASSERT_TRUE(Send(*clientNode_, "bet"));
    ASSERT_TRUE(Run([&] { return serverNode_->IsDataAvailable(false); }));
    EXPECT_EQ(Take(*serverNode_), "bet");
    ASSERT_TRUE(Send(*serverNode_, "welcome"));
    ASSERT_TRUE(Run([&] { return clientNode_->IsDataAvailable(false); }));
    EXPECT_EQ(Take(*clientNode_), "welcome");

    // The two ends measure the offset of their ticks. Both processes read
    // the one test clock, so it must come out within the measurement's
    // uncertainty: half the round trip plus a frame.
    std::unique_ptr<CTimeDiffClient> timeClient;
    std::unique_ptr<CTimeDiffServer> timeServer;
    {
        UseContext use(clientCtx_);
        timeClient = std::make_unique<CTimeDiffClient>("TD", "", 1, 0, 0, false);
        timeClient->SetId(1);
        ASSERT_TRUE(timeClient->Init());
    }
    {
        UseContext use(serverCtx_);
        timeServer = std::make_unique<CTimeDiffServer>("TD", "", 1, 0, 0, false);
        timeServer->SetId(1);
        ASSERT_TRUE(timeServer->Init());
    }
    ASSERT_TRUE(Run([&] {
        return accepted.OtherSideNodes_Get(timeClient->GetName()) && client_->OtherSideNodes_Get(timeServer->GetName());
    }));
    const uint64_t requested = clock.MonotonicMs();
    ASSERT_TRUE(Run([&] {
        // A frame of the main loop: time passes and the latest tick follows.
        clock.Advance(10);
        Tick(true).Update();
        EXPECT_TRUE(timeClient->Handler()) << timeClient->GetErrorMsg();
        EXPECT_TRUE(timeServer->Handler()) << timeServer->GetErrorMsg();
        return timeClient->IsClientDone() && timeServer->IsClientDone();
    }, 2000));
    const uint64_t roundTrip = clock.MonotonicMs() - requested;
    EXPECT_LE(timeClient->GetLagObj().GetOffset(), roundTrip / 2 + 10);
    EXPECT_FALSE(timeServer->ReachedTimeout());
    timeClient->Exit();
    timeServer->Exit();

    // More than one transfer step's worth, incompressible.
    const std::string bulk = RandomBytes(1500000, 1);
    EXPECT_TRUE(Transfer(*client_, accepted, bulk) == bulk);
    EXPECT_TRUE(Transfer(accepted, *client_, bulk) == bulk);

    // A packet of exactly the cap passes every kind of connection in both
    // directions; one byte more ends the connection at the receiver.
    const unsigned long cap = 256 * 1024;
    CCommRemoteClient::SetMaxPacketSize(cap);
    const std::string largest = RandomBytes(cap - 12, 2);
    EXPECT_TRUE(Transfer(*client_, accepted, largest) == largest);
    EXPECT_TRUE(Transfer(accepted, *client_, largest) == largest);
    EXPECT_TRUE(Transfer(*client_, accepted, largest + "x") == "<none>");
    EXPECT_FALSE(accepted.IsConnected());
    EXPECT_TRUE(Logged("PacketTransferHandler: Packet of 262145 bytes is larger than the maximum packet size of "
                       "262144 bytes, discarding it."));
    EXPECT_TRUE(serverCtx_.m_remoteClients.empty());
}

INSTANTIATE_TEST_SUITE_P(Connections, CommRemoteEndToEndTest,
                         ::testing::Values(Kind::Plain, Kind::Tls, Kind::CompressedProxy, Kind::CompressedTlsProxy),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             switch (info.param) {
                             case Kind::Plain: return "Plain";
                             case Kind::Tls: return "Tls";
                             case Kind::CompressedProxy: return "CompressedProxy";
                             default: return "CompressedTlsProxy";
                             }
                         });

} // namespace
