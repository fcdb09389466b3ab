// The player's money and the QTS service: the balance requests of every
// casino, the back office's balances and the lobby balance made of them,
// the transfer-max choice, the game session (transfers, its end, a game's
// balance, the notice for the game history), the reserved amount, and the
// QTS portal addresses and identifiers. Against the scripted back office
// of backoffice.h, reached online by the real connection; time is the test
// clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/playerfixture.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"

namespace {

using namespace playerfixture;

// The configuration keys of a QTS casino that the requests read.
struct QtsSettings {
    // The defaults describe a QTS casino with the optional features off, so a test names just the
    // setting it is about and the others stay as they are here.
    bool qts = true;
    bool refreshButton = false;
    bool reserve = false;
    bool history = false;
};

// The player's fixture, with a QTS casino's configuration, the messages of
// this family recorded and, online, the player logged in.
class PlayerQtsTest : public PlayerTest {
protected:
    // The base fixture is set up first, because configuring and recording build on it. The three
    // prefixes decide which message families land in messages(); the tests compare that list
    // whole, so a family missing here would go unnoticed and one more would break the comparisons.
    void SetUp() override {
        PlayerTest::SetUp();
        Configure(QtsSettings());
        for (const char* prefix : {"Player.", "QTS.", "GameExecuter."}) RecordAlso(prefix);
    }
    // ConfigMainXrs and KeyCode are singletons that outlive a test. Both are put back before the
    // base fixture goes, or the settings and the key code of one test would reach the next.
    void TearDown() override {
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::KeyCode::Instance() = common::KeyCode();
        PlayerTest::TearDown();
    }

    // Builds the text of the main configuration file from the flags, so a test can switch the
    // casino in mid-run by calling this again. The last key is fixed at 2.50, the amount
    // BuyInLimitsAndTheirFallbacks expects while the service has given no limit of its own.
    static void Configure(const QtsSettings& settings) {
        auto flag = [](bool on) { return on ? "TRUE\n" : "FALSE\n"; };
        common::ConfigMainXrsTestPeer::UseMainFile(
            std::string("CASINO_PREFIX = DEMO\nQTS_CLIENT = ") + flag(settings.qts) +
            "QTS_LOBBY_BALANCE_SHOW_REFRESH_BUTTON = " + flag(settings.refreshButton) +
            "QTS_CASHIER_RESERVE_AMOUNT = " + flag(settings.reserve) + "QTS_SHOW_GAME_SESSION_IN_HISTORY = " +
            flag(settings.history) + "MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT = 2.50\n");
    }

    // Frames enough for any answer to come and be taken.
    void Settle() {
        // Used in front of checks that nothing more happened: without these frames a surplus
        // message or packet would still be on its way and the check would pass too early.
        for (int i = 0; i < 40; ++i) Frame();
    }
    // The back office, and the player logged in.
    backoffice::BackOffice& Online() {
        // The login is set as a flag and no Login packet is exchanged, so the lists of requests
        // and messages start empty. The test of the real login calls PlayerTest::Online() directly
        // to avoid this.
        backoffice::BackOffice& back = PlayerTest::Online();
        Peer::SetLoggedIn(ThePlayer(), true);
        return back;
    }
    // Frames until that many messages were delivered.
    bool RunUntilMessages(size_t count) {
        // Stops as soon as the count is reached, so it can't show that a surplus message follows.
        // Tests that care about this call Settle() before they compare the list.
        return Run([&] { return messages().size() >= count; });
    }
    // The values of the item in each request packet that holds it, as
    // "value,value,...".
    std::vector<std::string> Sent(const std::string& item) {
        // Reads the recorded packets back through CNDRX and gives one string for each packet, in
        // the order the back office lists them. A request for game 5 reads "TRUE,TRUE,5"; an item
        // without values gives an empty string, which still counts as sent.
        std::vector<std::string> found;
        for (const std::string& text : office->Requests(item)) {
            CNDRX request;
            request.Import(text.c_str());
            request.RestartMode(1);
            if (!request.FindItem(item.c_str())) continue;
            std::string values;
            for (long i = 0; i < request.GetNumStrings(); ++i) {
                values += (i ? "," : "") + std::string(request.GetString(i));
            }
            found.push_back(values);
        }
        return found;
    }
    // The messages, sorted.
    Names Sorted() const {
        // Sorts a copy, for tests in which two answers are on their way together and the order of
        // their messages is not part of the check.
        Names sorted = messages();
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

// A full balance answer of the back office to the item: status, then the
// account, casino, information and buy-in items (and the choice when given).
backoffice::Reply BalanceAnswer(const std::string& item, const std::string& account, const std::string& bonus,
                                const std::string& rate = "2", const char* maxBuyIn = nullptr) {
    // The reply runs later, when the request arrives, so the strings are captured by value. Of
    // maxBuyIn just the pointer is copied: pass a literal, or text that outlives the script.
    return [=](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, item.c_str(), "OK");
        ndrx::NewItem(reply, "QTS.AccountBalance", xmoney(account), xmoney(bonus));
        // The casino's amounts are the same in each answer: 40 and 2, which GetChips() adds up to
        // 42. They differ clearly from the account amounts, so a test sees which of the two a
        // balance was made from.
        ndrx::NewItem(reply, "QTS.CasinoBalance", xmoney("40"), xmoney("2"));
        ndrx::NewItem(reply, "QTS.BalanceInfo", "EUR", "SEK", xmoney(rate));
        ndrx::NewItem(reply, "QTS.BuyinLimits", xmoney("1"), xmoney("-1"));
        // "1" is sent as true and other text as false. With nullptr the item is left out
        // altogether, which is how a test gets an answer that says nothing about the choice.
        if (maxBuyIn) ndrx::NewItem(reply, "QTS.MaxBuyIn", std::string(maxBuyIn) == "1");
    };
}

// ---- the balance request of every casino ----

// Which item goes out for which casino and arguments, with its values.
TEST_F(PlayerQtsTest, TheBalanceRequestOfEveryCasino) {
    // The four values of a QTS request are: whether a full balance is wanted, whether the
    // transfer-max choice is asked for, the game id, and the third argument of RequestBalanceInfo
    // passed on. pendingKinds is the number of request kinds still queued for their answers; the
    // plain item queues none.
    struct Case {
        const char* name;
        QtsSettings settings;
        bool plain;
        bool forceFull;
        bool validBefore;
        const char* item;
        const char* values;
        size_t pendingKinds;
    };
    QtsSettings plainCasino;
    plainCasino.qts = false;
    QtsSettings refresh;
    refresh.refreshButton = true;
    // Without the refresh button a valid balance is still asked for in full. With it, a valid
    // balance makes the first value FALSE, unless the caller forces a full one or there is no
    // valid balance to build on.
    const std::vector<Case> cases = {
        {"not a QTS client", plainCasino, false, false, false, "BalanceInfo", "", 0},
        {"plain request", QtsSettings(), true, false, false, "BalanceInfo", "", 0},
        {"QTS, full", QtsSettings(), false, false, true, "QTSGetBalanceInfo", "TRUE,TRUE,0,TRUE", 1},
        {"refresh button, valid balance", refresh, false, false, true, "QTSGetBalanceInfo", "FALSE,TRUE,0,TRUE", 1},
        {"refresh button, forced", refresh, false, true, true, "QTSGetBalanceInfo", "TRUE,TRUE,0,TRUE", 1},
        {"refresh button, no valid balance", refresh, false, false, false, "QTSGetBalanceInfo", "TRUE,TRUE,0,TRUE", 1},
    };
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.settings);
        // The reset comes first, since the two flags set after it are the starting state of the
        // case. The choice is unknown again too, which is why the second value is TRUE in each QTS
        // case.
        Peer::Reset(ThePlayer());
        Peer::SetLoggedIn(ThePlayer(), false);  // not asked for
        Peer::SetBalanceValid(ThePlayer(), c.validBefore);
        // Several cases use the same item and the back office keeps all requests, so the case
        // counts from what was there before it.
        const size_t before = office->Requests(c.item).size();
        EXPECT_TRUE(ThePlayer().RequestBalanceInfo(c.forceFull, c.plain, true));
        EXPECT_TRUE(ThePlayer().RequestBalanceInfo(true, false, false));  // waiting: nothing more goes out
        ASSERT_TRUE(Run([&] { return office->Requests(c.item).size() == before + 1; }));
        Settle();
        EXPECT_EQ(office->Requests(c.item).size(), before + 1);
        EXPECT_EQ(Sent(c.item).back(), c.values);
        EXPECT_EQ(Peer::PendingBalanceRequests(ThePlayer()), c.pendingKinds);
        // A running timer is what marks the request as waiting. It is stopped by hand because no
        // answer ends it in this test, and the next case has to be free to send.
        Peer::TimerOf(ThePlayer(), Waiting::BalanceInfoResponse).Stop();
    }
}

// For a casino that is no QTS client the answer carries total, bonus and account in that order.
// The amounts are stored in full, while the message cuts to two places: 12.349 is told as 12.34,
// not 12.35.
TEST_F(PlayerQtsTest, ThePlainBalanceAnswer) {
    QtsSettings plainCasino;
    plainCasino.qts = false;
    Configure(plainCasino);
    backoffice::BackOffice& back = Online();
    back.Answer("BalanceInfo", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "BalanceInfo");
        ndrx::NewItem(reply, "Success", xmoney("12.349"), xmoney("2"), xmoney("10.349"));
    });
    ASSERT_TRUE(ThePlayer().RequestBalanceInfo(false, false, false));
    // Two messages belong to one successful answer: the outcome of the request and then the new
    // balance. A failure brings the first alone, so the second half of the test waits for one.
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(messages(), (Names{"Player.GetBalanceInfo.Success", "Player.Balance.Updated 12.34"}));
    EXPECT_EQ(AmountText(ThePlayer().GetTotalBalance()), "12.3490000000");
    EXPECT_EQ(AmountText(ThePlayer().GetBonusBalance()), "2.0000000000");
    EXPECT_EQ(AmountText(ThePlayer().GetAccountBalance()), "10.3490000000");
    EXPECT_FALSE(Active(Waiting::BalanceInfoResponse));

    // Without "Success": failed.
    ClearMessages();
    back.AnswerText("BalanceInfo", "BalanceInfo\n");
    ASSERT_TRUE(ThePlayer().RequestBalanceInfo(false, true, false));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.GetBalanceInfo.Failed"}));
}

// The QTS answer to the balance request: read by the oldest request's kind,
// converted into the lobby balance while no game session is open.
TEST_F(PlayerQtsTest, TheQtsAnswerToTheBalanceRequest) {
    // The lobby balance is the back office's money divided by the rate: 10.00006 / 2 gives
    // 5.00003, kept as 5.0000, and the bonus 3 / 2 gives 1.5, together 6.50. The back office's own
    // cash amount stays unrounded at 10.00006, and the casino's 40 and 2 are kept apart as chips.
    backoffice::BackOffice& back = Online();
    back.Answer("QTSGetBalanceInfo", BalanceAnswer("QTSGetBalanceInfo", "10.00006", "3", "2", "1"));
    ASSERT_TRUE(ThePlayer().RequestBalanceInfo(false, false, false));
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(messages(), (Names{"Player.GetBalanceInfo.Success", "Player.Balance.Updated 6.50"}));
    EXPECT_TRUE(Peer::BalanceValid(ThePlayer()));
    EXPECT_EQ(Peer::PendingBalanceRequests(ThePlayer()), 0u);
    EXPECT_EQ(ThePlayer().GetGameServerCurrency(), "EUR");
    EXPECT_EQ(ThePlayer().GetBackOfficeCurrency(), "SEK");
    EXPECT_EQ(AmountText(ThePlayer().GetChips()), "42.0000000000");
    EXPECT_EQ(AmountText(ThePlayer().GetBackOfficeCashBalance()), "10.0000600000");
    bool choice = false;
    EXPECT_TRUE(ThePlayer().GetTransferMaxAtBuyIn(choice));
    EXPECT_TRUE(choice);

    // A full answer without the choice leaves it as it was.
    ClearMessages();
    // The rate is again 2, so 4 / 2 plus no bonus makes 2.00. Leaving out the last argument of
    // BalanceAnswer leaves out the choice, and the checks below show that the earlier true
    // survives a full answer.
    back.Answer("QTSGetBalanceInfo", BalanceAnswer("QTSGetBalanceInfo", "4", "0"));
    ASSERT_TRUE(ThePlayer().RequestBalanceInfo(false, false, false));
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(messages(), (Names{"Player.GetBalanceInfo.Success", "Player.Balance.Updated 2.00"}));
    EXPECT_TRUE(ThePlayer().GetTransferMaxAtBuyIn(choice));
    EXPECT_TRUE(choice);
    EXPECT_EQ(Sent("QTSGetBalanceInfo").back(), "TRUE,FALSE,0,FALSE");  // the choice is known: not asked for

    // Refused: failed, nothing changes, the kind stays for its answer.
    ClearMessages();
    back.AnswerText("QTSGetBalanceInfo", "QTSGetBalanceInfo = \"NO\"\n");
    ASSERT_TRUE(ThePlayer().RequestBalanceInfo(true, false, false));
    ASSERT_TRUE(RunUntilMessages(1));
    Settle();
    EXPECT_EQ(messages(), (Names{"Player.GetBalanceInfo.Failed"}));
    EXPECT_EQ(Peer::PendingBalanceRequests(ThePlayer()), 1u);
    EXPECT_TRUE(Peer::BalanceValid(ThePlayer()));
}

// ---- the QTS balance request ----

TEST_F(PlayerQtsTest, TheQtsBalanceRequestGuards) {
    // The fixture has not gone online yet, so this call meets the login check first. It returns
    // false and leaves its reason in the log.
    EXPECT_FALSE(ThePlayer().QTSGetBalanceInfo(5, false));
    EXPECT_TRUE(Logged("QTSGetBalanceInfo(): not logged in"));

    backoffice::BackOffice& back = Online();
    // Holding the answers keeps the first request open, which is what makes the second call find
    // one already waiting. That call returns true all the same: true means an answer is coming,
    // not that a packet went out.
    back.Hold("QTSGetBalanceInfo");
    // Asked twice: one goes out.
    EXPECT_TRUE(ThePlayer().QTSGetBalanceInfo(5, false));
    EXPECT_TRUE(ThePlayer().QTSGetBalanceInfo(6, false));
    EXPECT_EQ(Peer::BalanceRequestGameId(ThePlayer()), 6);  // taken, though not sent
    ASSERT_TRUE(Run([&] { return back.HeldCount("QTSGetBalanceInfo") == 1; }));
    Settle();
    // This request has three values, where RequestBalanceInfo sends a fourth under the same item
    // name. Full is TRUE because there is no valid balance yet, and the game is 5, from the call
    // that was sent, although the player has already noted 6.
    EXPECT_EQ(Sent("QTSGetBalanceInfo"), (std::vector<std::string>{"TRUE,TRUE,5"}));
    EXPECT_EQ(Peer::PendingBalanceRequests(ThePlayer()), 1u);

    // A game session is open: the game's bonus is not asked for.
    Peer::Reset(ThePlayer());
    // The reset has cleared the login, so it is set again before the call. The request of the
    // first half is still held in the back office, which is why the next one is waited for as
    // number 2.
    Peer::SetLoggedIn(ThePlayer(), true);
    Peer::SetQtsCurrentGameId(ThePlayer(), 3);
    EXPECT_TRUE(ThePlayer().QTSGetBalanceInfo(12, false));
    ASSERT_TRUE(Run([&] { return back.HeldCount("QTSGetBalanceInfo") == 2; }));
    EXPECT_EQ(Sent("QTSGetBalanceInfo").back(), "TRUE,TRUE,0");
}

// With the refresh button and a valid balance: the first request for a
// game is full and keeps its bonus as the game's; the next for the same
// game is not; another game drops the game bonus and is full again.
TEST_F(PlayerQtsTest, TheRefreshButtonSequenceForGames7And7And8) {
    // The setting matters here: without the refresh button each request would be full, and the
    // difference between the first and the second request for game 7 would not show.
    QtsSettings refresh;
    refresh.refreshButton = true;
    Configure(refresh);
    backoffice::BackOffice& back = Online();
    // Gives the player a general balance with bonus 3 at rate 2. The first request for game 7 is
    // therefore full because of the new game and not for want of a balance, and the 3 is what
    // shows again once a game's bonus is dropped.
    Peer::SetBackOffice(ThePlayer(), xmoney("10"), xmoney("3"), xmoney("2"));
    back.Answer("QTSGetBalanceInfo", BalanceAnswer("QTSGetBalanceInfo", "10", "7.5"));

    struct Step {
        int32_t game;
        const char* sent;
        const char* bonus;  // GetBackOfficeBonus afterwards
    };
    // Each row is one request, and the rows build on each other. The 7.5 comes from the scripted
    // answer, for game 8 as well. The second value stays TRUE throughout because these answers
    // leave out the choice, so it remains unknown.
    const std::vector<Step> steps = {
        {7, "TRUE,TRUE,7", "7.5000000000"}, {7, "FALSE,TRUE,7", "7.5000000000"}, {8, "TRUE,TRUE,8", "7.5000000000"}};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].game);
        ClearMessages();
        ASSERT_TRUE(ThePlayer().QTSGetBalanceInfo(steps[i].game, false));
        // Looked at between the request and its answer, before a frame has run: the bonus of game
        // 7 is dropped when game 8 is asked for, not when the answer arrives. Until then the
        // general 3 is shown.
        if (i == 2) {
            EXPECT_EQ(AmountText(ThePlayer().GetBackOfficeBonus()), "3.0000000000");  // game 7's dropped
        }
        ASSERT_TRUE(RunUntilMessages(2));
        EXPECT_EQ(Sent("QTSGetBalanceInfo").at(i), steps[i].sent);
        EXPECT_EQ(messages().at(0), "QTS.BalanceInfoUpdated");
        EXPECT_EQ(AmountText(ThePlayer().GetBackOfficeBonus()), steps[i].bonus);
    }
    // The general bonus is the one kept before the game's was read.
    Peer::SetQtsCurrentGameId(ThePlayer(), 0);
    // Game 0 asks for the general balance. That one was set at the start and is still valid, so
    // the refresh button turns the request into a partial one.
    ASSERT_TRUE(ThePlayer().QTSGetBalanceInfo(0, false));
    back.Answer("QTSGetBalanceInfo", BalanceAnswer("QTSGetBalanceInfo", "10", "4"));
    ASSERT_TRUE(Run([&] { return Sent("QTSGetBalanceInfo").size() == 4; }));
    EXPECT_EQ(Sent("QTSGetBalanceInfo").back(), "FALSE,TRUE,0");  // the general balance is valid
}

// A partial answer before any full one: read, announced as read, but the
// balance stays invalid and the lobby balance is not announced.
TEST_F(PlayerQtsTest, APartialAnswerBeforeAnyFullOne) {
    QtsSettings refresh;
    refresh.refreshButton = true;
    Configure(refresh);
    backoffice::BackOffice& back = Online();
    back.AnswerText("QTSGetBalanceInfo",
                    "QTSGetBalanceInfo = \"OK\"\nQTS.CasinoBalance = 5, 1\nQTS.BuyinLimits = 1, 100\n");
    // A partial request goes out while the balance is valid; a failed read
    // then makes it invalid before the answer comes.
    Peer::SetBalanceValid(ThePlayer(), true);
    // The two calls use the same item but wait separately, so neither holds back the other. Two
    // packets go out, and each answer is told by its own message: QTS.BalanceInfoUpdated for this
    // call, Player.GetBalanceInfo.Success for the next.
    ASSERT_TRUE(ThePlayer().QTSGetBalanceInfo(0, false));
    ASSERT_TRUE(ThePlayer().RequestBalanceInfo(false, false, false));
    // The place of this line matters. Whether a request is partial is decided when it is sent, so
    // the balance must be valid until both are out, and it must be invalid before the first frame
    // takes an answer.
    Peer::SetBalanceValid(ThePlayer(), false);
    ASSERT_TRUE(RunUntilMessages(2));
    Settle();
    EXPECT_EQ(Sent("QTSGetBalanceInfo"), (std::vector<std::string>{"FALSE,TRUE,0", "FALSE,TRUE,0,FALSE"}));
    EXPECT_EQ(Sorted(), (Names{"Player.GetBalanceInfo.Success", "QTS.BalanceInfoUpdated"}));
    EXPECT_FALSE(Peer::BalanceValid(ThePlayer()));
    // The partial answer is still used for what it holds: 5 and 1 make 6 chips, and the limit of
    // 100 gives the game a maximum. The total stays at 0 because there is no valid balance to make
    // it from.
    EXPECT_EQ(AmountText(ThePlayer().GetChips()), "6.0000000000");
    EXPECT_EQ(AmountText(ThePlayer().GetTotalBalance()), "0.0000000000");
    EXPECT_TRUE(ThePlayer().HasMaxGameBalance());
}

// Items missing from an "OK" answer: the balance becomes invalid and the
// failure names the status.
TEST_F(PlayerQtsTest, AnAnswerWithMissingItems) {
    // log is null where no missing item is to be named; such a case checks the message alone and
    // leaves the balance's validity out.
    struct Case {
        const char* name;
        const char* answer;
        const char* log;
        const char* message;
    };
    // The answers grow by one item at a time, so each row reaches the next item in the order
    // account, casino, information, limits. A currency that is too long counts as a missing item.
    // A status that is too long can't be read, so the message says "unknown" in place of it.
    const std::vector<Case> cases = {
        {"no account", "QTSGetBalanceInfo = OK\n", "missing QTS.AccountBalance item", "QTS.BalanceInfoFailed OK"},
        {"no casino", "QTSGetBalanceInfo = OK\nQTS.AccountBalance = 1, 2\n", "missing QTS.CasinoBalance item",
         "QTS.BalanceInfoFailed OK"},
        {"currency too long",
         "QTSGetBalanceInfo = OK\nQTS.AccountBalance = 1, 2\nQTS.CasinoBalance = 1, 2\n"
         "QTS.BalanceInfo = EUR, ABCDEFGHIJKLMNOPQRSTU, 2\nQTS.BuyinLimits = 1, 2\n",
         "missing QTS.BalanceInfo item", "QTS.BalanceInfoFailed OK"},
        {"no limits",
         "QTSGetBalanceInfo = OK\nQTS.AccountBalance = 1, 2\nQTS.CasinoBalance = 1, 2\n"
         "QTS.BalanceInfo = EUR, SEK, 2\n",
         "missing QTS.BuyinLimits item", "QTS.BalanceInfoFailed OK"},
        {"status too long", "QTSGetBalanceInfo = OKOKOKOKOKOKOKOKOKOKOKOKOKOKOKOKOKOKOKOKO\n", nullptr,
         "QTS.BalanceInfoFailed unknown"},
    };
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        // Set anew for each case, so that finding the balance invalid afterwards is the work of
        // this answer and not left over from the case before.
        Peer::SetBalanceValid(ThePlayer(), true);
        back.AnswerText("QTSGetBalanceInfo", c.answer);
        ASSERT_TRUE(ThePlayer().QTSGetBalanceInfo(0, true));
        ASSERT_TRUE(RunUntilMessages(1));
        EXPECT_EQ(messages(), (Names{c.message}));
        if (c.log) {
            EXPECT_TRUE(Logged(std::string("QTSHandleBalanceResponse(): ") + c.log + " in response"));
            EXPECT_TRUE(Logged("WaitingForQTSGetBalanceInfo(): missing items in response"));
            EXPECT_FALSE(Peer::BalanceValid(ThePlayer()));
        }
    }
}

// ---- the lobby balance ----

TEST_F(PlayerQtsTest, ConversionIntoTheLobbyBalance) {
    // With the reserve setting on, the last two checks of the first part can compare the maximum
    // for a transfer, which is rounded, with the effective reserved amount, which is not. Both
    // start from (10.00006 + 3) / 2 = 6.50003.
    QtsSettings reserve;
    reserve.reserve = true;
    Configure(reserve);
    Player& player = ThePlayer();
    Peer::SetBackOffice(player, xmoney("10.00006"), xmoney("3"), xmoney("2"));
    EXPECT_TRUE(Peer::UpdateLobbyBalance(player, true));
    // The announcement is queued, not delivered inside the call. This test stays offline, so the
    // queue is worked off by hand before the messages are read.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(AmountText(player.GetAccountBalance()), "5.0000000000");  // 5.00003, four places half up
    EXPECT_EQ(AmountText(player.GetBonusBalance()), "1.5000000000");
    EXPECT_EQ(AmountText(player.GetTotalBalance()), "6.5000000000");
    EXPECT_EQ(messages(), (Names{"Player.Balance.Updated 6.50"}));
    EXPECT_EQ(AmountText(player.GetMaxTransferToGame()), "6.5000000000");               // 6.50003 rounded
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(true)), "6.5000300000");  // not rounded

    // A rate of 0 (as a missing one reads) or below: nothing is divided.
    for (const char* rate : {"0", "-2"}) {
        SCOPED_TRACE(rate);
        ClearMessages();
        Peer::SetBackOffice(player, xmoney("20"), xmoney("4"), xmoney(rate));
        // A refused conversion must leave the earlier result standing, so the checks below expect
        // the 6.50 and 5.00 of the first part and not zeros. The return value tells the caller
        // that nothing was updated, and no message goes out.
        EXPECT_FALSE(Peer::UpdateLobbyBalance(player, true));
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(AmountText(player.GetTotalBalance()), "6.5000000000");
        EXPECT_EQ(AmountText(player.GetAccountBalance()), "5.0000000000");
        EXPECT_TRUE(player.GetTotalBalance().IsValid());
        // Without a usable rate the amounts worked out on demand give their own marks: 0 for what
        // can be moved to a game, and -1, the value for no reserved amount.
        EXPECT_EQ(AmountText(player.GetMaxTransferToGame()), "0.0000000000");
        EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(true)), "-1.0000000000");
    }
    EXPECT_TRUE(Logged("QTSUpdateLobbyBalance(): no exchange rate of the back office"));

    // Not converting: the casino's values.
    ClearMessages();
    // The casino's amounts were not given to SetBackOffice above, so they are zero, and taking
    // them over brings 0.00. The same call with an invalid balance, a few lines on, returns false.
    Peer::SetBalanceValid(player, true);
    EXPECT_TRUE(Peer::UpdateLobbyBalance(player, false));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages(), (Names{"Player.Balance.Updated 0.00"}));
    // An invalid balance changes nothing.
    Peer::SetBalanceValid(player, false);
    EXPECT_FALSE(Peer::UpdateLobbyBalance(player, false));
}

// While an instant game is played the balances change, silently.
TEST_F(PlayerQtsTest, AnInstantGameKeepsTheLobbyBalanceSilent) {
    // The amounts are 8 / 2 + 2 / 2 = 5. The first update stores them without a message; after the
    // instant game the same update is told, although the amount has not changed since.
    Player& player = ThePlayer();
    Peer::SetBackOffice(player, xmoney("8"), xmoney("2"), xmoney("2"));
    player.SetPlayingInstantGame(true);
    EXPECT_TRUE(Peer::UpdateLobbyBalance(player, true));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(AmountText(player.GetTotalBalance()), "5.0000000000");
    EXPECT_TRUE(messages().empty());
    player.SetPlayingInstantGame(false);
    EXPECT_TRUE(Peer::UpdateLobbyBalance(player, true));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages(), (Names{"Player.Balance.Updated 5.00"}));
}

// ---- the reserved amount ----

TEST_F(PlayerQtsTest, TheReservedAmount) {
    Player& player = ThePlayer();
    // Without the setting it is never used.
    player.SetQtsReservedAmount(xmoney("20"));
    // Setting 20 with the feature off has no visible effect: the getters give -1, which stands for
    // no reserved amount. Zero is different, a reserved amount that has been used up.
    EXPECT_FALSE(player.UsingQtsReservedAmount());
    EXPECT_EQ(AmountText(player.GetQtsReservedAmount()), "-1.0000000000");
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(false)), "-1.0000000000");

    QtsSettings reserve;
    reserve.reserve = true;
    Configure(reserve);
    struct Case {
        const char* reserved;
        const char* reduceBy;
        const char* left;
    };
    // Reducing stops at zero, so 20 less 30 leaves 0 and not -10, which could be taken for the
    // mark -1. 20 less 5.5 leaves 14.5. Where nothing is reserved the -1 is kept and not counted
    // down.
    for (const Case& c : std::vector<Case>{
             {"20", "30", "0.0000000000"}, {"20", "5.5", "14.5000000000"}, {"-1", "30", "-1.0000000000"}}) {
        SCOPED_TRACE(std::string(c.reserved) + " less " + c.reduceBy);
        player.SetQtsReservedAmount(xmoney(c.reserved));
        player.ReduceQtsReservedAmount(xmoney(c.reduceBy));
        EXPECT_EQ(AmountText(player.GetQtsReservedAmount()), c.left);
    }
    player.SetQtsReservedAmount(xmoney("7"));
    EXPECT_TRUE(player.HasQtsReservedAmount());
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(false)), "7.0000000000");
    // Reserving everything is stored as having no particular amount, so the 7 set before is gone
    // and HasQtsReservedAmount() turns false. The open-session rules below apply to this state.
    player.SetQtsReserveAll();
    EXPECT_FALSE(player.HasQtsReservedAmount());

    // An open game session without a reserved amount: the chips, or at game
    // start the converted back-office balance; an instant game: none.
    Peer::SetBackOffice(player, xmoney("9"), xmoney("1"), xmoney("4"), xmoney("6"));
    Peer::SetQtsCurrentGameId(player, 12);
    // The argument says whether the game is just starting. While it runs the 6 chips count; at the
    // start the money is still with the back office, so (9 + 1) / 4 = 2.5 is used.
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(false)), "6.0000000000");
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(true)), "2.5000000000");
    player.SetPlayingInstantGame(true);
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmount(true)), "-1.0000000000");
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmountAtGameStart()), "-1.0000000000");
    player.SetPlayingInstantGame(false);
    Peer::SetEffectiveReservedAmountAtGameStart(player, xmoney("3"));
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmountAtGameStart()), "3.0000000000");

    // Updated only outside tournaments and when the player chose not to
    // move the maximum.
    player.UpdateQtsReservedAmount(xmoney("11"));
    EXPECT_FALSE(player.HasQtsReservedAmount());  // the choice is not known
}

// Minimum buy-in and the configured fallbacks.
TEST_F(PlayerQtsTest, BuyInLimitsAndTheirFallbacks) {
    // Nothing has come from the service yet, so the minimum is the 2.50 that Configure writes. The
    // zero-holdings rule is compared with the configuration object itself, so the test does not
    // depend on that setting's default.
    Player& player = ThePlayer();
    EXPECT_EQ(AmountText(player.GetMiniCashierMinBuyChipsAmount()), "2.5000000000");
    EXPECT_EQ(player.CheckZeroHoldingsWhenGameStarts(),
              common::ConfigMainXrs::Instance().CheckZeroHoldingsWhenGameStarts());
    EXPECT_EQ(AmountText(player.GetMaxTransferToGame()), "0.0000000000");  // no valid balance

    backoffice::BackOffice& back = Online();
    back.AnswerText("QTSGetBalanceInfo",
                    "QTSGetBalanceInfo = OK\nQTS.AccountBalance = 10, 0\nQTS.CasinoBalance = 1, 2\n"
                    "QTS.BalanceInfo = EUR, EUR, 1\nQTS.BuyinLimits = 4, 30\nQTS.MaxBuyIn = FALSE\n");
    // This answer brings a rate of 1, limits of 4 and 30 and the choice FALSE, all of which the
    // checks below use. Two messages are awaited: the one for this request and the new lobby
    // balance.
    ASSERT_TRUE(player.QTSGetBalanceInfo(0, false));
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(AmountText(player.GetMiniCashierMinBuyChipsAmount()), "4.0000000000");
    EXPECT_TRUE(player.CheckZeroHoldingsWhenGameStarts());
    // The upper limit of 30 is given although the account holds 10: with the reserve setting off
    // the player's balance does not lower it here.
    EXPECT_EQ(AmountText(player.GetMaxTransferToGame()), "30.0000000000");
    player.SetPlayingInstantGame(true);
    // Money already in the instant game counts against the limit, so 30 less 12.5 leaves 17.5.
    player.SetInstantGameFunds(xmoney("12.5"));
    EXPECT_EQ(AmountText(player.GetMaxTransferToGame()), "17.5000000000");

    // The choice is known and false: the reserved amount follows.
    QtsSettings reserve;
    reserve.reserve = true;
    Configure(reserve);
    // Three conditions meet here: the reserve setting is on, the choice is known to be false, and
    // no tournament is being played. The next step breaks the last one with tournament id 4, so
    // the 5 is ignored and 11 remains.
    player.UpdateQtsReservedAmount(xmoney("11"));
    EXPECT_EQ(AmountText(player.GetQtsReservedAmount()), "11.0000000000");
    Peer::SetStartedGameTournamentId(player, 4);
    player.UpdateQtsReservedAmount(xmoney("5"));
    EXPECT_EQ(AmountText(player.GetQtsReservedAmount()), "11.0000000000");
}

// ---- the transfer-max choice ----

TEST_F(PlayerQtsTest, TheTransferMaxChoice) {
    EXPECT_FALSE(ThePlayer().QTSGetTransferMaxBuyIn());
    EXPECT_TRUE(Logged("QTSGetTransferMaxBuyIn(): not logged in"));
    backoffice::BackOffice& back = Online();
    // The first value says whether the service accepted the request and the second is the choice
    // itself. Both are needed; the last part of the test sends just the first and gets a failure.
    back.AnswerText("QTSGetTransferMaxBuyIn", "QTSGetTransferMaxBuyIn = TRUE, TRUE\n");
    ASSERT_TRUE(ThePlayer().QTSGetTransferMaxBuyIn());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"QTS.TransferMaxBuyIn 1"}));

    // Known: told at once, nothing asked.
    ClearMessages();
    // The answer comes from memory but still travels as a queued message, so callers can listen
    // for the same message in both cases. The single recorded request shows that the service was
    // not asked again.
    ASSERT_TRUE(ThePlayer().QTSGetTransferMaxBuyIn());
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages(), (Names{"QTS.TransferMaxBuyIn 1"}));
    Settle();
    EXPECT_EQ(office->Requests("QTSGetTransferMaxBuyIn").size(), 1u);

    // Setting it: unknown once the packet is begun, then what the answer says.
    ClearMessages();
    // Held so that the time between request and answer can be looked at. During it the old choice
    // no longer counts and the new one is not confirmed, so GetTransferMaxAtBuyIn returns false.
    back.Hold("QTSSetTransferMaxBuyIn");
    back.AnswerText("QTSSetTransferMaxBuyIn", "QTSSetTransferMaxBuyIn = FALSE, FALSE\n");
    ASSERT_TRUE(ThePlayer().QTSSetTransferMaxBuyIn(false));
    bool choice = true;
    EXPECT_FALSE(ThePlayer().GetTransferMaxAtBuyIn(choice));
    ASSERT_TRUE(Run([&] { return back.HeldCount("QTSSetTransferMaxBuyIn") == 1; }));
    EXPECT_EQ(Sent("QTSSetTransferMaxBuyIn"), (std::vector<std::string>{"FALSE"}));
    back.Release("QTSSetTransferMaxBuyIn");
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"QTS.SetTransferMaxBuyInFailed"}));  // not accepted

    ClearMessages();
    // The hold ended with Release, so this answer arrives by itself. It accepts the request, and
    // the stored choice becomes its second value; the variable held true before, so reading false
    // shows that it was written.
    back.AnswerText("QTSSetTransferMaxBuyIn", "QTSSetTransferMaxBuyIn = TRUE, FALSE\n");
    ASSERT_TRUE(ThePlayer().QTSSetTransferMaxBuyIn(false));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"QTS.SetTransferMaxBuyInSuccess"}));
    EXPECT_TRUE(ThePlayer().GetTransferMaxAtBuyIn(choice));
    EXPECT_FALSE(choice);

    // An unreadable answer to the question.
    ClearMessages();
    // A preparation for the question below. Starting to set the choice forgets the known one, and
    // the short answer supplies no new one. If it were still known, QTSGetTransferMaxBuyIn would
    // answer from memory and the unreadable answer would not be met.
    ASSERT_TRUE(ThePlayer().QTSSetTransferMaxBuyIn(true));
    back.AnswerText("QTSSetTransferMaxBuyIn", "QTSSetTransferMaxBuyIn = TRUE\n");
    ASSERT_TRUE(RunUntilMessages(1));
    back.AnswerText("QTSGetTransferMaxBuyIn", "QTSGetTransferMaxBuyIn = TRUE\n");
    ClearMessages();
    ASSERT_TRUE(ThePlayer().QTSGetTransferMaxBuyIn());
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"QTS.TransferMaxBuyInFailed"}));
}

// ---- the game session ----

TEST_F(PlayerQtsTest, TransfersIntoAGameSession) {
    // The history setting is on, because the GameExecuter notice with the transfer id and the game
    // id is part of the messages expected after a transfer that worked.
    QtsSettings history;
    history.history = true;
    Configure(history);
    struct Case {
        const char* name;
        std::string answer;
        Names messages;
    };
    // Holds no rate and different amounts for account and casino. While the session is open the
    // lobby balance is the casino's 7 + 1 = 8.00, and the back office's 10 and 1 are not
    // converted.
    const std::string balance = "QTS.AccountBalance = 10, 1\nQTS.CasinoBalance = 7, 1\nQTS.BuyinLimits = 1, 50\n";
    const std::string longMessage(251, 'm');
    const std::string cutMessage(250, 'm');
    // Messages are cut at 250 characters, so of 251 the last is lost, but the transfer still
    // succeeds. An id of 65 characters is not cut: it makes the answer a failure, as does a
    // missing balance, even under the status OK. With nothing readable the status is "unknown" and
    // the text empty, which leaves the blank at the end.
    const std::vector<Case> cases = {
        {"done",
         "QTSTransferToGameSession = OK, \"fine\", T-1\n" + balance,
         {"Player.Balance.Updated 8.00", "QTS.TransferDone", "GameExecuter.EBOTransferId T-1 12"}},
        {"a long message is cut",
         "QTSTransferToGameSession = OK, \"" + longMessage + "\", T-2\n" + balance,
         {"Player.Balance.Updated 8.00", "QTS.TransferDone", "GameExecuter.EBOTransferId T-2 12"}},
        {"refused",
         "QTSTransferToGameSession = LIMIT, \"over the limit\", \"\"\n",
         {"QTS.TransferFailed LIMIT over the limit"}},
        {"refused, long message",
         "QTSTransferToGameSession = LIMIT, \"" + longMessage + "\", \"\"\n",
         {"QTS.TransferFailed LIMIT " + cutMessage}},
        {"transfer id too long",
         "QTSTransferToGameSession = OK, \"fine\", " + std::string(65, 't') + "\n" + balance,
         {"QTS.TransferFailed OK fine"}},
        {"no balance", "QTSTransferToGameSession = OK, \"fine\", T-3\n", {"QTS.TransferFailed OK fine"}},
        {"nothing readable", "QTSTransferToGameSession\n", {"QTS.TransferFailed unknown "}},
    };
    backoffice::BackOffice& back = Online();
    // Set once for all cases: a transfer does not end the session, as the second notice still
    // names game 12.
    Peer::SetQtsCurrentGameId(ThePlayer(), 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        Peer::SetBalanceValid(ThePlayer(), true);  // a partial read keeps it
        back.AnswerText("QTSTransferToGameSession", c.answer);
        ASSERT_TRUE(ThePlayer().QTSTransferToGameSession(xmoney("5.129")));
        ASSERT_TRUE(RunUntilMessages(c.messages.size()));
        Settle();
        EXPECT_EQ(messages(), c.messages);
    }
    // The amount goes out as given, with its third decimal; the cut to two places belongs to the
    // messages.
    EXPECT_EQ(Sent("QTSTransferToGameSession").at(0), "5.129");
    EXPECT_TRUE(Logged("WaitingForQTSTransferToGameSession(): missing items in response"));
}

// The way out needs a login as well, and its answer has a status alone, without a text or transfer
// id. The failure message therefore ends after the status. With the history setting off, no notice
// for the game history is expected either.
TEST_F(PlayerQtsTest, TransfersOutOfAGameSession) {
    EXPECT_FALSE(ThePlayer().QTSTransferFromGameSession(xmoney("1")));
    EXPECT_TRUE(Logged("QTSTransferFromGameSession(): not logged in"));
    backoffice::BackOffice& back = Online();
    back.AnswerText("QTSTransferFromGameSession",
                    "QTSTransferFromGameSession = OK\nQTS.AccountBalance = 3, 0\nQTS.CasinoBalance = 3, 0\n");
    // The answer holds no rate and no limits, so it is a partial one. It can be announced as a
    // lobby balance because the balance was valid before.
    Peer::SetBalanceValid(ThePlayer(), true);
    ASSERT_TRUE(ThePlayer().QTSTransferFromGameSession(xmoney("2")));
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(messages(), (Names{"Player.Balance.Updated 3.00", "QTS.TransferDone"}));
    ClearMessages();
    back.AnswerText("QTSTransferFromGameSession", "QTSTransferFromGameSession = OK\n");
    ASSERT_TRUE(ThePlayer().QTSTransferFromGameSession(xmoney("2")));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"QTS.TransferFailed OK"}));
    EXPECT_TRUE(Logged("WaitingForQTSTransferFromGameSession(): missing items in response"));
}

// The service closes the session: the balance is read back and converted,
// and the end is told whether or not the packet could be read.
TEST_F(PlayerQtsTest, TheEndOfAGameSession) {
    QtsSettings history;
    history.history = true;
    Configure(history);
    EXPECT_FALSE(ThePlayer().QTSWaitForEndGameSession(false));
    EXPECT_TRUE(Logged("QTSWaitForEndGameSession(): not logged in"));
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();

    // Not waiting: the session is over here at once.
    Peer::SetQtsCurrentGameId(player, 9);
    Peer::SetEffectiveReservedAmountAtGameStart(player, xmoney("4"));
    // The argument true means that no packet from the service is waited for. The game id goes to
    // 0, the amount remembered from the game's start to -1, and no timer is left running that a
    // later wait could mistake for its own.
    EXPECT_TRUE(player.QTSWaitForEndGameSession(true));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 0);
    EXPECT_EQ(AmountText(Peer::EffectiveReservedAmountAtGameStart(player)), "-1.0000000000");
    EXPECT_FALSE(Active(Waiting::QTSEndGameSession));

    struct Case {
        const char* name;
        const char* packet;
        Names messages;
    };
    // The session is already closed when the packet is read, so the account is converted: (8 + 2)
    // / 2 = 5.00. The casino's amounts would have given 1.00. The second packet has a value where
    // a bare item is expected; it brings no balance, but the two closing messages still come.
    const std::vector<Case> cases = {
        {"read",
         "QTSEndGameSession\nQTS.AccountBalance = 8, 2\nQTS.CasinoBalance = 1, 0\n",
         {"Player.Balance.Updated 5.00", "QTS.EndGameSessionReceived", "GameExecuter.EBOTransferId"}},
        {"unreadable", "QTSEndGameSession = 1\n", {"QTS.EndGameSessionReceived", "GameExecuter.EBOTransferId"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh player, or the mark that an end was received and the
        // balance of the first case would make the second pass by itself.
        Peer::Reset(player);
        Peer::SetLoggedIn(player, true);
        // The packet carries no exchange rate, so the rate of 2 must be known from before, as it
        // would be from an earlier full answer. Without it the conversion would be refused.
        Peer::SetBackOffice(player, xmoney(), xmoney(), xmoney("2"));
        ClearMessages();
        Peer::SetQtsCurrentGameId(player, 9);
        ASSERT_TRUE(player.QTSWaitForEndGameSession(false));
        EXPECT_TRUE(player.QTSWaitForEndGameSession(false));  // already waiting
        // The game id is cleared when the waiting starts, not when the packet comes, so from here
        // on the player counts as being in no game. The frames that follow show that the end
        // itself is not told before the service speaks.
        EXPECT_EQ(player.GetQtsCurrentGameId(), 0);
        Settle();
        EXPECT_TRUE(messages().empty());
        // The service sends this packet unasked: there is no request it answers, just the waiting
        // begun above.
        ASSERT_TRUE(back.Push([&](CNDRX& packet) { packet.Import(c.packet); }));
        ASSERT_TRUE(RunUntilMessages(c.messages.size()));
        Settle();
        EXPECT_EQ(messages(), c.messages);
        EXPECT_TRUE(player.GetReciveEndgamesession());
        EXPECT_FALSE(Active(Waiting::QTSEndGameSession));
    }
    EXPECT_TRUE(Logged("WaitingForQTSEndGameSession(): missing items in the response"));
}

TEST_F(PlayerQtsTest, TheBalanceOfOneGame) {
    backoffice::BackOffice& back = Online();
    struct Case {
        const char* answer;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"QTSGetGameBalance = OK\nBalance = 12.349, 0.5, 0.3333333\n", "QTS.GameBalance 12.34 0.50 0.333333"},
        {"QTSGetGameBalance = OK\nBalance = 1, 2, 1234567.8\n", "QTS.GameBalance 1.00 2.00 1.23457e+06"},
        {"QTSGetGameBalance = OK\nBalance = 1, 2\n", "QTS.GameBalanceFailed OK"},
        {"QTSGetGameBalance = CLOSED\n", "QTS.GameBalanceFailed CLOSED"},
        {"QTSGetGameBalance\n", "QTS.GameBalanceFailed unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ClearMessages();
        back.AnswerText("QTSGetGameBalance", c.answer);
        ASSERT_TRUE(ThePlayer().QTSGetGameBalance(31));
        ASSERT_TRUE(RunUntilMessages(1));
        EXPECT_EQ(messages(), (Names{c.message}));
    }
    // Just the first of the packets is looked at, since the cases differ in the answer and not in
    // the request.
    EXPECT_EQ(Sent("QTSGetGameBalance").at(0), "31");
    EXPECT_TRUE(Logged("WaitingForQTSGetGameBalance(): missing Balance item in response"));
}

// The notice for the game history: only for a QTS client with the
// setting; an empty or one-blank transfer id gives no arguments.
TEST_F(PlayerQtsTest, TheGameSessionNotice) {
    struct Case {
        bool qts;
        bool history;
        const char* transferId;
        const char* extra;
        Names messages;
    };
    // With a transfer id the notice holds the id, the current game 4 and the extra text, if there
    // is one. Without an id the extra text is dropped too, so the x in the third row does not
    // appear. The last two rows switch off one setting each, and no message at all is expected.
    const std::vector<Case> cases = {
        {true, true, "T-9", "x", {"GameExecuter.EBOTransferId T-9 4 x"}},
        {true, true, "T-9", "", {"GameExecuter.EBOTransferId T-9 4"}},
        {true, true, " ", "x", {"GameExecuter.EBOTransferId"}},
        {true, true, "", "", {"GameExecuter.EBOTransferId"}},
        {true, false, "T-9", "", {}},
        {false, true, "T-9", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.transferId + "\"");
        QtsSettings settings;
        settings.qts = c.qts;
        settings.history = c.history;
        Configure(settings);
        ClearMessages();
        Peer::SetQtsCurrentGameId(ThePlayer(), 4);
        Peer::UpdateEboTransferId(ThePlayer(), c.transferId, c.extra);
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(messages(), c.messages);
    }
}

// The message carries no amount, so it tells listeners to look at the balance again and not what
// it is. The test is offline throughout, which shows that a refresh needs a login but no answer
// from the back office.
TEST_F(PlayerQtsTest, RefreshingTheBalance) {
    EXPECT_FALSE(ThePlayer().RefreshBalance());
    Peer::SetLoggedIn(ThePlayer(), true);
    EXPECT_TRUE(ThePlayer().RefreshBalance());
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages(), (Names{"Player.Balance.Updated"}));
}

// The log lines of a request that cannot be sent.
TEST_F(PlayerQtsTest, RequestsThatCannotBeSent) {
    // This test does not go online, so there is no connection to write to. The first call is made
    // before the login because RequestBalanceInfo does not depend on one; for the others the flag
    // is set, which rules out the missing login as their reason.
    ThePlayer().RequestBalanceInfo(false, false, false);
    Peer::SetLoggedIn(ThePlayer(), true);
    ThePlayer().QTSGetGameBalance(1);
    ThePlayer().QTSGetURL("deposit");
    ThePlayer().QTSGetGeoCountryCode({});
    for (const char* line : {"RequestBalanceInfo(): infoNode for connection is not created.",
                             "QTSGetGameBalance(): infoNode for connection is not created",
                             "QTSGetURL(): infoNode for connection is not created",
                             "QTSGetGeoCountryCode(): infoNode for connection is not created"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    // A request that was not sent must not start its timer. If it did, the next call would find
    // one waiting, report success and send nothing.
    EXPECT_FALSE(Active(Waiting::BalanceInfoResponse));
    EXPECT_FALSE(Active(Waiting::QTSGetURL));
}

// ---- portal addresses ----

// What the address requests send: the language as stored for the portal,
// "de" or "en" for the session page; the campaign code and visitor id of
// the key code only for the page "register".
TEST_F(PlayerQtsTest, WhatTheAddressRequestsSend) {
    // The key code needs its own configuration, with validation switched on, so this test writes a
    // real file in place of the text from Configure.
    std::filesystem::create_directories("xrs");
    testenv::WriteFile("xrs/config_common_main.xrs",
                       "{ = Config\n CASINO_PREFIX = DEMO\n KEYCODE_VALIDATION = TRUE\n}\n");
    // Drops the configuration loaded during SetUp, so that the file just written is read. This has
    // to come before Init(), which prepares the key code under the new settings.
    common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    common::KeyCode& keyCode = common::KeyCode::Instance();
    keyCode.Init();
    ASSERT_TRUE(keyCode.SetKeyCode("C3DEZ9999ZCAMPZ4"));
    std::string campaign;
    // The campaign code is taken from the key code object and compared with what is sent. The test
    // thus checks that the request passes it on, and does not repeat how it is read out of the key
    // code.
    ASSERT_TRUE(keyCode.GetCampaignCode(campaign));

    EXPECT_FALSE(ThePlayer().QTSGetSessionURL("history"));
    EXPECT_TRUE(Logged("QTSGetSessionURL(): not logged in"));
    backoffice::BackOffice& back = Online();
    // Both answers are held, so each request stays open and the call for the page "other" meets
    // one that is waiting.
    back.Hold("QTSGetURL");
    back.Hold("QTSGetSessionURL");
    struct Case {
        const char* language;
        const char* page;
        std::string url;
        std::string session;
    };
    // Upper and lower case count. "register" takes the campaign and visitor values along, while
    // "Register" leaves both places empty. The portal gets the language as it was set, DE or de;
    // the session page gets de for "DE" and en for both "de" and "sv".
    const std::vector<Case> cases = {
        {"DE", "register", "register,DE," + campaign + ",E1780", "register,de"},
        {"de", "Register", "Register,de,,", "Register,en"},
        {"sv", "deposit", "deposit,sv,,", "deposit,en"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].page);
        ThePlayer().SetLanguage(cases[i].language);
        ASSERT_TRUE(ThePlayer().QTSGetURL(cases[i].page));
        ASSERT_TRUE(ThePlayer().QTSGetSessionURL(cases[i].page));
        EXPECT_TRUE(ThePlayer().QTSGetURL("other"));  // waiting: not sent
        // The session request is made after the portal request, so waiting for it covers both. Had
        // the call for "other" been sent, the portal request of the next round would be found at
        // the wrong index.
        ASSERT_TRUE(Run([&] { return back.HeldCount("QTSGetSessionURL") == static_cast<int>(i + 1); }));
        EXPECT_EQ(Sent("QTSGetURL").at(i), cases[i].url);
        EXPECT_EQ(Sent("QTSGetSessionURL").at(i), cases[i].session);
        // The held answers don't end the waiting, so the timers are stopped by hand to let the
        // next round send its own requests.
        Peer::TimerOf(ThePlayer(), Waiting::QTSGetURL).Stop();
        Peer::TimerOf(ThePlayer(), Waiting::QTSGetSessionURL).Stop();
    }
    // Asked without a login all the same.
    Peer::SetLoggedIn(ThePlayer(), false);
    EXPECT_TRUE(ThePlayer().QTSGetURL("deposit"));
    EXPECT_TRUE(Active(Waiting::QTSGetURL));
}

// Both requests are answered in the same form: status, page, address. Under OK a missing page or
// address is a failure that still names OK, so the status in a failure message is not proof that
// the service refused. A missing status is told as "unknown".
TEST_F(PlayerQtsTest, PortalAnswers) {
    struct Case {
        const char* name;
        bool session;
        const char* answer;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"portal", false, "QTSGetURL = OK, deposit, \"https://qts.test/d\"\n", "QTS.URL deposit https://qts.test/d"},
        {"portal refused", false, "QTSGetURL = DENIED\n", "QTS.URLFailed DENIED"},
        {"portal without address", false, "QTSGetURL = OK, deposit\n", "QTS.URLFailed OK"},
        {"portal without status", false, "QTSGetURL\n", "QTS.URLFailed unknown"},
        {"session", true, "QTSGetSessionURL = OK, history, \"https://qts.test/h\"\n",
         "QTS.SessionURL history https://qts.test/h"},
        {"session refused", true, "QTSGetSessionURL = EXPIRED\n", "QTS.SessionURLFailed EXPIRED"},
        {"session without page", true, "QTSGetSessionURL = OK\n", "QTS.SessionURLFailed OK"},
    };
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        back.AnswerText(c.session ? "QTSGetSessionURL" : "QTSGetURL", c.answer);
        // The same request can be made in case after case because each answer, good or bad, has
        // ended the waiting of the one before.
        ASSERT_TRUE(c.session ? ThePlayer().QTSGetSessionURL("history") : ThePlayer().QTSGetURL("deposit"));
        ASSERT_TRUE(RunUntilMessages(1));
        Settle();
        EXPECT_EQ(messages(), (Names{c.message}));
    }
    EXPECT_TRUE(Logged("WaitingForQTSGetURL(): missing page or URL in response"));
    EXPECT_TRUE(Logged("WaitingForQTSGetSessionURL(): missing page or URL in response"));
}

// The self-exclusion page through QTS: its address becomes the player's,
// even when another answer comes first; without one the application server
// is asked.
TEST_F(PlayerQtsTest, TheSelfExclusionAddressThroughQts) {
    backoffice::BackOffice& back = Online();
    back.AnswerText("QTSGetSessionURL", "QTSGetSessionURL = OK, history, \"https://qts.test/h\"\n");
    back.AnswerText("QTSGetURL", "QTSGetURL = OK, selfexclusion, \"https://qts.test/x\"\n");
    // Holding the portal's answer fixes the order: the session page's answer is sure to come
    // first, and must neither be taken for the self-exclusion address nor clear the mark.
    back.Hold("QTSGetURL");
    ASSERT_TRUE(ThePlayer().RequestSelfExclusionUrlFromQTS());
    EXPECT_TRUE(Peer::SelfExclusionViaQts(ThePlayer()));
    ASSERT_TRUE(ThePlayer().QTSGetSessionURL("history"));
    ASSERT_TRUE(RunUntilMessages(1));  // the other answer first
    Settle();
    EXPECT_EQ(messages(), (Names{"QTS.SessionURL history https://qts.test/h"}));
    EXPECT_TRUE(Peer::SelfExclusionViaQts(ThePlayer()));
    // The one released answer is the request made at the start. Now the address is stored with the
    // player and told as Player.GetSelfExclusionUrl.Success, with no QTS.URL message, and the mark
    // is used up.
    EXPECT_EQ(back.Release("QTSGetURL"), 1);
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_EQ(messages().back(), "Player.GetSelfExclusionUrl.Success");
    EXPECT_EQ(ThePlayer().GetSelfExclusionUrl(), "https://qts.test/x");
    EXPECT_FALSE(Peer::SelfExclusionViaQts(ThePlayer()));
    // The three empty places are the language, which was not set in this test, and the campaign
    // and visitor values, which this page does not take.
    EXPECT_EQ(Sent("QTSGetURL").at(0), "selfexclusion,,,");

    // The next portal answer is an ordinary one again.
    ClearMessages();
    // The page name is the same as before, but it is asked for through the general call. The mark
    // decides how an answer is treated, not the page name, so this one is told as an ordinary
    // QTS.URL.
    ASSERT_TRUE(ThePlayer().QTSGetURL("selfexclusion"));
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"QTS.URL selfexclusion https://qts.test/x"}));

    // No address from QTS: the application server is asked instead, and
    // QTS's failure is not told; the address is the application server's.
    ClearMessages();
    back.AnswerText("QTSGetURL", "QTSGetURL = NOTFOUND\n");
    back.Service("APPMODUser.GetSelfExclusionUrl", "<Result>https://app.test/se</Result>");
    ASSERT_TRUE(ThePlayer().RequestSelfExclusionUrlFromQTS());
    // The portal's answer ends its own waiting first and the application server answers later.
    // Waiting for the timer makes it possible to check the log line and the cleared mark before
    // the final message is awaited.
    ASSERT_TRUE(Run([&] { return !Active(Waiting::QTSGetURL); }));
    EXPECT_TRUE(Logged("WaitingForQTSGetURL: got no self exclusion url from QTS, requesting from Appserver"));
    EXPECT_FALSE(Peer::SelfExclusionViaQts(ThePlayer()));
    ASSERT_TRUE(RunUntilMessages(1));
    Settle();
    EXPECT_EQ(messages(), (Names{"Player.GetSelfExclusionUrl.Success"}));
    EXPECT_EQ(ThePlayer().GetSelfExclusionUrl(), "https://app.test/se");
    EXPECT_EQ(back.ServiceRequests("APPMODUser.GetSelfExclusionUrl").size(), 1u);

    // Nothing went out: no mark is left for a later answer.
    common::ConnectionTestPeer::Reset(Conn());
    // The mark is set for a request that is going out. With the connection reset the call returns
    // false, and a mark left standing would turn the answer to some later portal request into the
    // self-exclusion address.
    EXPECT_FALSE(ThePlayer().RequestSelfExclusionUrlFromQTS());
    EXPECT_FALSE(Peer::SelfExclusionViaQts(ThePlayer()));
}

// ---- token, client identifier, country ----

TEST_F(PlayerQtsTest, IdentifierAnswers) {
    // stored points to the getter of the value that the item fills, so one loop can check three
    // different identifiers. message is null where the answer is logged or ignored without telling
    // anybody.
    struct Case {
        const char* name;
        const char* item;
        const char* answer;
        const char* message;  // none: nothing told
        std::string (Player::*stored)() const;
        const char* value;
    };
    // The order of the rows matters, because value is what is stored after all rows so far:
    // "tok-1" survives the refusal that brought "tok-2". The token is accepted with OK but the
    // client identifier with TRUE, so OK is a failure there. The country has no status, and its
    // one value is the code.
    const std::vector<Case> cases = {
        {"token", "QTSGetAuthenticationToken", "QTSGetAuthenticationToken = OK, tok-1\n",
         "Player.QTSGetAuthenticationToken.Success", &Player::GetQTSAuthenticationToken, "tok-1"},
        {"token refused", "QTSGetAuthenticationToken", "QTSGetAuthenticationToken = DENIED, tok-2\n",
         "Player.QTSGetAuthenticationToken.Failed", &Player::GetQTSAuthenticationToken, "tok-1"},
        {"token missing", "QTSGetAuthenticationToken", "QTSGetAuthenticationToken = OK\n",
         "Player.QTSGetAuthenticationToken.Failed", &Player::GetQTSAuthenticationToken, "tok-1"},
        {"token without status", "QTSGetAuthenticationToken", "QTSGetAuthenticationToken\n", nullptr,
         &Player::GetQTSAuthenticationToken, "tok-1"},
        {"client id", "QTSGetGameClientUID", "QTSGetGameClientUID = TRUE, uid-7\n",
         "Player.QTSGetGameClientUID.Success", &Player::GetQTSGameClientUID, "uid-7"},
        {"client id with OK", "QTSGetGameClientUID", "QTSGetGameClientUID = OK, uid-8\n",
         "Player.QTSGetGameClientUID.Failed", &Player::GetQTSGameClientUID, "uid-7"},
        {"client id missing", "QTSGetGameClientUID", "QTSGetGameClientUID = TRUE\n",
         "Player.QTSGetGameClientUID.Failed", &Player::GetQTSGameClientUID, "uid-7"},
        {"country", "QTSGetGeoCountryCode", "QTSGetGeoCountryCode = SE\n", "Player.QTSGetGeoCountryCode.Success",
         &Player::GetQTSGeoCountryCode, "SE"},
        {"country missing", "QTSGetGeoCountryCode", "QTSGetGeoCountryCode\n", nullptr, &Player::GetQTSGeoCountryCode,
         "SE"},
    };
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        back.AnswerText(c.item, c.answer);
        const std::string item = c.item;
        if (item == "QTSGetAuthenticationToken") ThePlayer().QTSGetAuthenticationToken({});
        if (item == "QTSGetGameClientUID") ThePlayer().QTSGetGameClientUID({});
        if (item == "QTSGetGeoCountryCode") ThePlayer().QTSGetGeoCountryCode({});
        const Waiting waiting = item == "QTSGetAuthenticationToken" ? Waiting::QTSGetAuthenticationToken
                                : item == "QTSGetGameClientUID"     ? Waiting::QTSGetGameClientUID
                                                                    : Waiting::QTSGetGeoCountryCode;
        // Checked before a frame runs, so it shows that the request really started waiting.
        // Otherwise the next line would succeed at once and the case would prove nothing.
        ASSERT_TRUE(Active(waiting));
        // Waits for the timer and not for a message, since two of the cases tell nothing and would
        // run into the limit.
        ASSERT_TRUE(Run([&] { return !Active(waiting); }));
        Settle();
        EXPECT_EQ(messages(), c.message ? Names{c.message} : Names{});
        EXPECT_EQ((ThePlayer().*c.stored)(), c.value);
    }
    EXPECT_TRUE(Logged("WaitingForQTSGetAuthenticationToken(): Failed to retrieve authentication token: DENIED"));
    EXPECT_TRUE(Logged("WaitingForQTSGetAuthenticationToken(): Successfully received authentication token."));
    EXPECT_TRUE(Logged("WaitingForQTSGetGameClientUID(): Failed to retrieve game client UID: OK"));
    EXPECT_TRUE(Logged("WaitingForQTSGetGeoCountryCode(): Successfully received geo country code."));
}

// After every login the country is asked for, and the cashier chat's
// configuration brings the token request, through the coordinator.
TEST_F(PlayerQtsTest, LoginAndChatConfigurationBringTheirRequests) {
    // The real login is used here and not the flag of the other tests, because the request for the
    // country hangs on the login's success. The player is therefore initialised and given a name
    // and a password before the connection is made.
    Player& player = ThePlayer();
    ASSERT_TRUE(player.Init("EUR", "en", "tc", "Software/Test", "TC"));
    player.SetUsername("alice");
    player.SetPassword("secret1");
    backoffice::BackOffice& back = PlayerTest::Online();
    back.Answer("Login", [](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "Login");
        ndrx::NewItem(reply, "Success", 4711L, xmoney("250.00"), "Ali", "SE", 1L, 3L, 0L, 0L);
        ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L);
    });
    // Both answers are scripted before the login, as the request for the country follows it
    // without a further call from the test.
    back.AnswerText("QTSGetGeoCountryCode", "QTSGetGeoCountryCode = MT\n");
    back.AnswerText("QTSGetAuthenticationToken", "QTSGetAuthenticationToken = OK, tok\n");
    ASSERT_TRUE(player.Login());
    // The stored country is awaited, which comes later than the login, so the login check below
    // needs no waiting of its own. If it fails, the log is printed to show how far the login got.
    ASSERT_TRUE(Run([&] { return player.GetQTSGeoCountryCode() == "MT"; })) << testenv::ReadFile("logs/log.txt");
    EXPECT_TRUE(player.IsLoggedIn());
    // The test sends this message itself in place of the chat configuration's request. The player
    // hears it through the coordinator and asks for the token, so no method is called on the
    // player.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.GetCashierChatConfiguration.Success"));
    ASSERT_TRUE(Run([&] { return player.GetQTSAuthenticationToken() == "tok"; }));
    Settle();
    // The full list in order: each of the two requests went out once, the token was not asked for
    // before the configuration message, and nothing else was sent.
    EXPECT_EQ(back.RequestItems(), (Names{"Login", "QTSGetGeoCountryCode", "QTSGetAuthenticationToken"}));
    EXPECT_EQ(Sent("QTSGetGeoCountryCode"), (std::vector<std::string>{""}));
    // The names are searched for and the list is not compared whole, because this test is about
    // the four messages being there, not about what else the login tells or in which order.
    const Names& got = messages();
    for (const char* name : {"Player.Login.Success", "Player.QTSGetGeoCountryCode.Success",
                             "Player.GetCashierChatConfiguration.Success", "Player.QTSGetAuthenticationToken.Success"}) {
        EXPECT_NE(std::find(got.begin(), got.end(), name), got.end()) << name;
    }
}

}  // namespace
