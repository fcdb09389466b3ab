/*
 * Exercises the packet handling of CCommBase through TestComm, whose Incoming and Outgoing lists
 * take the place of a transport. RecvHandler moves packets from Incoming to RecvPacketFromRemote,
 * which checks them, runs the callbacks and then queues them or gives them to the message
 * receivers; SendPacket fills the send queue, and SendHandler empties it into Outgoing. Ownership
 * differs by direction: RecvPacketFromRemote takes the packet even when it refuses it, while a
 * send call that returns false leaves it with the caller. Most refusals are also confirmed by
 * their line in the error log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testenv.h"
#include "tests/wirekit/testcomm.h"
#include "wirekit/comm/commbase.h"

namespace {

// The packet holds its own copy of the payload, so temporaries can be passed.
SXPacket* RawPacket(const std::string& payload) {
    return BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, payload.data(), payload.size(), false);
}

// Builds a raw packet and overwrites the type, which is the byte at offset 4 of the header.
SXPacket* Message(const std::string& payload) {
    SXPacket* packet = RawPacket(payload);
    reinterpret_cast<unsigned char*>(packet)[4] = PACKET_TYPE_MESSAGE;
    return packet;
}

SXPacket* NodeData() { return BuildPacket(PACKET_TYPE_CNODE, 1, "Info", CNODE_CLIENT, 0, "x", 1, false); }

// The size reported by the packet includes the 12 bytes of header: for "one" it is 15, which
// leaves 3 bytes of text.
std::string Payload(SXPacket* packet) {
    unsigned long size = 0;
    packet->GetPacketSize(size);
    return std::string(reinterpret_cast<char*>(packet) + 12, size - 12);
}

class CommBaseTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        comm = std::make_unique<TestComm>();
        comm->SetObjName("TestObject");
    }
    void TearDown() override {
        // The comm object has to go while the base fixture is still set up. As a plain member it
        // would live until after TearDown.
        comm.reset();
        FoundationTest::TearDown();
    }
    bool Logged(const std::string& line) const {
        return testenv::ReadFile("logs/log.txt").find("com.commnode - ERROR " + line) != std::string::npos;
    }
    // RecvRawData hands over an array that the caller must release with delete[]. An empty queue
    // gives the marker text, so it can't be mistaken for an empty packet.
    std::string TakeRaw() {
        char* data = nullptr;
        unsigned long size = 0;
        if (!comm->RecvRawData(data, size)) return "<none>";
        std::string text(data, size);
        delete[] data;
        return text;
    }

    std::unique_ptr<TestComm> comm;
};

// Records the order of callback calls and answers as configured.
struct CallbackLog {
    std::vector<std::string> calls;
    bool answer = true;
    // Copied into the callback's keep argument: false makes the comm object drop the packet
    // without treating it as a failure.
    bool keep = true;
};
// Plain callbacks get no context pointer, so they find their log here. It points to a local of the
// running test and must be set before the first packet arrives.
CallbackLog* g_plainLog = nullptr;

bool WithContext(SXPacket* packet, SXPacketCNode* node, bool& keep, void* context) {
    auto* log = static_cast<CallbackLog*>(context);
    // Both arguments are the same packet, seen through two types.
    EXPECT_EQ(static_cast<void*>(packet), static_cast<void*>(node));
    // Holds on the second run as well, even if the first one cleared the flag: every callback
    // starts with true.
    EXPECT_TRUE(keep);
    log->calls.push_back("ctx");
    keep = log->keep;
    return log->answer;
}

bool Plain(SXPacket*, SXPacketCNode*, bool& keep) {
    g_plainLog->calls.push_back("plain");
    // Says keep even when an earlier callback said drop. The second case below still expects an
    // empty queue, so a single drop decides.
    keep = true;
    return true;
}

TEST_F(CommBaseTest, ReceiveCallbacksRunContextFirstAndDecide) {
    struct Case {
        bool answer;
        bool keep;
        bool result;
        unsigned long queued;
    } cases[] = {
        {true, true, true, 1},    // go on
        {true, false, true, 0},   // dropped silently
        {false, true, false, 0},  // failed: the run stops
    };
    for (const Case& c : cases) {
        TestComm comm;
        comm.SetPacketTypes(true, false);
        CallbackLog log;
        log.answer = c.answer;
        log.keep = c.keep;
        g_plainLog = &log;
        // Added first but expected last: callbacks with a context run before the plain ones,
        // whatever the order of adding.
        comm.AddPacketCallbackRecv(Plain);
        comm.AddPacketCallbackRecv(WithContext, &log);
        comm.SetPacketCallbackRecv(WithContext, &log);  // appends: runs twice
        EXPECT_EQ(comm.RecvPacketFromRemote(RawPacket("abc")), c.result);
        EXPECT_EQ(comm.NumRecvQuePackets(), c.queued);
        // A false answer stops the run at once, so neither the second context callback nor the
        // plain one is called.
        std::vector<std::string> expected = c.answer ? std::vector<std::string>{"ctx", "ctx", "plain"}
                                                     : std::vector<std::string>{"ctx"};
        EXPECT_EQ(log.calls, expected);
    }
    // The object in the loop hides the member of the fixture and was never given a name, so the
    // log shows the default one.
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: receive callback returned false (classname: TestComm "
                       "objectname: default comm object)"));
}

TEST_F(CommBaseTest, SendPacketQueuesOrLeavesThePacketWithTheCaller) {
    CallbackLog log;
    comm->AddPacketCallbackSend(WithContext, &log);

    SXPacket* packet = RawPacket("one");
    ASSERT_TRUE(comm->SendPacket(packet));  // now owned by the comm object
    EXPECT_EQ(comm->NumSendQuePackets(), 1u);

    log.answer = false;
    SXPacket* refused = RawPacket("two");
    EXPECT_FALSE(comm->SendPacket(refused));
    EXPECT_EQ(Payload(refused), "two");  // still the caller's
    FreePacket(refused);
    EXPECT_TRUE(Logged("CommBase::SendPacket: Callback returned false (classname: TestComm objectname: TestObject)"));

    log.answer = true;
    log.keep = false;
    // Success although nothing is queued: a dropped packet counts as handled and no longer belongs
    // to the caller.
    EXPECT_TRUE(comm->SendPacket(RawPacket("dropped")));
    EXPECT_EQ(comm->NumSendQuePackets(), 1u);

    comm->connected = false;
    SXPacket* offline = RawPacket("three");
    EXPECT_FALSE(comm->SendPacket(offline));
    FreePacket(offline);
    EXPECT_TRUE(Logged("CCommBase::SendPacket: connected is false, this object is not connected (classname: "
                       "TestComm objectname: TestObject)"));

    comm->connected = true;
    EXPECT_TRUE(comm->SendHandler());
    EXPECT_EQ(comm->NumSendQuePackets(), 0u);
    // Only "one" reaches the transport; the refused, dropped and offline packets never entered the
    // send queue.
    ASSERT_EQ(comm->Outgoing().size(), 1u);
    EXPECT_EQ(Payload(comm->Outgoing().front()), "one");
}

TEST_F(CommBaseTest, RawDataTravelsBothWays) {
    comm->SetPacketTypes(true, false);
    // The third argument sets the packet's don't-log flag, and the fourth decides whether a
    // refusal is reported as an error.
    EXPECT_TRUE(comm->SendRawData("hello", 5, true, true));
    comm->SendHandler();
    ASSERT_EQ(comm->Outgoing().size(), 1u);
    SXPacket* sent = comm->Outgoing().front();
    EXPECT_TRUE(sent->GetDontLogFlag());
    EXPECT_EQ(Payload(sent), "hello");

    // What the transport read, handed over in order.
    comm->Incoming().push_back(RawPacket("first"));
    comm->Incoming().push_back(RawPacket("second"));
    EXPECT_TRUE(comm->RecvHandler());
    EXPECT_TRUE(comm->Incoming().empty());
    EXPECT_TRUE(comm->IsPacketAvailable());
    EXPECT_EQ(TakeRaw(), "first");
    EXPECT_EQ(TakeRaw(), "second");
    EXPECT_EQ(TakeRaw(), "<none>");
    EXPECT_FALSE(comm->IsPacketAvailable());
}

TEST_F(CommBaseTest, RefusalsOfRawData) {
    // Raw refused on receipt and (with errors reported) on sending.
    EXPECT_FALSE(comm->RecvPacketFromRemote(RawPacket("x")));
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: Rawdata not accepted (acceptRaw is false) (classname: "
                       "TestComm objectname: TestObject)"));
    EXPECT_FALSE(comm->SendRawData("x", 1, false, false));
    EXPECT_FALSE(Logged("CommBase::SendRawData: This object doesn't accept raw data"));
    EXPECT_FALSE(comm->SendRawData("x", 1, false, true));
    EXPECT_TRUE(Logged("CommBase::SendRawData: This object doesn't accept raw data (classname: TestComm "
                       "objectname: TestObject)"));

    // In-ack mode: the second packet waits for the acknowledge of the first.
    comm->SetPacketTypes(true, true);
    comm->SetInAckMode(true);
    // Switching the mode on does not count as an acknowledge, so even the first packet is refused.
    // Each AckInData then admits one packet: "b" passes, while "c" and the node packet after it do
    // not.
    EXPECT_FALSE(comm->RecvPacketFromRemote(RawPacket("a")));
    comm->AckInData();
    EXPECT_TRUE(comm->RecvPacketFromRemote(RawPacket("b")));
    EXPECT_FALSE(comm->RecvPacketFromRemote(RawPacket("c")));
    EXPECT_FALSE(comm->RecvPacketFromRemote(NodeData()));
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: Old data not acknoledged (classname: TestComm objectname: "
                       "TestObject)"));
    EXPECT_EQ(comm->NumRecvQuePackets(), 1u);

    comm->SetOutAckMode(true);
    // Sending follows the same rule: nothing goes out before the first AckOutData, and each
    // acknowledge pays for one send.
    EXPECT_FALSE(comm->SendRawData("x", 1, false, true));
    comm->AckOutData();
    EXPECT_TRUE(comm->SendRawData("x", 1, false, true));
    EXPECT_FALSE(comm->SendRawData("y", 1, false, true));
    EXPECT_TRUE(Logged("CCommBase::SendRawData: outAckFlag is true but outDataAcked is false (classname: TestComm "
                       "objectname: TestObject)"));
}

TEST_F(CommBaseTest, MessagesGoToEveryReceiverOnly) {
    // The constructor registers the receiver with the comm object, so no separate call is needed.
    MessageReceiverRemoteClient first(comm.get());
    MessageReceiverRemoteClient second(comm.get());
    comm->AddMessageReceiver(&first);  // already there: once only
    // Raw and node packets refused; messages still arrive.
    EXPECT_TRUE(comm->RecvPacketFromRemote(Message("hi")));
    EXPECT_EQ(first.NumPackets(), 1u);
    EXPECT_EQ(second.NumPackets(), 1u);
    // Messages go to the receivers only and never enter the receive queue, so reading raw data
    // finds nothing.
    EXPECT_FALSE(comm->IsPacketAvailable());
    EXPECT_EQ(comm->NumRecvQuePackets(), 0u);
    EXPECT_EQ(TakeRaw(), "<none>");

    // Removing a receiver stops further deliveries but leaves it the messages it already has.
    comm->RemoveMessageReceiver(&second);
    EXPECT_TRUE(comm->RecvPacketFromRemote(Message("again")));
    EXPECT_EQ(first.NumPackets(), 2u);
    EXPECT_EQ(second.NumPackets(), 1u);
    EXPECT_TRUE(second.HasNewPacket());
}

TEST_F(CommBaseTest, ReceiverQueueIsCappedAndCopiesOwnTheirPackets) {
    auto receiver = std::make_unique<MessageReceiverRemoteClient>(comm.get());
    // Five messages more than the limit. Each is still accepted, and the oldest ones make room, so
    // a receiver that is never read cannot grow without end.
    for (size_t i = 0; i < MessageReceiverRemoteClient::kMaxQueued + 5; ++i) {
        ASSERT_TRUE(comm->RecvPacketFromRemote(Message(std::to_string(i))));
    }
    EXPECT_EQ(receiver->NumPackets(), MessageReceiverRemoteClient::kMaxQueued);
    EXPECT_TRUE(Logged("MessageReceiverRemoteClient::AddPacket: Queue is full, the oldest message is dropped."));

    // An invalid packet is ignored.
    char damaged[12] = {'P', 'C', 'K', 'X', 6, 0, 0, 0, 0, 0, 0, 12};
    receiver->AddPacket(reinterpret_cast<SXPacket*>(damaged));
    EXPECT_EQ(receiver->NumPackets(), MessageReceiverRemoteClient::kMaxQueued);

    MessageReceiverRemoteClient copy(*receiver);
    EXPECT_EQ(copy.NumPackets(), MessageReceiverRemoteClient::kMaxQueued);
    receiver.reset();  // the copy keeps its own packets
    EXPECT_TRUE(copy.HasNewPacket());
    EXPECT_TRUE(comm->RecvPacketFromRemote(Message("after")));
    EXPECT_EQ(copy.NumPackets(), MessageReceiverRemoteClient::kMaxQueued);  // copies are not registered
}

TEST_F(CommBaseTest, ReceiverOutlivesItsSupplier) {
    // Declared in the test, so it is destroyed after the comm object. Without being detached, its
    // destructor could reach for a supplier that is gone. The later reset in TearDown then finds
    // an empty pointer, which does no harm.
    MessageReceiverRemoteClient receiver(comm.get());
    EXPECT_TRUE(comm->RecvPacketFromRemote(Message("x")));
    comm.reset();  // detaches the receiver
    EXPECT_TRUE(receiver.HasNewPacket());
}

TEST_F(CommBaseTest, BadPacketsAreRefusedAndFreed) {
    comm->SetPacketTypes(true, true);
    SXPacket* bad = RawPacket("zz");
    // Damages the first byte of the header, which the check looks at before anything else is done
    // with the packet.
    reinterpret_cast<unsigned char*>(bad)[0] = 'X';
    EXPECT_FALSE(comm->RecvPacketFromRemote(bad));  // freed by the comm object
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: Invalid data header (classname: TestComm objectname: "
                       "TestObject)"));

    // The transport's list: a packet with an unreadable type stays at the front.
    SXPacket* stuck = RawPacket("stuck");
    reinterpret_cast<unsigned char*>(stuck)[4] = 9;
    comm->Incoming().push_back(RawPacket("good"));
    comm->Incoming().push_back(stuck);
    comm->Incoming().push_back(RawPacket("later"));
    EXPECT_FALSE(comm->RecvHandler());
    // The first pass takes "good" and stops at the unreadable packet; the second fails on it right
    // away. "later" stays behind it both times, so two packets are left.
    EXPECT_FALSE(comm->RecvHandler());
    EXPECT_EQ(comm->Incoming().size(), 2u);
    EXPECT_EQ(comm->Incoming().front(), stuck);
    EXPECT_EQ(comm->NumRecvQuePackets(), 1u);
    EXPECT_TRUE(Logged("CCommBase::RecvHandler: GetPacketType failed (classname: TestComm objectname: TestObject)"));

    // A refused packet ends the pass; the rest waits for the next one.
    comm->Cleanup();
    comm->SetPacketTypes(false, false);
    comm->Incoming().push_back(RawPacket("refused"));
    comm->Incoming().push_back(RawPacket("waits"));
    EXPECT_FALSE(comm->RecvHandler());
    // Unlike the unreadable packet, a refused one has already left the list, so the next pass can
    // go on with "waits".
    EXPECT_EQ(comm->Incoming().size(), 1u);
    EXPECT_TRUE(Logged("CCommBase::RecvHandler: RecvPacketFromRemote failed (classname: TestComm objectname: "
                       "TestObject)"));
}

TEST_F(CommBaseTest, NodePacketsNeedTheNodeRegistries) {
    EXPECT_FALSE(comm->RecvPacketFromRemote(NodeData()));
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: Nodedata not accepted (acceptNode == false) (classname: "
                       "TestComm objectname: TestObject)"));

    // Sending node data: nothing when nodes are refused, an error for a
    // node that is not registered here.
    EXPECT_TRUE(comm->SendCommNodeData("Info", 1, CNODE_CLIENT, 0, "x", 1, false));
    EXPECT_EQ(comm->NumSendQuePackets(), 0u);
    comm->SetPacketTypes(false, true);
    EXPECT_FALSE(comm->SendCommNodeData("Info", 1, CNODE_CLIENT, 0, "x", 1, false));
    EXPECT_TRUE(Logged("CommBase::SendCommNodeData: Sending node does not exists (classname: TestComm objectname: "
                       "TestObject)"));
    comm->connected = false;
    EXPECT_FALSE(comm->SendCommNodeData("Info", 1, CNODE_CLIENT, 0, "x", 1, false));
    SXPacket* kept = RawPacket("kept");
    // Like SendPacket, a refused SendQueAdd leaves the packet with the caller, who has to free it.
    EXPECT_FALSE(comm->SendQueAdd(kept));
    FreePacket(kept);
    EXPECT_TRUE(Logged("CCommBase::SendQueAdd: connected is false, this object is not connected (classname: "
                       "TestComm objectname: TestObject)"));
}

TEST_F(CommBaseTest, ObjectNames) {
    struct Case {
        // Lambdas without captures convert to function pointers, so each row can call a different
        // overload of SetObjName.
        void (*set)(CCommBase&);
        const char* name;
    } cases[] = {
        {[](CCommBase& c) { c.SetObjName(nullptr); }, "default comm object"},
        {[](CCommBase& c) { c.SetObjName("Table", "Server"); }, "TableServer"},
        {[](CCommBase& c) { c.SetObjName("Table", 4294967295ul); }, "Table4294967295"},
        {[](CCommBase& c) { c.SetObjName("Table", "Client", 12ul); }, "TableClient12"},
    };
    for (const Case& c : cases) {
        TestComm named;
        c.set(named);
        EXPECT_STREQ(named.GetObjName(), c.name);
    }
    // The server class brings its own default name but joins the parts in the same way.
    CCommBaseServer server;
    EXPECT_STREQ(server.GetObjName(), "default commserver object");
    server.SetObjName("Lobby", "Server", 2ul);
    EXPECT_STREQ(server.GetObjName(), "LobbyServer2");
}

} // namespace
