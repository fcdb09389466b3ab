// The tournament game the player is in: its life, the panel's values
// (countdown, standings, prize), the end, rebuy and cancelled dialogs, the
// menu popup and the tournament lobby asked for during a game. Every
// message is recorded; time is the test clock's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "tests/lobbykit/currencypeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbykit/tournamentanswers.h"
#include "tests/lobbykit/tournamentfixture.h"
#include "tests/support/testenv.h"

namespace {

using namespace tournamentfixture;
using tournamentanswers::Element;
using tournamentanswers::ListBody;
using tournamentanswers::ListRecord;

// Seconds on the server's clock. The value plus the 600 used below must fit into the 32-bit
// tournamentEnd, whose limit is 2147483647.
constexpr int64_t kNow = 1800000000;
// Playing numbers its players from 101, so this one is in the standings only from a count of 11
// upwards; with 3 players he has no row.
constexpr long kOwn = 111;

// In the same order as the texts in SetUp, which pairs them by index.
const char* const kUnitKeys[] = {"STR_GAME_COMMON_DYNAMIC_DAYS_CONST", "STR_GAME_COMMON_DYNAMIC_HOURS_CONST",
                                 "STR_GAME_COMMON_DYNAMIC_MINUTES_CONST", "STR_GAME_COMMON_DYNAMIC_SECONDS_CONST"};

class TournamentViewTest : public TournamentBusinessTest {
protected:
    void SetUp() override {
        TournamentBusinessTest::SetUp();
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_currency_format.xrs",
                           "{ = CurrencyFormat\n CURRENCY_FORMAT = \"$%s\"\n SEPARATOR_1000 = \",\"\n"
                           " SEPARATOR_FRACTION = \".\"\n AMOUNT_FORMAT1 = \"%d%s%02d\"\n"
                           " AMOUNT_FORMAT2 = \"%d%s%03d%s%02d\"\n AMOUNT_FORMAT3 = \"%d%s%03d%s%03d%s%02d\"\n"
                           " CREDIT_FORMAT1 = \"%d%s%d\"\n CREDIT_FORMAT2 = \"%d%s%03d%s%d\"\n"
                           " INTEGER_AMOUNT_FORMAT1 = \"%d\"\n INTEGER_AMOUNT_FORMAT2 = \"%d%s%03d\"\n"
                           " INTEGER_AMOUNT_FORMAT3 = \"%d%s%03d%s%03d\"\n}\n");
        // Drops a format loaded before the file was written, so the amounts below follow the file.
        common::CurrencyFormatXrsTestPeer::Reset();
        const char* const texts[] = {"{VALUE} d", "{VALUE} h", "{VALUE} min", "{VALUE} s"};
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        for (int i = 0; i < 4; ++i) strings.SetString(kUnitKeys[i], texts[i], "");
        // The business must exist by now, as it takes its time from this message. The expected
        // countdowns are worked out from kNow.
        Send("ServerClock.ServerTime", {std::to_string(kNow)});
        // The switch belongs to the whole process. Setting it here keeps a test that ends with
        // quitting turned off from changing the next one.
        xEnableUserWantToQuit(1);
    }
    void TearDown() override {
        // Texts and currency format are shared too, so other tests would otherwise find those of
        // this fixture.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::CurrencyFormatXrsTestPeer::Reset();
        TournamentBusinessTest::TearDown();
    }
    void Send(const std::string& name, const Names& arguments = {}) {
        msgcoord::Message message(name);
        for (const std::string& a : arguments) message.AddArgument(a);
        Deliver(message);
        Flush();
    }
    // Tournament 1, the player in its game: players 101 to 100 + count,
    // best first, 1000 chips less per place; the own player is 111.
    TournamentInfo& Playing(int count) {
        ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
        // Puts the player into the game directly, without the messages of a game start, so the
        // panel's timers are not started by this and refreshes come from the test.
        TournamentPeer::SetCurrent(*business, 1, true);
        TournamentInfo& entry = Stored(1);
        entry.playerId = kOwn;
        entry.playerStatus = 2;
        entry.tournamentEnd = static_cast<int32_t>(kNow + 600);
        for (int i = 0; i < count; ++i) {
            const long id = 101 + i;
            // With 12 players the stacks run from 100,000 for 101 down to 89,000 for 112. Player
            // 111 is at i = 10, so he has 90,000 and place 11.
            entry.AddResult(id, xmoney(static_cast<long>(100000 - 1000 * i)), 0);
            entry.SetPlayerName(id, "P" + std::to_string(id));
        }
        // The reference leads into the business's map, so a test changes the live entry through
        // it.
        return entry;
    }
    void Refresh() {
        // Emptied first, so the checks after it see the messages of this one refresh.
        Forget();
        TournamentPeer::Refresh(*business);
        Flush();
    }
    // The texts set on the control, in order.
    Names TextsOf(const std::string& control) const {
        Names texts;
        // The closing "|" keeps IDS_LEFT_VALUE1 from matching a control whose name merely starts
        // the same.
        for (const std::string& seen : SeenStarting("TournamentInfo.Ctrl.SetText|" + control + "|")) {
            // Takes what follows the second "|": "TournamentInfo.Ctrl.SetText|IDS_LEFT_VALUE1|4"
            // gives "4". A text set to nothing gives an empty string, which is not the same as no
            // text set.
            texts.push_back(seen.substr(seen.find('|', seen.find('|') + 1) + 1));
        }
        return texts;
    }
    std::string ColorOf(const std::string& control) const {
        const Names colors = SeenStarting("TournamentInfo.Ctrl.SetTextColor|" + control + "|");
        // The last color counts, as that is the one left on the control. Empty means that none was
        // set.
        return colors.empty() ? "" : colors.back().substr(colors.back().rfind('|') + 1);
    }
    // The five standings rows: "line / value".
    Names Rows() const {
        Names rows;
        for (int r = 1; r <= 5; ++r) {
            const Names line = TextsOf("IDS_RIGHT_LINE" + std::to_string(r));
            const Names value = TextsOf("IDS_RIGHT_VALUE" + std::to_string(r));
            // The question mark stands for a control that got no text at all, while a cleared row
            // reads " / ".
            rows.push_back((line.empty() ? "?" : line.back()) + " / " + (value.empty() ? "?" : value.back()));
        }
        return rows;
    }
};

// Two units are shown, the second with two digits and the rest dropped: 90061 s is one day, one
// hour and 61 s, so "1 d 01 h". A larger unit starts only above its full value, so 3600 s is still
// "60 min 00 s" and 86400 s "24 h 00 min". Up to 60 s the player color warns of the end; at 0 and
// below there is a dash in the normal color.
TEST_F(TournamentViewTest, CountdownTable) {
    struct Case {
        int64_t remaining;
        const char* text;
        const char* color;
    } cases[] = {
        {45, "45 s", "ConstTournamentInfoPlayerColor"},        {125, "2 min 05 s", "ConstTournamentInfoColor"},
        {3600, "60 min 00 s", "ConstTournamentInfoColor"},     {60, "60 s", "ConstTournamentInfoPlayerColor"},
        {90061, "1 d 01 h", "ConstTournamentInfoColor"},       {86400, "24 h 00 min", "ConstTournamentInfoColor"},
        {0, "-", "ConstTournamentInfoColor"},                  {-30, "-", "ConstTournamentInfoColor"},
    };
    for (const Case& c : cases) {
        Forget();
        TournamentPeer::Countdown(*business, static_cast<long>(kNow + c.remaining));
        Flush();
        EXPECT_EQ(SeenStarting("TournamentInfo.Ctrl."),
                  (Names{std::string("TournamentInfo.Ctrl.SetText|IDS_LEFT_VALUE4|") + c.text,
                         std::string("TournamentInfo.Ctrl.SetTextColor|IDS_LEFT_VALUE4|") + c.color}))
            << c.remaining;
    }
    // The countdown follows the local clock from the server's time.
    clock.Advance(5000);
    Forget();
    // The clock is 5 s further on without a new server time, so a target 50 s after kNow leaves 45
    // s.
    TournamentPeer::Countdown(*business, static_cast<long>(kNow + 50));
    Flush();
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE4"), Names{"45 s"});
}

TEST_F(TournamentViewTest, PanelShowsRoundsTimeAndFirstPrize) {
    TournamentInfo& entry = Playing(3);
    entry.roundsPlayed = 4;
    // A negative number means that the rounds left are not known or not limited to a count, and
    // the panel leaves the field empty.
    entry.roundsLeft = -1;
    Refresh();
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE1"), Names{"4"});
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE2"), Names{"5"});
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE3"), Names{""});
    // The tournament ends 600 s after kNow, which is 10 minutes exactly.
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE4"), Names{"10 min 00 s"});
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE5"), Names{"$60"});
    EXPECT_EQ(ColorOf("IDS_LEFT_VALUE5"), "ConstTournamentInfoPlayerColor");
    EXPECT_EQ(ColorOf("IDS_LEFT_LINE5"), "ConstTournamentInfoPlayerColor");
    entry.roundsLeft = 12;
    // Without prizes the value becomes empty and its label goes back to the normal color, so the
    // highlight depends on there being a prize.
    entry.prizes.clear();
    Refresh();
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE3"), Names{"12"});
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE5"), Names{""});
    EXPECT_EQ(ColorOf("IDS_LEFT_LINE5"), "ConstTournamentInfoColor");
}

TEST_F(TournamentViewTest, MaximisedStandingsFollowTheStart) {
    TournamentInfo& entry = Playing(12);
    // Places count from 1, so player 111 at index 10 has place 11.
    ASSERT_EQ(entry.ownPosition, 11);
    // The player keeps third place: setting his chips does not sort the standings again, and only
    // his value turns into a dash.
    entry.SetPlayerChips(103, xmoney(-1L));
    Refresh();  // rotating: from the top
    EXPECT_EQ(Rows(), (Names{"1. P101 / 100,000", "2. P102 / 99,000", "3. P103 / -", "4. P104 / 97,000",
                             "5. P105 / 96,000"}));
    EXPECT_EQ(ColorOf("IDS_RIGHT_LINE1"), "ConstTournamentInfoColor");

    // Around the own player (start 10): the last five; his chips show
    // only once he is qualified.
    TournamentPeer::SetRotate(*business, false);
    Refresh();
    EXPECT_EQ(Rows(), (Names{"8. P108 / 93,000", "9. P109 / 92,000", "10. P110 / 91,000", "11. P111 / -",
                             "12. P112 / 89,000"}));
    EXPECT_EQ(ColorOf("IDS_RIGHT_LINE4"), "ConstTournamentInfoPlayerColor");
    EXPECT_EQ(ColorOf("IDS_RIGHT_VALUE4"), "ConstTournamentInfoPlayerColor");
    EXPECT_EQ(ColorOf("IDS_RIGHT_LINE5"), "ConstTournamentInfoColor");
    // His 90,000 chips were in the standings all along. The flag alone changes what the row shows.
    entry.qualified = true;
    Refresh();
    EXPECT_EQ(Rows()[3], "11. P111 / 90,000");
    // In the middle the own player stands in the third row.
    entry.ownPosition = 6;
    Refresh();
    EXPECT_EQ(Rows()[0], "4. P104 / 97,000");
    EXPECT_EQ(Rows()[4], "8. P108 / 93,000");
}

TEST_F(TournamentViewTest, FewPlayersLeaveRowsEmptyAndUnnamedPlayersAreAskedFor) {
    Online();
    TournamentInfo& entry = Playing(4);
    entry.AddResult(77, xmoney(10L), 0);
    entry.AddResult(78, xmoney(5L), 0);  // six players, two without a name
    // Taking out two named players leaves four: 101, 102, 77 and 78. The fifth row then has nobody
    // to show and must be cleared.
    entry.RemovePlayer(103);
    entry.RemovePlayer(104);
    ASSERT_EQ(entry.standingIds.size(), 4u);
    Refresh();
    // A player without a name keeps his row with place and chips, so the standings do not wait for
    // the names.
    EXPECT_EQ(Rows(), (Names{"1. P101 / 100,000", "2. P102 / 99,000", "3.  / 10", "4.  / 5", " / "}));
    EXPECT_EQ(ColorOf("IDS_RIGHT_LINE5"), "ConstTournamentInfoColor");
    ASSERT_TRUE(Run([&] { return office->ServiceRequests(kNames).size() == 1; }, 1000));
    const std::string asked = office->ServiceRequests(kNames)[0].xml;
    // One request asks for both missing names. The ids are numbered from 0, so a count of 2 goes
    // with player_id0 and player_id1.
    EXPECT_NE(asked.find("<count>2</count>"), std::string::npos) << asked;
    EXPECT_NE(asked.find("<player_id0>77</player_id0>"), std::string::npos) << asked;
    EXPECT_NE(asked.find("<player_id1>78</player_id1>"), std::string::npos) << asked;
}

TEST_F(TournamentViewTest, MinimisedPanelShowsTheOwnRowOrAnEmptyOne) {
    TournamentInfo& entry = Playing(12);
    Send("TournamentInfo.Minimize");
    Refresh();
    EXPECT_EQ(TextsOf("IDS_RIGHT_LINE1"), Names{"11. P111"});
    EXPECT_EQ(TextsOf("IDS_RIGHT_VALUE1"), Names{"-"});
    EXPECT_EQ(ColorOf("IDS_RIGHT_LINE1"), "ConstTournamentInfoPlayerColor");
    // The small panel has a single row, so the other rows are left alone and not even cleared.
    EXPECT_TRUE(TextsOf("IDS_RIGHT_LINE2").empty());
    // A stale position: the own player is found among the next five.
    entry.ownPosition = 7;
    Refresh();
    EXPECT_EQ(TextsOf("IDS_RIGHT_LINE1"), Names{"11. P111"});
    // No position, or one beyond the standings: an empty row, nothing read.
    for (long position : {-1L, 0L, 13L, 1000L}) {
        entry.ownPosition = position;
        Refresh();
        EXPECT_EQ(TextsOf("IDS_RIGHT_LINE1"), Names{""}) << position;
        EXPECT_EQ(TextsOf("IDS_RIGHT_VALUE1"), Names{""}) << position;
        EXPECT_EQ(ColorOf("IDS_RIGHT_LINE1"), "ConstTournamentInfoColor") << position;
        EXPECT_EQ(ColorOf("IDS_RIGHT_VALUE1"), "ConstTournamentInfoColor") << position;
    }
    Send("TournamentInfo.Maximize");
    // The last refresh ran with the small panel and recorded nothing for this row, so its text
    // comes from maximizing, which refreshes the panel by itself.
    EXPECT_FALSE(TextsOf("IDS_RIGHT_LINE5").empty());
}

TEST_F(TournamentViewTest, NoRoundsLeftShowsTheRebuyDialogUntilTheLastRebuy) {
    TournamentInfo& entry = Playing(3);
    // One rebuy allowed and none used, so running out of rounds leads to an offer and not to the
    // end.
    entry.maxRebuy = 1;
    entry.rebuyCount = 0;
    Send("TournamentBusiness.TournamentNoRoundsLeft");
    EXPECT_EQ(Seen("TournamentView.RebuyDialog.Show|1"), 1u);
    // Quitting is blocked while the dialog is open; the cancel below turns it on again and leaves
    // the casino.
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
    EXPECT_TRUE(TournamentPeer::RebuyDialogShown(*business));
    Send("TournamentView.RebuyDialog.Cancelled");
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
    EXPECT_EQ(Seen("CasinoMenu.ExitCasino"), 1u);

    // A rebuy actually made leaves quitting off and the dialog marked shown.
    Send("TournamentBusiness.TournamentOutOfMoney");
    zr::xml::ParamIO done =
        Document("APPMODTournament.CompleteRebuy", Element("tournament_id", "1") + Element("player_status", "2"));
    TournamentPeer::Completion(*business, 1, done);
    Flush();
    EXPECT_EQ(Seen("TournamentBusiness.TournamentRebuy.Success|1"), 1u);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
    EXPECT_TRUE(TournamentPeer::RebuyDialogShown(*business));

    // At maxrebuy the next refresh shows the end dialog instead.
    entry.rebuyCount = 1;
    Forget();
    Send("TournamentBusiness.TournamentNoRoundsLeft");
    // The message itself shows no dialog at this point. The end dialog is left to the next
    // refresh, which finds that no rebuy remains.
    EXPECT_TRUE(SeenStarting("TournamentView.RebuyDialog").empty());
    Refresh();
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 1u);
    Refresh();  // once per game
    // Refresh forgets the earlier lines first, so 0 means that this refresh did not show the
    // dialog again.
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 0u);
    Send("TournamentView.EndDialog.Closed");
    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
    EXPECT_EQ(SeenStarting("TournamentBusiness.TournamentForceLeave").size(), 1u);
    EXPECT_FALSE(TournamentPeer::EndDialogShown(*business));
}

TEST_F(TournamentViewTest, MenuPopupDefersTheEndDialogUntilThePlayerUpdate) {
    TournamentInfo& entry = Playing(3);
    // The end is past and the server is down, so the first refresh would have both messages to
    // send if the popup did not hold them back.
    entry.tournamentEnd = static_cast<int32_t>(kNow - 10);
    TournamentPeer::SetServerDown(*business, true);
    Send("CasinoMenu.DisableMenuPopup");
    EXPECT_EQ(Seen("TournamentInfo.Ctrl.Disable|IDB_TINFO_TO_LOBBY"), 1u);
    EXPECT_EQ(Seen("CasinoMenu.DisableExitGame|IDB_EXITGAME"), 1u);
    Refresh();  // neither the end dialog nor the server check
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 0u);
    EXPECT_EQ(Seen("TournamentBusiness.TournamentServerDown"), 0u);

    Send("CasinoMenu.EnableMenuPopup");
    // Closing the popup releases the server check at once, but the end dialog stays back until the
    // player's final values have come in.
    EXPECT_TRUE(TournamentPeer::EndDialogDeferred(*business));
    EXPECT_EQ(Seen("TournamentInfo.Ctrl.SetTextColor|IDB_TINFO_TO_LOBBY|ConstTournamentInfoEnable"), 1u);
    Refresh();
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 0u);
    EXPECT_EQ(Seen("TournamentBusiness.TournamentServerDown"), 1u);

    Forget();
    // The arguments are the customer id, rounds played, rounds left and chips. They reach the
    // entry before the dialog is checked, so it opens on the final numbers.
    Send("TournamentBusiness.UpdatePlayer", {"4711", "6", "3", "1500.00"});
    EXPECT_EQ(Seen("LobbyGameInterface.UpdateLobbyBalance|1500.00"), 1u);
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 1u);
    EXPECT_EQ(entry.roundsPlayed, 6);
    EXPECT_EQ(entry.roundsLeft, 3);
    EXPECT_EQ(entry.chipStack, xmoney("1500.00"));
    // Another player's update changes nothing of the own values.
    Send("TournamentBusiness.UpdatePlayer", {"4712", "9", "1", "5.00"});
    EXPECT_EQ(entry.roundsPlayed, 6);
}

TEST_F(TournamentViewTest, AReconnectedGamePastItsEndWaitsForTheEndedMessage) {
    TournamentInfo& entry = Playing(3);
    entry.tournamentEnd = static_cast<int32_t>(kNow - 10);
    // The same past end opens the dialog for an ordinary game. After a reconnect the stored end
    // alone is not enough, and the server's message has to confirm it.
    TournamentPeer::SetReconnected(*business, true);
    Refresh();
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 0u);
    Send("TournamentBusiness.TournamentEnded");
    Refresh();
    EXPECT_EQ(Seen("TournamentView.EndDialog.Show|1"), 1u);
}

TEST_F(TournamentViewTest, GameLifeRunsThePanelAndTheRefreshes) {
    ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
    Stored(1).tournamentEnd = static_cast<int32_t>(kNow + 600);
    // The eighth argument is the tournament id. The letters before it only fill the places.
    Send("GameExecuter.NewGame", {"a", "b", "c", "d", "e", "f", "g", "1"});
    EXPECT_TRUE(business->GetIsPlayingTournament());
    Forget();
    Send("GameExecuter.GameStarted");
    for (const char* name : {"CasinoMenu.ShowExit", "TournamentInfo.Show", "TournamentInfo.Maximize"}) {
        EXPECT_EQ(Seen(name), 1u) << name;
    }
    const Names balance = SeenStarting("CasinoMenu.SetPracticeBalance|");
    ASSERT_EQ(balance.size(), 1u);
    // Before the first results the balance is the tournament's start chips.
    EXPECT_EQ(xmoney(balance[0].substr(balance[0].find('|') + 1)), xmoney("1000.00"));
    for (TournamentBusiness::TimerId id : {TournamentBusiness::kUpdateTournamentInfo, TournamentBusiness::kUpdateRankings,
                                           TournamentBusiness::kChangeDisplay,
                                           TournamentBusiness::kUpdateTournamentDetails}) {
        EXPECT_TRUE(TournamentPeer::Timer(*business, id).IsActive()) << id;
    }
    // The panel refreshes at the start, again on its own "Maximize", then
    // every second.
    Flush();
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE4"), (Names{"10 min 00 s", "10 min 00 s"}));
    // 99 frames of 10 ms make 990 ms, just short of the next refresh. The two frames after them go
    // past the full second, and one more text appears.
    for (int i = 0; i < 99; ++i) Frame(10);
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE4").size(), 2u);
    for (int i = 0; i < 2; ++i) Frame(10);
    EXPECT_EQ(TextsOf("IDS_LEFT_VALUE4"), (Names{"10 min 00 s", "10 min 00 s", "9 min 59 s"}));

    Forget();
    Send("GameExecuter.GameExited");
    // After an ordinary exit the lobby opens on the tournament just played, so its id goes along.
    EXPECT_EQ(SeenStarting("TournamentView.Show"), Names{"TournamentView.Show|1"});
    for (const char* name : {"CasinoMenu.EnableGameSelection", "CasinoMenu.EnableMenuPopup", "CasinoMenu.HideExit"}) {
        EXPECT_EQ(Seen(name), 1u) << name;
    }
    EXPECT_FALSE(business->GetIsPlayingTournament());
    EXPECT_FALSE(TournamentPeer::Timer(*business, TournamentBusiness::kUpdateTournamentInfo).IsActive());

    // A new game while playing exits first; with the server down the lobby
    // is not shown. A game without a tournament is no tournament game.
    Send("GameExecuter.NewGame", {"a", "b", "c", "d", "e", "f", "g", "1"});
    TournamentPeer::SetServerDown(*business, true);
    Forget();
    // Id 0 means a game outside tournaments. The running one is closed first, which HideExit
    // shows.
    Send("GameExecuter.NewGame", {"a", "b", "c", "d", "e", "f", "g", "0"});
    EXPECT_EQ(Seen("CasinoMenu.HideExit"), 1u);
    EXPECT_TRUE(SeenStarting("TournamentView.Show").empty());
    EXPECT_FALSE(business->GetIsPlayingTournament());
    // Seven arguments, so the tournament id is missing altogether; this is treated like 0.
    Send("GameExecuter.NewGame", {"a", "b", "c", "d", "e", "f", "g"});
    EXPECT_FALSE(business->GetIsPlayingTournament());
}

// The second argument must be 2, 3, 11 or 12 and the fifth a tournament id other than 0. Either
// one failing, or the fifth missing, makes it an ordinary game.
TEST_F(TournamentViewTest, ReconnectToATournamentTable) {
    struct Case {
        Names arguments;
        bool playing;
    } cases[] = {
        {{"a", "2", "c", "d", "1"}, true},  {{"a", "3", "c", "d", "1"}, true}, {{"a", "11", "c", "d", "1"}, true},
        {{"a", "12", "c", "d", "1"}, true}, {{"a", "5", "c", "d", "1"}, false}, {{"a", "2", "c", "d", "0"}, false},
        {{"a", "2", "c", "d"}, false},
    };
    for (const Case& c : cases) {
        Send("GameExecuter.StartReconnectGame", c.arguments);
        EXPECT_EQ(business->GetIsPlayingTournament(), c.playing) << c.arguments[1];
        EXPECT_EQ(TournamentPeer::Reconnected(*business), c.playing) << c.arguments[1];
        // Cleared by hand, so that a later case with an ordinary game does not see the flag of the
        // one before.
        TournamentPeer::SetReconnected(*business, false);
    }
}

TEST_F(TournamentViewTest, TheLobbyAskedForDuringAGameOpensWhenItStops) {
    // With no game running the lobby opens at once, without an id.
    Send("TournamentLobby.Show");
    EXPECT_EQ(SeenStarting("TournamentView.Show"), Names{"TournamentView.Show"});
    common::Player::Instance().SetPlaying(true);
    Forget();
    Send("TournamentLobby.Show");
    EXPECT_EQ(Seen("CasinoMenu.ExitCasino"), 1u);
    EXPECT_TRUE(TournamentPeer::LobbyPending(*business));
    // A refused exit also drops the wish for the lobby. Without that, a game stopped much later
    // would open it unasked.
    Send("GameExecuter.ConfirmExit", {"0"});  // the player stays
    Send("GameExecuter.GameStopped");
    EXPECT_TRUE(SeenStarting("TournamentView.Show").empty());

    Send("TournamentLobby.Show");
    Send("GameExecuter.ConfirmExit", {"1"});
    Send("GameExecuter.GameStopped");
    // The whole list since Forget, so the lobby opened once for the two requests: the refused one
    // left nothing behind.
    EXPECT_EQ(SeenStarting("TournamentView.Show"), Names{"TournamentView.Show"});
    EXPECT_FALSE(TournamentPeer::LobbyPending(*business));
    // The player is a singleton, so the flag would otherwise still be set for later tests.
    common::Player::Instance().SetPlaying(false);
}

TEST_F(TournamentViewTest, DialogsLeadBackToTheCasino) {
    Playing(3);
    Send("TournamentBusiness.TournamentCancelled");
    EXPECT_EQ(Seen("TournamentView.CancelledDialog.Show|1"), 1u);
    Send("TournamentView.CancelledDialog.Closed");
    Send("TournamentView.ServerDownDialog.Closed");
    Send("TournamentView.RequestFailedDialog.Closed");
    // All three dialogs lead out of the casino while the game is on.
    EXPECT_EQ(Seen("CasinoMenu.ExitCasino"), 3u);
    // Three dialogs were closed but just one forced leave was sent, so leaving the casino does not
    // by itself include it.
    EXPECT_EQ(Seen("TournamentBusiness.TournamentForceLeave"), 1u);
    // A game that fails to load ends the tournament game too. Closing the dialogs after that must
    // not leave the casino again.
    Send("GameExecuter.GameLoadFailed");
    EXPECT_FALSE(business->GetIsPlayingTournament());
    Forget();
    Send("TournamentView.ServerDownDialog.Closed");
    Send("TournamentView.RequestFailedDialog.Closed");
    EXPECT_EQ(Seen("CasinoMenu.ExitCasino"), 0u);
}

}  // namespace
