#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testenv.h"
#include "tests/wirekit/testcomm.h"
#include "wirekit/comm/commbase.h"
#include "wirekit/comm/timediff.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One end of a connection without transport; the test carries the packets
// to the peer and keeps their bytes.
class Link : public TestRemote {
public:
    explicit Link(xCommCtx* ctx) { m_ctx = ctx; }

    void PumpTo(Link& peer) {
        SendHandler();
        for (SXPacket* p : m_outgoing) {
            unsigned long size = 0;
            p->GetPacketSize(size);
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            carried.emplace_back(b, b + size);
        }
        peer.m_incoming.splice(peer.m_incoming.end(), m_outgoing);
        peer.RecvHandler();
    }

    std::vector<Bytes> carried;
};

// The nodes of a given comm context (a process of its own).
template <typename Base>
class On : public Base {
public:
    On(xCommCtx* ctx, const char* name, const char* second = "", long a = 0, long b = 0, long c = 0)
        : Base(name, second, a, b, c, false) {
        if (ctx) this->m_ctx = ctx;
    }
    void Detach() { this->m_ctx = nullptr; }
};
using Client = On<CTimeDiffClient>;
using Server = On<CTimeDiffServer>;

class TimeDiffTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // One frame of the main loop: time passes and the latest tick follows.
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        Tick(true).Update();
    }
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }
    static std::string Error(const CTimeDiffNode& node) {
        return node.GetErrorMsg() ? node.GetErrorMsg() : "<none>";
    }
};

// A peer node that plays the other end with messages of the test's choice.
bool SendText(CCommNode& node, const std::string& text) {
    return node.SendInit() && node.SendPacket(const_cast<char*>(text.data()), text.size(), false) == 1;
}

TEST_F(TimeDiffTest, LagTakesTheServerTickAtHalfTheRoundTrip) {
    struct Case {
        const char* what;
        uint32_t start;  // local tick at the request
        uint32_t roundTrip;
        uint32_t serverTick;
        uint32_t offset;
        bool localAhead;
    } cases[] = {
        {"server 1000 behind", 10000, 100, 10050 - 1000, 1000, true},
        {"server 5000 ahead", 10000, 100, 10050 + 5000, 5000, false},
        {"in step, no delay", 7000, 0, 7000, 0, true},
        {"odd round trip", 7000, 101, 7050, 1, true},
        {"local counter wraps", 0xFFFFFFC0u, 100, 0x7FFFFFF0u, 0x7FFFFFFEu, false},
        {"server estimate wraps", 5000, 100, 0xFFFFFFF0u, 5066, true},
        {"both sides of the wrap", 0xFFFFFFACu, 100, 0xFFFFFF00u, 0xFFFFFF22u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.SetMonotonic(0x500000000ull + c.start);
        Lag lag;
        clock.Advance(c.roundTrip);
        lag.SetServerTick(c.serverTick);
        EXPECT_EQ(lag.GetServerTick(), c.serverTick);
        EXPECT_EQ(lag.GetOffset(), c.offset);
        EXPECT_EQ(lag.IsLocalAhead(), c.localAhead);
        const uint32_t half = c.roundTrip / 2;
        EXPECT_EQ(lag.ElapsedSince(c.serverTick), half);

        // Later server ticks, across the wrap where the case has one.
        clock.Advance(250);
        EXPECT_EQ(lag.ElapsedSince(c.serverTick), half + 250);
        EXPECT_EQ(lag.ElapsedSince(c.serverTick + half + 200), 50u);
        EXPECT_EQ(lag.ElapsedSince(c.serverTick + half + 1000), 0u);  // still ahead
    }
}

// Two processes, each with its comm context, connected by a pair of links;
// the main loop ticks both nodes and carries their packets every frame.
TEST_F(TimeDiffTest, ClientAndServerMeasureThroughAConnection) {
    xCommCtx clientCtx, serverCtx;
    Link clientLink(&clientCtx), serverLink(&serverCtx);
    ASSERT_TRUE(clientLink.RegisterRemoteClient());
    ASSERT_TRUE(serverLink.RegisterRemoteClient());
    Client client(&clientCtx, "TD", "", 0, 0, 0);
    Server server(&serverCtx, "TD", "", 0, 0, 0);
    client.SetId(1);
    server.SetId(1);
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(server.Init());

    // The counter is about to wrap: the answer carries every bit of it.
    clock.SetMonotonic(0xFFFFFFFFull - 30);
    Tick(true).Update();
    int frames = 0;
    for (; frames < 10 && !(client.IsClientDone() && server.IsClientDone()); ++frames) {
        Frame(30);
        ASSERT_TRUE(client.Handler()) << Error(client);
        clientLink.PumpTo(serverLink);
        ASSERT_TRUE(server.Handler()) << Error(server);
        serverLink.PumpTo(clientLink);
    }
    EXPECT_EQ(frames, 3);  // request and answer, reading the answer, "Done"
    EXPECT_EQ(Error(client), "<none>");
    EXPECT_EQ(Error(server), "<none>");

    // Asked at 0xFFFFFFFF, answered in the same frame, read 30 ms later.
    const Lag& lag = client.GetLagObj();
    EXPECT_EQ(lag.GetServerTick(), 0xFFFFFFFFu);
    EXPECT_EQ(lag.GetOffset(), 15u);
    EXPECT_TRUE(lag.IsLocalAhead());
    EXPECT_TRUE(Logged("com.timediff - INFO Timediff request sent to server."));
    EXPECT_TRUE(Logged("com.timediff - INFO Timediff succededed. Lag is 15 ms at this moment."));

    // The answer as it went over the wire: node data of the server node,
    // the text of one item with the server's latest tick.
    const std::string text = "RequestTimeAnswer = 4294967295\n";
    Bytes answer = {0x50, 0x43, 0x4B, 0x54, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E,  // PCKT, 62 bytes
                    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,  // id, session, server
                    0x00, 0x00, 0x00, 0x02, 'T',  'D',  0x00};                              // name
    answer.insert(answer.end(), text.begin(), text.end());
    ASSERT_FALSE(serverLink.carried.empty());
    EXPECT_EQ(serverLink.carried.back(), answer);
    const std::string request = "RequestTime\n", done = "Done\n";
    ASSERT_GE(clientLink.carried.size(), 2u);
    const Bytes& sentDone = clientLink.carried.back();
    const Bytes& sentRequest = clientLink.carried[clientLink.carried.size() - 2];
    EXPECT_EQ(std::string(sentRequest.begin() + 31, sentRequest.end()), request);
    EXPECT_EQ(std::string(sentDone.begin() + 31, sentDone.end()), done);

    // Finished ends stay quiet.
    const size_t sent = clientLink.carried.size() + serverLink.carried.size();
    Frame(30);
    EXPECT_TRUE(client.Handler());
    EXPECT_TRUE(server.Handler());
    clientLink.PumpTo(serverLink);
    serverLink.PumpTo(clientLink);
    EXPECT_EQ(clientLink.carried.size() + serverLink.carried.size(), sent);

    // Exit and a new Init repeat the request under the same name.
    client.Exit();
    server.Exit();
    EXPECT_FALSE(client.IsClientDone());
    EXPECT_FALSE(client.Handler());
    EXPECT_EQ(Error(client), "CTimeDiffClient::Handler:The timediffserver is not initialized");
    EXPECT_STREQ(client.GetName(), "TD");
    client.SetId(1);
    server.SetId(1);
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(server.Init());
    for (int i = 0; i < 3; ++i) {
        Frame(40);
        ASSERT_TRUE(client.Handler()) << Error(client);
        clientLink.PumpTo(serverLink);
        ASSERT_TRUE(server.Handler()) << Error(server);
        serverLink.PumpTo(clientLink);
    }
    EXPECT_TRUE(client.IsClientDone());
    EXPECT_TRUE(server.IsClientDone());
    EXPECT_EQ(client.GetLagObj().GetOffset(), 20u);
}

TEST_F(TimeDiffTest, SetUpErrors) {
    Client client(nullptr, "TD", "Table", 12, 0, 7);
    Server server(nullptr, "TD", "Table", 12, 0, 7);
    EXPECT_STREQ(client.GetName(), "TDTable_12_7");
    EXPECT_EQ(client.GetLogName(), "log.commnode.TD.Table.12.0.7");

    EXPECT_FALSE(client.Handler());
    EXPECT_EQ(Error(client), "CTimeDiffClient::Handler:The timediffserver is not initialized");
    EXPECT_FALSE(server.Handler());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Handler:The timediffserver is not initialized");
    EXPECT_FALSE(client.Init());
    EXPECT_EQ(Error(client), "CTimeDiffClient::Init: id has not been initialized");
    EXPECT_FALSE(server.Init());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Init: id has not been initialized");

    client.SetId(5);
    server.SetId(5);
    EXPECT_FALSE(client.Handler());
    EXPECT_EQ(Error(client), "CTimeDiffClient::Handler:The client is in an invalid state");
    EXPECT_FALSE(server.Handler());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Handler:The server is in an invalid state");

    // A node outside any comm context cannot come up.
    client.Detach();
    server.Detach();
    EXPECT_FALSE(client.Init());
    EXPECT_EQ(Error(client), "CTimeDiffClient::Init: InitCommNode: Function failed");
    EXPECT_FALSE(server.Init());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Init: InitCommNode: Function failed");
}

// The client against a scripted server node of the same thread.
TEST_F(TimeDiffTest, ClientRefusesBadAnswersAndTakesTheNextGoodOne) {
    struct Case {
        std::string answer;
        const char* error;
    } cases[] = {
        {"Other = 1\n", "CTimeDiffClient::Handler:FindItem (RequestTimeAnswer):Function failed"},
        {"RequestTimeAnswer\n", "CTimeDiffClient::Handler:GetLong:Function failed"},
        {"RequestTimeAnswer = soon\n", "CTimeDiffClient::Handler:GetLong:Function failed"},
        {"RequestTimeAnswer = 4294967296\n", "CTimeDiffClient::Handler:GetLong:Function failed"},
        {"}\n", "CTimeDiffClient::Handler:RecvNDRXPacket:Function failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Client client(nullptr, "TD");
        CCommNode peer(false, "TD");
        client.SetId(2);
        peer.SetId(2);
        ASSERT_TRUE(client.Init());
        ASSERT_TRUE(peer.InitCommNode(CNODE_SERVER));
        ASSERT_TRUE(client.Handler());
        ASSERT_EQ(peer.NumQueued(), 1u);

        Frame(50);
        ASSERT_TRUE(SendText(peer, c.answer));
        EXPECT_FALSE(client.Handler());
        EXPECT_EQ(Error(client), c.error);
        EXPECT_TRUE(Logged(c.error));

        // The server 1000 ms behind: it read 50 ms after the request and
        // its answer took another 50.
        const uint32_t serverTick = Tick::LatestTick() - 1000;
        ASSERT_TRUE(SendText(peer, "RequestTimeAnswer = " + std::to_string(serverTick) + "\n"));
        Frame(50);
        ASSERT_TRUE(client.Handler()) << Error(client);
        EXPECT_EQ(client.GetLagObj().GetOffset(), 1000u);
        EXPECT_TRUE(client.GetLagObj().IsLocalAhead());
        EXPECT_EQ(client.GetLagObj().ElapsedSince(serverTick), 50u);
        ASSERT_TRUE(client.Handler());
        EXPECT_TRUE(client.IsClientDone());
    }
}

TEST_F(TimeDiffTest, ClientGivesUpAfterFifteenSeconds) {
    Client client(nullptr, "TD");
    client.SetId(1);
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(client.Handler());
    // The client reads the clock itself: no frame refreshes the latest tick.
    clock.Advance(15000);
    EXPECT_TRUE(client.Handler());
    EXPECT_FALSE(Logged("Timed out!"));
    clock.Advance(1);
    EXPECT_FALSE(client.Handler());
    EXPECT_EQ(Error(client), "CTimeDiffClient::Handler:TDC_WAITREQANSWER:Timed out!");
    EXPECT_TRUE(Logged("com.timediff - ERROR CTimeDiffClient::Handler:TDC_WAITREQANSWER:Timed out!"));
}

// The server against a scripted client node of the same thread.
TEST_F(TimeDiffTest, ServerAnswersOnlyInOrder) {
    Server server(nullptr, "TD");
    CCommNode peer(false, "TD");
    server.SetId(3);
    peer.SetId(3);
    ASSERT_TRUE(server.Init());
    ASSERT_TRUE(peer.InitCommNode(CNODE_CLIENT));

    ASSERT_TRUE(SendText(peer, "Done\n"));
    EXPECT_FALSE(server.Handler());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Handler:FindItem (RequestTime):Function failed");
    ASSERT_TRUE(SendText(peer, "}\n"));
    EXPECT_FALSE(server.Handler());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Handler:RecvNDRXPacket:Function failed");
    EXPECT_TRUE(server.Handler());  // nothing queued
    EXPECT_EQ(peer.NumQueued(), 0u);

    // The answer carries the latest tick, not the clock's.
    Frame(20);
    clock.Advance(500);
    ASSERT_TRUE(SendText(peer, "RequestTime\n"));
    ASSERT_TRUE(server.Handler());
    ASSERT_TRUE(peer.IsDataAvailable(false));
    ASSERT_TRUE(peer.RecvNDRXPacket());
    unsigned long tick = 0;
    ASSERT_TRUE(peer.recvNDRX.FindItem("RequestTimeAnswer"));
    ASSERT_TRUE(peer.recvNDRX.GetULong(0, &tick));
    EXPECT_EQ(tick, 1020u);
    peer.RecvNDRXFree();

    ASSERT_TRUE(SendText(peer, "RequestTime\n"));
    EXPECT_FALSE(server.Handler());
    EXPECT_EQ(Error(server), "CTimeDiffServer::Handler:FindItem (Done):Function failed");
    EXPECT_TRUE(Logged("com.timediff - ERROR CTimeDiffServer::Handler:FindItem (Done):Function failed"));
    EXPECT_FALSE(server.IsClientDone());
    ASSERT_TRUE(SendText(peer, "Done\n"));
    EXPECT_TRUE(server.Handler());
    EXPECT_TRUE(server.IsClientDone());
}

TEST_F(TimeDiffTest, ServerLifetimeFollowsTheMainLoop) {
    // Just before the counter wraps.
    clock.SetMonotonic(0xFFFFC000ull);
    Tick(true).Update();
    Server server(nullptr, "TD");
    clock.Advance(40000);
    EXPECT_FALSE(server.ReachedTimeout());  // the main loop has not run
    clock.SetMonotonic(0xFFFFC000ull);
    Frame(30000);
    EXPECT_FALSE(server.ReachedTimeout());
    Frame(1);
    EXPECT_TRUE(server.ReachedTimeout());
}

} // namespace
