/*
 * Tests the in-process transport that joins two channel objects without a socket. Send puts a
 * block into the receive queue of the peer's transport; Receive first runs the peer's
 * LoopBackCallBack and then reads from its own queue, so a server does its work while the client
 * is asking for the answer. Both ends have to be registered with each other before blocks can flow
 * both ways, which the first fixture does. The second fixture exercises a single queue item on its
 * own, and refusals are checked through the log file.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/testenv.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/appserver/appservercomtransport.h"

namespace {

using ReceiveQueueItem = AppServerCommTransportLoopBack::ReceiveQueueItem;

// One end of a loop-back exchange. As a server it answers every block sent
// to it with the block in upper case, when the other end receives.
class TestEnd : public AppServerComm {
public:
    // Read it again after each RegisterLoopBack, which replaces the transport object.
    AppServerCommTransportBase* Transport() { return m_pTransport; }

    // Runs inside the other end's Receive. Each read of up to 256 bytes goes back in upper case as
    // one block, until a read brings nothing; returning false makes the other end's Receive fail.
    // The receives in here call the other end's call-back in turn, so echo may be on at one end
    // only, or the two would call each other without end.
    bool LoopBackCallBack() override {
        ++callbacks;
        if (failCallback) return false;
        if (!echo) return true;
        unsigned char buffer[256];
        for (;;) {
            unsigned long pos = 0;
            if (!m_pTransport->Receive(buffer, pos, sizeof buffer) || pos == 0) return true;
            for (unsigned long i = 0; i < pos; ++i) buffer[i] = static_cast<unsigned char>(std::toupper(buffer[i]));
            unsigned long sent = 0;
            if (!m_pTransport->Send(buffer, sent, pos, false)) return false;
        }
    }

    int callbacks = 0;
    bool echo = false;
    bool failCallback = false;
};

class LoopBackTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // Each end needs its own registration: a peer still on its default transport makes Send
        // fail.
        ASSERT_TRUE(client.RegisterLoopBack(&server));
        ASSERT_TRUE(server.RegisterLoopBack(&client));
        server.echo = true;
    }
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find("com.appservercomtransportloopback - ERROR " + line) !=
               std::string::npos;
    }
    // text is a copy because Send takes a non-const pointer. The position has to reach the end on
    // success and stay at 0 on failure.
    static bool Send(AppServerCommTransportBase* transport, std::string text) {
        unsigned long pos = 0;
        bool ok = transport->Send(reinterpret_cast<unsigned char*>(text.data()), pos, text.size(), false);
        EXPECT_EQ(pos, ok ? text.size() : 0u);
        return ok;
    }
    // One Receive into a buffer of room bytes.
    static std::string Receive(AppServerCommTransportBase* transport, unsigned long room, bool* ok = nullptr) {
        std::vector<unsigned char> buffer(room);
        unsigned long pos = 0;
        bool result = transport->Receive(buffer.data(), pos, room);
        if (ok) *ok = result;
        return std::string(buffer.begin(), buffer.begin() + static_cast<long>(pos));
    }

    TestEnd client;
    TestEnd server;
};

TEST_F(LoopBackTest, TheServerAnswersWhenTheClientReceives) {
    AppServerCommTransportBase* transport = client.Transport();
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->GetType(), APP_TRANSPORT_TYPE_LOOPBACK);
    EXPECT_TRUE(transport->IsConnected());

    ASSERT_TRUE(Send(transport, "<ping/>"));
    EXPECT_EQ(server.callbacks, 0);
    EXPECT_EQ(Receive(transport, 100), "<PING/>");
    EXPECT_EQ(server.callbacks, 1);

    bool ok = false;
    EXPECT_EQ(Receive(transport, 100, &ok), "");  // the call-back comes first, every time
    EXPECT_TRUE(ok);
    EXPECT_EQ(server.callbacks, 2);
    // The first client receive made the server read twice, once for the block and once to find the
    // queue empty; the second made it read once. Each read called the client back, so 2 + 1 = 3.
    EXPECT_EQ(client.callbacks, 3);  // so does every receive of the server
}

TEST_F(LoopBackTest, ABlockIsReadInPiecesAndBlocksStaySeparate) {
    server.echo = false;
    AppServerCommTransportBase* transport = server.Transport();
    std::string block(100, 'a');
    for (int i = 0; i < 100; ++i) block[i] = static_cast<char>('0' + i % 10);
    ASSERT_TRUE(Send(client.Transport(), block));
    ASSERT_TRUE(Send(client.Transport(), "second"));

    // A read stops at the end of a block even with room to spare, so 100 bytes come out as 30, 30,
    // 30 and 10.
    EXPECT_EQ(Receive(transport, 30), block.substr(0, 30));
    EXPECT_EQ(Receive(transport, 30), block.substr(30, 30));
    EXPECT_EQ(Receive(transport, 30), block.substr(60, 30));
    EXPECT_EQ(Receive(transport, 30), block.substr(90, 10));  // the rest of the first block only
    EXPECT_EQ(Receive(transport, 30), "second");
    EXPECT_EQ(Receive(transport, 30), "");

    // Appending behind what the destination holds already.
    ASSERT_TRUE(Send(client.Transport(), "xyz"));
    // The size counts from the start of the buffer, not from the position: 4 - 2 leaves room for x
    // and y behind ab. The z stays in the queued item for the next read.
    unsigned char buffer[8] = {'a', 'b'};
    unsigned long pos = 2;
    ASSERT_TRUE(transport->Receive(buffer, pos, 4));
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abxy");
    pos = 0;
    ASSERT_TRUE(transport->Receive(buffer, pos, sizeof buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), pos), "z");
}

TEST_F(LoopBackTest, SendAndReceiveRefusals) {
    AppServerCommTransportBase* transport = client.Transport();
    server.failCallback = true;
    bool ok = true;
    Receive(transport, 10, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Receive: Loop back callback failed."));

    unsigned long pos = 0;
    unsigned char byte = 'x';
    // The refusal starts in the queue item and passes up through SendQueue to Send, each level
    // logging its own line.
    EXPECT_FALSE(transport->Send(nullptr, pos, 5, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::CReceiveQueItem::Send: No buffer (pubSource: 0, ulSize: 5)."));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::SendQueue: Send on queue item failed."));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Send: Transport Send failed."));
    pos = 1;
    EXPECT_FALSE(transport->Send(&byte, pos, 1, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::CReceiveQueItem::Send: Position is larger or equal to size "
                       "(ulPos: 1, ulSize: 1)."));

    // Disconnect keeps the peer, which is why the Connect below succeeds without being given one.
    ASSERT_TRUE(transport->Disconnect());
    EXPECT_FALSE(transport->IsConnected());
    pos = 0;
    EXPECT_FALSE(transport->Send(&byte, pos, 1, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Send: Not connected."));
    Receive(transport, 10, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Receive: Not connected."));

    AppServerConnectInfo info;
    EXPECT_TRUE(transport->Connect(info, true));  // the settings are not used
    EXPECT_TRUE(transport->IsConnected());
}

TEST_F(LoopBackTest, ConnectingWithoutPeer) {
    AppServerCommTransportLoopBack transport;
    AppServerConnectInfo info;
    EXPECT_EQ(transport.GetType(), APP_TRANSPORT_TYPE_LOOPBACK);
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_FALSE(transport.Connect(info, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Connect: No loop back."));
    EXPECT_EQ(transport.ConnectHandler(info), APP_CONNECT_HANDLER_RESULT_FAILED);
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::ConnectHandler: No loop back."));
    SocketBase* socket = nullptr;
    EXPECT_FALSE(transport.Attach(socket));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Attach: Socket not given."));
    unsigned char byte = 'x';
    unsigned long pos = 0;
    EXPECT_FALSE(transport.Send(&byte, pos, 1, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Send: Not connected."));

    // Given a peer at construction, the transport counts as connected without any Connect call.
    AppServerCommTransportLoopBack bound(&server);
    EXPECT_TRUE(bound.IsConnected());
    EXPECT_EQ(bound.ConnectHandler(info), APP_CONNECT_HANDLER_RESULT_CONNECTED);
}

TEST_F(LoopBackTest, WaitingSleepsOnlyWhileNothingIsQueued) {
    server.echo = false;
    AppServerCommTransportBase* transport = server.Transport();
    transport->WaitForEvent(40);
    EXPECT_EQ(clock.TotalSlept(), 40u);
    ASSERT_TRUE(Send(client.Transport(), "x"));
    // With a block waiting, both waits return at once and the total stays at 40. Once it is read
    // the queue is empty, and the next wait adds 25 to make 65.
    transport->WaitForEvent(40);
    transport->WaitForReadEvent(40);
    EXPECT_EQ(clock.TotalSlept(), 40u);
    Receive(transport, 10);
    transport->WaitForReadEvent(25);
    EXPECT_EQ(clock.TotalSlept(), 65u);
}

TEST_F(LoopBackTest, ExitForgetsThePeerAndTheQueue) {
    server.echo = false;
    ASSERT_TRUE(Send(client.Transport(), "queued"));
    AppServerCommTransportBase* transport = server.Transport();
    // Unlike after Disconnect, Connect fails from here on because there is no peer left to go back
    // to.
    ASSERT_TRUE(transport->Exit());
    EXPECT_FALSE(transport->IsConnected());
    AppServerConnectInfo info;
    EXPECT_FALSE(transport->Connect(info, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::Connect: No loop back."));
}

TEST_F(LoopBackTest, RegisteringAgainReplacesTheLoopBack) {
    server.echo = false;
    ASSERT_TRUE(Send(client.Transport(), "old"));
    ASSERT_TRUE(server.Transport()->Disconnect());
    // client keeps a pointer to server itself, not to its transport, so its sends reach the new
    // transport without registering client again.
    ASSERT_TRUE(server.RegisterLoopBack(&client));
    // A fresh transport: connected again, with an empty queue, and working.
    AppServerCommTransportBase* transport = server.Transport();
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->IsConnected());
    EXPECT_EQ(Receive(transport, 10), "");
    ASSERT_TRUE(Send(client.Transport(), "new"));
    EXPECT_EQ(Receive(transport, 10), "new");
}

TEST_F(LoopBackTest, StateDump) {
    server.echo = false;
    ASSERT_TRUE(Send(client.Transport(), "abc"));
    server.Transport()->StateDump();
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("com.appservercomtransportbase - INFO AppServerCommTransportBase::m_eType: 2\n"),
              std::string::npos);
    EXPECT_NE(log.find("AppServerCommTransportLoopBack::m_pLoopBack: " +
                       std::to_string(reinterpret_cast<uintptr_t>(&client)) + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("AppServerCommTransportLoopBack::m_listReceiveQueue::pItem: "), std::string::npos);
    EXPECT_NE(log.find("INFO CReceiveQueItem::m_ulSize: 3\n"), std::string::npos);
}

class ReceiveQueueItemTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    // line need only be the start of a message, which lets a test stop before a pointer value that
    // changes from run to run.
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find("com.appservercomtransportloopback - ERROR " + line) !=
               std::string::npos;
    }
};

TEST_F(ReceiveQueueItemTest, HandsOutItsBytesInPieces) {
    const unsigned char source[] = "xx0123456789";
    ReceiveQueueItem item;
    unsigned long pos = 2;
    // The size is the end offset in the source: from 2 to 12 are 10 bytes, so the leading xx is
    // skipped.
    ASSERT_TRUE(item.Send(source, pos, 12, true));
    EXPECT_EQ(pos, 12u);

    std::string got;
    // 10 bytes in reads of 4 give 4, 4 and 2. The fourth read finds the item used up and succeeds
    // with 0 bytes: empty is not an error.
    for (unsigned long expected : {4ul, 4ul, 2ul, 0ul}) {
        unsigned char dest[4];
        unsigned long at = 0;
        ASSERT_TRUE(item.Receive(dest, at, sizeof dest));
        EXPECT_EQ(at, expected);
        got.append(reinterpret_cast<char*>(dest), at);
    }
    EXPECT_EQ(got, "0123456789");
    EXPECT_TRUE(item.IsEmpty());
}

TEST_F(ReceiveQueueItemTest, Refusals) {
    ReceiveQueueItem item;
    unsigned char buffer[4] = {};
    unsigned long pos = 0;
    EXPECT_FALSE(item.Send(buffer, pos, 0, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::CReceiveQueItem::Send: No buffer (pubSource: "));
    pos = 4;
    EXPECT_FALSE(item.Send(buffer, pos, 4, false));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::CReceiveQueItem::Send: Position is larger or equal to size "
                       "(ulPos: 4, ulSize: 4)."));
    pos = 0;
    // The item is empty, which alone would succeed with 0 bytes, so the arguments must be checked
    // first.
    EXPECT_FALSE(item.Receive(nullptr, pos, 4));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::CReceiveQueItem::Receive: No buffer (pubDest: 0, ulSize: 4)."));
    // A position beyond the size is caught as well; subtracting it from the unsigned size, 4 - 5,
    // would wrap to a huge length.
    pos = 5;
    EXPECT_FALSE(item.Receive(buffer, pos, 4));
    EXPECT_TRUE(Logged("AppServerCommTransportLoopBack::CReceiveQueItem::Receive: Position is larger or equal to "
                       "size (ulPos: 5, ulSize: 4)."));
}

} // namespace
