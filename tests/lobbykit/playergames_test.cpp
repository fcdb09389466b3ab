// Starting and ending games for the game executer (table, instant and web
// games), the QTS game session they open, the reconnect information, and
// the featured, recent and favourite games of the top navigation. Against
// the scripted back office of backoffice.h, reached online by the real
// connection; time is the test clock's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/gamelistpeer.h"
#include "tests/lobbykit/playerfixture.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"

namespace {

using namespace playerfixture;
using Ids = std::vector<int32_t>;

// The configuration keys these requests read.
struct GamesSettings {
    // Configure() writes these two flags and the next as TRUE or FALSE. With all of them off the
    // client behaves as one without QTS: a table start carries no buy-in items and records no
    // current game id.
    bool qts = false;
    bool reserve = false;
    bool history = false;
    // The two maxima travel in the list requests: with these defaults TheThreeLists expects
    // "GetRecentPlayedGames=5" and "GetFavoriteGames=3". AddingAndRemovingFavourites also counts
    // on 3, since 3, 4 and 8 fill the list and a fourth favourite is refused. Changing a default
    // means changing those expectations.
    long maxRecent = 5;
    long maxFavorite = 3;
};

// Every item of a request packet as "Item=value,value".
Names ItemsOf(const std::string& text) {
    // The text of the request is parsed back into a packet and its main chunk is walked from the
    // first item. The items keep the packet's order, so a comparison with an expected list checks
    // the order as well as the values.
    CNDRX packet;
    packet.Import(text.c_str());
    Names items;
    packet.MainChunk();
    for (long more = packet.FirstItem(); more; more = packet.NextItem(0)) {
        std::string item = std::string(packet.GetKeyword()) + "=";
        // The comma goes in front of each value but the first. An item without values ends at its
        // equals sign, as in "GetFeaturedGames=", and an empty last value shows as a trailing
        // comma, as in "StartWebGame=5,en,webslot,".
        for (long i = 0; i < packet.GetNumStrings(); ++i) item += (i ? "," : "") + std::string(packet.GetString(i));
        items.push_back(item);
    }
    return items;
}

// The fixture of the game tests. It puts one web game into the game list, writes a known
// configuration and records the messages meant for the executer and the navigation. Most tests go
// online, then use Exchange() to send one request, have it answered with a given text and compare
// the messages that follow.
class PlayerGamesTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Each test starts from the defaults. A test that needs other values calls Configure()
        // again before the request that reads them.
        Configure(GamesSettings());
        // The recorder starts with "Test." and "Disconnected" alone; without these prefixes
        // messages() would stay empty for the player's own messages.
        for (const char* prefix : {"Player.", "QTS.", "GameExecuter."}) RecordAlso(prefix);
        // Game 5 is the one game added to the list. The tests lean on that: game 6 serves as a
        // game the list does not have, and the interrupted game 9 gets an empty name where game 5
        // gets "webslot".
        webSlot_.SetGameid(5);
        webSlot_.SetModName("webslot");
        // The list is handed the address of a member of this fixture, so it has to be cleared in
        // TearDown(), while webSlot_ still exists.
        common::GameListTestPeer::Add(common::GameList::Instance(), &webSlot_);
        // The language goes out with the web game requests, as the "en" in
        // "StartWebGame=5,en,webslot," and "EndVaskSession=4711,en,webslot".
        ThePlayer().SetLanguage("en");
    }
    void TearDown() override {
        // The game list and the configuration are singletons that outlive the test, so both are
        // put back here, before the base class takes down the connection. Otherwise the next test
        // in the process would start with this one's game and settings.
        common::GameListTestPeer::Clear(common::GameList::Instance());
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        PlayerTest::TearDown();
    }

    static void Configure(const GamesSettings& settings) {
        // The flag texts bring their own line end, so the literal after a flag begins directly
        // with the next key. The numbers bring none, which is why the literal after maxRecent
        // starts with a line break. All five keys are written on each call, so nothing of an
        // earlier call has to be remembered.
        auto flag = [](bool on) { return on ? "TRUE\n" : "FALSE\n"; };
        common::ConfigMainXrsTestPeer::UseMainFile(
            std::string("QTS_CLIENT = ") + flag(settings.qts) + "QTS_CASHIER_RESERVE_AMOUNT = " +
            flag(settings.reserve) + "QTS_SHOW_GAME_SESSION_IN_HISTORY = " + flag(settings.history) +
            "TOPNAV_MAX_RECENT_GAMES = " + std::to_string(settings.maxRecent) +
            "\nTOPNAV_MAX_FAVORITE_GAMES = " + std::to_string(settings.maxFavorite) + "\n");
    }

    // The back office, and the player logged in.
    backoffice::BackOffice& Online() {
        // The qualified name is needed: this function hides the one of PlayerTest, and a plain
        // Online() would call itself without end.
        backoffice::BackOffice& back = PlayerTest::Online();
        // The login is set directly instead of being played through, so no login requests get into
        // the counts and lists of requests the tests compare. The id 4711 comes back in the
        // EndVaskSession packet.
        Peer::SetLoggedIn(ThePlayer(), true);
        Peer::SetId(ThePlayer(), 4711);
        return back;
    }
    void Settle() {
        // A fixed number of frames, not a condition, because it also serves to show that something
        // does not happen: a second request or message gets 40 frames to turn up before the test
        // counts.
        for (int i = 0; i < 40; ++i) Frame();
    }
    bool RunUntilMessages(size_t count) {
        return Run([&] { return messages().size() >= count; });
    }
    // The items of the last request packet that holds the item.
    Names LastRequest(const std::string& item) {
        // The last match is the newest request. Where none came the result is an empty list, so a
        // comparison fails with a readable difference instead of reading the back of an empty
        // vector.
        const std::vector<std::string> found = office->Requests(item);
        return found.empty() ? Names{} : ItemsOf(found.back());
    }
    // Sends the request through start, holds it at the back office until
    // it arrived, then answers it with text: the messages that follow.
    template <class Start>
    Names Exchange(const std::string& item, const std::string& answer, Start start) {
        // The hold has to be in place before start() runs; otherwise the answer could arrive
        // before the messages of the sending are cleared, and the two could not be told apart.
        office->Hold(item);
        office->AnswerText(item, answer);
        // Requests pile up over a test, so the wait below is for one more than there were. Without
        // the count a second exchange of the same item would be satisfied at once by the first
        // one's request.
        const size_t before = office->Requests(item).size();
        EXPECT_TRUE(start());
        EXPECT_TRUE(Run([&] { return office->Requests(item).size() > before; }));
        // What the sending itself publishes is let through and then thrown away. A table start,
        // for instance, publishes "Player.AddRecentGame.Done 0" while its answer is still held;
        // that message must not appear among those of the answer.
        Settle();
        ClearMessages();
        // Exactly one answer must go out. A test that has held requests of the same item before
        // must therefore release them before it calls Exchange().
        EXPECT_EQ(office->Release(item), 1);
        Settle();
        return messages();
    }

private:
    GamestxtCFVModule webSlot_;
};

// ---- the table start ----

TEST_F(PlayerGamesTest, TheTableStartPacket) {
    struct Case {
        const char* name;
        bool qts;
        long tournament;
        Names items;
        int32_t qtsGameId;
    };
    // The buy-in items go out for a QTS client at a cash table alone: with tournament 9 they are
    // missing and no current game is recorded, although the client is a QTS one. The third case
    // has the same amount and flag passed in, and neither leaves the client.
    const std::vector<Case> cases = {
        {"QTS client",
         true,
         0,
         {"StartGame=7", "TournamentId=0", "QTS.BuyinAmount=5.5,TRUE", "QTS.GetMaxBuyinFlag=TRUE", "FreeGameId=3"},
         7},
        {"QTS client, tournament", true, 9, {"StartGame=7", "TournamentId=9", "FreeGameId=3"}, 0},
        {"not a QTS client", false, 0, {"StartGame=7", "TournamentId=0", "FreeGameId=3"}, 0},
    };
    // Called before Online(), so the player is not logged in yet and the start is refused with a
    // log line.
    EXPECT_FALSE(ThePlayer().StartGame(7, 0, 3, xmoney("5.5"), true));
    EXPECT_TRUE(Logged("StartGame(): not logged in"));
    backoffice::BackOffice& back = Online();
    // The starts stay unanswered for the whole test. That keeps the wait of the first StartGame()
    // running, which is what makes the second call in each pass send nothing.
    back.Hold("StartGame");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesSettings settings;
        settings.qts = c.qts;
        Configure(settings);
        // The previous pass left its wait running, since its answer never came. Unless it is
        // stopped here, the start of this pass would be taken for a repeated one and no packet
        // would go out.
        Peer::TimerOf(ThePlayer(), Waiting::StartGame).Stop();
        ClearMessages();
        // Held requests add up over the passes, from 0 to 1, 1 to 2 and 2 to 3, so each pass
        // compares with its own starting count.
        const int before = back.HeldCount("StartGame");
        ASSERT_TRUE(ThePlayer().StartGame(7, c.tournament, 3, xmoney("5.5"), true));
        ASSERT_TRUE(ThePlayer().StartGame(8, 0, 0, xmoney(), false));  // waiting: nothing goes out
        ASSERT_TRUE(Run([&] { return back.HeldCount("StartGame") == before + 1; }));
        Settle();
        // Counted again after the extra frames: the start of game 8 had time to arrive and did
        // not. The call returned true all the same, so its result does not tell whether a packet
        // was sent.
        EXPECT_EQ(back.HeldCount("StartGame"), before + 1);
        EXPECT_EQ(LastRequest("StartGame"), c.items);
        EXPECT_EQ(ThePlayer().GetQtsCurrentGameId(), c.qtsGameId);
        // Game 7 enters the list when its start is sent, with no answer needed. Game 8 does not,
        // as its call came during the wait, and 7 stands there once although three passes started
        // it.
        EXPECT_EQ(ThePlayer().GetRecentGames(), (Ids{7}));
        EXPECT_EQ(messages(), (Names{"Player.AddRecentGame.Done 0"}));
        // Without an answer or an end nothing here clears the id, so it is reset by hand.
        // Otherwise the 7 of the first pass could still stand in the later ones, which expect 0.
        Peer::SetQtsCurrentGameId(ThePlayer(), 0);
    }
}

// The answers of a casino without QTS: what counts as started, and what
// the executer is told of a failure.
TEST_F(PlayerGamesTest, TheTableStartAnswers) {
    struct Case {
        const char* name;
        bool hasReconnect;
        std::string answer;
        Names messages;
        bool limitDone;
    };
    // The six texts that follow the result. A failure passes on texts 1, 2, 3 and 6; texts 4 and 5
    // are used for the transfer id, as AQtsGameSessionFromStartToEnd shows with T-4 and x5.
    const std::string texts = ", t1, t2, t3, t4, t5, t6\n";
    // The order of the cases matters, because the flag behind limitDone lasts from one to the
    // next. The first PPLimitExceededOnLoad on a reconnect counts as started and sets it; the same
    // answer once more is a failure, and the flag is still set in the two cases after that. An
    // answer with a text of 41 characters or with no texts is reported as "unknown" with four
    // empty texts, hence the four spaces, even though its result was "OK".
    const std::vector<Case> cases = {
        {"started", false, "StartGame = OK" + texts, {"GameExecuter.StartGameSuccess"}, false},
        {"refused", false, "StartGame = Full" + texts, {"GameExecuter.StartGameFailed Full t1 t2 t3 t6"}, false},
        {"limit exceeded without a reconnect",
         false,
         "StartGame = PPLimitExceededOnLoad" + texts,
         {"GameExecuter.StartGameFailed PPLimitExceededOnLoad t1 t2 t3 t6"},
         false},
        {"limit exceeded on a reconnect",
         true,
         "StartGame = PPLimitExceededOnLoad" + texts,
         {"GameExecuter.StartGameSuccess"},
         true},
        {"limit exceeded again",
         true,
         "StartGame = PPLimitExceededOnLoad" + texts,
         {"GameExecuter.StartGameFailed PPLimitExceededOnLoad t1 t2 t3 t6"},
         true},
        {"text 6 too long",
         false,
         "StartGame = OK, t1, t2, t3, t4, t5, " + std::string(41, 'x') + "\n",
         {"GameExecuter.StartGameFailed unknown    "},
         true},
        {"no texts", false, "StartGame = OK\n", {"GameExecuter.StartGameFailed unknown    "}, true},
    };
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::SetHasReconnect(ThePlayer(), c.hasReconnect);
        EXPECT_EQ(Exchange("StartGame", c.answer, [] { return ThePlayer().StartGame(7, 0, 0, xmoney(), false); }),
                  c.messages);
        // Whatever the answer, readable or not, the wait is over after it; the next pass depends
        // on this to get its own start out.
        EXPECT_FALSE(Active(Waiting::StartGame));
        EXPECT_EQ(ThePlayer().IsReconnectLimitExceededDone(), c.limitDone);
    }
}

// A table start given up (the game executer waited too long): its wait is
// over, so the next start goes out, and its answer, when it comes late, is
// dropped, also when the next start waits already (the casino answers in
// the order the requests came); an "OK" ends the game it started at the
// navigator. The next start's answer is its own.
TEST_F(PlayerGamesTest, AStartGivenUpIsAnsweredLateAndItsAnswerIsDropped) {
    struct Case {
        const char* name;
        const char* late;     // the result of the answer given up
        bool nextStartFirst;  // the next start goes out before that answer comes
        Names requests;       // the packets the casino got
    };
    // The order in which the packets reach the casino when the second start overtakes the late
    // answer: both starts first, then the end of the unwanted game and a balance request. Where
    // the late "OK" comes first, those two stand between the starts.
    const Names startedTwice{"StartGame", "StartGame", "Navigator", "QTSGetBalanceInfo"};
    const std::vector<Case> cases = {
        {"started, the next start waiting", "OK", true, startedTwice},
        {"refused, the next start waiting", "Full", true, {"StartGame", "StartGame"}},
        {"started, no start waiting", "OK", false, {"StartGame", "Navigator", "QTSGetBalanceInfo", "StartGame"}},
        {"refused, no start waiting", "Full", false, {"StartGame", "StartGame"}},
    };
    const std::string ended = "WaitingForStartGame(): the casino started a game given up; it is ended";
    Player& player = ThePlayer();
    EXPECT_FALSE(player.GiveUpStartGame()) << "no start";
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request list and the log both grow over the cases, so the positions are noted here
        // and each case is judged by what was added after them.
        const size_t sent = back.RequestItems().size();
        const size_t endedBefore = testenv::Count(testenv::ReadFile("logs/log.txt"), ended);
        // Counts the answers made in this pass. The first, 0, gives the case's late result and the
        // second gives "OK". The answer function refers to this local variable, so the pass may
        // not end before both answers were made; the wait for answered == 2 sees to that.
        int answered = 0;
        back.Answer("StartGame", [&](CNDRX&, CNDRX& reply) {
            reply.Import(
                ("StartGame = " + std::string(answered++ ? "OK" : c.late) + ", t1, t2, t3, t4, t5, t6\n").c_str());
        });
        back.Hold("StartGame");
        ASSERT_TRUE(player.StartGame(7, 0, 0, xmoney(), false));
        ASSERT_TRUE(Run([&] { return back.HeldCount("StartGame") == 1; }));
        // The messages of the first start's sending are let through and dropped, so that what is
        // recorded from here on belongs to the giving up and the answers.
        Settle();
        ClearMessages();
        // Giving up ends the wait at once, without an answer, and a second call finds nothing to
        // give up and returns false.
        EXPECT_TRUE(player.GiveUpStartGame());
        EXPECT_FALSE(Active(Waiting::StartGame));
        EXPECT_FALSE(player.GiveUpStartGame()) << "given up already";

        if (c.nextStartFirst) {
            ASSERT_TRUE(player.StartGame(8, 0, 0, xmoney(), false));
            ASSERT_TRUE(Run([&] { return back.HeldCount("StartGame") == 2; })) << "the next start goes out";
            // Both starts are held, so one release sends both answers, the late one first. The
            // client has to give the first to the abandoned start, although the wait that is
            // running belongs to game 8.
            EXPECT_EQ(back.Release("StartGame"), 2);
        } else {
            EXPECT_EQ(back.Release("StartGame"), 1);
            Settle();
            ASSERT_TRUE(player.StartGame(8, 0, 0, xmoney(), false));
        }
        // Both conditions are needed. The count rises when the back office makes its reply, before
        // the client has read it; the end of the wait shows that the client has taken the answer
        // of game 8.
        ASSERT_TRUE(Run([&] { return answered == 2 && !Active(Waiting::StartGame); }));
        Settle();
        Names told;
        // The second start also publishes messages of the recent games list. They say nothing
        // about the answers, so just those for the executer are compared.
        for (const std::string& m : messages()) {
            if (m.rfind("GameExecuter.", 0) == 0) told.push_back(m);
        }
        EXPECT_EQ(told, (Names{"GameExecuter.StartGameSuccess"})) << "the next start's answer, once";
        const Names items = back.RequestItems();
        EXPECT_EQ(Names(items.begin() + static_cast<long>(sent), items.end()), c.requests);
        // The log line is expected once more after a late "OK" and not at all after "Full", where
        // no game was started and there is nothing to end. The comparison goes through std::string
        // because two char pointers would be compared by address.
        EXPECT_EQ(testenv::Count(testenv::ReadFile("logs/log.txt"), ended) - endedBefore,
                  c.late == std::string("OK") ? 1u : 0u);
        // The balance request that follows the end of a game may still be waiting. It is stopped
        // so that its wait does not reach into the next case, whose packet list has a balance
        // request of its own.
        Peer::TimerOf(player, Waiting::QTSGetBalanceInfo).Stop();
    }

    // A start answered as started ends its game when it is given up.
    ClearMessages();
    EXPECT_EQ(Exchange("StartGame", "StartGame = OK, t1, t2, t3, t4, t5, t6\n",
                       [&] { return player.StartGame(7, 0, 0, xmoney(), false); }),
              (Names{"GameExecuter.StartGameSuccess"}));
    EXPECT_TRUE(player.GiveUpStartGame());
    EXPECT_FALSE(player.GiveUpStartGame()) << "its game ended already";
    // Three in all: one from each of the two cases with a late "OK" and one from the game given up
    // here. After further frames the number is still 3, so the second GiveUpStartGame() sent
    // nothing.
    ASSERT_TRUE(Run([&] { return back.Requests("Navigator").size() == 3; }));
    Settle();
    EXPECT_EQ(back.Requests("Navigator").size(), 3u);
}

// The answer of a start given up is looked for no longer than its time, nor
// on a new link to the casino: the casino that lost it does not cost the
// next start its answer for good.
TEST_F(PlayerGamesTest, TheAnswerOfAStartGivenUpIsLookedForOnlyForItsTimeAndOnItsLink) {
    Player& player = ThePlayer();
    backoffice::BackOffice& back = Online();
    // Two ways in which the client stops looking for the late answer: first its time runs out on
    // the same link, then the link is replaced. In both, the start of game 8 that follows must get
    // its own answer instead of having it dropped as that of game 7.
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "a new link" : "its time");
        // No answer is set, so the casino swallows this start, and the release further down
        // reports 0 answers.
        back.Answer("StartGame", nullptr);
        back.Hold("StartGame");
        ASSERT_TRUE(player.StartGame(7, 0, 0, xmoney(), false));
        ASSERT_TRUE(Run([&] { return back.HeldCount("StartGame") == 1; }));
        ASSERT_TRUE(player.GiveUpStartGame());
        if (reconnect) {
            // The number is read before the new link is made. Waiting for exactly one more dropped
            // link and for a node makes sure that the old link is gone and the new one is usable
            // before the next start goes out.
            const unsigned long dropped = Conn().GetDroppedLinks();
            back.Connect();
            ASSERT_TRUE(Run([&] { return Conn().GetDroppedLinks() == dropped + 1 && Conn().GetInfoNode(); }));
            Settle();
        } else {
            // Steps of one second until at least kLateAnswerMs have passed, then one more frame to
            // be past the limit. The log line shows that the client has given up looking.
            for (uint32_t ms = 0; ms < Player::kLateAnswerMs; ms += 1000) Frame(1000);
            Frame(1000);
            EXPECT_TRUE(Logged("the answer \"StartGame\" of a request given up did not come"));
        }
        // The held start is never answered.
        EXPECT_EQ(back.Release("StartGame"), 0);
        ClearMessages();
        EXPECT_EQ(Exchange("StartGame", "StartGame = OK, t1, t2, t3, t4, t5, t6\n",
                           [&] { return player.StartGame(8, 0, 0, xmoney(), false); }),
                  (Names{"GameExecuter.StartGameSuccess"}));
    }
}

// A QTS client's game session: the start records the game and the reserved
// amount, a balance request meanwhile asks for no game's bonus, the end
// clears both; a refused start clears them too.
TEST_F(PlayerGamesTest, AQtsGameSessionFromStartToEnd) {
    GamesSettings settings;
    settings.qts = true;
    settings.reserve = true;
    settings.history = true;
    Configure(settings);
    backoffice::BackOffice& back = Online();
    Player& player = ThePlayer();
    // The figures behind the 12 that appears twice below. They are set again before the refused
    // start, because the answer of the first start brings new balances that replace them.
    Peer::SetBackOffice(player, xmoney("20"), xmoney("4"), xmoney("2"));
    // -1 stands for no amount recorded; a plain 0 could be a real amount.
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmountAtGameStart()), "-1.0000000000");

    const std::string balance =
        "QTS.AccountBalance = 14, 4\nQTS.CasinoBalance = 3, 1\nQTS.BuyinLimits = 1, 50\nQTS.MaxBuyIn = FALSE\n";
    // Texts 4 and 5 of the answer frame the game id in the transfer message: T-4, then 7, then x5.
    // The transfer id and the new balance are published before the success.
    EXPECT_EQ(
        Exchange("StartGame", "StartGame = OK, t1, t2, t3, T-4, x5, t6\n" + balance,
                 [&] { return player.StartGame(7, 0, 0, xmoney("3"), false); }),
        (Names{"Player.Balance.Updated 4.00", "GameExecuter.EBOTransferId T-4 7 x5", "GameExecuter.StartGameSuccess"}));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 7);
    // The amount is still the one from the figures before the start; the balances that came with
    // the answer do not change it.
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmountAtGameStart()), "12.0000000000");  // (20 + 4) / 2
    EXPECT_EQ(AmountText(player.GetQtsReservedAmount()), "4.0000000000");                       // the chips in the game
    EXPECT_EQ(AmountText(player.GetTotalBalance()), "4.0000000000");

    // The balance during the session asks for no game's bonus.
    back.Hold("QTSGetBalanceInfo");
    ASSERT_TRUE(player.QTSGetBalanceInfo(12, false));
    ASSERT_TRUE(Run([&] { return back.HeldCount("QTSGetBalanceInfo") == 1; }));
    // Game 12 was asked for, but the last value in the packet is 0 because a game session is open.
    EXPECT_EQ(LastRequest("QTSGetBalanceInfo"), (Names{"QTSGetBalanceInfo=TRUE,FALSE,0"}));
    // The answer stays held, so the wait is stopped by hand. The end of the game below has to send
    // a balance request of its own, which the running wait would prevent.
    Peer::TimerOf(player, Waiting::QTSGetBalanceInfo).Stop();

    // The table ends at the main server's navigator; the session closes.
    ASSERT_TRUE(player.GameFinished());
    ASSERT_TRUE(Run([&] { return back.Requests("Navigator").size() == 1; }));
    EXPECT_EQ(LastRequest("Navigator"), (Names{"Navigator=0,6,0"}));
    // Two, because the balance request from the session is still held next to the new one.
    ASSERT_TRUE(Run([&] { return back.HeldCount("QTSGetBalanceInfo") == 2; }));
    EXPECT_FALSE(player.GetReciveEndgamesession());
    // Neither balance request has been answered at this point, yet the wait returns true and
    // leaves the session closed: no game id and no recorded amount.
    ASSERT_TRUE(player.QTSWaitForEndGameSession(true));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 0);
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmountAtGameStart()), "-1.0000000000");

    // A refused start: no session, the lobby balance shown again.
    Peer::SetBackOffice(player, xmoney("20"), xmoney("4"), xmoney("2"));
    // The failure is told first; then come the lobby balance, again (20 + 4) / 2 = 12, and a
    // transfer message without values, in contrast to the one with T-4 above.
    EXPECT_EQ(Exchange("StartGame", "StartGame = Closed, t1, t2, t3, t4, t5, t6\n",
                       [&] { return player.StartGame(8, 0, 0, xmoney("3"), false); }),
              (Names{"GameExecuter.StartGameFailed Closed t1 t2 t3 t6", "Player.Balance.Updated 12.00",
                     "GameExecuter.EBOTransferId"}));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 0);
    EXPECT_EQ(AmountText(player.GetQtsEffectiveReservedAmountAtGameStart()), "-1.0000000000");
    // Game 8 is in the list although its start was refused: a table game is entered when the start
    // is sent, not when it succeeds. The newest stands first.
    EXPECT_EQ(player.GetRecentGames(), (Ids{8, 7}));

    // An "OK" without the balance items is a failure.
    EXPECT_EQ(Exchange("StartGame", "StartGame = OK, t1, t2, t3, t4, t5, t6\n",
                       [&] { return player.StartGame(9, 0, 0, xmoney("3"), false); })
                  .front(),
              "GameExecuter.StartGameFailed OK t1 t2 t3 t6");
    EXPECT_TRUE(Logged("WaitingForStartGame(): missing items in response"));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 0);
}

// ---- the instant start ----

TEST_F(PlayerGamesTest, TheInstantStartPacket) {
    struct Case {
        const char* name;
        bool qts;
        std::string sessionId;
        Names items;
        int32_t qtsGameId;
    };
    // With a session id to resume, a QTS client sends that id in place of the two buy-in items. A
    // client without QTS sends neither, even when a session id is passed in.
    const std::vector<Case> cases = {
        {"QTS client", true, "", {"StartInstantGame=4", "QTS.BuyinAmount=2,TRUE", "QTS.GetMaxBuyinFlag=TRUE"}, 4},
        {"QTS client resuming", true, "S-1", {"StartInstantGame=4", "ReconnectSessionId=S-1"}, 4},
        {"not a QTS client", false, "S-1", {"StartInstantGame=4"}, 0},
    };
    Online();
    office->Hold("StartInstantGame");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamesSettings settings;
        settings.qts = c.qts;
        Configure(settings);
        // As with the table starts, the answers stay held, so the wait of the previous pass has to
        // be stopped before a new start can go out.
        Peer::TimerOf(ThePlayer(), Waiting::StartInstantGame).Stop();
        // Set to 3 so that the 0 expected after the start shows that the start has cleared the
        // funds.
        ThePlayer().SetInstantGameFunds(xmoney("3"));
        std::string sessionId = c.sessionId;
        const size_t before = office->Requests("StartInstantGame").size();
        ASSERT_TRUE(ThePlayer().StartInstantGame(4, xmoney("2"), true, sessionId));
        ASSERT_TRUE(Run([&] { return office->Requests("StartInstantGame").size() == before + 1; }));
        EXPECT_EQ(LastRequest("StartInstantGame"), c.items);
        EXPECT_EQ(ThePlayer().GetQtsCurrentGameId(), c.qtsGameId);
        EXPECT_EQ(AmountText(ThePlayer().GetInstantGameFunds()), "0.0000000000");
        // Unlike a table game, an instant game is not entered in the recent games on sending; that
        // happens on an "OK" answer, as the next test shows.
        EXPECT_TRUE(ThePlayer().GetRecentGames().empty());
        Peer::SetQtsCurrentGameId(ThePlayer(), 0);
    }
}

// Every answer reaches the game executer; a failed one ends the session.
TEST_F(PlayerGamesTest, TheInstantStartAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        Names messages;
        bool replaying;
        const char* log;
    };
    const std::string config = "ServerConfig = host, 8080, path, 2, five, six\n";
    // The executer is told the result "OK" and three empty texts. The last two cases use this text
    // after the message of the recent games, which is published before the missing item is
    // noticed.
    const Names failed = {"GameExecuter.StartGameFailed OK   "};
    // The buy-in is cut to two decimals, not rounded: 12.349 becomes 12.34, where rounding would
    // give 12.35. A missing token or session id stays as an empty argument, hence the two spaces
    // in "1.00  S-9" and the space at the end after "tok". The cases without server values or
    // buy-in publish no transfer message, while the refusals do.
    const std::vector<Case> cases = {
        {"started",
         "StartInstantGame = 4, OK\n" + config + "QTS.BuyinAmount = 12.349\nToken = tok\n",
         {"Player.AddRecentGame.Done 0", "GameExecuter.StartInstantGame 4 host 8080 path 2 five six 12.34 tok ",
          "GameExecuter.EBOTransferId"},
         false,
         nullptr},
        {"started, resuming",
         "StartInstantGame = 4, OK\n" + config + "QTS.BuyinAmount = 1\nReconnectSessionId = S-9\n",
         {"Player.AddRecentGame.Done 0", "GameExecuter.StartInstantGame 4 host 8080 path 2 five six 1.00  S-9",
          "GameExecuter.EBOTransferId"},
         true,
         nullptr},
        {"game disabled",
         "StartInstantGame = 4, GameDisabled\n",
         {"GameExecuter.StartGameFailed GameDisabled   ", "GameExecuter.EBOTransferId"},
         false,
         nullptr},
        {"another refusal",
         "StartInstantGame = 4, Maintenance\n",
         {"GameExecuter.StartGameFailed Maintenance   ", "GameExecuter.EBOTransferId"},
         false,
         nullptr},
        {"unreadable",
         "StartInstantGame = x\n",
         {"GameExecuter.StartGameFailed unknown   ", "GameExecuter.EBOTransferId"},
         false,
         nullptr},
        {"no server values",
         "StartInstantGame = 4, OK\nQTS.BuyinAmount = 1\n",
         {"Player.AddRecentGame.Done 0", failed[0]},
         false,
         "WaitingForStartInstantGame(): missing ServerConfig item in response"},
        {"no buy-in",
         "StartInstantGame = 4, OK\n" + config,
         {"Player.AddRecentGame.Done 0", failed[0]},
         false,
         "WaitingForStartInstantGame(): missing QTS.MaxBuyInAmount item in response"},
    };
    GamesSettings settings;
    settings.qts = true;
    settings.history = true;
    Configure(settings);
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string none;
        // An amount other than -1 is put in, so that the -1 checked after a failure proves that
        // the failure cleared it.
        Peer::SetEffectiveReservedAmountAtGameStart(ThePlayer(), xmoney("5"));
        EXPECT_EQ(Exchange("StartInstantGame", c.answer,
                           [&] { return ThePlayer().StartInstantGame(4, xmoney("1"), false, none); }),
                  c.messages);
        // Told from the expected messages instead of a field of its own: a start that worked has
        // three of them, with the one carrying the server values second.
        const bool started = c.messages.size() == 3 && c.messages[1].rfind("GameExecuter.StartInstantGame", 0) == 0;
        EXPECT_EQ(ThePlayer().GetQtsCurrentGameId(), started ? 4 : 0);
        if (!started) {
            EXPECT_EQ(AmountText(Peer::EffectiveReservedAmountAtGameStart(ThePlayer())), "-1.0000000000");
        }
        // The start passes an empty session id in each case, so replaying follows from the
        // ReconnectSessionId in the answer, which the second case alone has.
        EXPECT_EQ(ThePlayer().InInstantReconnectReplaying(), c.replaying);
        if (c.log) {
            EXPECT_TRUE(Logged(c.log));
        }
        // Ends the session, so that the next case does not begin with game 4 still recorded as the
        // current one.
        ASSERT_TRUE(ThePlayer().EndInstantGame());
    }
    // Four of the answers entered game 4, and it is listed once.
    EXPECT_EQ(ThePlayer().GetRecentGames(), (Ids{4}));
}

TEST_F(PlayerGamesTest, EndingAnInstantGame) {
    GamesSettings settings;
    settings.qts = true;
    Configure(settings);
    backoffice::BackOffice& back = Online();
    back.Hold("QTSGetBalanceInfo");
    Peer::SetQtsCurrentGameId(ThePlayer(), 4);
    // The id is cleared inside the call; the balance request reaches the back office later and
    // stays held there. An instant game has no Navigator packet, in contrast to a table game.
    ASSERT_TRUE(ThePlayer().EndInstantGame());
    EXPECT_EQ(ThePlayer().GetQtsCurrentGameId(), 0);
    ASSERT_TRUE(Run([&] { return back.HeldCount("QTSGetBalanceInfo") == 1; }));
    Settle();
    EXPECT_EQ(back.RequestItems(), (Names{"QTSGetBalanceInfo"}));  // nothing else went out
}

// ---- the web start and end ----

TEST_F(PlayerGamesTest, TheWebStart) {
    GamesSettings settings;
    settings.qts = true;
    Configure(settings);
    backoffice::BackOffice& back = Online();
    // A web start needs the module name from the game list, so a game that is not there is refused
    // before anything is sent and before a wait begins.
    EXPECT_FALSE(ThePlayer().StartWebGame(6));
    EXPECT_TRUE(Logged("StartWebGame(): game 6 is not in the game list"));
    EXPECT_FALSE(Active(Waiting::StartWebGame));

    // Replaying is set from the first poll on, before any answer.
    back.Hold("StartWebGame");
    ThePlayer().SetWebGameFunds(xmoney("2"));
    // Straight after the call replaying is still false; it turns true in the frames below while
    // the answer is held.
    ASSERT_TRUE(ThePlayer().StartWebGame(5));
    EXPECT_FALSE(ThePlayer().InWebReconnectReplaying());
    ASSERT_TRUE(Run([&] { return back.HeldCount("StartWebGame") == 1; }));
    Settle();
    EXPECT_TRUE(ThePlayer().InWebReconnectReplaying());
    // Game id, language, module name and an empty fourth value.
    EXPECT_EQ(LastRequest("StartWebGame"), (Names{"StartWebGame=5,en,webslot,"}));
    EXPECT_EQ(ThePlayer().GetQtsCurrentGameId(), 5);
    EXPECT_EQ(AmountText(ThePlayer().GetWebGameFunds()), "0.0000000000");
    // The start has set the web funds to 0, so 1.5 is exactly what was added. Web and instant
    // funds are kept apart: each shows its own sum.
    ThePlayer().AddFundsToWebGame(xmoney("1.5"));
    ThePlayer().AddFundsToInstantGame(xmoney("2.5"));
    EXPECT_EQ(AmountText(ThePlayer().GetWebGameFunds()), "1.5000000000");
    EXPECT_EQ(AmountText(ThePlayer().GetInstantGameFunds()), "2.5000000000");

    struct Case {
        const char* name;
        std::string answer;
        Names messages;
        int32_t qtsGameId;
    };
    // A "ServerConfig" with a value of 501 characters is treated as if the item were missing. Both
    // cases end in a failure that carries the result "OK" and clear the current game, although the
    // game has already gone into the recent list.
    const std::vector<Case> cases = {
        {"started",
         "StartWebGame = 5, OK\nServerConfig = url1, url2\n",
         {"Player.AddRecentGame.Done 0", "GameExecuter.StartWebGame 5 url1 url2"},
         5},
        {"refused", "StartWebGame = 5, Closed\n", {"GameExecuter.StartGameFailed Closed   "}, 0},
        {"no server values",
         "StartWebGame = 5, OK\n",
         {"Player.AddRecentGame.Done 0", "GameExecuter.StartGameFailed OK   "},
         0},
        {"a server value too long",
         "StartWebGame = 5, OK\nServerConfig = url1, " + std::string(501, 'u') + "\n",
         {"Player.AddRecentGame.Done 0", "GameExecuter.StartGameFailed OK   "},
         0},
    };
    back.Release("StartWebGame");  // unanswered
    // The first start got no answer, so its wait is ended by hand; otherwise the start in the
    // first exchange would not go out and the exchange would wait in vain.
    Peer::TimerOf(ThePlayer(), Waiting::StartWebGame).Stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange("StartWebGame", c.answer, [] { return ThePlayer().StartWebGame(5); }), c.messages);
        EXPECT_EQ(ThePlayer().GetQtsCurrentGameId(), c.qtsGameId);
        EXPECT_FALSE(Active(Waiting::StartWebGame));
    }
    EXPECT_TRUE(Logged("WaitingForStartWebGame(): missing ServerConfig item in response"));
}

// The id of the game is taken and cleared before anything else is asked.
TEST_F(PlayerGamesTest, EndingAWebGame) {
    Player& player = ThePlayer();
    // The id is set before each of the three calls, because each call clears it, also the two that
    // return false. A failed end therefore cannot be repeated for the same game.
    Peer::SetQtsCurrentGameId(player, 5);
    EXPECT_FALSE(player.EndWebGame());
    EXPECT_TRUE(Logged("EndWebGame(): not logged in"));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 0);

    backoffice::BackOffice& back = Online();
    Peer::SetQtsCurrentGameId(player, 6);  // not in the game list
    EXPECT_FALSE(player.EndWebGame());
    EXPECT_TRUE(Logged("EndWebGame(): game 6 is not in the game list"));
    EXPECT_EQ(player.GetQtsCurrentGameId(), 0);

    back.AnswerText("EndVaskSession", "EndVaskSessionInfo = 0, done\n");
    Peer::SetQtsCurrentGameId(player, 5);
    ASSERT_TRUE(player.EndWebGame());
    EXPECT_FALSE(player.InWebReconnectReplaying());
    ASSERT_TRUE(Run([&] { return back.Requests("EndVaskSession").size() == 1; }));
    // The player's id, the language and the module name go out; the game id itself is not in the
    // packet.
    EXPECT_EQ(LastRequest("EndVaskSession"), (Names{"EndVaskSession=4711,en,webslot"}));
    // The wait ends when the client has read the answer, whose item is called EndVaskSessionInfo,
    // not EndVaskSession.
    ASSERT_TRUE(Run([] { return !Active(Waiting::EndWebGame); }));
}

TEST_F(PlayerGamesTest, TheEndOfATableGameAtAUserHandler) {
    backoffice::BackOffice& back = Online();
    // With this server type the end of a table game goes out as a GameFinished item without
    // values, not as the Navigator packet seen in AQtsGameSessionFromStartToEnd.
    common::ConnectionTestPeer::SetServerType(Conn(), 2);
    ASSERT_TRUE(ThePlayer().GameFinished());
    ASSERT_TRUE(Run([&] { return back.Requests("GameFinished").size() == 1; }));
    EXPECT_EQ(LastRequest("GameFinished"), (Names{"GameFinished="}));
}

// ---- the reconnect information ----

TEST_F(PlayerGamesTest, TheReconnectInfoAnswers) {
    struct Case {
        const char* name;
        std::string answer;
        Names messages;
        int32_t tournamentId;
        const char* reserved;
    };
    const std::string success = "ReconnectAnswer\nSuccess = 12.5, 44, Poker\n";
    // An answer with a TournamentReconnect item clears the reserved amount of 8, whether its value
    // is 0 or 5; an answer without the item leaves it. The tournament id is 0 for value 0 and for
    // a missing item, and -1 for value 5. The refusals leave the amount alone.
    const std::vector<Case> cases = {
        {"tournament 0", success + "TournamentReconnect = 0\n", {"Player.GetReconnectInfo.Success"}, 0, "0.0000000000"},
        {"no tournament", success, {"Player.GetReconnectInfo.Success"}, 0, "8.0000000000"},
        {"tournament 5",
         success + "TournamentReconnect = 5\n",
         {"Player.GetReconnectInfo.Success"},
         -1,
         "0.0000000000"},
        {"refused with a text",
         "ReconnectAnswer\nMessage = \"gone away\"\n",
         {"Player.GetReconnectInfo.Failed gone away"},
         -1,
         "8.0000000000"},
        {"refused", "ReconnectAnswer\n", {"Player.GetReconnectInfo.Failed"}, -1, "8.0000000000"},
    };
    GamesSettings settings;
    settings.qts = true;
    settings.reserve = true;
    Configure(settings);
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the cases with a tournament item clear it.
        ThePlayer().SetQtsReservedAmount(xmoney("8"));
        EXPECT_EQ(Exchange("GetReconnectInfo", c.answer, [] { return ThePlayer().RequestReconnectInfo(); }),
                  c.messages);
        EXPECT_EQ(ThePlayer().GetReconnectTournamentId(), c.tournamentId);
        EXPECT_EQ(AmountText(ThePlayer().GetQtsReservedAmount()), c.reserved);
    }
    // The two last cases were refusals, so these values come from an earlier success: a refusal
    // does not wipe the amount, game and name.
    EXPECT_EQ(AmountText(ThePlayer().GetReconnectAmount()), "12.5000000000");
    EXPECT_EQ(ThePlayer().GetReconnectGameId(), 44);
    EXPECT_EQ(ThePlayer().GetReconnectGameName(), "Poker");
}

TEST_F(PlayerGamesTest, RecreatingAndDeletingTheReconnect) {
    struct Case {
        const char* name;
        std::string answer;
        Names messages;
        int32_t tournamentId;
    };
    // The third value of "Success" is the table type, and it decides whether TournamentId is used.
    // Type 2 takes over the 77, type 1 ignores the same item, and type 12 without the item gives 0
    // instead of keeping the 77 of the case before. A name of 201 characters makes the whole
    // answer a failure. A failure without a text still has an empty argument, hence the space
    // after "Failed".
    const std::vector<Case> cases = {
        {"tournament table",
         "ReconnectCreated\nSuccess = 31, 44, 2, 0, Poker\nTournamentId = 77\n",
         {"Player.CreateReconnect.Success"},
         77},
        {"sit and go lobby without its id",
         "ReconnectCreated\nSuccess = 31, 44, 12, 0, Poker\n",
         {"Player.CreateReconnect.Success"},
         0},
        {"cash table",
         "ReconnectCreated\nSuccess = 31, 44, 1, 0, Poker\nTournamentId = 77\n",
         {"Player.CreateReconnect.Success"},
         0},
        {"refused with a text", "ReconnectCreated\nMessage = closed\n", {"Player.CreateReconnect.Failed closed"}, 0},
        {"refused", "ReconnectCreated\n", {"Player.CreateReconnect.Failed "}, 0},
        {"name too long",
         "ReconnectCreated\nSuccess = 31, 44, 2, 0, " + std::string(201, 'n') + "\n",
         {"Player.CreateReconnect.Failed "},
         0},
    };
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange("RestoreReconnect", c.answer, [] { return ThePlayer().CreateReconnect(); }), c.messages);
        EXPECT_EQ(ThePlayer().GetReconnectTournamentId(), c.tournamentId);
    }
    // The last success was the cash table. The answer with the overlong name had type 2, so the
    // type still being cash shows that a failed answer does not overwrite the stored table.
    EXPECT_EQ(ThePlayer().GetReconnectTableId(), 31);
    EXPECT_EQ(ThePlayer().GetReconnectTableType(), TABLETYPE_CASH);

    EXPECT_EQ(Exchange("DeleteReconnect", "DeleteReconnect\n", [] { return ThePlayer().DeleteReconnect(); }),
              (Names{"Player.DeleteReconnect.Success"}));
}

// The entries: game id 0 left out, the first of two with one date kept,
// stamps of 14 digits, the game's module name where the list has it.
TEST_F(PlayerGamesTest, TheInterruptedInstantGames) {
    backoffice::BackOffice& back = Online();
    // Of the six entries S-1 and S-4 remain. S-2 has game id 0, S-3 has the date of S-1, and S-5,
    // which follows an item of another name, is not taken over either.
    const std::string answer =
        "InstantReconnectInfo\n"
        "GetGameInfo = 5, 1.5, 20261215160000, S-1\n"
        "GetGameInfo = 0, 2, 20261215170000, S-2\n"
        "GetGameInfo = 9, 3, 20261215160000, S-3\n"
        "GetGameInfo = 9, 4, \"42\", S-4\n"
        "Other = 1\n"
        "GetGameInfo = 8, 5, 7, S-5\n";
    EXPECT_EQ(Exchange("GetInstantReconnectInfo", answer, [] { return ThePlayer().RequestInstantReconnectInfo(); }),
              (Names{"Player.InstantReconnectInfo.Done"}));
    const Player::InstantReconnectList& list = ThePlayer().GetInstantReconnectInfo();
    ASSERT_EQ(list.size(), 2u);
    // The list is keyed by the date read as a number. Fourteen digits do not fit into 32 bits,
    // hence the long long literal.
    const Player::InstantReconnectInfo& first = list.at(20261215160000LL);
    EXPECT_EQ(first.gameId, 5);
    EXPECT_EQ(AmountText(first.pendingBet), "1.5000000000");
    EXPECT_EQ(first.time, 20261215160000LL);
    EXPECT_EQ(first.sessionId, "S-1");
    EXPECT_EQ(first.gameName, "webslot");
    // The entry with the short date is found under the number 42. Its game 9 is not in the game
    // list, so the name is empty and the entry is kept all the same.
    EXPECT_EQ(list.at(42).gameName, "");
    // The entry left out is still written to the log, with its bet shown to two decimals.
    EXPECT_TRUE(Logged("InstantReconnectInfo : gameID 0, pendingBet: 2.00, date: 20261215170000, sessionId : 'S-2'"));

    // An answer without entries: an empty list, and no "Done".
    EXPECT_TRUE(Exchange("GetInstantReconnectInfo", "InstantReconnectInfo\n", [] {
                    return ThePlayer().RequestInstantReconnectInfo();
                }).empty());
    // The new answer replaces the list: the two entries from before are gone.
    EXPECT_TRUE(ThePlayer().GetInstantReconnectInfo().empty());

    // Asked twice while waiting: one request.
    back.Hold("GetInstantReconnectInfo");
    ASSERT_TRUE(ThePlayer().RequestInstantReconnectInfo());
    // The repeated request returns true although nothing is sent, unlike the requests for the
    // three game lists, which return false while they wait.
    ASSERT_TRUE(ThePlayer().RequestInstantReconnectInfo());
    Settle();
    EXPECT_EQ(back.HeldCount("GetInstantReconnectInfo"), 1);
}

// ---- featured, recent and favourite games ----

TEST_F(PlayerGamesTest, TheRecentGamesFollowTheStarts) {
    GamesSettings settings;
    settings.maxRecent = 3;
    Configure(settings);
    Player& player = ThePlayer();
    for (int id : {9, 3, 7}) player.AddRecentGame(id);
    // The newest stands first. Adding 9 again moves it to the front without a second entry, and
    // adding 5 to the full list 9, 7, 3 pushes out 3 at the end.
    EXPECT_EQ(player.GetRecentGames(), (Ids{7, 3, 9}));
    player.AddRecentGame(9);
    EXPECT_EQ(player.GetRecentGames(), (Ids{9, 7, 3}));
    player.AddRecentGame(5);
    EXPECT_EQ(player.GetRecentGames(), (Ids{5, 9, 7}));
    // The messages are queued and this test runs no frames, so the queue is emptied by hand before
    // the recorder can have anything.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages().back(), "Player.AddRecentGame.Done 0");

    // A negative maximum counts as 0.
    settings.maxRecent = -2;
    Configure(settings);
    // With room for no games, adding 4 leaves the list empty: the three games from before are
    // dropped too, not just the new one.
    player.AddRecentGame(4);
    EXPECT_TRUE(player.GetRecentGames().empty());
}

TEST_F(PlayerGamesTest, TheThreeLists) {
    struct Case {
        const char* name;
        const char* request;
        Waiting waiting;
        std::function<bool()> ask;
        std::string answer;
        Names sent;
        Ids list;
        const char* done;
    };
    Player& player = ThePlayer();
    // The lists are read by numbered names, not by position. Featured stops at the missing Game4,
    // so 40 is not read, and 30, 10, 20 come out sorted. Recent takes PlayedGame1 before
    // PlayedGame2, giving 12, 9, and passes over Game3, which has another name. Favourites stop at
    // the unreadable Game2, so the 4 after it is lost.
    const std::vector<Case> cases = {
        {"featured, sorted, up to the first gap",
         "GetFeaturedGames",
         Waiting::FeaturedGames,
         [&] { return player.RequestFeaturedGames(); },
         "GetFeaturedGames\nGame1 = 30\nGame2 = 10\nGame3 = 20\nGame5 = 40\n",
         {"GetFeaturedGames="},
         {10, 20, 30},
         "Player.GetFeaturedGames.Done"},
        {"recent, in the answer's order",
         "GetRecentPlayedGames",
         Waiting::RecentGames,
         [&] { return player.RequestRecentGames(); },
         "GetRecentPlayedGames\nPlayedGame2 = 9\nPlayedGame1 = 12\nGame3 = 4\n",
         {"GetRecentPlayedGames=5"},
         {12, 9},
         "Player.GetRecentPlayedGames.Done"},
        {"favourites, an unreadable id ends them",
         "GetFavoriteGames",
         Waiting::FavoriteGames,
         [&] { return player.RequestFavoriteGames(); },
         "GetFavoriteGames\nGame1 = 3\nGame2 = x\nGame3 = 4\n",
         {"GetFavoriteGames=3"},
         {3},
         "Player.GetFavoriteGames.Done"},
        {"favourites, none",
         "GetFavoriteGames",
         Waiting::FavoriteGames,
         [&] { return player.RequestFavoriteGames(); },
         "GetFavoriteGames\n",
         {"GetFavoriteGames=3"},
         {},
         "Player.GetFavoriteGames.Done"},
    };
    Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(c.request, c.answer, c.ask), (Names{c.done}));
        EXPECT_EQ(LastRequest(c.request), c.sent);
        EXPECT_FALSE(Active(c.waiting));
        const Ids& list = c.waiting == Waiting::FeaturedGames ? player.GetFeaturedGames()
                          : c.waiting == Waiting::RecentGames ? player.GetRecentGames()
                                                              : player.GetFavoriteGames();
        EXPECT_EQ(list, c.list);
    }
    // The later answers for the favourites must not have touched the other two lists.
    EXPECT_EQ(player.GetFeaturedGames(), (Ids{10, 20, 30}));
    EXPECT_EQ(player.GetRecentGames(), (Ids{12, 9}));

    // Asked again while waiting: the list is emptied, false, nothing sent.
    office->Hold("GetRecentPlayedGames");
    ASSERT_TRUE(player.RequestRecentGames());
    // Game 6 is added during the wait so that the list has an entry. The empty list after the next
    // call then shows that the repeated request emptied it, even though it returned false.
    player.AddRecentGame(6);
    EXPECT_FALSE(player.RequestRecentGames());
    EXPECT_TRUE(player.GetRecentGames().empty());
    ASSERT_TRUE(player.RequestFeaturedGames());
    EXPECT_FALSE(player.RequestFeaturedGames());
}

TEST_F(PlayerGamesTest, AddingAndRemovingFavourites) {
    Player& player = ThePlayer();
    backoffice::BackOffice& back = Online();
    // Fills the list with 3 and 4, which leaves room for one more under the maximum of 3.
    EXPECT_EQ(Exchange("GetFavoriteGames", "GetFavoriteGames\nGame1 = 3\nGame2 = 4\n",
                       [&] { return player.RequestFavoriteGames(); }),
              (Names{"Player.GetFavoriteGames.Done"}));

    EXPECT_FALSE(player.AddFavoriteGame(3));  // already a favourite
    EXPECT_EQ(Exchange("AddFavoriteGame", "AddFavoriteGame = OK, 8\n", [&] { return player.AddFavoriteGame(8); }),
              (Names{"Player.AddingFavoriteGame.Done 8"}));
    EXPECT_EQ(LastRequest("AddFavoriteGame"), (Names{"AddFavoriteGame=8"}));
    EXPECT_EQ(player.GetFavoriteGames(), (Ids{3, 4, 8}));
    EXPECT_TRUE(player.IsGameFavorite(8));
    EXPECT_FALSE(player.AddFavoriteGame(9));  // full: three of three
    Settle();
    // One request for the three calls: the duplicate 3 and the 9 that found the list full were
    // both refused in the client.
    EXPECT_EQ(back.Requests("AddFavoriteGame").size(), 1u);

    // Removed before the answer; a refusal leaves it removed.
    back.Hold("RemoveFavoriteGame");
    back.AnswerText("RemoveFavoriteGame", "RemoveFavoriteGame = NO, 4\n");
    ASSERT_TRUE(player.RemoveFavoriteGame(4));
    // Game 4 is gone while its request is still on the way. Because of that the second call for 4
    // fails as well, and the failed call for 3 leaves 3 in the list.
    EXPECT_EQ(player.GetFavoriteGames(), (Ids{3, 8}));
    EXPECT_FALSE(player.RemoveFavoriteGame(3));  // its request waits
    EXPECT_FALSE(player.RemoveFavoriteGame(4));  // not a favourite
    ASSERT_TRUE(Run([&] { return back.HeldCount("RemoveFavoriteGame") == 1; }));
    ClearMessages();
    back.Release("RemoveFavoriteGame");
    ASSERT_TRUE(RunUntilMessages(1));
    EXPECT_EQ(messages(), (Names{"Player.RemoveFavoriteGame.Failed"}));
    EXPECT_EQ(player.GetFavoriteGames(), (Ids{3, 8}));

    struct Case {
        const char* name;
        std::string answer;
        Names messages;
        Ids favourites;
    };
    // The list holds two of three, so 9 passes the checks in the client and each case really sends
    // a request. An answer without values or with a result of 1025 characters publishes no
    // message, neither done nor failed, but it ends the wait, so the next case can send again.
    const std::vector<Case> adds = {
        {"refused", "AddFavoriteGame = FULL, 9\n", {"Player.AddingFavoriteGame.Failed"}, {3, 8}},
        {"without its values", "AddFavoriteGame\n", {}, {3, 8}},
        {"result too long", "AddFavoriteGame = " + std::string(1025, 'r') + ", 9\n", {}, {3, 8}},
    };
    for (const Case& c : adds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange("AddFavoriteGame", c.answer, [&] { return player.AddFavoriteGame(9); }), c.messages);
        EXPECT_EQ(player.GetFavoriteGames(), c.favourites);
        EXPECT_FALSE(Active(Waiting::AddFavoriteGame));
    }
    EXPECT_EQ(
        Exchange("RemoveFavoriteGame", "RemoveFavoriteGame = OK, 8\n", [&] { return player.RemoveFavoriteGame(8); }),
        (Names{"Player.RemoveFavoriteGame.Done 8"}));
}

}  // namespace
