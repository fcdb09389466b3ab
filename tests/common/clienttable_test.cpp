// The client table's poll against a scripted server on in-process nodes,
// on the manual clock: seats offered and requested, seat packets with bad
// seat numbers, the client states with the new round's timer and the bets,
// money and limits, leaving with the exit signal, and the draining of the
// seat allocation node.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "tests/common/testclient.h"

using namespace protocol;

namespace {

using Calls = std::vector<std::string>;

// Fixture for driving the client's poll step by step. Send queues a scripted server message, Poll
// moves the manual clock and runs ClientHandler, and the test then reads the client's fields, its
// recorded calls through Take, and the text the server drains from its nodes. Joined brings a
// client to the point where seats are offered; Seated continues from there to an own seat with
// money. Take hands out the calls recorded since the last Take, so both helpers end with one to
// give the test an empty record.
class ClientPollTest : public ClientTableTest {
protected:
    // Joined, every seat free and the player ids known.
    void Joined(TestClient& client, ScriptedServer& server) {
        Start(client);
        Join(client, server);
        // A failed ASSERT inside a helper returns from that helper alone. Without this check the
        // caller would run on with a half prepared client.
        ASSERT_FALSE(HasFatalFailure());
        // Both packets are needed before seats are offered: the seat states and the player ids. Id
        // 0 marks a seat without a player.
        ASSERT_TRUE(Send(*server.status, [](CNDRX& out) { return AddSlotStatus(out, {0, 0}); }));
        ASSERT_TRUE(Send(*server.player, [](CNDRX& out) { return AddPlayerIds(out, {0, 0}); }));
        // State 2 is reached once seats have been offered and no wish is pending.
        ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 2; }));
        client.Take();
    }
    // Joined and seated on seat 1, the seat holding 100.
    void Seated(TestClient& client, ScriptedServer& server) {
        Joined(client, server);
        ASSERT_FALSE(HasFatalFailure());
        // The argument is one above the seat number, so 2 asks for seat 1. The request later goes
        // out with "Slot = 1".
        ASSERT_EQ(client.SetWantToAllocSlot(2), 1);
        // State 5 means the wish has been sent and its answer is awaited, so the answer below must
        // not be queued earlier.
        ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 5; }));
        // The arguments are the seat, the player, 1 for granted or 0 for refused, and the table
        // type.
        ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddAllocateSlotAnswer(out, 1, kPlayer, 1, 0); }));
        ASSERT_TRUE(Send(*server.player, [](CNDRX& out) { return AddMoneyOne(out, 1, xmoney(100)); }));
        ASSERT_TRUE(Send(*server.status, [](CNDRX& out) { return AddSlotStatus(out, {0, 1}); }));
        // State 1 is the settled state of a seated player.
        ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 1; }));
        // Empties the server's side of the node, so that a later Drain shows what the test itself
        // caused and not the seat request made here.
        ScriptedServer::Drain(*server.alloc);
        client.Take();
    }
    static bool Send(CCommNode& node, const std::function<long(CNDRX&)>& add) {
        return ScriptedServer::Send(node, add);
    }
    // One poll; its result.
    long Poll(TestClient& client) {
        // The clock stands still unless a test moves it, so each Poll costs exactly 10 ms. Tests
        // that add up waiting times have to count these steps too. The handler's result is 1 to go
        // on and 0 when the table ends or a step fails.
        clock.Advance(10);
        return client.ClientHandler();
    }
};

} // namespace

// Follows seatRequestState through one whole cycle: 0 while the seat states are unknown, 5 with
// the request sent, 0 again after the own answer, 1 when seated and 2 when the seat is lost and
// seats are offered anew.
TEST_F(ClientPollTest, SeatsAreOfferedOnceTheirStatesAreKnownAndTheWishGoesOutOnce) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    Join(client, server);
    ASSERT_FALSE(HasFatalFailure());
    // Player ids without seat states: no seat is offered.
    ASSERT_TRUE(Send(*server.player, [](CNDRX& out) { return AddPlayerIds(out, {600, 0}); }));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.playerIdsReceived, 1);
    EXPECT_EQ(client.seatRequestState, 0);
    EXPECT_EQ(client.playerConnections[0]->playerId, 600);
    EXPECT_TRUE(Logged("no: 0 id: 600"));
    // Other calls may be recorded at this point; just the offer is ruled out.
    for (const std::string& call : client.Take()) EXPECT_NE(call, "enable seats");

    // A wish may be made before seats are offered; it is held until the seat states arrive. The
    // second call returns 0 and leaves the first wish standing, as the request for seat 1 below
    // shows.
    EXPECT_EQ(client.SetWantToAllocSlot(2), 1);
    EXPECT_EQ(client.SetWantToAllocSlot(1), 0);
    EXPECT_TRUE(Logged("game.general.clienttablebase - ERROR CClientTableBase::SetWantToAllocSlot"));
    ASSERT_TRUE(Send(*server.status, [](CNDRX& out) { return AddSlotStatus(out, {1, 0}); }));
    ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 5; }));
    // Comparing the whole record proves that the offer was made exactly once over the several
    // polls.
    EXPECT_EQ(client.Take(), Calls{"enable seats"});
    EXPECT_EQ(client.seatWish, 0);
    const std::string wish = ScriptedServer::Drain(*server.alloc);
    // The message names the own player 500 and seat 1, the wish of 2 less one. seatWish is back at
    // 0 by then, so the same wish is not sent a second time.
    EXPECT_NE(wish.find("AllocateSlot, 500, 0\n Slot = 1\n"), std::string::npos) << wish;

    // The own answer settles the request; another player's does not. The
    // seat that the player ids gave him already is not taken again.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddAllocateSlotAnswer(out, 0, 600, 1, 0); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.seatRequestState, 5);
    // The last argument, 4, is the table type, which GetTableMode returns afterwards.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddAllocateSlotAnswer(out, 1, kPlayer, 1, 4); }));
    ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 0; }));
    // The third number of a "seated" call is 1 for an own grant, -1 for an own refusal and 0
    // otherwise. "create" appears for seat 1 alone, since seat 0 already belonged to player 600.
    EXPECT_EQ(client.Take(), (Calls{"seated 0 600 0", "create 1 500", "seated 1 500 1"}));
    EXPECT_EQ(client.GetTableMode(), 4);
    EXPECT_EQ(client.GetIndex(nullptr), 1);
    long marks[2] = {-1, -1};
    // With an array, GetIndex also marks each seat, 1 for an own one and 0 for another. The return
    // value is the own seat with or without the array.
    EXPECT_EQ(client.GetIndex(marks), 1);
    EXPECT_EQ(marks[0], 0);
    EXPECT_EQ(marks[1], 1);
    ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 1; }));
    EXPECT_EQ(client.Take(), Calls{});  // seated: nothing offered again

    // Losing the seat offers one again.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddDeallocateSlot(out, 1, kPlayer, 0); }));
    ASSERT_TRUE(PollUntil(client, [&] { return client.seatRequestState == 2; }));
    // The order matters to the game: it hears that the seat was freed, then the seat's connection
    // is deleted, and after that seats are offered again.
    EXPECT_EQ(client.Take(), (Calls{"freed 1 500 0", "delete 1", "enable seats"}));
    EXPECT_EQ(client.lastDeallocateReason, 0);
}

// Sends seat packets with numbers around the two valid seats, 0 and 1, and checks that neither
// seat's player changes. Refused answers for valid seats run along, to set their result -1 apart
// from the 0 of a bad seat.
TEST_F(ClientPollTest, SeatNumbersOutsideTheTableAreNeverUsed) {
    // ownAnswer: the own allocation answer afterwards (7: untouched).
    struct Case {
        const char* name;
        std::function<long(CNDRX&)> add;
        // What the game is told. A freed seat outside the table is dropped without a call, while
        // an answer for such a seat is still passed on, with the result 0.
        Calls calls;
        long ownAnswer;
    } const cases[] = {
        {"DeallocateSlot below", [](CNDRX& out) { return AddDeallocateSlot(out, -1, kPlayer, 0); }, {}, 7},
        {"DeallocateSlot above", [](CNDRX& out) { return AddDeallocateSlot(out, 2, 600, 0); }, {}, 7},
        {"AllocateSlotAnswer below",
         [](CNDRX& out) { return AddAllocateSlotAnswer(out, -1, kPlayer, 1, 0); },
         {"seated -1 500 0"},
         0},
        {"AllocateSlotAnswer refused below",
         [](CNDRX& out) { return AddAllocateSlotAnswer(out, -7, kPlayer, 0, 0); },
         {"seated -7 500 0"},
         0},
        {"AllocateSlotAnswer above",
         [](CNDRX& out) { return AddAllocateSlotAnswer(out, 2, 600, 1, 0); },
         {"seated 2 600 0"},
         7},
        {"ReserveSlotAnswer below",
         [](CNDRX& out) { return AddReserveSlotAnswer(out, -1, kPlayer, 1); },
         {"reserved -1 500 0"},
         0},
        {"AllocateSlotAnswer refused",
         [](CNDRX& out) { return AddAllocateSlotAnswer(out, 0, kPlayer, 0, 0); },
         {"seated 0 500 -1"},
         -1},
        {"ReserveSlotAnswer refused",
         [](CNDRX& out) { return AddReserveSlotAnswer(out, 0, kPlayer, 0); },
         {"reserved 0 500 -1"},
         -1},
    };
    TestClient client;
    ScriptedServer server;
    // One client serves all the cases, so each case has to leave the seats and the queue as it
    // found them. The checks at the end of the loop hold that rule.
    Joined(client, server);
    ASSERT_FALSE(HasFatalFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers tested here are -1 and 0, so 7 can remain only if the packet did not touch
        // the field.
        client.ownAllocationAnswer = 7;
        ASSERT_TRUE(Send(*server.alloc, c.add));
        ASSERT_EQ(Poll(client), 1);
        EXPECT_EQ(client.Take(), c.calls);
        EXPECT_EQ(client.slotAllocNode->NumQueued(), 0u);
        EXPECT_EQ(client.ownAllocationAnswer, c.ownAnswer);
        EXPECT_EQ(client.playerConnections[0]->playerId, 0);
        EXPECT_EQ(client.playerConnections[1]->playerId, 0);
    }
    EXPECT_TRUE(Logged("CClientTableBase::CheckAllocationData: DeallocateSlot for seat -1 of 2 seats"));
    EXPECT_TRUE(Logged("CClientTableBase::CheckAllocationData: AllocateSlotAnswer for seat 2 of 2 seats"));
    EXPECT_TRUE(Logged("CClientTableBase::CheckAllocationData: ReserveSlotAnswer for seat -1 of 2 seats"));

    // The own seat lost as a crash ends the table, even for a bad seat;
    // the message stays.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddDeallocateSlot(out, -1, kPlayer, 1); }));
    EXPECT_EQ(Poll(client), 0);
    EXPECT_EQ(client.slotAllocNode->NumQueued(), 1u);
}

// A seat packet that lacks an item makes the poll return 0, unlike a complete packet with a bad
// seat number, which is dropped while the poll goes on.
TEST_F(ClientPollTest, SeatPacketsWithoutTheirItemsEndThePoll) {
    struct Case {
        const char* name;
        std::function<long(CNDRX&)> add;
        // The log line names the first item found to be absent. The items are built up from case
        // to case, so each case gets one check further than the one before.
        const char* logged;
    } const cases[] = {
        {"no slot", [](CNDRX& out) { return ndrx::NewItem(out, kDeallocateSlot) && ndrx::NewItem(out, kId, 5L); },
         "CClientTableBase::CheckChangeState couldn't get slot"},
        {"no id", [](CNDRX& out) { return ndrx::NewItem(out, kDeallocateSlot) && ndrx::NewItem(out, kSlot, 0L); },
         "CClientTableBase::CheckChangeState couldn't get id"},
        {"no reason",
         [](CNDRX& out) {
             return ndrx::NewItem(out, kDeallocateSlot) && ndrx::NewItem(out, kSlot, 0L) && ndrx::NewItem(out, kId, 5L);
         },
         "CClientTableBase::CheckChangeState couldn't get deallocate reason"},
        {"no table type",
         [](CNDRX& out) { return AddReserveSlotAnswer(out, 0, 5, 1) && ndrx::NewItem(out, kAllocateSlotAnswer); },
         "Can't get tabletype"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new client and server, because the failing poll ends the table.
        TestClient client;
        ScriptedServer server;
        Joined(client, server);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Send(*server.alloc, c.add));
        EXPECT_EQ(Poll(client), 0);
        EXPECT_TRUE(Logged(c.logged));
    }
}

// Walks one seated client through a round: the timer, the bets, state 3 with its table info, the
// game state, and the next round that resets what the bets left behind. The steps build on each
// other, so their order cannot be changed.
TEST_F(ClientPollTest, ClientStatesRunTheRound) {
    // The tick above 2^31: the server writes it as a signed 32-bit value.
    clock.SetMonotonic(0x80000000ull + 50000);
    TestClient client;
    ScriptedServer server;
    Seated(client, server);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client.clientState, CClientTableBase::CLIENTTABLEWAITNEWROUND);  // entered play
    EXPECT_EQ(client.shown, 1);

    // The new round's timer: the time since the server's tick, at most
    // half the bet time. The poll runs at the moment the lag is read.
    const auto newRound = [&](long seconds, uint32_t ageMs, bool first) {
        // The subtraction is unsigned, as the tick is; the cast to a signed value happens only
        // when the packet is written.
        const uint32_t serverTick = Tick(true).GetValue() - ageMs;
        // Asks the client's own lag object for the elapsed time, so the expected value contains
        // the same lag correction that the poll will apply.
        const uint32_t elapsed = client.timeDiffClient->GetLagObj().ElapsedSince(serverTick);
        EXPECT_TRUE(Send(*server.tableNode, [&](CNDRX& out) {
            // Unless the new round is to be first, a "Msg" item is put in front of it.
            return (first || ndrx::NewItem(out, "Msg", 1L)) &&
                   AddNewRound(out, seconds, static_cast<int32_t>(serverTick), 3000000000ul);
        }));
        // Calls the handler directly and not through Poll, whose 10 ms step would make the
        // client's elapsed time differ from the value just read.
        EXPECT_EQ(client.ClientHandler(), 1);
        return elapsed;
    };
    // Not first in its message: dropped.
    newRound(10, 0, false);
    EXPECT_EQ(client.Take(), Calls{});
    EXPECT_EQ(client.tableNode->NumQueued(), 0u);
    // Thirty seconds old: half of the ten seconds are left.
    EXPECT_GE(newRound(10, 30000, true), 5000u);
    // The call carries the total time and the time already spent. About 30000 ms have passed,
    // which is cut to 10000 / 2 = 5000, so 5000 of the 10000 ms remain.
    EXPECT_EQ(client.Take(), (Calls{"timer 10000 5000", "new round"}));
    // The round id is above 2^31 and must come through as an unsigned number.
    EXPECT_EQ(client.roundId, 3000000000u);
    EXPECT_EQ(client.timeOut, 5000);
    EXPECT_EQ(client.timeTotal, 10000);
    // 2000 ms is below the bound of 5000, so the spent time is passed on uncut, apart from the lag
    // correction that the tolerance of 20 allows for.
    const uint32_t spent = newRound(10, 2000, true);
    EXPECT_EQ(client.Take(), (Calls{"timer 10000 " + std::to_string(spent), "new round"}));
    EXPECT_NEAR(spent, 2000, 20);

    // Bets: the player bets while the time runs, and hears once it is over.
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddClientState(out, 2); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.clientState, CClientTableBase::CLIENTTABLECHECKBETS);
    EXPECT_EQ(client.bets, 1);
    // About 10000 - 2000 ms were left when the round began, less the 10 ms of this poll.
    EXPECT_GT(client.betTimeLeft, 7000);
    EXPECT_EQ(client.betTimeouts, 0);
    // Another 8000 ms carry the clock past the end of the bet time.
    clock.Advance(8000);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.betTimeouts, 1);
    // Once the bets are marked as submitted, a further poll after the deadline does not report the
    // timeout again.
    client.betSubmitted = 1;
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.betTimeouts, 1);

    // Leaving the bets records whether the player had a stake.
    client.stake = xmoney(5);
    // State 3 is not a betting state, so the change is what records the stake of 5. The same poll
    // already asks for the table info.
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddClientState(out, 3); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.betPlaced, 1);
    EXPECT_EQ(client.ServerRoundFinished(), 0);
    EXPECT_EQ(client.tableInfos, 1);
    // The table info is asked for on each poll in this state, and its failure makes the poll
    // return 0. The client keeps its state, so the test can go on with the same one.
    client.tableInfoResult = 0;
    EXPECT_EQ(Poll(client), 0);
    EXPECT_TRUE(Logged("Couldn't recieve table info"));
    // A game state packet carries a value, 7, and also switches the client state. The new state's
    // handler runs within the same poll.
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddGameState(out, 7); }));
    client.tableInfoResult = 1;
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.clientState, CClientTableBase::CLIENTTABLEGAMESTATE);
    EXPECT_EQ(client.gameStateValue, 7);
    EXPECT_EQ(client.gameStates, 1);
    client.gameStateResult = 0;
    EXPECT_EQ(Poll(client), 0);

    // Outside the bets no stake is recorded; a new round clears it.
    client.gameStateResult = 1;
    ASSERT_TRUE(Send(*server.tableNode, [](CNDRX& out) { return AddClientState(out, 1); }));
    ASSERT_EQ(Poll(client), 1);
    // The stake is still 5, but the state left here is the game state, so betPlaced keeps the
    // value from the bets.
    EXPECT_EQ(client.betPlaced, 1);
    newRound(10, 0, true);
    EXPECT_EQ(client.betPlaced, 0);
    EXPECT_EQ(client.betSubmitted, 0);
    EXPECT_EQ(client.ServerRoundFinished(), 1);
}

// Packets that no reader claims would pile up on the seat node, so a poll whose handler ran and
// succeeded discards one of them. The count goes 3, 2, 1 and then stays, first for a state without
// a handler and then for a handler that fails.
TEST_F(ClientPollTest, OneUnclaimedSeatPacketGoesPerPollThatRuns) {
    TestClient client;
    ScriptedServer server;
    Seated(client, server);
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendMsg(*server.alloc, "unclaimed"));
    EXPECT_EQ(client.slotAllocNode->NumQueued(), 3u);
    ASSERT_EQ(Poll(client), 1);  // in play
    EXPECT_EQ(client.slotAllocNode->NumQueued(), 2u);
    // A running animation keeps the client out of play, yet the idle handler counts as a handler
    // that ran, so one packet goes.
    client.animationRunning = 1;  // not in play: the idle handler
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.slotAllocNode->NumQueued(), 1u);
    client.animationRunning = 0;
    client.clientState = 9;  // a state of no handler
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.slotAllocNode->NumQueued(), 1u);
    client.clientState = CClientTableBase::CLIENTTABLEGAMESTATE;
    client.gameStateResult = 0;
    ASSERT_EQ(Poll(client), 0);
    EXPECT_EQ(client.slotAllocNode->NumQueued(), 1u);
}

// Checks how money, stake and limits combine. The bet limit is the smaller of the loss and wager
// limits that are set, the largest bet is the smaller of that and the seat's money, and the stake
// is taken off for the available cash.
TEST_F(ClientPollTest, MoneyAndLimits) {
    TestClient client;
    ScriptedServer server;
    Joined(client, server);
    ASSERT_FALSE(HasFatalFailure());
    // No own seat: no cash, no bet.
    EXPECT_EQ(client.GetIndex(nullptr), -1);
    EXPECT_EQ(client.GetCash(), xmoney(0));
    EXPECT_EQ(client.GetAvailableCash(), xmoney(0));
    EXPECT_EQ(client.GetMaxBet(), xmoney(0));
    // -1 stands for no limit, and it is also the answer for a seat number outside the table.
    EXPECT_EQ(client.GetBetLimit(-1), xmoney(-1));
    EXPECT_EQ(client.GetLossLimit(-1), xmoney(-1));
    EXPECT_EQ(client.GetWagerLimit(5), xmoney(-1));

    ASSERT_TRUE(Send(*server.player, [](CNDRX& out) { return AddMoneyAll(out, {xmoney(40), xmoney(100)}); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_GE(client.dataChanged, 1);
    // Gives the player seat 1 directly, as the request and its answer play no part in the sums.
    client.playerConnections[1]->playerId = kPlayer;
    client.stake = xmoney(30);
    struct Case {
        long loss, wager;
        long limit, maxBet;
    } const cases[] = {
        {-1, -1, -1, 100},  // no limits: the seat's money
        {60, -1, 60, 60},     {-1, 70, 70, 70},     {60, 70, 60, 60},
        {80, 70, 70, 70},     {500, 200, 200, 100},  // the money is below the limit
        {100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loss) + " " + std::to_string(c.wager));
        client.seats[1].lossLimit = xmoney(c.loss);
        client.seats[1].wagerLimit = xmoney(c.wager);
        // For 500 and 200 the limit is 200, but the seat holds 100, so the largest bet is 100 and
        // 70 is available after the stake of 30. For 60 and 70 the limit and the largest bet are
        // 60, which leaves 30.
        EXPECT_EQ(client.GetBetLimit(1), xmoney(c.limit));
        EXPECT_EQ(client.GetMaxBet(), xmoney(c.maxBet));
        EXPECT_EQ(client.GetAvailableCash(), xmoney(c.maxBet - 30));
    }
    // Cash ignores the limits: 100 less the stake of 30. The check is inclusive, so 70 passes and
    // 71 does not.
    EXPECT_EQ(client.GetCash(), xmoney(70));
    EXPECT_EQ(client.CheckCash(xmoney(70)), 1);
    EXPECT_EQ(client.CheckCash(xmoney(71)), 0);
    // The last case left both limits at 100, so the available cash is 70 as well.
    EXPECT_EQ(client.CheckAvailableCash(xmoney(70)), 1);

    // A join's money takes the limits of the player's other seat.
    client.playerConnections[0]->playerId = kPlayer;
    // Clearing seat 0's limits first means that the 100s found below can have come only from seat
    // 1.
    client.seats[0].lossLimit = xmoney(-1);
    client.seats[0].wagerLimit = xmoney(-1);
    ASSERT_TRUE(Send(*server.player, [](CNDRX& out) { return AddMoneyOne(out, 0, xmoney(55)); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.seats[0].money, xmoney(55));
    EXPECT_EQ(client.seats[0].lossLimit, xmoney(100));
    EXPECT_EQ(client.seats[0].wagerLimit, xmoney(100));
    // A seat outside the table writes nothing.
    ASSERT_TRUE(Send(*server.player, [](CNDRX& out) { return AddMoneyOne(out, -1, xmoney(9)); }));
    // The poll goes on after the logged error, and seat 0 keeps its 55.
    ASSERT_EQ(Poll(client), 1);
    EXPECT_TRUE(Logged("Can't get money (join) on playernode"));
    EXPECT_EQ(client.seats[0].money, xmoney(55));
}

// Leaving is a handshake: SendLeaveMsg gives up the seat and puts exitState at 1, and only an exit
// message with the own player id moves it on to 3, where WantExit agrees to leave.
TEST_F(ClientPollTest, LeavingWaitsForTheOwnExitSignal) {
    TestClient client;
    ScriptedServer server;
    Seated(client, server);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(client.SendLeaveMsg(), 1);
    EXPECT_EQ(client.joined, 0);
    EXPECT_EQ(client.exitState, 1);
    // The request names no particular seat; its slot is -1.
    EXPECT_NE(ScriptedServer::Drain(*server.alloc).find("DeAllocateSlot, 500, 0\n Slot = -1\n"), std::string::npos);
    // The seat goes first: the game is not told while leaving.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddDeallocateSlot(out, 1, kPlayer, 0); }));
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddExit(out, 600); }));
    ASSERT_EQ(Poll(client), 1);
    ASSERT_EQ(Poll(client), 1);
    // When not leaving, the same packet also produced "freed 1 500 0" and a new offer of seats.
    // Here the connection is deleted and nothing else is reported.
    EXPECT_EQ(client.Take(), Calls{"delete 1"});
    EXPECT_EQ(client.exitState, 1);
    EXPECT_TRUE(Logged("CClientTableBase::WaitForExitSignal: Gor exit message for another player (600)."));
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddExit(out, kPlayer); }));
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(client.exitState, 3);
    EXPECT_EQ(client.WantExit(), 1);
    EXPECT_EQ(client.ExitTable(), 1);
    // ExitTable deletes the connection of both seats, including seat 1, whose deletion was already
    // reported above, and calls the exit last.
    EXPECT_EQ(client.Take(), (Calls{"delete 0", "delete 1", "exit"}));
}

TEST_F(ClientPollTest, ExitStatesAfterTheSignal) {
    struct Case {
        const char* name;
        long mode;
        bool defaultPracticeMoney;
        bool delayed;
        long bot;
        // State 3 is the one in which WantExit returns 1. State 4 is the delayed exit still
        // running, and 2 is where a practice table is held. A bot at a practice table skips 2.
        long stateAfterSignal;
        long stateLater;
    } const cases[] = {
        {"table", 0, false, false, 0, 3, 3},
        {"delayed", 0, false, true, 0, 4, 3},
        {"practice table without default money", 3, false, false, 0, 2, 2},
        {"practice table with default money", 4, true, false, 0, 2, 3},
        {"practice table of a bot", 3, false, false, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The string list is shared by the whole process, so it is emptied before the resources
        // are written anew. Otherwise strings from the previous case could decide this one.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        WriteMessageResources(c.defaultPracticeMoney);
        TestClient client;
        client.SetBotMode(c.bot);
        ScriptedServer server;
        Start(client);
        client.playMode() = static_cast<int32_t>(c.mode);
        if (c.delayed) client.UseDelayedExit(1000);
        ASSERT_EQ(client.SendLeaveMsg(), 1);
        ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return AddExit(out, kPlayer); }));
        ASSERT_EQ(Poll(client), 1);
        EXPECT_EQ(client.exitState, c.stateAfterSignal);
        // Exactly the delay given to UseDelayedExit. The poll below adds 10 ms, so the delayed
        // case is past its wait and moves from 4 to 3.
        clock.Advance(1000);
        ASSERT_EQ(Poll(client), 1);
        EXPECT_EQ(client.exitState, c.stateLater);
        EXPECT_EQ(client.WantExit(), c.stateLater == 3 ? 1 : 0);
    }
}

// Adds up the waiting time across polls, including their 10 ms steps, to check both sides of the
// thirty second bound.
TEST_F(ClientPollTest, TheExitSignalIsAwaitedThirtySeconds) {
    TestClient first, second;
    ScriptedServer server;
    Start(first);
    ASSERT_EQ(first.SendLeaveMsg(), 1);
    ASSERT_EQ(Poll(first), 1);
    clock.Advance(20000);
    ASSERT_EQ(Poll(first), 1);
    // The clock is the process's: another table's wait goes on with it.
    ASSERT_EQ(second.SendLeaveMsg(), 0);  // no nodes yet
    EXPECT_TRUE(Logged("CClientTableBase::SendLeaveMsg: Couldn't send DeAllocateSlot"));
    // Since the first leave message, 10 + 20000 + 10 + 10001 ms have passed, and the next poll
    // adds 10. That makes 30031 ms, just over the bound.
    clock.Advance(10001);
    EXPECT_EQ(Poll(first), 0);
    EXPECT_TRUE(Logged("CClientTableBase::WaitForExitSignal: Timeout."));
    EXPECT_TRUE(Logged("Couldn't get exit signal from server"));
    // After a failure the next wait has its own thirty seconds.
    ASSERT_EQ(first.SendLeaveMsg(), 1);
    ASSERT_EQ(Poll(first), 1);
    // With the polls around it this makes 29020 ms, still inside the new wait. Had the old start
    // time been kept, the poll would time out.
    clock.Advance(29000);
    ASSERT_EQ(Poll(first), 1);
    // An exit message without a player id. The wait is still under thirty seconds, so the 0 comes
    // from the absent id and not from the timeout.
    ASSERT_TRUE(Send(*server.alloc, [](CNDRX& out) { return ndrx::NewItem(out, kExit); }));
    EXPECT_EQ(Poll(first), 0);
    EXPECT_TRUE(Logged("CClientTableBase::WaitForExitSignal: Failed to get data."));
}

// The user's request is used up by the next poll in either case, but it starts the leaving only if
// the table has been joined.
TEST_F(ClientPollTest, QuitRequestsLeaveOnlyAJoinedTable) {
    TestClient client;
    ScriptedServer server;
    Start(client);
    xEnableUserWantToQuit(1);
    xSetUserWantToQuit(1);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    EXPECT_EQ(client.exitState, 0);
    Join(client, server);
    ASSERT_FALSE(HasFatalFailure());
    // Removes the messages sent while joining, so the DeAllocateSlot found below must come from
    // the quit request.
    ScriptedServer::Drain(*server.alloc);
    // The request has to be made again because the poll before the join consumed the first one.
    xSetUserWantToQuit(1);
    ASSERT_EQ(Poll(client), 1);
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    EXPECT_EQ(client.exitState, 1);
    EXPECT_NE(ScriptedServer::Drain(*server.alloc).find(kDeAllocateSlot), std::string::npos);

    // "Quit" from the server leaves too.
    TestClient other;
    // Server and client both get 78, which keeps this table's nodes apart from those of the first
    // table.
    ScriptedServer otherServer(78);
    Start(other, 0, 600, 78);
    // This client is started but not joined, so the test clears the field itself before the
    // message is polled.
    other.holdingTablePackets = 0;
    ASSERT_TRUE(Send(*otherServer.tableNode, [](CNDRX& out) { return AddQuit(out); }));
    ASSERT_EQ(Poll(other), 1);
    EXPECT_EQ(other.exitState, 1);
}

TEST_F(ClientPollTest, StartAndInitFailures) {
    {
        TestClient client;
        TGameParameters parameters;
        // Creating and restoring exclude each other. The call fails and no table node is left
        // behind.
        EXPECT_EQ(client.InitializeCasinoClient(parameters,
                                                CClientTableBase::kFlagCreateMode | CClientTableBase::kFlagRestoreMode),
                  0);
        EXPECT_EQ(client.tableNode, nullptr);
    }
    {
        TestClient client;
        // Makes the client's own initialisation fail. Afterwards neither the table node nor the
        // seats may remain.
        client.clientInit = 0;
        TGameParameters parameters;
        parameters.tableLink = CGameLink(77, 3, TABLETYPE_PRIVATE, 0);
        EXPECT_EQ(client.InitializeCasinoClient(parameters, 0), 0);
        EXPECT_EQ(client.tableNode, nullptr);
        EXPECT_EQ(client.seats, nullptr);
    }
    // The next client has to fail for want of this file. It is written again before the clients
    // further down are started.
    std::filesystem::remove("xrs/game_common_message.xrs");
    {
        TestClient client;
        TGameParameters parameters;
        parameters.tableLink = CGameLink(77, 3, TABLETYPE_PRIVATE, 0);
        EXPECT_EQ(client.InitializeCasinoClient(parameters, 0), 0);
        EXPECT_TRUE(Logged("Couldn't load message res"));
    }
    // The longest automatic test play: a random part of the file's number
    // of milliseconds, and 1000 more.
    WriteMessageResources(false);
    // An empty file gives -1. Text that is not a number counts as 0 and leaves just the fixed
    // 1000, while 5000 gives a value from 1000 to 5999.
    for (const char* text : {"", "5000", "x"}) {
        SCOPED_TRACE(text);
        testenv::WriteFile("autotestplay.txt", text);
        TestClient client;
        Start(client);
        if (*text == '5') {
            EXPECT_GE(client.GetMaxAutoPlayTestTime(), 1000);
            EXPECT_LT(client.GetMaxAutoPlayTestTime(), 6000);
        } else {
            EXPECT_EQ(client.GetMaxAutoPlayTestTime(), *text ? 1000 : -1);
        }
    }
    TestClient bot;
    // The mode is set before Start because the start depends on it: a bot gets no message
    // resources and is not shown.
    bot.SetBotMode(1);
    Start(bot);
    EXPECT_EQ(bot.messageRes, nullptr);
    EXPECT_EQ(bot.shown, 0);
    EXPECT_EQ(bot.disables, 1);
    EXPECT_EQ(bot.moneyBoxMode, 0);
    EXPECT_EQ(bot.seatCount, 2);
    // A seat's status and limits begin at -1, which for the limits means that none is set.
    EXPECT_EQ(bot.seats[1].status, -1);
    EXPECT_EQ(bot.seats[1].lossLimit, xmoney(-1));
}
