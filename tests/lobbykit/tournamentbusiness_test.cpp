// The tournament business: construction, the server clock, the game
// availability, the server-down check, the answers' readers on fixed
// documents, and the requests against the scripted application server of
// backoffice.h (the real connection online on loopback). Time is the test
// clock's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/gamelistpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbykit/tournamentanswers.h"
#include "tests/lobbykit/tournamentfixture.h"
#include "tests/lobbykit/tournamentpeer.h"
#include "tests/support/testenv.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace {

using namespace tournamentfixture;
using tournamentanswers::Element;
using tournamentanswers::ListBody;
using tournamentanswers::ListRecord;

// The details answer; status, roundsplayed and the PIN list vary.
std::string InfoBody(long id, long status, long roundsPlayed, const std::string& pins = "") {
    // Several values differ on purpose from those of ListRecord, for example maxrebuy 2 instead of
    // 1 and player status 2 instead of 1, so a stored field shows which of the two answers it came
    // from.
    std::string xml =
        Element("tournament_id", std::to_string(id)) + Element("tournament_status", std::to_string(status)) +
        Element("visible_only_for_qualified", "0") + Element("has_qualifying_tournament", pins.empty() ? "0" : "1");
    // As in the list record, an empty list means no element at all, together with the "0" flag
    // above.
    if (!pins.empty()) xml += Element("players_PINs", pins);
    xml += Element("is_qualifying_for", "0") + Element("feature_flag", "1") + Element("description", "Weekly cup") +
           Element("player_status", "2") + Element("player_id", "77") + Element("rebuycount", "1") +
           Element("chip_stack", "900.00") + Element("roundsplayed", std::to_string(roundsPlayed)) +
           Element("roundsleft", "12");
    for (const char* key : {"startchips"}) xml += Element(key, "1000.00");
    for (const char* key : {"minrounds", "maxrounds", "minplayers", "maxplayers"}) xml += Element(key, "6");
    for (const char* key : {"buyin_local", "fee_local", "buyin_euro", "fee_euro"}) xml += Element(key, "3.00");
    xml += Element("maxrebuy", "2");
    for (const char* key : {"rebuy_buyin_local", "rebuy_fee_local", "rebuy_buyin_euro", "rebuy_fee_euro"}) {
        xml += Element(key, "1.00");
    }
    xml += Element("rebuy_rounds", "10") + Element("rebuy_chips", "500.00") + Element("settings", "") +
           Element("registeredplayers", "9") + Element("prizetype", "1") + Element("totalprizes_euro", "90.00") +
           Element("totalprizes_local", "90.00") + Element("prizecount", "2");
    // The prizes are flat repeated groups, the first for position 1 to 1, the second for 2 to 2.
    // Their number has to agree with the prizecount of 2 written just before.
    for (int i = 1; i <= 2; ++i) {
        xml += Element("startpos", std::to_string(i)) + Element("endpos", std::to_string(i)) +
               Element("prize_local", "10.00") + Element("prize_euro", "10.00") + Element("prize_share", "0.10");
    }
    return xml + Element("cancelled_info", "0");
}

// Checks what exists before any request is made: the ignore list is already sent by construction,
// the timers are named but idle, and the clock request waits for Init.
TEST_F(TournamentBusinessTest, ConstructionBindsTimersSubscribesAndIgnoresPanelMessages) {
    // The names are compared as one joined text, so they have to arrive in a single message and in
    // this order.
    EXPECT_EQ(Seen("ExtMessages.AddIgnore|TournamentInfo.Ctrl.SetText|TournamentInfo.Ctrl.SetTextColor|"
                   "TournamentInfo.Ctrl.Hide|TournamentInfo.Ctrl.Show|TournamentInfo.Ctrl.Size|"
                   "TournamentInfo.Ctrl.Move|TournamentInfo.SetSize"),
              1u);
    // The position in this array is the timer's index, since the loop below compares names[i] with
    // timer i. A timer added to the enumeration needs its name at the same place here, otherwise
    // the loop reads the wrong entry or runs past the end.
    const char* names[] = {"Tournament::WaitingForAvailableTournaments",
                           "Tournament::WaitingForTournamentInfo",
                           "Tournament::WaitingForPlayerNames",
                           "Tournament::WaitingForTournamentResults",
                           "Tournament::WaitingForRegistrationDone",
                           "Tournament::WaitingForWithdrawDone",
                           "Tournament::WaitingForRebuyDone",
                           "Tournament::WaitingForTimeoutServerDown",
                           "Tournament::UpdateTournamentInfo",
                           "Tournament::UpdateRankings",
                           "Tournament::ChangeDisplay",
                           "Tournament::UpdateTournamentDetails",
                           "TournamentBusiness::WaitingForQueuePos",
                           "TournamentBusiness::GetQueuePos",
                           "TournamentBusiness::WaitingForRollback"};
    for (int i = 0; i < TournamentBusiness::kTimerCount; ++i) {
        EXPECT_EQ(TournamentPeer::Timer(*business, i).GetName(), names[i]);
        EXPECT_FALSE(TournamentPeer::Timer(*business, i).IsActive()) << i;
    }
    EXPECT_TRUE(business->Init());
    // Messages are looked up only after a flush, which is why the clock request is counted here
    // and not right after Init.
    Flush();
    EXPECT_EQ(Seen("ServerClock.Request"), 1u);
}

TEST_F(TournamentBusinessTest, ServerClockFollowsTheLocalClockFromTheReportedTime) {
    const int64_t start = platform::UnixTime();
    // Before any server time has arrived the answer is the local time.
    EXPECT_EQ(business->GetServerTime(), start);
    msgcoord::Message time("ServerClock.ServerTime");
    time.AddArgument("1800000000");
    Deliver(time);
    // 5500 ms after reception counts as 5 whole seconds, so 1800000000 becomes 1800000005; the
    // half second is cut off.
    clock.Advance(5500);
    EXPECT_EQ(business->GetServerTime(), 1800000005);

    // A time that is not positive falls back to the local clock and keeps
    // the reception time.
    msgcoord::Message zero("ServerClock.ServerTime");
    zero.AddArgument("0");
    Deliver(zero);
    clock.Advance(3000);
    // The seconds since reception are still added to the fallback. With the local time as the base
    // and 3 s gone since the message, the result runs 3 s ahead of the local clock instead of
    // matching it.
    EXPECT_EQ(business->GetServerTime(), platform::UnixTime() + 3);
    EXPECT_TRUE(Logged("TournamentBusiness::GetServerTime : time value is less or equals zero!"));
}

TEST_F(TournamentBusinessTest, GamesAreAvailableUntilTheStatusMessageNamesThem) {
    // As long as no game list is known, a made-up name passes too.
    EXPECT_TRUE(business->IsGameAvailable("anything"));
    StatusUpdated({});     // no arguments: nothing built
    StatusUpdated({"0"});  // count 0: nothing built, a later message still counts
    EXPECT_FALSE(TournamentPeer::GameListKnown(*business));
    // After the count come groups of three arguments: a game id, its availability and one further
    // text. Here 12 with "1" puts ROULETTE on the list, while 14 with "0" adds nothing, so POKER
    // is refused below.
    StatusUpdated({"2", "12", "1", "x", "14", "0", "x"});
    EXPECT_TRUE(TournamentPeer::GameListKnown(*business));
    EXPECT_TRUE(business->IsGameAvailable("ROULETTE"));
    EXPECT_FALSE(business->IsGameAvailable("roulette"));  // exact comparison
    EXPECT_FALSE(business->IsGameAvailable("POKER"));
    // A second message changes nothing.
    StatusUpdated({"1", "12", "0", "x"});
    // The later message would have switched game 12 off; ROULETTE is still there because the first
    // list that was built stays.
    EXPECT_EQ(TournamentPeer::AvailableGames(*business), Names{"ROULETTE"});
}

TEST_F(TournamentBusinessTest, ServerDownGracePeriodWhilePlaying) {
    TournamentPeer::SetPlaying(*business, true);
    TournamentPeer::SetTimeout(*business, 60);
    // Builds a fresh answer for each call, either a serverdown document or an ordinary one, and
    // returns whether the check took it as a report that the server is down.
    auto check = [&](bool down) {
        zr::xml::ParamIO answer =
            Document(kInfo, down ? "<serverdown>1</serverdown>" : "<tournament_id>1</tournament_id>");
        return TournamentPeer::ServerDownCheck(*business, kInfo, answer);
    };
    // The first report only starts the grace period: the check says true, but the flag stays unset
    // until more than 60 s have passed.
    EXPECT_TRUE(check(true));
    clock.Advance(60000);
    EXPECT_TRUE(check(true));
    EXPECT_FALSE(business->IsServerDown());  // not later than first + 60 s
    // Now 61 s after the first report, the limit is exceeded and the next report sets the flag.
    // The flag changes on an answer, so the check has to run again after the clock moves.
    clock.Advance(1000);
    EXPECT_TRUE(check(true));
    EXPECT_TRUE(business->IsServerDown());
    // A clean answer clears the flag and restarts the grace period.
    EXPECT_FALSE(check(false));
    EXPECT_FALSE(business->IsServerDown());
    EXPECT_TRUE(check(true));
    // Only 30 s into the new period. Had the clean answer not restarted it, this would be 91 s
    // after the very first report and the flag would be set.
    clock.Advance(30000);
    EXPECT_TRUE(check(true));
    EXPECT_FALSE(business->IsServerDown());
    Flush();
    // While the player is playing, the reports are held back: not even the one that set the flag
    // sent the message.
    EXPECT_EQ(Seen("TournamentBusiness.TournamentServerDown"), 0u);

    // Neither playing nor quiet: the message goes out at once, the flag stays.
    TournamentPeer::SetPlaying(*business, false);
    // A clean answer first, so that the down report after it opens a new outage and does not
    // continue the one from the playing phase.
    EXPECT_FALSE(check(false));
    EXPECT_TRUE(check(true));
    Flush();
    EXPECT_EQ(Seen("TournamentBusiness.TournamentServerDown"), 1u);
    EXPECT_FALSE(business->IsServerDown());
    EXPECT_FALSE(business->CheckTournamentServerDown());
}

TEST_F(TournamentBusinessTest, ListAnswerMergesByIdAndGameAvailability) {
    // Makes ROULETTE (12) available and POKER (14) not, which is what filters the list below.
    StatusUpdated({"2", "12", "1", "x", "14", "0", "x"});
    ReadList(
        ListBody({ListRecord(1, "ROULETTE", 0), ListRecord(2, "POKER", 0), ListRecord(3, "ROULETTE", 5, "12,7, 30")}));
    // A reference into the business object, so the size checks further down see the map as each
    // later list leaves it.
    auto& tournaments = TournamentPeer::Tournaments(*business);
    ASSERT_EQ(tournaments.size(), 2u);  // poker is not offered
    const TournamentInfo& first = Stored(1);
    EXPECT_EQ(first.tournamentName, "Cup 1");
    EXPECT_EQ(first.regEnd, 1700003600);
    EXPECT_EQ(first.playerId, 77);
    EXPECT_EQ(first.maxRebuy, 1);
    EXPECT_EQ(first.rebuyChips, xmoney("500.00"));
    ASSERT_EQ(first.prizes.size(), 1u);
    EXPECT_EQ(first.prizes[0].prizeShare, xmoney("0.60"));
    EXPECT_EQ(first.cancelledInfo, 0);
    // The blank in "12,7, 30" is skipped and the order of the text is kept; the numbers are not
    // sorted.
    EXPECT_EQ(Stored(3).playersPINs, (std::vector<long>{12, 7, 30}));
    EXPECT_EQ(Stored(3).tournamentStatus, 5);
    EXPECT_EQ(Seen("TournamentBusiness.AvailableTournaments.Success"), 1u);

    // A status change marks the id; details clear the mark. Id 3 vanishes.
    ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
    // Id 1 goes from status 0 to 2 and is marked as changed, while id 3 is dropped because the
    // answer no longer names it.
    EXPECT_EQ(tournaments.size(), 1u);
    EXPECT_TRUE(business->IsTournamentChanged(1));
    // The details repeat status 2, so this answer brings no new change and only removes the mark.
    ReadInfo(InfoBody(1, 2, 0));
    EXPECT_FALSE(business->IsTournamentChanged(1));

    // Count 0 empties the map and still succeeds.
    ReadList(Element("count", "0"));
    EXPECT_TRUE(tournaments.empty());
    // A count beyond the records sent ends with the last record.
    ReadList(Element("count", "1000000") + ListRecord(4, "ROULETTE", 0));
    EXPECT_EQ(tournaments.size(), 1u);
    // One success for each list read in this test: the full one, the shortened one, the empty one
    // and the one with the excessive count.
    EXPECT_EQ(Seen("TournamentBusiness.AvailableTournaments.Success"), 4u);
}

TEST_F(TournamentBusinessTest, AKnownTournamentStaysWhenItsGameIsNoLongerOffered) {
    ReadList(ListBody({ListRecord(2, "POKER", 0)}));  // before the game list: every game
    StatusUpdated({"1", "14", "0", "x"});
    // POKER is now off the list, yet id 2 is already stored. A known id is updated past the game
    // filter, so status 1 arrives; the same record for an unknown id would be left out.
    ReadList(ListBody({ListRecord(2, "POKER", 1)}));
    ASSERT_EQ(TournamentPeer::Tournaments(*business).count(2), 1u);
    EXPECT_EQ(Stored(2).tournamentStatus, 1);
    EXPECT_TRUE(Logged("Could not receive the list of available games"));
}

TEST_F(TournamentBusinessTest, AQtsClientTakesThePlayerStatusWhenTheTournamentEnds) {
    // The list sends player status 1; the stored entry holds 2.
    struct Case {
        // Written to the configuration as QTS_CLIENT before the lists are read.
        bool qts;
        long stored;
        long next;
        // The expected value after the second list: 1 means the list's player status was taken, 2
        // that the stored one was kept. Taking it needs a QTS client and a change to status 3 or
        // 4: 2 to 3 gives 1, but 3 to 3 and 2 to 5 leave 2.
        long playerStatus;
    } cases[] = {
        {true, 2, 3, 1},  {true, 2, 4, 1},  {true, 3, 4, 1},  {true, 3, 3, 2},
        {true, 4, 4, 2},  {true, 2, 5, 2},  {false, 2, 3, 2}, {false, 2, 4, 2},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories("xrs");
        testenv::WriteFile("xrs/config_common_main.xrs", std::string("{ = Config\n CASINO_PREFIX = DEMO\n QTS_CLIENT = ") +
                                                             (c.qts ? "TRUE" : "FALSE") + "\n}\n");
        // The configuration object is one shared instance, so it is reset after the file is
        // rewritten; otherwise a case could run with the setting of the one before.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        ReadList(ListBody({ListRecord(1, "ROULETTE", c.stored)}));
        // Set between the two lists, so that a value of 1 afterwards can only come from the second
        // list.
        Stored(1).playerStatus = 2;
        ReadList(ListBody({ListRecord(1, "ROULETTE", c.next)}));
        EXPECT_EQ(Stored(1).tournamentStatus, c.next);
        EXPECT_EQ(Stored(1).playerStatus, c.playerStatus)
            << "qts " << c.qts << ", " << c.stored << " -> " << c.next;
        // Empties the map, so the next case stores its tournament afresh. With the entry left in
        // place, the next case's first list could already count as a status change.
        ReadList(Element("count", "0"));
    }
}

TEST_F(TournamentBusinessTest, DetailsAnswerUpdatesTheStoredTournament) {
    ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
    // The details are written into the stored entry itself, so this reference shows the new values
    // after each read.
    TournamentInfo& info = Stored(1);
    info.roundsPlayed = 5;
    info.description = "old";
    ReadInfo(InfoBody(1, 2, 3, "1,  23"));
    EXPECT_EQ(info.roundsPlayed, 5);  // 3 is not greater
    EXPECT_EQ(info.roundsLeft, -1);   // only a smaller value replaces it
    // The stored -1 was kept because 12 is not smaller than it. With 20 in place, the 12 of the
    // second answer is smaller and is taken.
    info.roundsLeft = 20;
    EXPECT_EQ(info.description, "Weekly cup");
    EXPECT_EQ(info.playerStatus, 2);
    EXPECT_EQ(info.chipStack, xmoney("900.00"));
    EXPECT_EQ(info.registeredPlayers, 9);
    EXPECT_EQ(info.prizes.size(), 2u);  // the list's prize was replaced
    EXPECT_EQ(info.featureFlag, 1);
    // Blanks before a token do not bring its last digit back.
    EXPECT_EQ(info.playersPINs, (std::vector<long>{1, 23}));
    // A second fetch neither grows the PIN list nor the prizes; status 4
    // takes the smaller rounds.
    ReadInfo(InfoBody(1, 4, 3, "1,  23"));
    EXPECT_EQ(info.playersPINs, (std::vector<long>{1, 23}));
    EXPECT_EQ(info.prizes.size(), 2u);
    EXPECT_EQ(info.roundsPlayed, 3);
    EXPECT_EQ(info.roundsLeft, 12);
    EXPECT_EQ(info.tournamentStatus, 4);
    EXPECT_EQ(SeenStarting("TournamentBusiness.TournamentInfo."),
              (Names{"TournamentBusiness.TournamentInfo.Success|1", "TournamentBusiness.TournamentInfo.Success|1"}));

    // Missing id and an unknown tournament fail.
    ReadInfo(Element("tournament_status", "2"));
    ReadInfo(InfoBody(9, 2, 3));
    // The two failures differ in their argument: without an id in the answer the message carries
    // none, while an id that is not stored is passed on as 9.
    EXPECT_EQ(SeenStarting("TournamentBusiness.TournamentInfo.Failed"),
              (Names{"TournamentBusiness.TournamentInfo.Failed", "TournamentBusiness.TournamentInfo.Failed|9"}));
    EXPECT_TRUE(Logged("WaitingForTournamentInfo(): Failed to retrieve tournament id."));
    EXPECT_TRUE(Logged("WaitingForTournamentInfo(): Tournament not found."));
}

TEST_F(TournamentBusinessTest, PlayersPINsAreDecimalTokens) {
    // Tokens are split at commas and blanks around them are dropped. A token without digits adds
    // nothing, not even a 0, so " , ," gives an empty list.
    struct Case {
        const char* text;
        std::vector<long> pins;
    } cases[] = {
        {"12,7, 30", {12, 7, 30}}, {"1,  23", {1, 23}}, {"", {}}, {" , ,", {}}, {"5", {5}}, {"  4  ,9 ", {4, 9}},
    };
    for (const Case& c : cases) {
        std::vector<long> pins;
        common::ReadPlayersPINs(c.text, pins);
        EXPECT_EQ(pins, c.pins) << '"' << c.text << '"';
    }
}

TEST_F(TournamentBusinessTest, ResultsAreStoredPerPlayer) {
    ReadList(ListBody({ListRecord(1, "ROULETTE", 3)}));
    TournamentInfo& info = Stored(1);
    // The list set the own id to 77, which these results do not contain. With 0 no player is the
    // own one, so the first part sees just the players that were sent.
    info.playerId = 0;
    ReadResults(Element("tournament_id", "1") + Element("count", "2") +
                Element("player_result", "5;100;0;0;2;9;250;10;0;1;"));
    // A result is five fields, each ended by a semicolon. The player id comes first, then chips
    // and win amount, and the final position is last: "5;100;0;0;2;" puts player 5 in place 2 with
    // 100 chips.
    EXPECT_EQ(info.GetPlayerFinalPosition(5), 2);
    EXPECT_EQ(info.GetPlayerFinalPosition(9), 1);
    xmoney chips, win;
    info.GetPlayerChips(9, chips);
    info.GetPlayerWinAmount(9, win, false);
    EXPECT_EQ(chips, xmoney(250L));
    EXPECT_EQ(win, xmoney(10L));
    info.GetPlayerChips(5, chips);
    EXPECT_EQ(chips, xmoney(100L));
    EXPECT_TRUE(info.HasFinalResults());  // status 3
    EXPECT_EQ(Seen("TournamentBusiness.TournamentResults.Success|1"), 1u);

    // The own result sets the own position; a missing own result of a
    // playing player adds him with -1 chips under his nickname.
    info.playerId = 5;
    // With status 2 the player counts as playing, which the last results below need in order to
    // add him although he is missing.
    info.playerStatus = 2;
    ReadResults(Element("tournament_id", "1") + Element("count", "2") +
                Element("player_result", "5;100;0;0;2;9;250;10;0;1;"));
    EXPECT_EQ(info.GetFinalPosition(), 2);
    // Id 8 does not occur in the next results, so the business has to add the entry itself and
    // needs a nickname to show.
    info.playerId = 8;
    common::PlayerTestPeer::SetNickname(common::Player::Instance(), "Ali");
    ReadResults(Element("tournament_id", "1") + Element("count", "1") + Element("player_result", "9;250;10;0;1;"));
    EXPECT_EQ(info.GetPlayerName(8), "Ali");
    // Player 9 from the answer and the added player 8. Player 5 of the earlier results is gone, so
    // new results replace the standings and are not merged into them.
    EXPECT_EQ(info.standingIds.size(), 2u);

    // No tournament 4 is stored, so the read fails and the message names the id that was asked
    // for.
    ReadResults(Element("tournament_id", "4"));
    EXPECT_EQ(Seen("TournamentBusiness.TournamentResults.Failed|4"), 1u);
}

TEST_F(TournamentBusinessTest, PlayerResultTextIsReadFieldByField) {
    // The second argument is the announced number of results; reading stops at that number or at
    // the end of the text, whichever comes first.
    const auto lines = common::ReadPlayerResults("5;100;0;0;2;9;250;10;0;1;", 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].playerId, 9);
    EXPECT_EQ(lines[1].winAmount, xmoney(10L));
    EXPECT_EQ(lines[1].finalPosition, 1);
    // More announced than present, or an unfinished result: what is whole.
    EXPECT_EQ(common::ReadPlayerResults("5;100;0;0;2;9;250", 5).size(), 1u);
    // The text holds one whole result, but a count of 0 still yields none.
    EXPECT_EQ(common::ReadPlayerResults("5;100;0;0;2;", 0).size(), 0u);
}

TEST_F(TournamentBusinessTest, NamesAnswerStoresNamesAndSucceedsForNone) {
    ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
    Stored(1).AddPlayer(5);  // the standings made them known
    Stored(1).AddPlayer(9);
    // An id and its name are paired by order alone: each player_name belongs to the player_id just
    // before it.
    zr::xml::ParamIO names =
        Document(kNames, Element("tournament_id", "1") + Element("count", "2") + Element("player_id", "5") +
                             Element("player_name", "Bo") + Element("player_id", "9") + Element("player_name", "Cy"));
    TournamentPeer::Names(*business, names);
    zr::xml::ParamIO none = Document(kNames, Element("tournament_id", "1") + Element("count", "0"));
    TournamentPeer::Names(*business, none);
    Flush();
    EXPECT_EQ(Stored(1).GetPlayerName(5), "Bo");
    EXPECT_EQ(Stored(1).GetPlayerName(9), "Cy");
    // One success for the answer with two names and one for the empty answer, which leaves the
    // stored names alone.
    EXPECT_EQ(Seen("TournamentBusiness.PlayerNames.Success|1"), 2u);

    zr::xml::ParamIO timeout = Document(kTimeout, Element("timeout", "60"));
    TournamentPeer::Timeout(*business, timeout);
    EXPECT_EQ(business->GetServerDownTimeout(), 60);
    // An answer without the timeout element is logged and the 60 from before stays in force.
    zr::xml::ParamIO empty = Document(kTimeout, "");
    TournamentPeer::Timeout(*business, empty);
    EXPECT_EQ(business->GetServerDownTimeout(), 60);
    EXPECT_TRUE(Logged("WaitingForTimeoutServerDown(): Failed to retrieve timeout."));
}

TEST_F(TournamentBusinessTest, WaitingStepsRunOnlyWhileConnected) {
    // The test does not go online first. The request is accepted and its timer starts, but no
    // answer can be collected yet.
    ASSERT_TRUE(business->RequestTournamentResults(1));
    timer::RepeatableTimer& waiting =
        TournamentPeer::Timer(*business, TournamentBusiness::kWaitingForTournamentResults);
    EXPECT_TRUE(waiting.IsActive());
    EXPECT_TRUE(business->RequestTournamentResults(2));  // outstanding: true, not sent again
    // Fifty frames of 100 each let the timer come due many times. Without a connection these steps
    // must neither give up, send a failure nor count as a server outage.
    for (int i = 0; i < 50; ++i) Frame(100);
    EXPECT_TRUE(waiting.IsActive());
    EXPECT_TRUE(SeenStarting("TournamentBusiness.").empty());
    EXPECT_FALSE(business->IsServerDown());
}

TEST_F(TournamentBusinessTest, ARefusedRequestLogsItsLineAndStartsNoAlarm) {
    // An application-server request to port 0 without retries fails its
    // connect at once and refuses; it is made afresh for every request, as
    // a request that gave up starts over on the next one.
    AppServerConnectInfo refusing;
    ASSERT_TRUE(refusing.Init("127.0.0.1", 0));
    refusing.SetRetries(0);
    struct Case {
        // The business object is passed in, so the table can hold requests with different
        // parameters behind one signature.
        std::function<bool(TournamentBusiness&)> request;
        // The timer that this request would start if it were accepted.
        TournamentBusiness::TimerId timer;
        const char* line;
    } cases[] = {
        {[](TournamentBusiness& b) { return b.RequestAvailableTournaments(false); },
         TournamentBusiness::kWaitingForAvailableTournaments, "Requesting available tournaments"},
        {[](TournamentBusiness& b) { return b.RequestTournamentInfo(1); }, TournamentBusiness::kWaitingForTournamentInfo,
         "Requesting tournament information"},
        {[](TournamentBusiness& b) { return b.RequestPlayerNames(1, {5, 9}); }, TournamentBusiness::kWaitingForPlayerNames,
         "Requesting player names"},
        {[](TournamentBusiness& b) { return b.RequestTournamentResults(1); },
         TournamentBusiness::kWaitingForTournamentResults, "Requesting tournament results"},
        {[](TournamentBusiness& b) { return b.RequestTimeoutServerDown(); },
         TournamentBusiness::kWaitingForTimeoutServerDown, "Requesting timeout server down"},
    };
    for (const Case& c : cases) {
        // Reset comes before Init: the refusing settings have to go into the new request object,
        // as a reset afterwards would throw them away.
        common::ConnectionTestPeer::Reset(Conn());
        ASSERT_TRUE(Conn().GetAppServerRequest().Init(refusing));
        EXPECT_FALSE(c.request(*business)) << c.line;
        EXPECT_FALSE(TournamentPeer::Timer(*business, c.timer).IsActive()) << c.line;
        // The line is logged although the request is refused. On a failure the whole log is
        // printed to show what was written instead.
        EXPECT_TRUE(Logged(std::string("INFO ") + c.line)) << testenv::ReadFile("logs/log.txt");
    }
    Flush();
    // No message, not even the game list's refresh after the list request.
    EXPECT_TRUE(SeenStarting("TournamentBusiness.").empty());
    EXPECT_EQ(Seen("GameConfig.RefreshStatus"), 0u);
}

TEST_F(TournamentBusinessTest, ACopyTakesOverSubscriptionsAndRunningRequests) {
    backoffice::BackOffice& back = Online();
    ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
    // The scripted answer has 7 rounds played, a value the list does not send, so it later shows
    // which object received the details.
    back.Service(kInfo, InfoBody(1, 2, 7));
    ASSERT_TRUE(business->RequestTournamentInfo(1));
    const int waiting = TournamentBusiness::kWaitingForTournamentInfo;

    // Copied while the details request is still running. That is the point of the test: the copy
    // takes over the waiting timer and the subscriptions, and the source is left without them.
    TournamentBusiness copy(*business);
    EXPECT_FALSE(TournamentPeer::Subscribed(*business));
    EXPECT_TRUE(TournamentPeer::Subscribed(copy));
    EXPECT_EQ(TournamentPeer::Tournaments(copy).size(), 1u);
    EXPECT_FALSE(TournamentPeer::Timer(*business, waiting).IsActive());
    EXPECT_TRUE(TournamentPeer::Timer(copy, waiting).IsActive());
    for (int i = 0; i < TournamentBusiness::kTimerCount; ++i) {
        // The source's timers are stopped but keep their names, so both objects show the same set.
        EXPECT_EQ(TournamentPeer::Timer(copy, i).GetName(), TournamentPeer::Timer(*business, i).GetName());
    }
    // The answer lands in the copy, whose alarm now polls.
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentInfo.Success|1") == 1; }));
    // The tournaments are copied, not shared: the copy's entry gets the 7 while the source's entry
    // stays at 0.
    EXPECT_EQ(TournamentPeer::Tournaments(copy).at(1).roundsPlayed, 7);
    EXPECT_EQ(Stored(1).roundsPlayed, 0);

    // Messages reach only the copy.
    msgcoord::Message time("ServerClock.ServerTime");
    time.AddArgument("1800000000");
    Deliver(time);
    StatusUpdated({"1", "12", "1", "x"});
    // The clock has not moved since delivery, so the reported time comes back unchanged.
    EXPECT_EQ(copy.GetServerTime(), 1800000000);
    EXPECT_NE(business->GetServerTime(), 1800000000);
    EXPECT_TRUE(TournamentPeer::GameListKnown(copy));
    EXPECT_FALSE(TournamentPeer::GameListKnown(*business));

    // Assignment moves them on the same way, replacing the target's own;
    // a source without subscriptions leaves its copy without any.
    TournamentBusiness target;
    target = copy;
    EXPECT_TRUE(TournamentPeer::Subscribed(target));
    EXPECT_FALSE(TournamentPeer::Subscribed(copy));
    EXPECT_TRUE(TournamentPeer::GameListKnown(target));
    // The source lost its subscriptions to the first copy, so there are none left to hand on.
    TournamentBusiness bare(*business);
    EXPECT_FALSE(TournamentPeer::Subscribed(bare));
    // Assigning from an object without subscriptions also drops the ones the target held, and its
    // known game list is replaced by the source's unknown one.
    target = *business;
    EXPECT_FALSE(TournamentPeer::Subscribed(target));
    EXPECT_FALSE(TournamentPeer::GameListKnown(target));
    Deliver(time);  // nobody subscribes any more
}

TEST_F(TournamentBusinessTest, ListRequestAgainstTheBackOffice) {
    backoffice::BackOffice& back = Online();
    common::PlayerTestPeer::SetId(common::Player::Instance(), 4711);
    back.Service(kList, ListBody({ListRecord(1, "ROULETTE", 0), ListRecord(2, "ROULETTE", 1)}));
    back.Service(kInfo, InfoBody(2, 1, 4));
    // Asks for the details of tournament 2 once the list has arrived. The test itself sends no
    // details request.
    TournamentPeer::SetFetchDetailsAfterList(*business, 2);
    ASSERT_TRUE(business->RequestAvailableTournaments(true));
    EXPECT_TRUE(business->RequestAvailableTournaments(false));  // outstanding: not sent again
    // Waiting for the details message covers both round trips, as the details are requested only
    // after the list answer.
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentInfo.Success|2") == 1; }))
        << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(TournamentPeer::Tournaments(*business).size(), 2u);
    EXPECT_EQ(Stored(2).roundsPlayed, 4);
    EXPECT_EQ(Seen("GameConfig.RefreshStatus"), 1u);
    const auto requests = back.ServiceRequests(kList);
    // Two calls but a single request on the wire: the second call returned true because the first
    // was still running.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].xml.find("<cust_id>4711</cust_id>"), std::string::npos) << requests[0].xml;
    EXPECT_NE(requests[0].xml.find("frequent_player_level"), std::string::npos) << requests[0].xml;
    const auto details = back.ServiceRequests(kInfo);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_NE(details[0].xml.find("<tournament_id>2</tournament_id>"), std::string::npos) << details[0].xml;

    // A names request carries player_id0, player_id1, ...
    back.Service(kNames, Element("tournament_id", "2") + Element("count", "0"));
    ASSERT_TRUE(business->RequestPlayerNames(2, std::list<long>{5, 9}));
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.PlayerNames.Success|2") == 1; }));
    const auto names = back.ServiceRequests(kNames);
    ASSERT_EQ(names.size(), 1u);
    const std::string& asked = names[0].xml;
    // A missing text is found at npos, the largest value, so these comparisons fail when the left
    // text is absent but pass when the right one is. The last text, player_id1, therefore needs
    // its own check below.
    EXPECT_LT(asked.find("<count>2</count>"), asked.find("<player_id0>5</player_id0>")) << asked;
    EXPECT_LT(asked.find("<player_id0>5</player_id0>"), asked.find("<player_id1>9</player_id1>")) << asked;
    EXPECT_NE(asked.find("<player_id1>9</player_id1>"), std::string::npos) << asked;

    // A "serverdown" list that is not quiet tells at once and leaves the flag.
    back.Service(kList, "<serverdown>1</serverdown>");
    // Remembers the number of successes so far, because the earlier list has already sent one.
    const size_t before = Seen("TournamentBusiness.AvailableTournaments.Success");
    ASSERT_TRUE(business->RequestAvailableTournaments(false));
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentServerDown") == 1; }));
    // A few more frames after the message, so that a late success or a late flag would still be
    // noticed by the checks below.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(business->IsServerDown());
    EXPECT_EQ(Seen("TournamentBusiness.AvailableTournaments.Success"), before);
    // The serverdown answer has no records, yet it must not be taken for an empty list: both
    // tournaments stay stored.
    EXPECT_EQ(TournamentPeer::Tournaments(*business).size(), 2u);

    back.Service(kTimeout, Element("timeout", "45"));
    ASSERT_TRUE(business->RequestTimeoutServerDown());
    // Unlike the list and results requests, which return true while one is outstanding, this one
    // returns false.
    EXPECT_FALSE(business->RequestTimeoutServerDown());  // outstanding
    // The wait watches the stored timeout itself and ends as soon as the answer's 45 has been
    // taken over.
    ASSERT_TRUE(Run([&] { return business->GetServerDownTimeout() == 45; }));
}

}  // namespace
