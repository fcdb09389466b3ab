/*
 * Exercises TournamentInfo: the state worked out from the clock, the polling of results, the
 * settings string, the standings and the player records. The standings are two lists that run in
 * opposite directions: standingIds goes from first place down, standingChips from the smallest
 * amount up, so the first id belongs to the last amount. AddResult and MovePlayerInStandings
 * decide by playerId, playerStatus and the round counts, so the tests set these fields before they
 * call them. Where time matters, a test sets the wall clock first and then asks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tournament/tournamentinfo.h"
#include "platform/clock.h"
#include "tests/support/testenv.h"

namespace {

// Turns amounts into text so that whole lists can be compared and printed by one EXPECT_EQ.
// Trailing zeros are dropped: an amount of 0.10 reads "0.1" and 100 reads "100".
std::vector<std::string> AmountTexts(const std::vector<xmoney>& amounts) {
    std::vector<std::string> out;
    for (const xmoney& m : amounts) out.push_back(m.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE));
    return out;
}

using Ids = std::vector<long>;
using Amounts = std::vector<std::string>;

// Own player 9 with two others ahead of him: A (1) 300, B (2) 200, own 100.
TournamentInfo Standings(long minRounds = 0, long roundsPlayed = 0) {
    TournamentInfo t;
    t.playerId = 9;
    // A fresh object has playerStatus -1, with which AddResult skips the own line. Without this
    // assignment player 9 would never enter the standings.
    t.playerStatus = 0;
    t.minRounds = minRounds;
    t.roundsPlayed = roundsPlayed;
    // The results go in from first place down. The last argument is the number that
    // GetPlayerRoundsPlayed returns for the player.
    t.AddResult(1, xmoney(300), 4);
    t.AddResult(2, xmoney(200), 5);
    t.AddResult(9, xmoney(100), 6);
    return t;
}

} // namespace

class TournamentInfoTest : public FoundationTest {};

TEST_F(TournamentInfoTest, StartsWithTheDocumentedValues) {
    const TournamentInfo t;
    EXPECT_EQ(t.tournamentStatus, -1);
    EXPECT_EQ(t.playerStatus, -1);
    EXPECT_EQ(t.roundsLeft, -1);
    EXPECT_EQ(t.finalPosition, -1);
    EXPECT_TRUE(t.chipStack == -1);
    // Starts at 0, unlike the -1 of the fields above, while ClearResults sets it to -1. Both
    // values mean that the player has no place.
    EXPECT_EQ(t.ownPosition, 0);
    EXPECT_FALSE(t.NeedCheck());
    EXPECT_FALSE(t.IsUpdatedAfterCancel());
}

// Registration opens at 100, play runs from 300 to 400, and both ends of a span belong to it: with
// regEnd 200 registration is open at 100 and at 200 and closed at 201, and the tournament is
// running at 300 and at 400 and past at 401. Where spans overlap the start wins: with regEnd 350,
// time 299 is still registration but 320 is running.
TEST_F(TournamentInfoTest, SoftStateFollowsTheInstalledClock) {
    struct Case {
        // Just some stored values matter: 3, 4 and -1 decide the result whatever the time is,
        // while 0 and 5 leave it to the times.
        long status;
        int32_t regEnd;
        // Wider than regEnd on purpose: cut to 32 bits, the last case's 1 << 32 would become 0,
        // lie before regStart and come out as announced instead of past.
        int64_t now;
        TournamentState expected;
    };
    const Case cases[] = {
        {0, 200, 99, TOURNAMENT_ANNOUNCED},
        {0, 200, 100, TOURNAMENT_REGISTRATION_OPEN},
        {0, 200, 200, TOURNAMENT_REGISTRATION_OPEN},
        {0, 200, 201, TOURNAMENT_REGISTRATION_CLOSED},
        {0, 200, 300, TOURNAMENT_RUNNING},
        {0, 200, 400, TOURNAMENT_RUNNING},
        {0, 200, 401, TOURNAMENT_PAST},
        {5, 200, 401, TOURNAMENT_PAST},  // the stored state is ignored ...
        {3, 200, 250, TOURNAMENT_SERVER_STATE},  // ... unless only the server sets it
        {3, 200, 99, TOURNAMENT_SERVER_STATE},
        {4, 200, 300, TOURNAMENT_CANCELLED},
        {-1, 200, 300, TOURNAMENT_UNKNOWN},
        {0, 350, 299, TOURNAMENT_REGISTRATION_OPEN},  // registration ends after the start
        {0, 350, 320, TOURNAMENT_RUNNING},
        // Beyond 2038 on the 64-bit clock the 32-bit times lie in the past.
        {0, 200, int64_t{1} << 32, TOURNAMENT_PAST},
    };
    for (const Case& c : cases) {
        TournamentInfo t;
        t.regStart = 100;
        t.regEnd = c.regEnd;
        t.tournamentStart = 300;
        t.tournamentEnd = 400;
        t.tournamentStatus = c.status;
        clock.SetWall(c.now);
        EXPECT_EQ(t.GetSoftTournamentState(platform::UnixTime()), c.expected) << c.status << " at " << c.now;
    }
}

TEST_F(TournamentInfoTest, ResultsArePolledAtMostOnceAMinuteUntilFinal) {
    TournamentInfo t;
    clock.SetWall(1000);
    EXPECT_FALSE(t.IsTimeToGetResult());  // not wanted
    t.resultsWanted = true;
    // The refusal before did not use up the minute, so the first wanted poll goes through at the
    // same second.
    EXPECT_TRUE(t.IsTimeToGetResult());
    // A true answer has a side effect: it starts the minute. Asking twice for one poll would
    // therefore lose it.
    EXPECT_FALSE(t.IsTimeToGetResult());
    clock.SetWall(1060);
    EXPECT_FALSE(t.IsTimeToGetResult());  // at the minute's end still not
    clock.SetWall(1061);
    EXPECT_TRUE(t.IsTimeToGetResult());
    t.SetFinalResults();
    // Far beyond the minute that began at 1061, so nothing but the final results can hold the poll
    // back.
    clock.SetWall(5000);
    EXPECT_FALSE(t.IsTimeToGetResult());
}

TEST_F(TournamentInfoTest, Settings) {
    struct Case {
        const char* settings;
        // MinBet=0 and an empty MaxBet give the same defaults as missing keys, 1 and 1000.
        // Timeout=x has no digits to read and stays at 120.
        long minBet, maxBet, timeout;
        // True in the third case although both limits there fall back to their defaults: it tells
        // that the settings name a limit, not that its value was usable.
        bool limits;
        std::string den0, den1, den2;
        // The return value of GetDenomination, which counts the amounts above zero and not the
        // slots filled. Den2=1 with Den0=-1 gives 1, and the -1 is still stored in its slot.
        long positive;
    };
    const Case cases[] = {
        {"MinBet=5;MaxBet=50;Den0=0.10;Den1=0.25", 5, 50, 120, true, "0.1", "0.25", "0", 2},
        {"", 1, 1000, 120, false, "0", "0", "0", 0},
        {"MinBet=0;MaxBet=;Timeout=30", 1, 1000, 30, true, "0", "0", "0", 0},
        {"Den2=1;Den0=-1", 1, 1000, 120, false, "-1", "0", "1", 1},
        // A plain substring search: "XMinBet=" matches "MinBet" too.
        {"XMinBet=7", 7, 1000, 120, true, "0", "0", "0", 0},
        // Numbers read as far as they go, and out of range clamp to 32 bits.
        {"MinBet=12abc;MaxBet=99999999999;Timeout=x", 12, 2147483647, 120, true, "0", "0", "0", 0},
    };
    for (const Case& c : cases) {
        TournamentInfo t;
        t.settings = c.settings;
        EXPECT_EQ(t.GetMinBet(), c.minBet) << c.settings;
        EXPECT_EQ(t.GetMaxBet(), c.maxBet) << c.settings;
        EXPECT_EQ(t.GetTimeout(), c.timeout) << c.settings;
        EXPECT_EQ(t.HasBetLimits(), c.limits) << c.settings;
        xmoney dens[3];
        EXPECT_EQ(t.GetDenomination(dens, 3), c.positive) << c.settings;
        EXPECT_EQ(AmountTexts({dens[0], dens[1], dens[2]}), (Amounts{c.den0, c.den1, c.den2})) << c.settings;
    }
    TournamentInfo t;
    t.settings = "A=1;B=two;C=";
    EXPECT_EQ(t.GetSettingsValue("B"), "two");
    // A key with an empty value and a missing key give the same answer, so a caller can't tell
    // them apart by this method.
    EXPECT_EQ(t.GetSettingsValue("C"), "");
    EXPECT_EQ(t.GetSettingsValue("D"), "");
}

TEST_F(TournamentInfoTest, OwnPlayerMovesInTheStandings) {
    TournamentInfo t = Standings();
    EXPECT_EQ(t.ownPosition, 3);
    EXPECT_TRUE(t.IsQualified());
    EXPECT_EQ(t.standingIds, (Ids{1, 2, 9}));
    EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"100", "200", "300"}));
    // 200 meets B's entry, index 1 of the three from either end. 301 is more than anyone has, and
    // the -1 for it means that nobody is level or ahead, not that something failed.
    EXPECT_EQ(t.CalcPosition(xmoney(200)), 1);
    EXPECT_EQ(t.CalcPosition(xmoney(301)), -1);

    // The old entry has to go before the new one is placed: his 100 leaves the list, 250 fits
    // between 200 and 300, and the result is the new place counted from 1.
    EXPECT_EQ(t.MovePlayerInStandings(xmoney(250)), 2);
    EXPECT_EQ(t.standingIds, (Ids{1, 9, 2}));
    EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"200", "250", "300"}));
    EXPECT_TRUE(t.chipStack == 250);

    // As many chips as B: behind him.
    EXPECT_EQ(t.MovePlayerInStandings(xmoney(200)), 3);
    EXPECT_EQ(t.standingIds, (Ids{1, 2, 9}));
    EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"200", "200", "300"}));

    // More than the 300 of the leader, so he goes to the front of the ids and to the end of the
    // amounts.
    EXPECT_EQ(t.MovePlayerInStandings(xmoney(500)), 1);
    EXPECT_EQ(t.standingIds, (Ids{9, 1, 2}));
    EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"200", "300", "500"}));
    xmoney chips;
    // The move also updates his player record, not just the two lists and chipStack.
    t.GetPlayerChips(9, chips);
    EXPECT_TRUE(chips == 500);
}

TEST_F(TournamentInfoTest, StandingsEdgeCases) {
    {
        // Never qualified: only the chip stack changes.
        TournamentInfo t;
        t.playerId = 9;
        t.minRounds = 3;
        t.roundsPlayed = 1;
        // With 1 of 3 rounds played he gets no place, and 0 is the answer for that.
        EXPECT_EQ(t.MovePlayerInStandings(xmoney(80)), 0);
        EXPECT_TRUE(t.chipStack == 80);
        EXPECT_TRUE(t.standingIds.empty());
        EXPECT_FALSE(t.IsQualified());
    }
    {
        // The first move from no place (ownPosition 0) removes nobody.
        TournamentInfo t;
        t.playerId = 9;
        t.AddResult(1, xmoney(50), 0);
        // playerStatus is still -1 here. It keeps the own line out of AddResult but does not hold
        // back a move.
        EXPECT_EQ(t.MovePlayerInStandings(xmoney(10)), 2);
        EXPECT_EQ(t.standingIds, (Ids{1, 9}));
        EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"10", "50"}));
    }
    {
        // Qualified once, then below the rounds: ranked below everybody.
        TournamentInfo t = Standings(5, 6);
        t.roundsPlayed = 2;
        EXPECT_EQ(t.MovePlayerInStandings(xmoney(1000)), 3);
        EXPECT_EQ(t.standingIds, (Ids{1, 2, 9}));
        // The list holds -1 for him instead of 1000, which keeps the amounts ascending with him in
        // last place. The real amount is found in chipStack.
        EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"-1", "200", "300"}));
        EXPECT_TRUE(t.chipStack == 1000);
    }
    {
        // Not qualified by the rounds: placed, but not marked qualified.
        TournamentInfo t = Standings(5, 2);
        EXPECT_EQ(t.ownPosition, 3);
        EXPECT_FALSE(t.IsQualified());
    }
    for (long status : {-1L, 3L}) {
        // The own line is ignored for these player states.
        TournamentInfo t;
        t.playerId = 9;
        t.playerStatus = status;
        t.AddResult(1, xmoney(300), 0);
        // Skipped as a whole: he gets no standings entry, no position and no player record.
        t.AddResult(9, xmoney(100), 0);
        EXPECT_EQ(t.standingIds, (Ids{1})) << status;
        EXPECT_EQ(t.ownPosition, 0) << status;
        EXPECT_EQ(t.players.count(9), 0u) << status;
    }
    {
        TournamentInfo t = Standings();
        t.AddResult(2, xmoney(999), 7);  // a known id keeps its place, takes the amount
        // A new amount does not sort the list again: with 999 chips player 2 still stands behind
        // player 1, who has 300.
        EXPECT_EQ(t.standingIds, (Ids{1, 2, 9}));
        xmoney chips;
        t.GetPlayerChips(2, chips);
        EXPECT_TRUE(chips == 999);
        int rounds = 0;
        t.GetPlayerRoundsPlayed(2, rounds);
        EXPECT_EQ(rounds, 7);

        // The id, the amount at its mirrored place and the player record have to go together, or
        // the two lists would no longer match. What remains is 300 for player 1 and 100 for player
        // 9.
        t.RemovePlayer(2);
        EXPECT_EQ(t.standingIds, (Ids{1, 9}));
        EXPECT_EQ(AmountTexts(t.standingChips), (Amounts{"100", "300"}));
        EXPECT_EQ(t.players.count(2), 0u);

        // Empties the standings and takes back the qualified mark but keeps the player records, so
        // 1 and 9 are the two still counted below.
        t.ClearResults();
        EXPECT_TRUE(t.standingIds.empty() && t.standingChips.empty());
        EXPECT_EQ(t.ownPosition, -1);
        EXPECT_FALSE(t.IsQualified());
        EXPECT_EQ(t.players.size(), 2u);
        EXPECT_EQ(t.MovePlayerInStandings(xmoney(5)), 1);  // qualified again (no minimum)
        EXPECT_EQ(t.standingIds, (Ids{9}));
    }
}

// Setters differ on an unknown id: chips and win amounts add the player, while name, rounds and
// final position do not. Getters differ too: chips are set to 0, rounds and win amount leave the
// caller's variable as it was, the name is empty and the final position is -1.
TEST_F(TournamentInfoTest, Players) {
    TournamentInfo t;
    t.AddPlayer(4, xmoney(70), 3);
    t.AddPlayer(4, xmoney(1), 1);  // known: left alone
    t.playersAwaitingNames.insert(8);
    t.SetPlayerName(8, "nobody");  // unknown: not added, no longer awaited
    t.SetPlayerName(4, "anna");
    EXPECT_TRUE(t.playersAwaitingNames.empty());
    EXPECT_EQ(t.players.count(8), 0u);
    EXPECT_EQ(t.GetPlayerName(4), "anna");
    EXPECT_EQ(t.GetPlayerName(8), "");

    xmoney chips(5);
    t.GetPlayerChips(4, chips);
    EXPECT_TRUE(chips == 70);
    // The variable still holds 70 from player 4, so the 0 shows that the getter really writes for
    // an unknown id.
    t.GetPlayerChips(8, chips);
    EXPECT_TRUE(chips == 0);

    t.SetPlayerChipsAndRounds(4, xmoney(90), 0);  // rounds 0 keeps them
    int rounds = -7;
    t.GetPlayerRoundsPlayed(4, rounds);
    EXPECT_EQ(rounds, 3);
    t.GetPlayerRoundsPlayed(8, rounds);
    EXPECT_EQ(rounds, 3);  // untouched
    t.SetPlayerRoundsPlayed(8, 1);
    EXPECT_EQ(t.players.count(8), 0u);

    t.SetPlayerWinAmount(6, xmoney(10), xmoney(20));  // adds the player
    xmoney win(-3);
    // The flag picks the amount: false gives the first one passed to SetPlayerWinAmount, true the
    // second.
    t.GetPlayerWinAmount(6, win, false);
    EXPECT_TRUE(win == 10);
    t.GetPlayerWinAmount(6, win, true);
    EXPECT_TRUE(win == 20);
    t.GetPlayerWinAmount(99, win, false);
    EXPECT_TRUE(win == 20);  // untouched
    // Player 6 came in without a name, so he is now among those whose name is awaited, until
    // SetPlayerName takes him out.
    EXPECT_EQ(t.playersAwaitingNames.count(6), 1u);

    EXPECT_EQ(t.GetPlayerFinalPosition(6), -1);
    t.SetPlayerFinalPosition(6, 2);
    t.SetPlayerFinalPosition(99, 2);
    EXPECT_EQ(t.GetPlayerFinalPosition(6), 2);
    EXPECT_EQ(t.GetPlayerFinalPosition(99), -1);

    t.SetPlayerChips(7, xmoney(3));  // unknown: added with the chips
    t.GetPlayerChips(7, chips);
    EXPECT_TRUE(chips == 3);
}

TEST_F(TournamentInfoTest, AdmissionAndFlags) {
    TournamentInfo t;
    // One product is enough to turn NeedCheck on, which is false for a fresh object.
    t.AddProduct(3);
    EXPECT_TRUE(t.NeedCheck());
    EXPECT_TRUE(t.IsValidProduct(3));
    EXPECT_FALSE(t.IsValidProduct(4));
    t.AddCampaign("spring");
    t.AddFPL("gold");
    EXPECT_TRUE(t.IsValidCampaign("spring"));
    // Campaign names are compared with upper and lower case kept apart.
    EXPECT_FALSE(t.IsValidCampaign("Spring"));
    EXPECT_TRUE(t.IsValidFPL("gold"));

    t.featureFlag = 1;
    EXPECT_TRUE(t.IsSitNGo());
    // One call marks the update and stores the kind of cancellation, so the three kind queries
    // exclude each other.
    t.SetUpdatedAfterCancel(TOURNAMENT_CANCELLED_REFUNDED);
    EXPECT_TRUE(t.IsUpdatedAfterCancel());
    EXPECT_TRUE(t.IsCancelledRefunded());
    EXPECT_FALSE(t.IsCancelledDefault() || t.IsCancelledDistributed());
}

TEST_F(TournamentInfoTest, UpdateTournamentCopiesTheListFieldsOnly) {
    TournamentInfo mine = Standings();
    mine.tournamentName = "old";
    mine.buyinEuro = xmoney(11);
    mine.settings = "MinBet=2";
    mine.haveDetails = true;
    mine.playersPINs = {1, 2};
    mine.AddProduct(5);

    TournamentInfo list;
    list.tournamentId = 42;
    list.tournamentName = "new";
    list.regEnd = 77;
    list.tournamentStatus = 2;
    list.playerStatus = 1;
    // Differs from the 11 in mine, so the check below can tell a kept amount from a copied one.
    // The local amount of 98 is taken over.
    list.buyinEuro = xmoney(99);
    list.buyinLocal = xmoney(98);
    list.maxPlayers = 9;
    // Read back through IsCancelledDistributed, which shows that the kind of cancellation travels
    // with the update.
    list.cancelledInfo = 3;
    list.playersPINs = {7};

    mine.UpdateTournament(list);
    EXPECT_EQ(mine.tournamentId, 42);
    EXPECT_EQ(mine.tournamentName, "new");
    EXPECT_EQ(mine.regEnd, 77);
    EXPECT_EQ(mine.tournamentStatus, 2);
    EXPECT_TRUE(mine.buyinLocal == 98);
    EXPECT_EQ(mine.maxPlayers, 9);
    EXPECT_TRUE(mine.IsCancelledDistributed());
    // Kept: the euro amounts, settings, details, own fields, standings, admission.
    EXPECT_TRUE(mine.buyinEuro == 11);
    EXPECT_EQ(mine.settings, "MinBet=2");
    EXPECT_TRUE(mine.haveDetails);
    EXPECT_EQ(mine.playerStatus, 0);
    EXPECT_EQ(mine.standingIds, (Ids{1, 2, 9}));
    EXPECT_TRUE(mine.IsValidProduct(5));
    // Without the qualifying flag the ids are not taken, and the old ones go.
    EXPECT_TRUE(mine.playersPINs.empty());

    list.hasQualifyingTournament = true;
    mine.UpdateTournament(list);
    EXPECT_EQ(mine.playersPINs, (Ids{7}));
    // With the flag still on, an empty list is taken over like any other, so the 7 must not
    // linger.
    list.playersPINs.clear();
    mine.UpdateTournament(list);
    EXPECT_TRUE(mine.playersPINs.empty());
}

TEST_F(TournamentInfoTest, CopiesAreIndependent) {
    TournamentInfo a = Standings();
    a.SetPlayerName(1, "anna");
    a.prizes.push_back(TournamentPrize{1, 1, xmoney(50), xmoney(45), xmoney("0.5")});
    TournamentInfo b = a;
    b.SetPlayerName(1, "bert");
    // Puts player 9 first in b. If the copies shared their lists, the order in a would change as
    // well.
    b.MovePlayerInStandings(xmoney(1000));
    b.prizes[0].endPos = 3;
    EXPECT_EQ(a.GetPlayerName(1), "anna");
    EXPECT_EQ(a.standingIds, (Ids{1, 2, 9}));
    EXPECT_EQ(a.prizes[0].endPos, 1);
    // Assignment to a filled object has to replace its players and standings, not add to them.
    a = b;
    EXPECT_EQ(a.GetPlayerName(1), "bert");
    EXPECT_EQ(a.standingIds, (Ids{9, 1, 2}));
}
