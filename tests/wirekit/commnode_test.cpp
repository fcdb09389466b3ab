/*
 * Tests comm nodes, which send and receive messages under a name and an id, and the comm objects
 * that carry their packets. Nodes of one context reach each other directly; between contexts a
 * packet is queued on a Remote, moved to its peer by PumpTo and handed there to the matching
 * nodes. Both sides keep registries: the local nodes, and the nodes that the peer has announced,
 * which decide what is accepted and routed. A node must have an id and be initialised before it
 * can send, and a received message must be freed before the next one is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/testenv.h"
#include "tests/wirekit/testcomm.h"
#include "tests/wirekit/testnode.h"
#include "wirekit/comm/commbase.h"
#include "wirekit/comm/commnode.h"

namespace {

// A connection without transport; the test moves its packets. Given a
// context of its own it stands for a connection of another process.
class Remote : public TestRemote {
public:
    // Null keeps the context that the base class chose. A context passed in is only pointed to, so
    // it must outlive the object.
    explicit Remote(xCommCtx* ctx = nullptr) {
        if (ctx) m_ctx = ctx;
    }

    // Hands everything queued for sending to the peer, which reads it.
    void PumpTo(Remote& peer) {
        // SendHandler moves what is queued for sending into m_outgoing. Without it there would be
        // nothing to hand over.
        SendHandler();
        // The splice moves the list entries behind those already waiting and leaves m_outgoing
        // empty, so no packet is sent twice and their order is kept. Traffic flows one way only;
        // an answer needs a second PumpTo from the peer.
        peer.m_incoming.splice(peer.m_incoming.end(), m_outgoing);
        peer.RecvHandler();
    }
    // Types of the packets queued for sending, and drops them.
    std::vector<int> TakeSent() {
        // Tests also call this just to throw away earlier registrations, so that the next call
        // shows only what came after.
        SendHandler();
        std::vector<int> types;
        for (SXPacket* p : m_outgoing) {
            unsigned char t = 0;
            p->GetPacketType(t);
            types.push_back(t);
            FreePacket(p);
        }
        // The entries point to freed packets by now, so the list must be emptied before anything
        // walks it again.
        m_outgoing.clear();
        return types;
    }
};

// A node of the given context.
class Node : public CCommNode {
public:
    Node(const char* name, unsigned long id, xCommCtx* ctx = nullptr, bool serialized = false)
        : CCommNode(serialized, name) {
        if (ctx) m_ctx = ctx;
        // The constructor used above sets no id, and InitCommNode refuses a node without one.
        SetId(id);
    }
};

// Builds an announcement or a withdrawal, depending on type. Neither carries a session or a
// payload.
SXPacket* Reg(unsigned char type, const char* name, unsigned long id, CNODETYPES nodeType) {
    return BuildPacket(type, id, name, nodeType, 0, nullptr, 0, false);
}

// The type is that of the sending node, not of the receiver: data for a server node is normally
// built with CNODE_CLIENT.
SXPacket* Data(const char* name, unsigned long id, CNODETYPES type, unsigned long session, const std::string& text) {
    return BuildPacket(PACKET_TYPE_CNODE, id, name, type, session, text.data(), text.size(), false);
}

using testnode::Send;
using testnode::Take;

std::string TakeBytes(CCommNode& node) {
    char* data = nullptr;
    unsigned long size = 0;
    if (!node.RecvPacket(data, size)) return "<none>";
    std::string text(data, size);
    delete[] data;
    node.RecvFree();
    return text;
}

class CommNodeTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The serial counter is shared by the whole process, so each test starts it afresh.
        commnode_detail::ResetSerials(0);
    }
    static bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }
};

TEST_F(CommNodeTest, NamesAndLogNames) {
    struct Case {
        std::unique_ptr<CCommNode> node;
        const char* name;
        const char* log;
    };
    // GetName leaves out numbers that are zero: 12, 0, 7 gives Table_12_7. The log name keeps them
    // once numbers are given, so Info with three zeros and plain Info share a name but not a log
    // name. A second string is joined directly in the name and with a dot in the log name. The
    // largest id appears unsigned in the name and as -1 in the log name.
    Case cases[] = {
        {std::make_unique<CCommNode>(false, "Table", 12, 0, 7), "Table_12_7", "log.commnode.Table.12.0.7"},
        {std::make_unique<CCommNode>(false, "Info", 0, 0, 0), "Info", "log.commnode.Info.0.0.0"},
        {std::make_unique<CCommNode>(false, "Info", 3, 0, 9), "Info_3_9", "log.commnode.Info.3.0.9"},
        {std::make_unique<CCommNode>(false, "Info"), "Info", "log.commnode.Info"},
        {std::make_unique<CCommNode>(false, "Lobby", "Main"), "LobbyMain", "log.commnode.Lobby.Main"},
        {std::make_unique<CCommNode>(false, "T", "x", 1, 2, 0), "Tx_1_2", "log.commnode.T.x.1.2.0"},
        {std::make_unique<CCommNode>(false, "T", 4294967295ul, 0, 0), "T_4294967295", "log.commnode.T.-1.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.node->GetName(), c.name);
        EXPECT_EQ(c.node->GetLogName(), c.log);
    }
}

TEST_F(CommNodeTest, SetUpAndSendRules) {
    CCommNode node(false, "Info");
    // The node still has id 0, which counts as not named. SendInit fails too until the node is
    // initialised.
    EXPECT_FALSE(node.InitCommNode(CNODE_CLIENT));
    EXPECT_TRUE(Logged("CommNode::InitCommNode:SetName not called before this function (id:0 name:Info type:0 "
                       "objectname:default commnode object name"));
    EXPECT_EQ(node.SendInit(), 0);
    node.SetId(1);
    ASSERT_TRUE(node.InitCommNode(CNODE_CLIENT));
    EXPECT_EQ(node.SendInit(), 1);
    // SendInit opens a message, and only one may be open. A second call is refused until a send
    // has ended the first.
    EXPECT_EQ(node.SendInit(), 0);
    EXPECT_TRUE(Logged("CCommNode::SendInit:sendAllocated is true, there is a initialized packet that has not been "
                       "sent (id:1 name:Info type:3"));
    // A failed send still ends the message.
    node.SetPacketCallbackSend([](CCommNode*, char*&, unsigned long&, long&) -> long { return 0; });
    EXPECT_EQ(node.SendNDRXPacket(false), 0);
    EXPECT_EQ(node.SendInit(), 1);
    // Here the callback returns 1 but clears send: the message is dropped without an error, and
    // the caller still sees 1.
    node.SetPacketCallbackSend([](CCommNode*, char*&, unsigned long&, long& send) -> long {
        send = 0;
        return 1;
    });
    // Loop-back would put a sent message into the node's own queue, so the empty queue below
    // proves that it was dropped.
    node.SetLoopBackMode(true);
    EXPECT_EQ(node.SendPacket(const_cast<char*>("x"), 1, false), 1);
    EXPECT_EQ(node.NumQueued(), 0u);
    EXPECT_EQ(node.SendInit(), 1);
    EXPECT_EQ(node.SendNDRXPacket(false), 1);
    // The send before has closed the message, so there is nothing left to send.
    EXPECT_EQ(node.SendNDRXPacket(false), 0);
    EXPECT_TRUE(Logged("CCommNode::SendNDRXPacket: sendAllocated is false."));

    node.ExitCommNode();
    EXPECT_STREQ(node.GetName(), "");
    EXPECT_STREQ(node.GetObjName(), "");
}

TEST_F(CommNodeTest, LoopBackQueuesOwnMessagesAndHoldsUntilFreed) {
    Node node("Info", 1);
    Remote comm;
    ASSERT_TRUE(comm.RegisterRemoteClient());
    ASSERT_TRUE(node.InitCommNode(CNODE_ANY));
    // Drops the registration that the new node caused, so that the check after the two sends sees
    // only message packets.
    comm.TakeSent();
    node.SetLoopBackMode(true);
    ASSERT_TRUE(Send(node, "one"));
    ASSERT_TRUE(Send(node, "two"));
    // In loop-back mode the messages go into the node's own queue and not to the connection.
    EXPECT_TRUE(comm.TakeSent().empty());

    ASSERT_EQ(node.IsDataAvailable(false), 1);
    ASSERT_EQ(node.RecvNDRXPacket(), 1);
    // "two" is still queued, but the fetched "one" holds the node until it is freed. Until then
    // nothing is reported and nothing more can be read.
    EXPECT_EQ(node.IsDataAvailable(false), 0);
    EXPECT_EQ(node.RecvNDRXPacket(), 0);
    EXPECT_TRUE(Logged("CCommNode::RecvPacketInternal:Trying to receive new packet before the old packet is freed"));
    node.RecvNDRXFree();
    EXPECT_EQ(Take(node), "two");
    EXPECT_EQ(Take(node), "<none>");
}

TEST_F(CommNodeTest, PayloadWithoutZeroImportsExactly) {
    Node node("Info", 1);
    ASSERT_TRUE(node.InitCommNode(CNODE_ANY));
    const std::string text = "Msg = \"abc\"\n";
    // Only the payload's bytes count, whatever follows them in memory.
    std::string buffer = text + "Other = 1\n";
    // The length passed is 12, while the buffer holds 22 bytes. An import that ran on to a
    // terminating zero would take in the Other line as well.
    ASSERT_TRUE(node.InsertNodePacket(buffer.data(), text.size()));
    EXPECT_EQ(Take(node), "abc");
    // This text cannot be imported. The failed read must also release the packet, or the node
    // would stay held for good.
    ASSERT_TRUE(node.InsertNodePacket("}\n", 2));
    EXPECT_EQ(node.RecvNDRXPacket(), 0);
    EXPECT_TRUE(Logged("CCommNode::RecvNDRXPacket:recvNDRX.Import failed"));
    EXPECT_EQ(node.IsDataAvailable(false), 0);  // nothing left, nothing held
}

TEST_F(CommNodeTest, LocalDeliveryByTypeAndPrivacy) {
    struct Case {
        CNODETYPES sender, receiver;
        bool senderPrivate, receiverPrivate;
        bool delivered;
    } cases[] = {
        {CNODE_CLIENT, CNODE_SERVER, true, true, true},   {CNODE_SERVER, CNODE_CLIENT, true, true, true},
        {CNODE_CLIENT, CNODE_CLIENT, true, true, false},  {CNODE_SERVER, CNODE_SERVER, true, true, false},
        {CNODE_CLIENT, CNODE_ANY, true, true, true},      {CNODE_ANY, CNODE_ANY, true, true, true},
        {CNODE_ANY, CNODE_CLIENT, true, false, false},    {CNODE_ANY, CNODE_CLIENT, false, true, true},
        {CNODE_CLIENT, CNODE_SERVER, true, false, true},
    };
    for (const Case& c : cases) {
        // The two extra nodes differ from the receiver in one point each, the id or one more
        // letter in the name. They catch a match on the name alone or on its beginning.
        Node sender("Table", 7), receiver("Table", 7), otherId("Table", 8), otherName("Tables", 7);
        sender.SetPrivate(c.senderPrivate);
        receiver.SetPrivate(c.receiverPrivate);
        ASSERT_TRUE(sender.InitCommNode(c.sender));
        ASSERT_TRUE(receiver.InitCommNode(c.receiver));
        ASSERT_TRUE(otherId.InitCommNode(CNODE_ANY));
        ASSERT_TRUE(otherName.InitCommNode(CNODE_ANY));
        ASSERT_TRUE(Send(sender, "hi"));
        EXPECT_EQ(Take(receiver), c.delivered ? "hi" : "<none>") << c.sender << "->" << c.receiver;
        // The sender is counted too, because without loop-back it must not get its own message.
        EXPECT_EQ(sender.NumQueued() + otherId.NumQueued() + otherName.NumQueued(), 0u);
    }
}

// Receive callbacks that exit or destroy nodes of the same delivery.
TEST_F(CommNodeTest, CallbacksMayExitAndDestroyNodesDuringDelivery) {
    // The callback runs in the middle of a delivery to three receivers and removes two of them. A
    // delivery that kept a pointer to b or c across the callback would then use a destroyed or
    // exited node.
    Node sender("Table", 7);
    auto a = std::make_unique<Node>("Table", 7);
    auto b = std::make_unique<Node>("Table", 7);
    auto c = std::make_unique<Node>("Table", 7);
    ASSERT_TRUE(sender.InitCommNode(CNODE_SERVER));
    for (Node* n : {a.get(), b.get(), c.get()}) ASSERT_TRUE(n->InitCommNode(CNODE_CLIENT));
    // Holds the address of the unique_ptr and not of the node, so that reset also nulls b, which
    // the last check relies on.
    struct Victims {
        std::unique_ptr<Node>* destroy;
        Node* exit;
    } victims{&b, c.get()};
    // The callback is a plain function pointer, so the lambda can capture nothing and gets its
    // state through the context argument.
    a->SetPacketCallbackRecv(
        [](CCommNode*, char*&, unsigned long&, long&, void* context) -> long {
            auto* v = static_cast<Victims*>(context);
            v->destroy->reset();
            v->exit->ExitCommNode();
            return 1;
        },
        &victims);
    ASSERT_TRUE(Send(sender, "hi"));
    EXPECT_EQ(Take(*a), "hi");
    EXPECT_EQ(c->NumQueued(), 0u);
    EXPECT_EQ(b, nullptr);
}

TEST_F(CommNodeTest, ReceiveCallbackMayReplaceOrDrop) {
    Node node("Info", 1);
    ASSERT_TRUE(node.InitCommNode(CNODE_ANY));
    node.SetLoopBackMode(true);
    int calls = 0;
    // The first call drops the message quietly by clearing keep, the second fails by returning 0,
    // and the third puts new bytes in its place. The old array must be deleted here, and the new
    // one must come from new[], since the reader releases it with delete[].
    node.SetPacketCallbackRecv(
        [](CCommNode*, char*& data, unsigned long& size, long& keep, void* context) -> long {
            int& calls = *static_cast<int*>(context);
            if (++calls == 1) {
                keep = 0;
                return 1;
            }
            if (calls == 2) return 0;
            delete[] data;
            data = new char[3]{'n', 'e', 'w'};
            size = 3;
            return 1;
        },
        &calls);
    ASSERT_EQ(node.SendInit(), 1);
    EXPECT_EQ(node.SendPacket(const_cast<char*>("a"), 1, false), 1);
    ASSERT_EQ(node.SendInit(), 1);
    // The send reports success although the receive callback fails. That failure shows only in the
    // log.
    EXPECT_EQ(node.SendPacket(const_cast<char*>("b"), 1, false), 1);
    EXPECT_TRUE(Logged("CCommNode::RecvIncomingFromComm:recvPacketCallback function failed (the callback returned "
                       "error)"));
    ASSERT_EQ(node.SendInit(), 1);
    EXPECT_EQ(node.SendPacket(const_cast<char*>("c"), 1, false), 1);
    EXPECT_EQ(TakeBytes(node), "new");
    EXPECT_EQ(node.NumQueued(), 0u);
}

TEST_F(CommNodeTest, SessionIndexes) {
    Node server("S", 1), client("S", 1);
    server.SetUseSessionIndex(1);
    ASSERT_TRUE(server.InitCommNode(CNODE_SERVER));
    ASSERT_TRUE(client.InitCommNode(CNODE_CLIENT));
    // A server that uses sessions starts at index 1, so four new sessions lead to 5.
    for (int i = 0; i < 4; ++i) server.NewSessionIndex();
    EXPECT_EQ(server.GetSessionIndex(), 5u);

    struct Case {
        CCommNode* node;
        CNODETYPES peer;
        unsigned long index;
        bool queued;
        uint32_t indexAfter;
    } cases[] = {
        {&server, CNODE_CLIENT, 4, false, 5}, {&server, CNODE_CLIENT, 5, true, 5},
        {&client, CNODE_SERVER, 0, true, 0},  {&client, CNODE_SERVER, 9, true, 9},
        {&client, CNODE_SERVER, 3, true, 3},  {&server, CNODE_ANY, 77, true, 5},
    };
    for (const Case& c : cases) {
        SXPacket* packet = Data("S", 1, c.peer, c.index, "x");
        // A stale packet is dropped but still counts as handled, so the result is true. The node
        // does not take over the packet, which is why the test frees it.
        EXPECT_TRUE(c.node->RecvIncomingFromComm(packet));
        FreePacket(packet);
        EXPECT_EQ(c.node->NumQueued(), c.queued ? 1u : 0u) << c.index;
        EXPECT_EQ(c.node->GetSessionIndex(), c.indexAfter);
        // Emptying the queue keeps the expected count of the next row at 0 or 1.
        if (c.queued) TakeBytes(*c.node);
    }

    // A new session drops what is queued; a client node has no sessions.
    SXPacket* packet = Data("S", 1, CNODE_CLIENT, 5, "x");
    server.RecvIncomingFromComm(packet);
    FreePacket(packet);
    server.NewSessionIndex();
    EXPECT_EQ(server.NumQueued(), 0u);
    EXPECT_EQ(server.GetSessionIndex(), 6u);
    // On a client this only logs, so the index stays at the 3 taken over in the last client row.
    client.NewSessionIndex();
    EXPECT_EQ(client.GetSessionIndex(), 3u);
    EXPECT_TRUE(Logged("CCommNode::NewSessionIndex: You try to do a new session on a node that isn't a servernode."));
}

TEST_F(CommNodeTest, OfferedPacketsOfOtherNodesAreRefusedOrIgnored) {
    Node node("Info", 1);
    SXPacket* packet = Data("Info", 1, CNODE_ANY, 0, "x");
    EXPECT_FALSE(node.RecvIncomingFromComm(packet));  // not initialised
    ASSERT_TRUE(node.InitCommNode(CNODE_ANY));
    SXPacket* otherId = Data("Info", 2, CNODE_ANY, 0, "x");
    SXPacket* otherName = Data("Infos", 1, CNODE_ANY, 0, "x");
    SXPacket* reg = Reg(PACKET_TYPE_CNODEREG, "Info", 1, CNODE_ANY);
    // Another id is refused with false, whereas another name or a packet that is not node data is
    // passed over with true. In neither case is anything queued.
    EXPECT_FALSE(node.RecvIncomingFromComm(otherId));
    EXPECT_TRUE(node.RecvIncomingFromComm(otherName));
    EXPECT_TRUE(node.RecvIncomingFromComm(reg));
    EXPECT_EQ(node.NumQueued(), 0u);
    // The packet refused before InitCommNode is offered again, so a refusal must leave it whole
    // and with the caller.
    EXPECT_TRUE(node.RecvIncomingFromComm(packet));
    EXPECT_EQ(node.NumQueued(), 1u);
    for (SXPacket* p : {packet, otherId, otherName, reg}) FreePacket(p);
}

TEST_F(CommNodeTest, SerializedNodesReadInArrivalOrder) {
    Node a("A", 1, nullptr, true), b("B", 1, nullptr, true), plain("C", 1);
    for (Node* n : {&a, &b, &plain}) ASSERT_TRUE(n->InitCommNode(CNODE_ANY));
    ASSERT_TRUE(a.InsertNodePacket("Msg = a1\n", 9));
    ASSERT_TRUE(b.InsertNodePacket("Msg = b1\n", 9));
    ASSERT_TRUE(plain.InsertNodePacket("Msg = c1\n", 9));
    // Serialized nodes share one order of arrival: b1 came after a1, so b must wait until a has
    // been read. The plain node stands outside that order and can be read at once.
    EXPECT_EQ(b.IsDataAvailable(false), 0);
    EXPECT_EQ(plain.IsDataAvailable(false), 1);
    EXPECT_EQ(Take(a), "a1");
    EXPECT_EQ(Take(b), "b1");

    // A node that leaves with entries queued must not stall the others.
    ASSERT_TRUE(a.InsertNodePacket("Msg = a2\n", 9));
    ASSERT_TRUE(b.InsertNodePacket("Msg = b2\n", 9));
    EXPECT_EQ(b.IsDataAvailable(false), 0);
    a.ExitCommNode();
    EXPECT_EQ(Take(b), "b2");
    // The message c1 is still unread in the plain node. Only entries of serialized nodes count as
    // outstanding.
    EXPECT_FALSE(commnode_detail::HasOutstanding());
}

TEST_F(CommNodeTest, SerialCounterWrapsToOne) {
    commnode_detail::ResetSerials(UINT32_MAX);
    EXPECT_EQ(commnode_detail::NextSerial(), UINT32_MAX);
    // The counter skips 0 when it wraps, so 0 is not handed out as a serial here.
    EXPECT_EQ(commnode_detail::NextSerial(), 1u);
}

TEST_F(CommNodeTest, Snooping) {
    Node node("Info", 1);
    ASSERT_TRUE(node.InitCommNode(CNODE_ANY));
    for (const char* t : {"Msg = one\n", "Msg = two\n", "Msg = three\n"}) node.InsertNodePacket(t, std::strlen(t));
    ASSERT_EQ(node.SnoopIsDataAvailable(), 1);
    // Once snooping was seen, an unread entry is not reported available.
    EXPECT_EQ(node.IsDataAvailable(false), 0);
    EXPECT_EQ(node.IsDataAvailable(true), 1);
    // Moves from "one" to "two". The read, the free and the delete that follow all act on "two",
    // which leaves "one" and "three" in the queue.
    ASSERT_EQ(node.SnoopNextPacket(), 1);
    ASSERT_EQ(node.SnoopRecvNDRXPacket(), 1);
    EXPECT_STREQ(node.recvNDRX.FindItem("Msg") ? node.recvNDRX.GetString(0) : "", "two");
    node.SnoopFreeNDRX();
    EXPECT_EQ(node.SnoopDeletePacket(), 1);
    EXPECT_EQ(node.NumQueued(), 2u);
    EXPECT_EQ(Take(node), "<none>");  // "one" was never fetched
    // Asking with true reports the entry that asking with false hides, and the normal read then
    // begins at the oldest one.
    EXPECT_EQ(node.IsDataAvailable(true), 1);
    ASSERT_EQ(node.RecvNDRXPacket(), 1);
    EXPECT_STREQ(node.recvNDRX.FindItem("Msg") ? node.recvNDRX.GetString(0) : "", "one");
}

// ---- registries ----

class RegistryTest : public CommNodeTest {};

TEST_F(RegistryTest, OtherSideRecordsAreCounted) {
    Remote comm;
    struct Step {
        unsigned char type;
        const char* name;
        CNODETYPES nodeType;
        unsigned long records;
        unsigned long count;  // of the first "Table" record
    } steps[] = {
        {PACKET_TYPE_CNODEREG, "Table", CNODE_CLIENT, 1, 1},
        {PACKET_TYPE_CNODEREG, "Table", CNODE_CLIENT, 1, 2},
        {PACKET_TYPE_CNODEREG, "Table", CNODE_SERVER, 2, 2},
        {PACKET_TYPE_CNODEUNREG, "Table", CNODE_CLIENT, 2, 1},
        {PACKET_TYPE_CNODEUNREG, "Nobody", CNODE_CLIENT, 2, 1},
        {PACKET_TYPE_CNODEUNREG, "Table", CNODE_CLIENT, 1, 1},
        {PACKET_TYPE_CNODEUNREG, "Table", CNODE_SERVER, 0, 0},
    };
    for (const Step& s : steps) {
        // The packet passes to the comm object, so unlike the direct calls to a node there is no
        // FreePacket afterwards.
        EXPECT_TRUE(comm.RecvPacketFromRemote(Reg(s.type, s.name, 5, s.nodeType)));
        EXPECT_EQ(comm.NumOtherSideNodes(), s.records);
        SOtherSideNode* record = comm.OtherSideNodes_Get("Table");
        EXPECT_EQ(record ? record->refCount : 0, s.count);
    }
}

TEST_F(RegistryTest, PeerRegistrationsAreChecked) {
    Remote comm;
    // The limit is on records, not on registrations: C would be the third record and is refused,
    // while a second A only raises a count.
    comm.SetMaxOtherSideNodes(2);
    EXPECT_TRUE(comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "A", 1, CNODE_ANY)));
    EXPECT_TRUE(comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "B", 1, CNODE_ANY)));
    EXPECT_FALSE(comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "C", 1, CNODE_ANY)));
    EXPECT_TRUE(Logged("Too many remote nodes, registration refused (classname: CCommRemoteClientBase objectname: "
                       "default comm object) Node(Name:C Id:1)"));
    EXPECT_TRUE(comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "A", 1, CNODE_ANY)));  // counted, not new
    EXPECT_EQ(comm.NumOtherSideNodes(), 2u);

    // A name whose NUL the peer left out.
    SXPacket* bad = Reg(PACKET_TYPE_CNODEREG, "D", 1, CNODE_ANY);
    // Overwrites the zero that ends the name. The offset depends on the packet layout and on the
    // name being one letter long.
    reinterpret_cast<char*>(bad)[29] = 'x';
    // Raises the limit first, so that the refusal can only come from the name and not from a full
    // table.
    comm.SetMaxOtherSideNodes(10);
    EXPECT_FALSE(comm.RecvPacketFromRemote(bad));
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: Node name is not terminated"));
    EXPECT_EQ(comm.NumOtherSideNodes(), 2u);

    // With both flags off a registration is refused, and even A, recorded earlier, is no longer
    // found.
    comm.SetPacketTypes(false, false);
    EXPECT_FALSE(comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "E", 1, CNODE_ANY)));
    EXPECT_FALSE(comm.HasOtherSideNode("A", 1, CNODE_ANY));
}

TEST_F(RegistryTest, HasOtherSideNodeTypeRules) {
    Remote comm;
    struct Case {
        CNODETYPES record, packet;
        bool match;
    } cases[] = {
        {CNODE_SERVER, CNODE_CLIENT, true}, {CNODE_ANY, CNODE_CLIENT, true},   {CNODE_CLIENT, CNODE_CLIENT, false},
        {CNODE_CLIENT, CNODE_SERVER, true}, {CNODE_SERVER, CNODE_SERVER, false}, {CNODE_CLIENT, CNODE_ANY, true},
        {CNODE_ANY, CNODE_ANY, true},
    };
    for (const Case& c : cases) {
        // Removes the record of the row before, which could otherwise produce a match of its own.
        comm.Cleanup();
        comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "N", 3, c.record));
        // The second type is the one in the packet, so the record must be able to hear it: client
        // data needs a server or CNODE_ANY record, and another client does not match.
        EXPECT_EQ(comm.HasOtherSideNode("N", 3, c.packet), c.match) << c.record << " " << c.packet;
        EXPECT_FALSE(comm.HasOtherSideNode("N", 4, c.packet));
    }
}

TEST_F(RegistryTest, ThisSideRegistration) {
    Remote comm, other;
    Node node("Info", 1), bound("Bound", 1);
    bound.SetOnlyRegisterWith(&other);
    ASSERT_TRUE(node.InitCommNode(CNODE_CLIENT));
    ASSERT_TRUE(bound.InitCommNode(CNODE_CLIENT));
    // Three calls succeed but only one packet goes out. The second call finds the node already
    // registered, and the third concerns a node bound to another connection, which is skipped
    // without an error.
    EXPECT_TRUE(comm.RegisterCommNode(&node));
    EXPECT_TRUE(comm.RegisterCommNode(&node));
    EXPECT_TRUE(comm.RegisterCommNode(&bound));
    EXPECT_EQ(comm.TakeSent(), std::vector<int>{PACKET_TYPE_CNODEREG});
    EXPECT_EQ(comm.ThisSideNodes_Get("Info"), &node);
    EXPECT_EQ(comm.ThisSideNodes_Get(""), nullptr);

    EXPECT_TRUE(comm.UnregisterCommNode(&node));
    // Unlike a repeated registration, a repeated withdrawal fails. It sends nothing either, as the
    // single packet below shows.
    EXPECT_FALSE(comm.UnregisterCommNode(&node));
    EXPECT_EQ(comm.TakeSent(), std::vector<int>{PACKET_TYPE_CNODEUNREG});
    EXPECT_EQ(comm.ThisSideNodes_Get("Info"), nullptr);

    // A node that is not initialised cannot register; nothing stays queued.
    Node idle("Idle", 1);
    EXPECT_FALSE(comm.RegisterCommNode(&idle));
    EXPECT_TRUE(Logged("CCommRemoteClient:: RegisterCommNode: Unable to register commnode"));
    EXPECT_TRUE(comm.TakeSent().empty());
    EXPECT_EQ(comm.ThisSideNodes_Get("Idle"), nullptr);
}

TEST_F(RegistryTest, NodeDataForUnknownNodesIsRefused) {
    Remote comm;
    Node local("Table", 2);
    ASSERT_TRUE(local.InitCommNode(CNODE_CLIENT));
    ASSERT_TRUE(comm.RegisterCommNode(&local));
    // The peer has not announced a Table with id 1, so its data is refused before any local node
    // is asked.
    EXPECT_FALSE(comm.RecvPacketFromRemote(Data("Table", 1, CNODE_SERVER, 0, "Msg = x\n")));
    EXPECT_TRUE(Logged("CommBase::RecvPacketFromRemote: Remote node not found (classname: CCommRemoteClientBase "
                       "objectname: default comm object) Node(Name:Table Id:1)"));

    // Known, but every local node of the name has another id.
    comm.SetLog(true);
    ASSERT_TRUE(comm.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "Table", 1, CNODE_SERVER)));
    // Now the peer's node is known and the call succeeds, although the only local Table has id 2
    // and declines. Just the log tells that nobody took the message.
    EXPECT_TRUE(comm.RecvPacketFromRemote(Data("Table", 1, CNODE_SERVER, 0, "Msg = x\n")));
    EXPECT_EQ(local.NumQueued(), 0u);
    std::string log;
    // Reads the whole folder together, so the test does not depend on which file the lines went
    // to.
    for (const auto& entry : std::filesystem::directory_iterator("logs")) log += testenv::ReadFile(entry.path());
    EXPECT_NE(log.find(">RECV:Node data\t- DENY -<"), std::string::npos);
    EXPECT_NE(log.find(">RECV:Node data\t- NOT SENT TO ANY NODE -<"), std::string::npos);
}

// Two processes, each with its own context, connected by a pair of comm
// objects: nodes announce themselves and talk through the pair only.
TEST_F(RegistryTest, TwoSidesExchangeMessagesThroughACommPair) {
    // Declared first so that the contexts outlive the nodes and connections that point to them.
    // The client side is held by unique_ptr because it is destroyed before the test ends.
    xCommCtx clientCtx, serverCtx;
    auto clientComm = std::make_unique<Remote>(&clientCtx);
    Remote serverComm(&serverCtx);
    auto client = std::make_unique<Node>("Table", 7, &clientCtx);
    Node server("Table", 7, &serverCtx);
    server.SetUseSessionIndex(1);
    ASSERT_TRUE(client->InitCommNode(CNODE_CLIENT));
    ASSERT_TRUE(server.InitCommNode(CNODE_SERVER));
    // The connections come up after the nodes exist.
    ASSERT_TRUE(clientComm->RegisterRemoteClient());
    ASSERT_TRUE(serverComm.RegisterRemoteClient());
    // A connection can be registered only once.
    EXPECT_FALSE(serverComm.RegisterRemoteClient());
    // Each side announces its node to the other, so one pump per direction is needed before data
    // is accepted.
    clientComm->PumpTo(serverComm);
    serverComm.PumpTo(*clientComm);
    EXPECT_TRUE(serverComm.HasOtherSideNode("Table", 7, CNODE_SERVER));
    EXPECT_TRUE(clientComm->HasOtherSideNode("Table", 7, CNODE_CLIENT));

    ASSERT_TRUE(Send(server, "welcome"));
    // The names match, but the contexts differ, so nothing arrives until the packet has crossed
    // the pair.
    EXPECT_EQ(Take(*client), "<none>");
    serverComm.PumpTo(*clientComm);
    EXPECT_EQ(Take(*client), "welcome");
    // The client took over the server's index with the welcome message. Its "bet" therefore
    // carries 1 and is accepted.
    EXPECT_EQ(client->GetSessionIndex(), 1u);
    ASSERT_TRUE(Send(*client, "bet"));
    clientComm->PumpTo(serverComm);
    EXPECT_EQ(Take(server), "bet");

    // A new session: the client's next message carries the old index.
    server.NewSessionIndex();
    ASSERT_TRUE(Send(*client, "late"));
    clientComm->PumpTo(serverComm);
    EXPECT_EQ(Take(server), "<none>");

    // Leaving counts the other side down.
    client->ExitCommNode();
    clientComm->PumpTo(serverComm);
    EXPECT_EQ(serverComm.NumOtherSideNodes(), 0u);
    client.reset();
    clientComm.reset();
    // A destroyed connection must take itself out of its context, or the list would keep a
    // dangling pointer.
    EXPECT_TRUE(clientCtx.m_remoteClients.empty());
    EXPECT_EQ(serverComm.ThisSideNodes_Get("Table"), &server);
}

TEST_F(RegistryTest, RoutingBetweenConnectionsOfOneThread) {
    struct Case {
        CNODETYPES type;
        bool neverFromClient, neverToClient;
        std::vector<int> second, third;
    } cases[] = {
        {CNODE_CLIENT, false, false, {PACKET_TYPE_CNODEREG}, {PACKET_TYPE_CNODEREG}},
        {CNODE_CLIENT, true, false, {}, {}},
        {CNODE_CLIENT, false, true, {PACKET_TYPE_CNODEREG}, {}},
        {CNODE_SERVER, true, true, {PACKET_TYPE_CNODEREG}, {PACKET_TYPE_CNODEREG}},
    };
    for (const Case& c : cases) {
        // New objects for each row: connections left over from a row before would still take part
        // in the routing.
        Remote from, second, third;
        for (Remote* r : {&from, &second, &third}) ASSERT_TRUE(r->RegisterRemoteClient());
        from.SetNeverRouteNode_From_Client(c.neverFromClient);
        third.SetNeverRouteNode_To_Client(c.neverToClient);
        EXPECT_TRUE(from.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "T", 1, c.type)));
        EXPECT_EQ(from.NumOtherSideNodes(), 1u);
        EXPECT_EQ(second.TakeSent(), c.second);
        EXPECT_EQ(third.TakeSent(), c.third);
    }

    // Node data follows the announcements of the targets.
    Remote from, target, silent;
    for (Remote* r : {&from, &target, &silent}) ASSERT_TRUE(r->RegisterRemoteClient());
    ASSERT_TRUE(target.RecvPacketFromRemote(Reg(PACKET_TYPE_CNODEREG, "T", 1, CNODE_SERVER)));
    // Drops the announcement of T that the target passed on to the other two, so that the later
    // checks see only data packets.
    from.TakeSent();
    silent.TakeSent();
    // Client data goes to the target, whose peer announced a server T. Nothing was announced
    // through silent, so it gets nothing.
    EXPECT_TRUE(from.RecvPacketFromRemote(Data("T", 1, CNODE_CLIENT, 0, "x")));
    EXPECT_EQ(target.TakeSent(), std::vector<int>{PACKET_TYPE_CNODE});
    EXPECT_TRUE(silent.TakeSent().empty());

    // A connection that comes up later learns the nodes behind the others.
    Remote late;
    ASSERT_TRUE(late.RegisterRemoteClient());
    // Exactly one packet, since T behind the target is the only node that was announced.
    EXPECT_EQ(late.TakeSent(), std::vector<int>{PACKET_TYPE_CNODEREG});
}

} // namespace
