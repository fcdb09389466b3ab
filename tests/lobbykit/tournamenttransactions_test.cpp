// The tournament transactions: the player's request, the queue polled every
// 1.5 s and the completion (by a QTS client itself, else by the "Complete"
// services) against the scripted back office, the answers' readers on fixed
// documents, the rollback and the limit notices. Time is the test clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/tournaments/tournamentbusiness.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbykit/tournamentanswers.h"
#include "tests/lobbykit/tournamentfixture.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testappserver.h"
#include "xml/paramio.h"

namespace {

using namespace tournamentfixture;
using tournamentanswers::Element;
using tournamentanswers::ListBody;
using tournamentanswers::ListRecord;

constexpr char kQueue[] = "APPMODTournament.GetQueuePos";
constexpr char kCompleteRegistration[] = "APPMODTournament.CompleteRegistration";
constexpr char kCompleteRebuy[] = "APPMODTournament.CompleteRebuy";
constexpr char kCompleteWithdraw[] = "APPMODTournament.CompleteWithdraw";
constexpr char kRollback[] = "APPMODTournament.Rollback";

common::Player& ThePlayer() { return common::Player::Instance(); }

// A queue answer: the position, and at its end the kind, player status and
// player id.
std::string QueueBody(long id, long position, long type = 0, long status = 1, long playerId = 88) {
    std::string body = Element("tournament_id", std::to_string(id)) + Element("queue_pos", std::to_string(position));
    // A player still waiting gets just id and position. QueueBody(1, 3) therefore has two
    // elements, while QueueBody(1, 0, 2, 2, 88) adds request type 2, player status 2 and player id
    // 88.
    if (position <= 0) {
        body += Element("request_type", std::to_string(type)) + Element("player_status", std::to_string(status)) +
                Element("player_id", std::to_string(playerId));
    }
    return body;
}

class TournamentTransactionsTest : public TournamentBusinessTest {
protected:
    void SetUp() override {
        TournamentBusinessTest::SetUp();
        common::PlayerTestPeer::SetLoggedIn(ThePlayer(), true);
        // The registration test expects this name in the standings, since the answers bring a
        // player id but no name.
        common::PlayerTestPeer::SetNickname(ThePlayer(), "Ali");
    }
    // A QTS client (with its reserved amount) or not.
    void Qts(bool on) {
        std::filesystem::create_directories("xrs");
        const std::string flag = on ? "TRUE" : "FALSE";
        // One flag drives both settings, so a QTS client in these tests also has a reserved amount
        // to charge.
        testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\n CASINO_PREFIX = DEMO\n QTS_CLIENT = " + flag +
                                                             "\n QTS_CASHIER_RESERVE_AMOUNT = " + flag + "\n}\n");
        // The reset comes after the file is written, so that values loaded from an earlier file do
        // not stay in force. The tests call Qts before Online for the same reason: the kind of
        // client is settled before any transaction.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }
    // The player's reply to a transaction: OK with the ticket.
    void AnswerOk(const char* item, long id, const char* ticket) {
        // The lambda copies the pointers and not the texts, so item and ticket must outlive the
        // office's use of them; the tests pass literals.
        office->Answer(item, [=](CNDRX&, CNDRX& reply) { ndrx::NewItem(reply, item, "OK", id, ticket); });
    }
    // The queue answers the positions in turn, the last one from then on.
    void QueueAnswers(std::vector<std::string> bodies) {
        // The counter lives in the lambda, so a new call of QueueAnswers starts again at the first
        // body. With four bodies the fifth request gets index min(4, 3) = 3, the last one again.
        // The vector must not be empty, because size() - 1 would wrap round.
        office->cluster.services[kQueue] = [bodies, n = size_t(0)](const fakecluster::AppRequest&) mutable {
            const std::string& body = bodies[std::min(n++, bodies.size() - 1)];
            return fakecluster::Xml(testappserver::Answer(kQueue, body));
        };
    }
    // Goes straight to the reader, without a request or a ticket. The timer is left as the test
    // set it, so a test can see whether the answer stops it.
    void ReadQueue(const std::string& body) {
        zr::xml::ParamIO answer = Document(kQueue, body);
        TournamentPeer::QueuePos(*business, answer);
        Flush();
    }
    void ReadCompletion(int kind, const char* service, const std::string& body) {
        zr::xml::ParamIO answer = Document(service, body);
        TournamentPeer::Completion(*business, kind, answer);
        Flush();
    }
    void ReadRollback(const std::string& body) {
        zr::xml::ParamIO answer = Document(kRollback, body);
        TournamentPeer::Rollback(*business, answer);
        Flush();
    }
    timer::RepeatableTimer& QueueTimer() { return TournamentPeer::Timer(*business, TournamentBusiness::kGetQueuePos); }
    void Send(const std::string& name, const Names& arguments = {}) {
        msgcoord::Message message(name);
        for (const std::string& a : arguments) message.AddArgument(a);
        Deliver(message);
        // A second pass delivers what the handlers posted while the first one ran.
        Flush();
    }
};

// Follows one transaction through all its stages: request, the player's OK with the ticket, four
// polls, the completion service and the new entry in the standings.
TEST_F(TournamentTransactionsTest, RegistrationWaitsInTheQueueAndCompletesByTheService) {
    Qts(false);
    Online();
    ReadList(ListBody({ListRecord(1, "ROULETTE", 5)}));
    AnswerOk("TournamentRegistration", 1, "T-1");
    // Positions 3 to 1 keep the polling going. Position 0 ends it and says what was completed:
    // type 0, status 1, player 88.
    QueueAnswers({QueueBody(1, 3), QueueBody(1, 2), QueueBody(1, 1), QueueBody(1, 0, 0, 1, 88)});
    office->Service(kCompleteRegistration, Element("tournament_id", "1") + Element("player_status", "1") +
                                               Element("player_id", "88"));
    ASSERT_TRUE(business->RequestTournamentRegistration(1, true));
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentRegistration.Success|1") == 1; }, 1000))
        << testenv::ReadFile("logs/log.txt");
    Flush();

    // Three messages for four answers: position 0 is not announced as a place in the queue but
    // leads to the completion.
    EXPECT_EQ(SeenStarting("TournamentBusiness.QueuePos"),
              (Names{"TournamentBusiness.QueuePos|3", "TournamentBusiness.QueuePos|2", "TournamentBusiness.QueuePos|1"}));
    const auto asked = office->ServiceRequests(kQueue);
    ASSERT_EQ(asked.size(), 4u);
    // The test clock makes the distances exact: with the first request at time t, the others
    // follow at t + 1500, t + 3000 and t + 4500.
    for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i].atMs - asked[i - 1].atMs, 1500u) << i;
    const std::string& first = asked[0].xml;
    // The ticket comes from the player's OK reply, so its presence here shows that it was carried
    // over from the reply to the polling.
    for (const char* part : {"<tournament_id>1</tournament_id>", "<cust_id>4711</cust_id>", "<ticket_id>T-1</ticket_id>",
                             "<request_type>0</request_type>"}) {
        EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
    }
    const auto completion = office->ServiceRequests(kCompleteRegistration);
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_NE(completion[0].xml.find("<cust_id>4711</cust_id>"), std::string::npos) << completion[0].xml;
    // The player's entry changes the standings, and this message tells the view so without a
    // results request being scripted.
    EXPECT_EQ(Seen("TournamentBusiness.TournamentResults.Success|1"), 1u);
    EXPECT_FALSE(QueueTimer().IsActive());

    // The player enters the standings below all (minrounds 5) under his
    // nickname, not yet qualified.
    TournamentInfo& entry = Stored(1);
    EXPECT_EQ(entry.playerId, 88);
    EXPECT_EQ(entry.playerStatus, 1);
    EXPECT_EQ(entry.standingIds, (std::vector<long>{88}));
    xmoney chips;
    entry.GetPlayerChips(88, chips);
    // Chips of -1 stand for a player without a ranking amount yet. The value sorts below any real
    // stack, and the panel shows it as "-".
    EXPECT_EQ(chips, xmoney(-1L));
    EXPECT_EQ(entry.GetPlayerName(88), "Ali");
    EXPECT_FALSE(entry.IsQualified());
}

// Runs registration, withdraw and rebuy one after the other on the same entry, because the
// reserved amount has to add up over all three.
TEST_F(TournamentTransactionsTest, AQtsClientCompletesWithoutAskingAndMovesTheReservedAmount) {
    Qts(true);
    Online();
    ThePlayer().SetQtsReservedAmount(xmoney(100L));
    ReadList(ListBody({ListRecord(1, "ROULETTE", 5)}));
    // Without a minimum of rounds the player counts from the start, so his entry gets the start
    // chips instead of -1.
    Stored(1).minRounds = 0;
    AnswerOk("TournamentRegistration", 1, "T-1");
    // The first poll already finds position 0, so the test does not go through any waiting.
    QueueAnswers({QueueBody(1, 0, 0, 1, 88)});
    ASSERT_TRUE(business->RequestTournamentRegistration(1, false));
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentRegistration.Success|1") == 1; }, 1000));
    // The last queue answer holds all that is needed, type, status and player id, so the client
    // finishes by itself.
    EXPECT_TRUE(office->ServiceRequests(kCompleteRegistration).empty());
    xmoney chips;
    Stored(1).GetPlayerChips(88, chips);
    EXPECT_EQ(chips, xmoney("1000.00"));  // minrounds 0: the start chips
    // Buy-in and fee come to 5.00 here: 100.00 - 5.00 = 95.00, and the withdraw below brings the
    // same 5.00 back.
    EXPECT_EQ(ThePlayer().GetQtsReservedAmount(), xmoney("95.00"));

    // The withdraw refunds buy-in and fee: the reserved amount grows.
    AnswerOk("TournamentWithdraw", 1, "T-2");
    QueueAnswers({QueueBody(1, 0, 2, 2, 88)});
    ASSERT_TRUE(business->RequestTournamentWithdraw(1));
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentWithdraw.Success|1") == 1; }, 1000));
    EXPECT_EQ(ThePlayer().GetQtsReservedAmount(), xmoney("100.00"));
    // The withdraw takes the player out of the standings, but the tournament itself stays in the
    // map with the new status.
    EXPECT_TRUE(Stored(1).standingIds.empty());
    EXPECT_EQ(Stored(1).playerStatus, 2);
    // Two, because the line recorded for the registration still counts; nothing has been forgotten
    // in between.
    EXPECT_EQ(Seen("TournamentBusiness.TournamentResults.Success|1"), 2u);
    EXPECT_TRUE(office->ServiceRequests(kCompleteWithdraw).empty());

    // A rebuy the server leaves at status 3 fails and costs nothing.
    AnswerOk("TournamentRebuy", 1, "T-3");
    QueueAnswers({QueueBody(1, 0, 1, 3, 88)});
    ASSERT_TRUE(business->RequestTournamentRebuy(1, true));
    // Position 0 alone does not mean success. The player status decides, and 3 is not a completed
    // rebuy.
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentRebuy.Failed|1") == 1; }, 1000));
    EXPECT_EQ(ThePlayer().GetQtsReservedAmount(), xmoney("100.00"));
    EXPECT_EQ(Seen("TournamentBusiness.TournamentRebuy.Success|1"), 0u);
    // The status from the answer is stored even though the rebuy failed.
    EXPECT_EQ(Stored(1).playerStatus, 3);
}

TEST_F(TournamentTransactionsTest, ARebuyCompletedByTheServiceMovesThePlayerOnTheDetails) {
    Qts(false);
    Online();
    ReadList(ListBody({ListRecord(1, "ROULETTE", 2)}));
    // The player must be in the running game of this tournament, as the lobby balance checked
    // below belongs to that game.
    TournamentPeer::SetCurrent(*business, 1, true);
    // Set so that the end of the test can show it being cleared.
    TournamentPeer::SetReconnected(*business, true);
    Stored(1).tournamentEnd = static_cast<int32_t>(business->GetServerTime() + 600);
    office->Service(kCompleteRebuy, Element("tournament_id", "1") + Element("player_status", "2"));
    // The completion answer has no chips in it. The new stack of 1500.00 arrives with the details,
    // which the business asks for after the rebuy.
    office->Service(kInfo, Element("tournament_id", "1") + Element("chip_stack", "1500.00"));
    QueueAnswers({QueueBody(1, 0, 1, 2, 88)});
    // Starts at the player's answer and skips the request: the arguments are the tournament id and
    // the ticket.
    Send("Player.TournamentRebuy.Done", {"1", "T-9"});
    EXPECT_EQ(TournamentPeer::Kind(*business), 1);
    EXPECT_EQ(TournamentPeer::Ticket(*business), "T-9");
    // Waits for the last effect of the chain, completion, then details, then balance. The
    // assertion also guards the access to element 0 below.
    ASSERT_TRUE(Run([&] { return !SeenStarting("LobbyGameInterface.UpdateLobbyBalance|").empty(); }, 1000))
        << testenv::ReadFile("logs/log.txt");
    const std::string balance = SeenStarting("LobbyGameInterface.UpdateLobbyBalance|")[0];
    // Compared as money, so the number of decimals in the message does not matter.
    EXPECT_EQ(xmoney(balance.substr(balance.find('|') + 1)), xmoney("1500.00")) << balance;
    EXPECT_EQ(Seen("TournamentBusiness.TournamentRebuy.Success|1"), 1u);
    EXPECT_EQ(office->ServiceRequests(kCompleteRebuy).size(), 1u);
    EXPECT_EQ(Stored(1).playerStatus, 2);
    EXPECT_EQ(Stored(1).chipStack, xmoney("1500.00"));
    EXPECT_FALSE(TournamentPeer::Reconnected(*business));  // the end lies ahead
}

TEST_F(TournamentTransactionsTest, QueueAnswers) {
    ReadList(ListBody({ListRecord(1, "ROULETTE", 5)}));
    // Started by hand, as no transaction is running that would have started it. An active timer
    // after an answer means the queue goes on.
    QueueTimer().Start(1500, -1);
    // Without an id: the registration fails and the queue goes on.
    ReadQueue(Element("queue_pos", "0"));
    EXPECT_EQ(SeenStarting("TournamentBusiness.TournamentRegistration.Failed"),
              Names{"TournamentBusiness.TournamentRegistration.Failed"});
    EXPECT_TRUE(QueueTimer().IsActive());
    EXPECT_TRUE(Logged("WaitingForQueuePos(): Failed to retrieve tournament id."));
    // Below 0: the request type's failure, the queue ends.
    struct Case {
        long type;
        // Null means that no failure is announced: type 7 is none of the three kinds, yet a
        // position below 0 still ends its queue.
        const char* failed;
    } cases[] = {{0, "TournamentBusiness.TournamentRegistration.Failed|1"},
                 {1, "TournamentBusiness.TournamentRebuy.Failed|1"},
                 {2, "TournamentBusiness.TournamentWithdraw.Failed|1"},
                 {7, nullptr}};
    for (const Case& c : cases) {
        Forget();
        QueueTimer().Start(1500, -1);
        ReadQueue(QueueBody(1, -1, c.type));
        // This prefix takes in the messages of all three kinds, so a failure sent for the wrong
        // kind would show up as well.
        const Names failed = SeenStarting("TournamentBusiness.Tournament");
        EXPECT_EQ(failed, c.failed ? Names{c.failed} : Names{}) << c.type;
        EXPECT_FALSE(QueueTimer().IsActive());
    }
    // A withdraw whose player is still status 1 fails without completing.
    Forget();
    // Status 1 is that of a registered player, so the withdraw has not taken place. With status 2
    // the QTS test above sees it succeed.
    ReadQueue(QueueBody(1, 0, 2, 1));
    EXPECT_EQ(SeenStarting("TournamentBusiness.Tournament"), Names{"TournamentBusiness.TournamentWithdraw.Failed|1"});
    // An unknown tournament ends the queue.
    Forget();
    QueueTimer().Start(1500, -1);
    // Position 2 would keep a known tournament waiting. The body has no request_type, since the
    // position is above 0, and the failure goes out as that of a registration.
    ReadQueue(QueueBody(9, 2));
    EXPECT_EQ(SeenStarting("TournamentBusiness."), Names{"TournamentBusiness.TournamentRegistration.Failed|9"});
    EXPECT_FALSE(QueueTimer().IsActive());
    EXPECT_TRUE(Logged("WaitingForQueuePos(): Tournament not found."));
}

TEST_F(TournamentTransactionsTest, AServerDownAnswerEndsTheQueue) {
    Online();
    ReadList(ListBody({ListRecord(1, "ROULETTE", 5)}));
    TournamentPeer::SetPlaying(*business, true);  // within the grace period: no message
    // The body has neither id nor position. The server-down check has to deal with it before the
    // queue reader would take it for an answer without an id.
    QueueAnswers({"<serverdown>1</serverdown>"});
    Send("Player.TournamentWithdraw.Done", {"1", "T-4"});
    EXPECT_EQ(TournamentPeer::Kind(*business), 2);
    // The kind going back to -1 is the sign to wait for, because no message tells the end of this
    // transaction.
    ASSERT_TRUE(Run([&] { return TournamentPeer::Kind(*business) == -1; }, 1000));
    EXPECT_FALSE(QueueTimer().IsActive());
    EXPECT_EQ(Seen("TournamentBusiness.TournamentServerDown"), 0u);
    EXPECT_TRUE(SeenStarting("TournamentBusiness.TournamentWithdraw").empty());
}

TEST_F(TournamentTransactionsTest, CompletionAnswers) {
    ReadList(ListBody({ListRecord(1, "ROULETTE", 5)}));
    Forget();
    // A registration for a tournament not in the map fails once.
    ReadCompletion(0, kCompleteRegistration, Element("tournament_id", "9") + Element("player_status", "1"));
    // The comparison covers all messages of the business, so a second failure, or a success beside
    // it, would break it.
    EXPECT_EQ(SeenStarting("TournamentBusiness."), Names{"TournamentBusiness.TournamentRegistration.Failed|9"});
    // Without an id: the kind's failure without argument.
    Forget();
    ReadCompletion(1, kCompleteRebuy, Element("player_status", "2"));
    ReadCompletion(2, kCompleteWithdraw, "");
    EXPECT_EQ(SeenStarting("TournamentBusiness."),
              (Names{"TournamentBusiness.TournamentRebuy.Failed", "TournamentBusiness.TournamentWithdraw.Failed"}));
    // Unknown tournaments fail in the finish.
    Forget();
    ReadCompletion(1, kCompleteRebuy, Element("tournament_id", "9") + Element("player_status", "2"));
    ReadCompletion(2, kCompleteWithdraw, Element("tournament_id", "9") + Element("player_status", "0"));
    EXPECT_EQ(SeenStarting("TournamentBusiness."), (Names{"TournamentBusiness.TournamentRebuy.Failed|9",
                                                         "TournamentBusiness.TournamentWithdraw.Failed|9"}));
    // The log is not emptied by Forget, so these lines may come from any step above. The third
    // belongs to the registration for tournament 9.
    for (const char* line : {"FinishTournamentRebuy(): Tournament not found.",
                             "FinishTournamentWithdraw(): Tournament not found.",
                             "WaitingForRegistrationDone(): Tournament not found."}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    // A registration stores the player's status and id in the entry.
    Forget();
    // A registration brings the player id with it, while the rebuy and withdraw answers in this
    // test do without one.
    ReadCompletion(0, kCompleteRegistration,
                   Element("tournament_id", "1") + Element("player_status", "1") + Element("player_id", "42"));
    EXPECT_EQ(Stored(1).playerId, 42);
    EXPECT_EQ(Seen("TournamentBusiness.TournamentRegistration.Success|1"), 1u);
}

TEST_F(TournamentTransactionsTest, RollbackAnswers) {
    Online();
    office->Service(kRollback, Element("result", "1"));
    // Gives the business a pending transaction of kind 0 with ticket T-5. The rollback has to name
    // exactly this one.
    Send("Player.TournamentRegistration.Done", {"1", "T-5"});
    // A rolled back request takes a playing user out of the casino, which is what the ExitCasino
    // count checks.
    TournamentPeer::SetPlaying(*business, true);
    // True says that the cancel was taken on; its outcome arrives later with the rollback answer.
    EXPECT_TRUE(business->TryCancelRequest());
    ASSERT_TRUE(Run([&] { return Seen("TournamentBusiness.TournamentRollback.OK") == 1; }, 1000));
    EXPECT_EQ(Seen("CasinoMenu.ExitCasino"), 1u);
    EXPECT_FALSE(QueueTimer().IsActive());
    EXPECT_TRUE(Logged("OnTournamentRollbackOK()."));
    const auto asked = office->ServiceRequests(kRollback);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].xml.find("<ticket_id>T-5</ticket_id>"), std::string::npos) << asked[0].xml;
    EXPECT_NE(asked[0].xml.find("<request_type>0</request_type>"), std::string::npos) << asked[0].xml;

    ReadRollback(Element("result", "0"));
    // An answer without a result counts as an error just like result 0, so two errors are
    // expected.
    ReadRollback("");
    EXPECT_EQ(Seen("TournamentBusiness.TournamentRollback.Error"), 2u);
    EXPECT_TRUE(Logged("OnTournamentRollbackError()."));
}

TEST_F(TournamentTransactionsTest, RelayedRefusalsAndLimitNotices) {
    // The arguments are not passed on: "FULL" is missing from the expected line, and
    // TooManyRegistrations becomes TooMany.
    Send("Player.TournamentRegistration.Failed", {"FULL"});
    Send("Player.TournamentRegistration.TooManyRegistrations", {"1"});
    Send("Player.TournamentWithdraw.Failed", {"x"});
    Send("Player.TournamentRebuy.Failed", {"x"});
    EXPECT_EQ(SeenStarting("TournamentBusiness."),
              (Names{"TournamentBusiness.TournamentRegistration.Failed", "TournamentBusiness.TournamentRegistration.TooMany",
                     "TournamentBusiness.TournamentWithdraw.Failed", "TournamentBusiness.TournamentRebuy.Failed"}));

    // Up to two limits go with the notice; closing it closes the request.
    Send("Player.TournamentRegistration.Locked", {"day", "week", "month"});
    Send("Player.TournamentRegistration.Locked", {"day"});
    EXPECT_EQ(SeenStarting("GameExecuter.GameLoadFailed"),
              (Names{"GameExecuter.GameLoadFailed|PPLimitExceededOnTournament|day|week",
                     "GameExecuter.GameLoadFailed|PPLimitExceededOnTournament|day"}));
    Send("GameExecuter.GameLoadFailedMsgClosed");
    // Two notices were sent above, but the first close settles the request, so this one finds
    // nothing left to close.
    Send("GameExecuter.GameLoadFailedMsgClosed");  // only once per notice
    EXPECT_EQ(Seen("TournamentView.RequestFailedDialog.Closed"), 1u);

    // A rebuy blocked during the game keeps the game until the notice
    // closes, then leaves the casino and opens the lobby once it stopped.
    TournamentPeer::SetCurrent(*business, 1, true);
    // The empty third argument stands for a limit that is not there; the notice is sent all the
    // same.
    Send("Player.TournamentRebuy.Locked", {"loss", "week", ""});
    EXPECT_TRUE(business->GetIsPlayingTournament());
    Send("GameExecuter.GameLoadFailedMsgClosed");
    // One in the whole test, so closing the registration notice above did not leave the casino: no
    // tournament game was running then.
    EXPECT_EQ(Seen("CasinoMenu.ExitCasino"), 1u);
    EXPECT_FALSE(business->GetIsPlayingTournament());
    EXPECT_EQ(TournamentPeer::Current(*business), 0);
    // The lobby has to wait for this message, because the game is still shutting down when the
    // notice closes.
    Send("GameExecuter.GameStopped");
    EXPECT_EQ(Seen("TournamentView.Show"), 1u);
}

}  // namespace
