/*
 * Drives a server table through its states by calling ServerHandler by hand and moving a manual
 * clock, while clients on the table's nodes send requests and collect what it sends. A round goes
 * from idle to new round, bet collection, timeouts and game, and the tests check what ends each
 * wait: packets from the players or the time running out. Others cover a failed opening, seat
 * requests, game sessions and shutdown. Client::Drain both returns the text received so far and
 * empties the queue, so a call with its result unused clears the way for the next check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/testserver.h"

using namespace protocol;

TEST_F(ServerTableTest, CreatorThatNeverConnectsEndsTheTable) {
    TestServer t(2);
    // A reserve id makes the table wait for its creator. No join step is sent for him here, so
    // only the clock can end the wait.
    t.SetReserveId(500);
    ASSERT_EQ(Open(t), 1);
    Client alloc(77, ":slotAllocNode");
    EXPECT_EQ(t.ServerHandler(), 1);
    // One millisecond past the two minutes the creator is given.
    clock.Advance(120001);
    EXPECT_EQ(t.ServerHandler(), 0);
    EXPECT_TRUE(Logged("CServerTableBase::ServerHandler: Going down since client timed out when creating table"));
    EXPECT_NE(alloc.Drain().find("Exit"), std::string::npos);
}

TEST_F(ServerTableTest, CreatorConnectedCompletesTheOpening) {
    TestServer t(2);
    t.SetReserveId(500);
    OpenReady(t);
    EXPECT_EQ(t.ServerHandler(), 1);
    // The id is cleared once the opening is complete, so the two-minute wait for the creator no
    // longer applies.
    EXPECT_EQ(t.GetReserveId(), 0);
    EXPECT_EQ(t.serverState, SERVERTABLEIDLE);  // no players: no round
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLEIDLE);
}

TEST_F(ServerTableTest, InitFailures) {
    {
        TestServer t(1);
        // Makes the game's own initialisation fail, which must fail the whole opening.
        t.serverInit = 0;
        EXPECT_EQ(Open(t), 0);
        EXPECT_TRUE(Logged("CServerTableBase::Init: ServerInit failed"));
    }
    {
        TestServer t(1);
        EXPECT_EQ(Open(t, 78), 0);  // no record of table 78
        EXPECT_TRUE(Logged("GetTableInfo db call returned error:"));
    }
    {
        TestServer t(1);
        t.refuseDb = true;
        t.SetDatabase("host", "anna", "secret-pw", "casino");
        EXPECT_EQ(Open(t), 0);
        // The message names the host and the user; the next check makes sure that the password
        // stays out of the log.
        EXPECT_TRUE(Logged("CServerTableBase::Init: Db couldn't connect (name: host user: anna)"));
        EXPECT_FALSE(Logged("secret-pw"));
    }
}

TEST_F(ServerTableTest, RoundWithoutBetRemovesThePlayerNextRound) {
    TestServer t(2);
    OpenReady(t);
    t.SetBetTimeout(5);
    Client table(77), alloc(77, ":slotAllocNode");
    t.Seat(0, 500);

    // One pass makes one step at most, so the state is checked after each call.
    EXPECT_EQ(t.ServerHandler(), 1);  // idle with a player: a new round
    EXPECT_EQ(t.serverState, SERVERTABLENEWROUND);
    EXPECT_EQ(t.rounds, 1);
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLECHECKBETS);
    const std::string announced = table.Drain();
    EXPECT_NE(announced.find("NewRound"), std::string::npos);
    EXPECT_NE(announced.find("ChangeClientState"), std::string::npos);
    EXPECT_EQ(t.roundId, 1u);

    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLECHECKBETS);  // time left, no bet yet
    // One millisecond past the 15 seconds, so the collection ends with no bet.
    clock.Advance(15001);                             // 5 s bet time + 10 s on the server
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLETIMEOUTS);
    EXPECT_EQ(t.ServerHandler(), 1);
    // The missed bet is only counted here. The player keeps his seat through the game and loses it
    // when the next round begins.
    EXPECT_EQ(t.playerConnections[0]->timeOuts, 1);
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLEGAME);
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.games, 1);

    alloc.Drain();
    // The counted timeout now frees the seat and is announced on the slot allocation node with a
    // reason.
    EXPECT_EQ(t.BeginNewRound(), 1);  // the game ends its round
    EXPECT_EQ(t.playerConnections[0]->playerId, 0);
    const std::string freed = alloc.Drain();
    EXPECT_NE(freed.find("DeallocateSlot"), std::string::npos);
    EXPECT_NE(freed.find("Reason"), std::string::npos);
    // With the last player gone, a further new round finds nobody and the table goes idle.
    EXPECT_EQ(t.BeginNewRound(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLEIDLE);
    EXPECT_TRUE(Logged("Going inactive...for Table=77"));
}

TEST_F(ServerTableTest, BetsFromAllPlayersEndTheCollection) {
    TestServer t(2);
    OpenReady(t);
    t.SetBetTimeout(30);
    Client table(77);
    t.Seat(0, 500);
    t.Seat(1, 600);
    t.ServerHandler();
    t.ServerHandler();
    ASSERT_EQ(t.serverState, SERVERTABLECHECKBETS);
    table.Drain();  // takes the round's session index
    // The clock stands still during this loop, so it is the second player's bet, not the time,
    // that ends the collection.
    for (long seat : {0, 1}) {
        ASSERT_TRUE(table.Send([seat](CNDRX& out) { return ndrx::NewItem(out, "Bet", seat); }));
        t.ServerHandler();
    }
    EXPECT_EQ(t.serverState, SERVERTABLETIMEOUTS);
    EXPECT_TRUE(Logged("CServerTableBase::ServerHandler: Packet recvieved. Checking for bets table=77"));
    t.ServerHandler();
    // Both players sent a bet, so the timeout pass counts nothing against them.
    EXPECT_EQ(t.playerConnections[0]->timeOuts, 0);
    EXPECT_EQ(t.playerConnections[1]->timeOuts, 0);
}

TEST_F(ServerTableTest, HalfTimeFreesIdleAdditionalSeatsAndMainSeatSwaps) {
    TestServer t(4);
    OpenReady(t);
    // The 20 seconds are the 10 of bet time plus 10 on the server, as in the test with a 5 second
    // bet time.
    t.SetBetTimeout(10);  // 20 s in all; the half-time check at 15 s left
    Client table(77);
    t.Seat(0, 500);     // main seat, no bet
    t.Seat(1, 500, 1);  // additional seat with a bet
    t.Seat(2, 600);
    t.Seat(3, 600, 1);  // additional seat without a bet
    t.ServerHandler();
    t.ServerHandler();
    ASSERT_EQ(t.serverState, SERVERTABLECHECKBETS);
    table.Drain();
    // The flags are set directly, without packets: player 500 has bet only on his additional seat,
    // player 600 only on his main seat.
    t.playerConnections[1]->betFlag = 1;
    t.playerConnections[2]->betFlag = 1;
    t.ServerHandler();
    EXPECT_EQ(t.playerConnections[3]->playerId, 600);  // 20 s left
    // 20 minus 6 leaves 14 seconds, below the 15 second mark, so the half-time check frees seat 3.
    // Seat 1 is additional too, but has a bet.
    clock.Advance(6000);
    t.ServerHandler();
    EXPECT_EQ(t.playerConnections[3]->playerId, 0);
    // 21 seconds have now passed in all, which is beyond the 20 allowed.
    clock.Advance(15000);
    t.ServerHandler();
    ASSERT_EQ(t.serverState, SERVERTABLETIMEOUTS);
    t.ServerHandler();
    // Player 500's bet lies on his additional seat, so the two seats change roles: seat 1 becomes
    // his main seat and keeps him, while seat 0, now additional and without a bet, is freed.
    EXPECT_EQ(t.playerConnections[0]->playerId, 0);  // became the additional seat and was freed
    EXPECT_EQ(t.playerConnections[1]->playerId, 500);
    EXPECT_EQ(t.playerConnections[1]->additionalSeat, 0);
    EXPECT_EQ(t.playerConnections[2]->playerId, 600);
}

TEST_F(ServerTableTest, PresentationWaitsForClientsThenTimesOut) {
    TestServer t(2);
    OpenReady(t);
    Client table(77);
    t.Seat(0, 500);
    t.Seat(1, 600);
    // Setting the state directly skips the betting, which this test does not need.
    t.serverState = SERVERTABLEGAME;
    t.SetTablePresentationStart();
    ASSERT_EQ(t.SendChangeGameState(1), 1);
    table.Drain();  // takes the table's session index
    // Only player 500 reports that his presentation is done; the table has to go on waiting for
    // player 600.
    ASSERT_TRUE(table.Send([](CNDRX& out) { return AddPresentationDone(out, 500); }));
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLEPRESENTATION);  // 600 still shows it
    // One millisecond past the 20 seconds a client may take. Player 600 is then set to idle by
    // force, so one silent client cannot hold up the game.
    clock.Advance(20001);
    EXPECT_EQ(t.ServerHandler(), 1);
    EXPECT_EQ(t.serverState, SERVERTABLEGAME);
    EXPECT_EQ(t.presentationTimeOuts, 1);
    EXPECT_TRUE(Logged("PlayerID:600 timed out (20 sec) setting state to CPSTATE_IDLE by force"));
}

TEST_F(ServerTableTest, TwoTablesEachGetTheirOwnPackets) {
    AddTableRecord(78);
    TestServer first(1);
    auto second = std::make_unique<TestServer>(1);
    ASSERT_EQ(Open(first), 1);
    ASSERT_EQ(Open(*second, 78), 1);
    // A packet is assigned to its table by looking up the node it came through, so each node must
    // lead to its own table.
    EXPECT_EQ(CServerTableBase::TableOfNode(first.tableNode), &first);
    EXPECT_EQ(CServerTableBase::TableOfNode(second->tableNode), second.get());

    ASSERT_TRUE(SendMsg(*first.tableNode, "a"));
    ASSERT_TRUE(SendMsg(*second->tableNode, "b"));
    ASSERT_TRUE(SendMsg(*second->tableNode, "c"));
    // Packet a counts for the first table, b and c for the second; a hook that knew only the
    // newest table would count all three there.
    EXPECT_EQ(first.hooked, 1);
    EXPECT_EQ(second->hooked, 2);

    // The address is kept only as a key for the lookup; after the reset the node must not be used
    // through it.
    const CCommNode* gone = second->tableNode;
    second.reset();  // the newest table goes away first
    EXPECT_EQ(CServerTableBase::TableOfNode(gone), nullptr);
    // The first table's node must still be served after the newer table has gone.
    ASSERT_TRUE(SendMsg(*first.tableNode, "d"));
    EXPECT_EQ(first.hooked, 2);
}

TEST_F(ServerTableTest, DyingMillionSpinTableShutsDownOnce) {
    TestServer t(1);
    OpenReady(t);
    t.millionSpin = 1;
    t.dying = 1;
    // The dying table shuts itself down within the handler and returns 0, which leaves it without
    // a database connection.
    EXPECT_EQ(t.ServerHandler(), 0);
    EXPECT_EQ(t.exits, 1);
    EXPECT_EQ(t.db, nullptr);
    EXPECT_EQ(t.ServerHandler(), 0);
    EXPECT_EQ(t.Exit(), 1);  // again: nothing left to free
    // Only the explicit Exit adds to the count: the second handler pass returned 0 without another
    // shutdown, or this would be 3.
    EXPECT_EQ(t.exits, 2);
}

TEST_F(ServerTableTest, MoneyMovesOnlyThroughASession) {
    TestServer t(1);
    OpenReady(t);
    // Starts as 1, so the 0 checked below must have been written by the call.
    long done = 1;
    EXPECT_EQ(t.db_DecIncUserCash(42, xmoney(1), 0, xmoney(0), 0, done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(Logged("db_DecIncUserCash: no game session for user 42"));
    xmoney won;
    // The jackpot call needs a session for user 42 as well and returns 0 without one.
    EXPECT_EQ(t.db_JPDecrease(42, 0, 0, xmoney(1), won), 0);
}

TEST_F(ServerTableTest, SeatRequestsAreAnsweredAndOpenASession) {
    CDBConn setup;
    setup.Init();
    const long id = static_cast<long>(AddUser(setup, "anna", "Anna", 4));
    ASSERT_NE(id, 0);

    TestServer t(1);
    OpenReady(t);
    Client alloc(77, ":slotAllocNode");
    ASSERT_EQ(t.SendAllocateSlot(0, id), 1);
    std::string answer = alloc.Drain();
    EXPECT_NE(answer.find("AllocateSlotAnswer"), std::string::npos);
    EXPECT_EQ(t.playerConnections[0]->playerId, id);
    EXPECT_STREQ(t.playerConnections[0]->userName, "Anna");
    EXPECT_EQ(t.picIndexes[0], 4);
    // Taking the seat also opens a game session under the player's id, which the money calls
    // depend on.
    EXPECT_EQ(t.sessions.count(static_cast<unsigned long>(id)), 1u);

    // The return value is 1 although the seat is refused: it says that the request was handled,
    // and the seat itself has to be checked for the outcome.
    ASSERT_EQ(t.SendAllocateSlot(0, id + 1), 1);  // the seat is taken: refused, answered
    EXPECT_NE(alloc.Drain().find("AllocateSlotAnswer"), std::string::npos);
    EXPECT_EQ(t.playerConnections[0]->playerId, id);

    EXPECT_EQ(t.SendDeallocateSlot(0, id, 0), 1);  // leaving ends the session
    EXPECT_EQ(t.sessions.count(static_cast<unsigned long>(id)), 0u);
    alloc.Drain();

    ASSERT_EQ(t.SendAllocateSlot(0, id + 99), 1);  // unknown player: freed again, no answer
    EXPECT_EQ(t.playerConnections[0]->playerId, 0);
    EXPECT_EQ(alloc.Drain(), "");
    // A table for one has only seat 0, so seat 5 is out of range and, unlike a refusal, gives 0.
    EXPECT_EQ(t.SendAllocateSlot(5, id), 0);
}

TEST_F(ServerTableTest, SeatRequestsOnTheSlotAllocationNode) {
    CDBConn setup;
    setup.Init();
    const long id = static_cast<long>(AddUser(setup, "anna"));
    ASSERT_NE(id, 0);
    TestServer t(2);
    OpenReady(t);
    Client alloc(77, ":slotAllocNode");
    // Each request is handled in its own pass, so the seats can be checked right after it. The
    // handler must return 1 even for a request it turns down.
    auto request = [&](const char* label, long player, long seat) {
        ASSERT_TRUE(alloc.Send([=](CNDRX& out) { return AddSeatRequest(out, label, player, seat); }));
        ASSERT_EQ(t.ServerHandler(), 1);
    };
    request("AllocateSlot", id, -1);  // the lowest free seat
    EXPECT_EQ(t.playerConnections[0]->playerId, id);
    request("AllocateSlot", id, 5);
    EXPECT_TRUE(Logged("SendAllocateSlot skipped for player (slotnumber is out bound): " + std::to_string(id) + " slot: 5"));
    request("AllocateSlot", 0, 1);  // not a player
    EXPECT_EQ(t.playerConnections[1]->playerId, 0);
    // The id has to match the player in the seat; otherwise he could be removed by somebody else's
    // request.
    request("DeAllocateSlot", id + 1, 0);  // not his seat
    EXPECT_EQ(t.playerConnections[0]->playerId, id);
    // Seat -1 stands for the whole table when leaving, where for allocation it means any free
    // seat. The player is then sent Exit.
    request("DeAllocateSlot", id, -1);  // leaves the table
    EXPECT_EQ(t.playerConnections[0]->playerId, 0);
    EXPECT_NE(alloc.Drain().find("Exit"), std::string::npos);
}
