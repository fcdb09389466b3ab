/*
 * Takes players through joining a server table over its nodes: measuring the time difference,
 * taking a seat and asking for the game's data, with the answers expected in that order. Further
 * tests cover leaving, reserved seats, the change of owner, answers to join requests, a random
 * source that stays silent, and the records of a standalone table. Requests go in through client
 * nodes and are handled when ServerHandler is called, so each one is followed by a pass. Users are
 * added through the fixture's own database connection.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/foundation/process/xglobals.h"
#include "tests/common/testserver.h"
#include "wirekit/comm/timediff.h"

using namespace protocol;

namespace {

// Position of what in text after from; npos when it is not there.
size_t After(const std::string& text, const std::string& what, size_t from) {
    // An npos passed in is passed on, so nested calls check a whole order: with "a b c", looking
    // for c after b after a gives 4, while b after c gives npos.
    return from == std::string::npos ? std::string::npos : text.find(what, from);
}

class ServerJoinTest : public ServerTableTest {
protected:
    void SetUp() override {
        ServerTableTest::SetUp();
        setup.Init();
    }
    long NewUser(const char* name, const char* nick = "") { return static_cast<long>(AddUser(setup, name, nick, 3)); }
    CDBConn setup;
};

} // namespace

TEST_F(ServerJoinTest, CreatorJoinsInOrderOnHisNodes) {
    const long id = NewUser("anna", "Anna");
    ASSERT_NE(id, 0);
    TestServer t(2);
    t.SetReserveId(id);
    ASSERT_EQ(Open(t), 1);
    // One client for each node of the table: seat requests and their answers, the joining player's
    // data, messages to the whole table, and the node carrying his own id.
    Client alloc(77, ":slotAllocNode"), player(77, ":playerNode"), table(77), own(77, static_cast<unsigned long>(id));

    // This first step marks the creator as connected, completes the opening and starts a time
    // difference server for him.
    ASSERT_TRUE(alloc.Send([&](CNDRX& out) { return AddJoinStep(out, kRequestTimeDiff, id); }));
    ASSERT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.creatorConnected, 1);
    EXPECT_EQ(t.GetReserveId(), 0);  // the opening completed
    ASSERT_EQ(t.timeDiffServers.size(), 1u);

    // The client measures the time difference; the finished server goes.
    CTimeDiffClient measure("G", ":timeDiff", 77, 0, 0, false);
    measure.SetId(static_cast<unsigned long>(id));
    ASSERT_TRUE(measure.Init());
    // Client and table take turns, and the clock moves 30 ms each time so that there is time to
    // measure. Five turns are the limit, so a measurement that never finishes fails the test
    // instead of hanging it.
    for (int i = 0; i < 5 && !t.timeDiffServers.empty(); ++i) {
        clock.Advance(30);
        Tick(true).Update();
        ASSERT_TRUE(measure.Handler()) << measure.GetErrorMsg();
        ASSERT_EQ(t.ServerHandler(), 1);
    }
    EXPECT_TRUE(measure.IsClientDone());
    EXPECT_TRUE(t.timeDiffServers.empty());

    ASSERT_TRUE(alloc.Send([&](CNDRX& out) { return AddSeatRequest(out, kAllocateSlot, id, 1); }));
    ASSERT_EQ(t.ServerHandler(), 1);
    ASSERT_EQ(t.playerConnections[1]->playerId, id);
    // Clears what the seating sent, so the order checked below belongs to the reconnect step
    // alone.
    player.Drain();
    ASSERT_TRUE(alloc.Send([&](CNDRX& out) { return AddJoinStep(out, kRequestReconnect, id); }));
    ASSERT_EQ(t.ServerHandler(), 1);
    // The node used for the reconnect is given up within the same pass.
    EXPECT_EQ(t.reconnectNode, nullptr);

    const std::string answers = alloc.Drain();
    // Read from the inside out: the time difference answer, then the seat's, then the reconnect's.
    // One that is missing or out of order makes the result npos.
    EXPECT_NE(After(answers, kRequestReconnectAnswer,
                    After(answers, kAllocateSlotAnswer, answers.find(kRequestTimeDiffAnswer))),
              std::string::npos)
        << answers;
    const std::string data = player.Drain();
    EXPECT_NE(After(data, "IC", After(data, "PI", After(data, "M", data.find(kGameSpec)))), std::string::npos) << data;
    EXPECT_NE(data.find("Anna"), std::string::npos);
    EXPECT_NE(table.Drain().find(kHello), std::string::npos);
    EXPECT_NE(own.Drain().find(kReconnectEnd), std::string::npos);
    EXPECT_EQ(t.presentationList[1].state, CPSTATE_IDLE);
}

TEST_F(ServerJoinTest, LeavingWhileTheTableOpens) {
    TestServer t(1);
    t.SetReserveId(500);
    ASSERT_EQ(Open(t), 1);
    Client alloc(77, ":slotAllocNode");
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddSeatRequest(out, kDeAllocateSlot, 500, -1); }));
    // The creator has no seat yet, but his request to leave is still answered with Exit.
    ASSERT_EQ(t.ServerHandler(), 1);
    EXPECT_NE(alloc.Drain().find(kExit), std::string::npos);

    t.leaveAsCrash = 1;  // a player in a game is crashed instead
    ASSERT_TRUE(alloc.Send([](CNDRX& out) { return AddSeatRequest(out, kDeAllocateSlot, 500, -1); }));
    ASSERT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(alloc.Drain().find(kExit), std::string::npos);
    EXPECT_TRUE(Logged("Crashing User: 500 in table=77"));
    // The request must be taken from the queue even though no Exit is sent, or the next pass would
    // handle it again.
    EXPECT_EQ(t.slotAllocNode->NumQueued(), 0u);
}

TEST_F(ServerJoinTest, ReservationsAndOwnerHandOver) {
    const long anna = NewUser("anna"), bert = NewUser("bert");
    ASSERT_NE(bert, 0);
    TestServer t(3);
    OpenReady(t);
    Client alloc(77, ":slotAllocNode");
    auto request = [&](const char* label, long player, long seat) {
        ASSERT_TRUE(alloc.Send([=](CNDRX& out) { return AddSeatRequest(out, label, player, seat); }));
        ASSERT_EQ(t.ServerHandler(), 1);
    };
    t.SetReservedTimeOut(60000);
    t.tableOwner = 999;  // the owner is not seated: the first player takes over
    request(kAllocateSlot, anna, 0);
    EXPECT_EQ(t.tableOwner, anna);
    request(kAllocateSlot, bert, 1);
    request(kReserveSlot, anna, 2);
    // For a reserved seat the status is the id of the player holding the reservation; once he sits
    // there it is 1, as checked further down.
    EXPECT_EQ(t.playerConnections[2]->SlotStatus(), anna);
    EXPECT_NE(alloc.Drain().find(kReserveSlotAnswer), std::string::npos);
    request(kReserveSlot, bert, 2);  // reserved already: refused
    EXPECT_EQ(t.playerConnections[2]->SlotStatus(), anna);

    request(kDeAllocateSlot, anna, -1);  // leaves; the reservation stays
    EXPECT_EQ(t.playerConnections[0]->playerId, 0);
    EXPECT_EQ(t.playerConnections[2]->SlotStatus(), anna);
    // Ownership passes to bert, the one player still seated; anna's reservation alone does not
    // keep it with her.
    EXPECT_EQ(t.tableOwner, bert);

    request(kAllocateSlot, bert, 2);  // reserved for another player
    EXPECT_EQ(t.playerConnections[2]->SlotStatus(), anna);
    alloc.Drain();
    request(kAllocateSlot, anna, 2);  // his own reservation
    EXPECT_EQ(t.playerConnections[2]->playerId, anna);
    EXPECT_EQ(t.playerConnections[2]->SlotStatus(), 1);
    EXPECT_NE(alloc.Drain().find("Answer = 1"), std::string::npos);

    // Seat 0 became free when anna left, and bert may take it in addition to seat 1.
    request(kAllocateSlot, bert, -1);  // the lowest free seat
    EXPECT_EQ(t.playerConnections[0]->playerId, bert);
    alloc.Drain();
    // Seats 0 and 1 are bert's and seat 2 is anna's, so -1 finds no free seat. -2 is not a valid
    // choice at all and is logged; neither gets an answer.
    request(kAllocateSlot, bert, -1);  // full table: nothing
    request(kAllocateSlot, bert, -2);
    EXPECT_TRUE(
        Logged("SendAllocateSlot skipped for player (slotnumber is out bound): " + std::to_string(bert) + " slot: -2"));
    EXPECT_EQ(alloc.Drain(), "");
}

TEST_F(ServerJoinTest, OnlyThePendingJoinRequestIsAnswered) {
    TestServer t(1);
    OpenReady(t);
    Client alloc(77, ":slotAllocNode");
    auto answer = [&](long player, long value) {
        ASSERT_TRUE(alloc.Send([=](CNDRX& out) { return AddRequestAnswer(out, player, value); }));
        ASSERT_EQ(t.ServerHandler(), 1);
    };
    // No request is pending, so this answer is dropped, as is the one from player 43 while 42 is
    // awaited.
    answer(42, 1);  // nothing pending
    t.requestId = 42;
    answer(43, 1);  // not the pending request
    EXPECT_TRUE(t.answers.empty());
    answer(42, 0);
    // The single entry comes from player 42 answering 0: a refusal is passed on to the game too,
    // and afterwards the pending id is cleared.
    EXPECT_EQ(t.answers, std::vector<long>{420});
    EXPECT_EQ(t.requestId, 0);
}

TEST_F(ServerJoinTest, SilentRandomSourceStopsTheTable) {
    {
        TestServer t(1);
        xRandSetNoAnswer(true);
        EXPECT_EQ(Open(t), 0);
        // The switch reaches beyond this table, so it is turned back at once; the next table could
        // not open otherwise.
        xRandSetNoAnswer(false);
        EXPECT_TRUE(Logged("CServerTableBase::Init: No response from RNG."));
    }
    TestServer t(1);
    OpenReady(t);
    t.Seat(0, 500);
    xRandSetNoAnswer(true);
    // The call returns 1 although no round can start: the seated player is crashed instead, and
    // his client is marked as gone.
    EXPECT_EQ(t.BeginNewRound(), 1);
    xRandSetNoAnswer(false);
    EXPECT_TRUE(Logged("CServerTableBase::BeginNewRound: No response from RNG."));
    EXPECT_TRUE(Logged("Crashing User: 500 in table=77"));
    EXPECT_EQ(t.presentationList[0].state, CPSTATE_NOCLIENT);
    EXPECT_EQ(t.playerConnections[0]->playerId, 500);  // crashing keeps the seat in-process
}

// A standalone table (its direct connections come later) records more in the
// database: the joined owner, the table owner, the history requests.
TEST_F(ServerJoinTest, StandaloneTableRecordsJoinsAndServesHistory) {
    const long anna = NewUser("anna"), bert = NewUser("bert");
    ASSERT_NE(bert, 0);
    TestServer t(2);
    OpenReady(t);
    // Set after the opening, so only the joins and requests that follow run in standalone mode.
    t.mode = 1;
    ASSERT_EQ(t.SendAllocateSlot(0, anna), 1);
    t.SetTableOwner(anna);
    ASSERT_EQ(t.SendAllocateSlot(1, bert), 1);
    c2dbTable record;
    long result = 0;
    ASSERT_EQ(setup.GetTableInfo(77, &record, result), 1);
    EXPECT_EQ(record.settings[2], 1);
    // The owner is read back through the fixture's connection, which shows that it reached the
    // database and not just the table's memory.
    EXPECT_EQ(static_cast<long>(record.owner), anna);

    EXPECT_EQ(t.SynchronizeUser(static_cast<unsigned long>(bert)), 1);
    // Synchronizing the user takes him out of his seat.
    EXPECT_EQ(t.playerConnections[1]->playerId, 0);
    EXPECT_TRUE(Logged("Attempting to synch User: " + std::to_string(bert) + " in table=77"));

    Client history(77, ":playerhistoryRequestNode");
    ASSERT_TRUE(
        history.Send([](CNDRX& out) { return ndrx::NewItem(out, "PlayerHistory", "GetSessions", 5L, "x", 1L); }));
    ASSERT_EQ(t.ServerHandler(), 1);
    // The request has left the queue, and the check below makes sure that it was answered on the
    // same node.
    EXPECT_EQ(t.playerhistoryRequestNode->NumQueued(), 0u);
    EXPECT_NE(history.Drain(), "");
}
