/*
 * Runs a tournament table against a database whose answers are scripted, and checks who keeps a
 * seat when a round ends. TournamentDb reads the fixture's data through a global pointer at each
 * call, so a test can change rounds, cash or state while the table is open and the next query sees
 * it. The clock is set by hand inside the tournament's start and end times. Freed turns the
 * messages about freed seats into a string of reason digits, which gives both the number of seats
 * and their order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/testserver.h"

using namespace protocol;

namespace {

// Scripted tournament answers of the database.
struct Tournament {
    TournamentQT record;
    std::map<long, long> left, played;
    std::map<long, xmoney> cash;
    std::vector<long> doneStates;  // players set to state 4
    int commits = 0;
};
// A global because the table creates its database itself; it points to the running test's data and
// is null between tests.
Tournament* script = nullptr;

class TournamentDb : public CDBConn {
public:
    long TournamentGetInfo(unsigned long, TournamentQT& out) override {
        out = script->record;
        return 1;
    }
    long TournamentGetPlayerRoundsLeftCount(long, long player, long& left, long& played, bool commit, const xmoney&,
                                            const xmoney&) override {
        if (commit) {
            // Committing books one round before the counts are read, so the caller gets the new
            // ones: 5 left and 0 played become 4 and 1. Players not in the maps start at 0.
            ++script->commits;
            --script->left[player];
            ++script->played[player];
        }
        left = script->left[player];
        played = script->played[player];
        return 1;
    }
    long TournamentSetPlayerState(long, long player, TournamentPlayerState state) override {
        if (state == TOURNAMENT_PLAYER_DONE) script->doneStates.push_back(player);
        return 1;
    }
    long TournamentGetUserCash(unsigned long player, xmoney& cash, long& result, long) override {
        auto it = script->cash.find(static_cast<long>(player));
        // Players without a scripted amount have 100, enough for the minimum bet of 1.
        cash = it == script->cash.end() ? xmoney(100) : it->second;
        result = 1;
        return 1;
    }
};

class TournamentServer : public TestServer {
public:
    using TestServer::TestServer;
    xmoney GetMinBet() override { return minBet; }
    xmoney minBet{1};
};

class ServerTournamentTest : public ServerTableTest {
protected:
    void SetUp() override {
        ServerTableTest::SetUp();
        // Between the start at 999000 and the end at 1001000, so the tournament is running unless
        // a test moves the clock.
        clock.SetWall(1000000);
        data.record.state = 2;
        data.record.startTime = 999000;
        data.record.endTime = 1001000;
        script = &data;
    }
    void TearDown() override {
        script = nullptr;
        ServerTableTest::TearDown();
    }
    static void OpenTournament(TournamentServer& t) {
        t.makeDb = [] { return new TournamentDb; };
        OpenReady(t);
        t.playMode() = 5;
        t.SetTournamentId(9);
        // A copy: later changes to the script reach the table only when it asks the database
        // again.
        t.tournamentRecord = script->record;
    }
    // Reasons of the seats freed since the last call.
    static std::string Freed(Client& alloc) {
        const std::string all = alloc.Drain();
        std::string reasons;
        for (size_t at = all.find("Reason = "); at != std::string::npos; at = all.find("Reason = ", at + 1))
            reasons += all[at + 9];
        return reasons;
    }
    Tournament data;
};

} // namespace

TEST_F(ServerTournamentTest, APlayerHoldsOneSeatPerRoundLeft) {
    data.left[500] = 3;
    TournamentServer t(4);
    OpenTournament(t);
    // Every seat taken uses up one of the 3 rounds, so three fit. A fourth would leave 3 - 4 = -1,
    // the number in the log.
    for (long seat = 0; seat < 3; ++seat) EXPECT_EQ(t.AllocateSlot(seat, 500), 1) << seat;
    EXPECT_EQ(t.AllocateSlot(3, 500), 0);  // a fourth seat
    EXPECT_EQ(t.playerConnections[3]->playerId, 0);
    EXPECT_TRUE(Logged("Player 500 has -1 rounds left"));
}

TEST_F(ServerTournamentTest, EndOfRoundFreesSeatsByRoundsAndMoney) {
    data.left = {{500, 2}, {600, 2}, {700, 5}};  // enough to sit down
    data.cash[700] = xmoney(0);
    TournamentServer t(5);
    OpenTournament(t);
    // With a minimum of 0, an amount of 0 would still cover the bet, so this singles out the rule
    // that a player without money has to go.
    t.minBet = xmoney(0);
    Client alloc(77, ":slotAllocNode");
    t.Seat(0, 500);
    t.Seat(1, 500, 1);
    t.Seat(2, 600);
    t.Seat(3, 600, 1);
    t.Seat(4, 700);
    // Lowered in the database and in the table's own counts alike, after everyone has sat down;
    // set earlier, player 600 could not have been seated.
    data.left[600] = 0;  // after the round: 500 has one round left, 600 none
    t.playerRoundsLeft[500] = 1;
    t.playerRoundsLeft[600] = 0;
    alloc.Drain();
    EXPECT_EQ(t.EndRound(), 1);
    // 500 keeps his main seat; 600 loses both, the additional one first;
    // 700 has exactly 0 money even with a minimum bet of 0.
    EXPECT_EQ(t.playerConnections[0]->playerId, 500);
    EXPECT_EQ(t.playerConnections[1]->playerId, 0);
    EXPECT_EQ(t.playerConnections[2]->playerId, 0);
    EXPECT_EQ(t.playerConnections[4]->playerId, 0);
    // Three seats freed for rounds, one of player 500 and both of player 600, and then one for
    // money.
    EXPECT_EQ(Freed(alloc), "4445");
    // Player 500 lost a seat but still plays, so he is not marked as done.
    EXPECT_EQ(data.doneStates, (std::vector<long>{600, 700}));
}

TEST_F(ServerTournamentTest, TheEndOrACancelFreesEverySeat) {
    struct Case {
        const char* name;
        int32_t state;
        int64_t now;
        std::string reasons;
    } const cases[] = {
        {"the end passed", 2, 1001001, "33"},
        {"cancelled", 4, 1000000, "66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script belongs to the fixture and outlives each table, so every case resets it.
        data.left = {{500, 5}, {600, 5}};
        data.doneStates.clear();
        data.commits = 0;
        TournamentServer t(2);
        OpenTournament(t);
        Client alloc(77, ":slotAllocNode");
        t.Seat(0, 500);
        t.Seat(1, 600);
        t.AddTournamentResult(500, 0, 1, xmoney(2), xmoney(0));
        t.AddTournamentResult(600, 1, 1, xmoney(0), xmoney(0));  // nothing to book
        // The log and the server state get values that differ from the cleared ones, so the checks
        // below prove that EndRound reset them.
        t.packetLog.Add(std::string("Msg = x\n"));
        t.serverState = SERVERTABLEGAME;
        alloc.Drain();
        // Changed after the table made its copy, so EndRound has to ask the database to notice it.
        data.record.state = c.state;
        clock.SetWall(c.now);
        EXPECT_EQ(t.EndRound(), 1);
        EXPECT_EQ(Freed(alloc), c.reasons);
        EXPECT_EQ(data.commits, 1);  // 500's result was booked, 600's all-zero one not
        EXPECT_TRUE(t.tournamentResults.empty());
        EXPECT_TRUE(t.packetLog.Empty());
        EXPECT_EQ(t.serverState, SERVERTABLEIDLE);
        EXPECT_EQ(data.doneStates, (std::vector<long>{500, 600}));
        // Back to a running tournament before the next case seats its players.
        data.record.state = 2;
        clock.SetWall(1000000);
    }
}

TEST_F(ServerTournamentTest, StandingsAfterTheBetsCountTheRunningRound) {
    data.left = {{500, 5}, {600, 4}};
    data.played = {{500, 1}, {600, 2}};
    TournamentServer t(3);
    OpenTournament(t);
    Client player(77, ":playerNode");
    t.Seat(0, 500);
    t.Seat(1, 500, 1);
    t.Seat(2, 600);
    // The two seats of player 500 have bet and the seat of player 600 has not.
    t.playerConnections[0]->betFlag = 1;
    t.playerConnections[1]->betFlag = 1;
    player.Drain();
    ASSERT_EQ(t.SendUpdatedTournamentInfo(), 1);
    const std::string sent = player.Drain();
    // 500 once per betting seat, two rounds counted; 600 did not bet.
    const size_t first = sent.find("PlayerInfo = 500, 3, 3, -1");
    ASSERT_NE(first, std::string::npos) << sent;
    // Played 1 + 2 = 3 and left 5 - 2 = 3, as each betting seat counts as a round. Searching on
    // from first + 1 finds the line of the second seat.
    EXPECT_NE(sent.find("PlayerInfo = 500, 3, 3, -1", first + 1), std::string::npos) << sent;
    EXPECT_EQ(sent.find("PlayerInfo = 600"), std::string::npos);

    ASSERT_EQ(t.SendTournamentInfo(), 1);
    // The plain standings add nothing for the running round: player 600 appears with 2 played, 4
    // left and his cash.
    EXPECT_NE(player.Drain().find("PlayerInfo = 600, 2, 4, 100"), std::string::npos);
}
