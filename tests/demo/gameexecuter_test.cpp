// The host's game executer with the demo wheel's module, headless on the
// manual clock: the practice start through the start-up task and its
// messages, a start that waits for the downloader, the table polled every
// frame and its rounds booked in the file database, an autoplay that ends
// by itself, games that cannot start, and a standalone table server joined
// with the player's token (a forged one is refused). Online starts and
// tables that the casino answers too late, against the scripted back office.
#include "demo/host/gameexecuter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/client/clienttablebase.h"
#include "db/dbconn.h"
#include "demo/games/wheel/wheelrules.h"
#include "demo/host/gamemodule.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/tasks/taskmanager.h"
#include "platform/clock.h"
#include "tests/common/inchild.h"
#include "tests/common/standaloneconfig.h"
#include "tests/demo/wheelcasino.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/gamelistpeer.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/platform/peers.h"
#include "tests/support/guibench.h"
#include "timer/timer.h"

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

constexpr char kNewGame[] = "GameExecuter.NewGame 31 2 1 1 0 -1 0 0 0 0";
constexpr char kKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Sends a message as a command line writes it ("Name arg ...").
void Send(const std::string& text) {
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message::CommandLineToMessage(text));
}

// The messages of the game executer and its start-up, in order.
class Recorder : public msgcoord::Subscriber {
public:
    Recorder() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name().rfind("GameExecuter.", 0) == 0) seen.push_back(message.ToString());
    }
    Messages seen;
};

xmoney Net(const std::vector<demo::RoundResult>& results) {
    xmoney net(0);
    for (const demo::RoundResult& r : results) {
        net += r.won;
        net -= r.stake;
    }
    return net;
}

class GameExecuterTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        CClientTableBase::ResetSharedClocks();
        casino.Open();
        const auto options = fs::copy_options::recursive | fs::copy_options::skip_existing;
        fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand" / "xrs", "xrs", options);
        fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "games" / "wheel" / "xrs", "xrs", options);
        // The kit's wheel, and a game whose module is not installed.
        fs::copy_file(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand" / "games.xrs", "games.xrs");
    }
    void TearDown() override {
        CClientTableBase::ResetSharedClocks();
        GuiBenchTest::TearDown();
    }
    // Runs the body in a child, the player logged in as Anna.
    void AsAnna(const std::function<void()>& body) {
        InChild([&] {
            common::Player& player = common::Player::Instance();
            common::PlayerTestPeer::SetId(player, static_cast<int32_t>(casino.ids[0]));
            common::PlayerTestPeer::SetNickname(player, "anna");
            common::PlayerTestPeer::SetLoggedIn(player, true);
            ASSERT_TRUE(common::GameList::Instance().Init(false));
            recorder = std::make_unique<Recorder>();
            body();
        });
    }
    // One frame of the host: messages, alarms, tasks, the game (and the
    // test's table server).
    void Step(host::GameExecuter& executer) {
        clock.Advance(50);
        ::Tick now(true);
        now.Update();
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(now);
        common::TaskManager::Instance().Update();
        common::Connection::Instance().Tick();
        msgcoord::Coordinator::Instance().ProcessQueue();
        executer.Tick();
        Frame();
    }
    bool RunUntil(host::GameExecuter& executer, const std::function<bool()>& done, int steps = 4000) {
        for (int i = 0; i < steps && !done(); ++i) Step(executer);
        return done();
    }
    static size_t Rounds(host::GameExecuter& executer) {
        return executer.GetTable() ? executer.GetTable()->GetResults().size() : 0;
    }

    wheeltest::Casino casino;
    std::unique_ptr<Recorder> recorder;
};

TEST_F(GameExecuterTest, APracticeGameWaitsForTheDownloaderPlaysAndEndsWhenThePlayerLeaves) {
    AsAnna([&] {
        bool downloading = true;
        host::GameExecuter executer(true, [&] { return downloading; });
        Send(kNewGame);
        for (int i = 0; i < 20; ++i) Step(executer);
        EXPECT_EQ(recorder->seen, Messages{kNewGame}) << "no start while the downloader downloads";
        EXPECT_FALSE(executer.IsIdle());

        downloading = false;
        ASSERT_TRUE(RunUntil(executer, [&] { return executer.IsRunning(); })) << LogText();
        // The practice table is made as the practice start-up makes it: table
        // 1 in the file database, owned by the player, play mode 0.
        CDBConn db;
        db.Init();
        c2dbTable table;
        long result = 0;
        ASSERT_EQ(db.GetTableInfo(1, &table, result), 1);
        EXPECT_EQ(table.owner, casino.ids[0]);
        EXPECT_EQ(table.settings[1], 0);
        EXPECT_TRUE(common::Player::Instance().IsPlaying());

        // The player sits down and bets red through the table's window.
        CClientTableBase& client = executer.GetTable()->GetClient();
        client.SetBotMode(1);
        client.SetBotParams(10, 10, wheel::kRed, -1);
        ASSERT_TRUE(RunUntil(executer, [&] { return Rounds(executer) >= 2; }, 20000)) << LogText();
        const std::vector<demo::RoundResult> results = executer.GetTable()->GetResults();
        client.ExitGame();
        ASSERT_TRUE(RunUntil(executer, [&] { return executer.IsIdle(); })) << LogText();
        for (int i = 0; i < 3; ++i) Step(executer);
        EXPECT_EQ(recorder->seen, (Messages{kNewGame, "GameExecuter.GameStartupCommAck 1 1", "GameExecuter.GameStarted",
                                            "GameExecuter.GameExited"}));
        EXPECT_EQ(casino.Cash(casino.ids[0]), wheeltest::kStartCash + Net(results));
        EXPECT_FALSE(common::Player::Instance().IsPlaying());
        EXPECT_NE(LogText().find("Round 2: outcome "), std::string::npos);
    });
}

TEST_F(GameExecuterTest, AnAutoplayEndsTheGameAfterItsRounds) {
    AsAnna([&] {
        host::GameExecuter executer(true, [] { return false; });
        executer.SetAutoplayRounds(3);
        Send(kNewGame);
        ASSERT_TRUE(RunUntil(
            executer, [&] { return !recorder->seen.empty() && recorder->seen.back() == "GameExecuter.GameExited"; },
            20000))
            << LogText();
        const std::vector<demo::RoundResult>& results = executer.GetRounds();
        EXPECT_EQ(results.size(), 3u);
        EXPECT_EQ(casino.Cash(casino.ids[0]), wheeltest::kStartCash + Net(results));
        EXPECT_NE(LogText().find("End: game 31 ended after 3 rounds"), std::string::npos);
    });
}

TEST_F(GameExecuterTest, AGameThatCannotStartIsReportedAndTheExecuterStaysReady) {
    struct Case {
        const char* name;
        bool practice;
        const char* module;  // the catalogue's module of the wheel
        const char* start;
        Messages published;
    };
    const Case cases[] = {
        {"unknown game", true, "wheel.dll", "GameExecuter.NewGame 99",
         {"GameExecuter.NewGame 99", "GameExecuter.GameLoadFailed"}},
        {"module missing", true, "gone.dll", kNewGame,
         {kNewGame, "GameExecuter.GameStartupCommAck 1 1", "GameExecuter.GameLoadFailed"}},
        // Online without a connection nothing is sent: the start fails at once.
        {"online, not connected", false, "wheel.dll", kNewGame,
         {kNewGame, "GameExecuter.GameLoadFailed NoConnection"}},
    };
    const std::string catalogue = testenv::ReadFile("games.xrs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string games = catalogue;
        games.replace(games.find("wheel.dll"), 9, c.module);
        testenv::WriteFile("games.xrs", games);
        AsAnna([&] {
            host::GameExecuter executer(c.practice, [] { return false; });
            Send(c.start);
            for (int i = 0; i < 10; ++i) Step(executer);
            EXPECT_EQ(recorder->seen, c.published) << LogText();
            EXPECT_TRUE(executer.IsIdle());
        });
    }
}

// The wheel's server table as a standalone table server on 127.0.0.1, a
// process of its own; the executer joins it with the player's token, or
// with a token of another key, which the server refuses.
TEST_F(GameExecuterTest, AStandaloneTableIsJoinedWithThePlayersTokenAndAForgedOneIsRefused) {
    constexpr long kStandaloneTable = 5;
    ASSERT_TRUE(wheel::CreatePracticeTable(casino.db, kStandaloneTable, static_cast<unsigned long>(casino.ids[0])));
    for (const bool forged : {false, true}) {
        SCOPED_TRACE(forged ? "forged" : "the player's");
        standalone::WriteConfig(kKey);
        peers::Child server([&](peers::Child& self) {
            // A server of its own runs on the real clock.
            platform::SetClock(nullptr);
            std::unique_ptr<host::GameLibrary> library = host::GameLibrary::Load("wheel.dll");
            if (!library) return 1;
            std::unique_ptr<demo::TableServer> table =
                library->Module().OpenTableServer(kStandaloneTable, casino.ids[0], standalone::kQueue);
            if (!table) return 2;
            testenv::WriteFile("port", std::to_string(table->GetPort()));
            self.Send('p');
            for (;;) {
                ::Tick(true).Update();
                msgcoord::Coordinator::Instance().ProcessQueue();
                if (!table->Poll()) return 3;
            }
        });
        ASSERT_EQ(server.Receive(), 'p');
        const auto port = static_cast<unsigned short>(std::stoi(testenv::ReadFile("port")));
        // The player's process signs with the key it has.
        if (forged) standalone::WriteGamesConfig("TableTokenKey = " + std::string(64, '7') + "\n", 0600);
        AsAnna([&] {
            // Both ends of a connection between processes live on the real
            // clock; the loop is bounded by it, a guard, not a timing.
            platform::SetClock(nullptr);
            host::GameExecuter executer(false, [] { return false; });
            executer.SetAutoplayRounds(1);
            ASSERT_TRUE(executer.JoinTableServer(31, kStandaloneTable, "127.0.0.1", port));
            const std::time_t deadline = std::time(nullptr) + 60;
            while (!executer.IsIdle() && std::time(nullptr) < deadline) Step(executer);
            ASSERT_TRUE(executer.IsIdle()) << LogText();
            for (int i = 0; i < 3; ++i) Step(executer);
            EXPECT_EQ(recorder->seen, (Messages{"GameExecuter.GameStarted", "GameExecuter.GameExited"}));
            EXPECT_EQ(executer.GetRounds().size(), forged ? 0u : 1u) << LogText();
        });
    }
}

// The executer online against the scripted back office, whose answers the
// test holds and releases; the player logged in, the wheel in the game list.
class OnlineStartTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        wheel_.SetGameid(31);
        wheel_.SetDllmodule("wheel.dll");
        common::GameListTestPeer::Add(common::GameList::Instance(), &wheel_);
        recorder = std::make_unique<Recorder>();
    }
    void TearDown() override {
        executer.reset();
        recorder.reset();
        common::GameListTestPeer::Clear(common::GameList::Instance());
        OnlineTest::TearDown();
    }
    // The host's business tick, then its executer.
    void TickBusiness() override {
        common::TaskManager::Instance().Update();
        common::Player::Instance().Tick();
        if (executer) executer->Tick();
    }
    backoffice::BackOffice& LoggedIn() {
        backoffice::BackOffice& back = Online();
        common::Player& player = common::Player::Instance();
        common::PlayerTestPeer::SetLoggedIn(player, true);
        common::PlayerTestPeer::SetId(player, 4711);
        return back;
    }
    static uint64_t Now() { return platform::GetClock().MonotonicMs(); }
    // How long the executer waits from since until it is idle, on the
    // test's clock.
    uint64_t WaitedUntilIdle(uint64_t since) {
        EXPECT_TRUE(Run([&] { return executer->IsIdle(); }, 1000, 100));
        return Now() - since;
    }

    std::unique_ptr<host::GameExecuter> executer;
    std::unique_ptr<Recorder> recorder;

private:
    GamestxtCFVModule wheel_;
};

// The casino answers the game start only after the executer gave it up
// ("NoAnswer" after kAnswerMs). The player's session has stopped waiting
// for it too, so the next start goes out; an answer read for the first
// start before it was given up is not taken for the next. When both answers
// come, in the order of the starts, the first is dropped and the game it
// started is ended at the casino ("Navigator"); the second is the next
// start's, which asks for its table. The table goes unanswered in turn: the
// start is given up after kAnswerMs, its start-up ends and the casino ends
// the game, whose table the player's process leaves.
TEST_F(OnlineStartTest, AStartGivenUpLetsTheNextStartGoOutAndItsLateAnswerIsDropped) {
    backoffice::BackOffice& back = LoggedIn();
    back.AnswerText("StartGame", "StartGame = OK, t1, t2, t3, t4, t5, t6\n");
    back.Hold("StartGame");
    back.Hold("CreateTable");
    executer = std::make_unique<host::GameExecuter>(false, [] { return false; });
    const std::string noAnswer = "GameExecuter.GameLoadFailed NoAnswer";
    const std::string started = "GameExecuter.StartGameSuccess";
    const size_t sent = back.RequestItems().size();

    Send(kNewGame);
    uint64_t since = Now();
    ASSERT_TRUE(Run([&] { return back.HeldCount("StartGame") == 1; }));
    uint64_t ms = WaitedUntilIdle(since);
    EXPECT_GE(ms, host::GameExecuter::kAnswerMs);
    EXPECT_LT(ms, host::GameExecuter::kAnswerMs + 1000);
    EXPECT_FALSE(
        common::PlayerTestPeer::TimerOf(common::Player::Instance(), common::Player::Waiting::StartGame).IsActive())
        << "the player's session waits no longer";

    Send(kNewGame);
    ASSERT_TRUE(Run([&] { return back.HeldCount("StartGame") == 2; })) << "the next start goes out";
    Send(started);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_TRUE(back.Requests("CreateTable").empty());

    EXPECT_EQ(back.Release("StartGame"), 2);
    ASSERT_TRUE(Run([&] { return back.HeldCount("CreateTable") == 1; })) << testenv::ReadFile("logs/log.txt");
    // The table was asked for a frame or two before it arrived.
    since = Now() - 100;
    for (int i = 0; i < 20; ++i) Frame();
    const std::vector<std::string> items = back.RequestItems();
    EXPECT_EQ(std::vector<std::string>(items.begin() + static_cast<long>(sent), items.end()),
              (std::vector<std::string>{"StartGame", "StartGame", "Navigator", "QTSGetBalanceInfo", "CreateTable"}));
    EXPECT_EQ(recorder->seen, (Messages{kNewGame, noAnswer, kNewGame, started, started}));

    recorder->seen.clear();
    ms = WaitedUntilIdle(since);
    EXPECT_GE(ms, host::GameExecuter::kAnswerMs);
    EXPECT_LT(ms, host::GameExecuter::kAnswerMs + 1000);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(recorder->seen, (Messages{noAnswer}));
    EXPECT_FALSE(common::TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));
    EXPECT_EQ(back.Requests("Navigator").size(), 2u);
    EXPECT_TRUE(Logged("could not start: the casino did not answer with a table"));
}

// The casino answers the table only after the executer gave it up: its
// "ProcessCreated" crossed the give-up ("Navigator", which makes the
// player's process leave the table) on the wire, or the casino, told that
// the game ended first, never sends it. A late answer is dropped, so that
// the balance asked for next is answered; the next start's "StartGame"
// answer ends the wait for it, so that the next table's answer is the next
// start's own also when the late one never came. The dropped answer asks
// nothing more of the casino.
TEST_F(OnlineStartTest, ATableAnswerAfterTheTableWasGivenUpIsDroppedAndTheNextAnswersAreTheirOwn) {
    backoffice::BackOffice& back = LoggedIn();
    common::Player& player = common::Player::Instance();
    back.AnswerText("StartGame", "StartGame = OK, t1, t2, t3, t4, t5, t6\n");
    const auto table = [](long id) {
        return [id](CNDRX&, CNDRX& reply) {
            ndrx::NewItem(reply, "ProcessCreated");
            ndrx::NewItem(reply, "Answer", 1L, id);
        };
    };
    const std::string nextTable = "GameExecuter.GameStartupCommAck 1 556";
    const std::string droppedLine = "the answer \"ProcessCreated\" of a request given up came late; it is dropped";
    for (const bool crosses : {true, false}) {
        SCOPED_TRACE(crosses ? "the answer crosses the give-up" : "the casino never sends it");
        executer = std::make_unique<host::GameExecuter>(false, [] { return false; });
        recorder->seen.clear();
        const size_t sent = back.RequestItems().size();
        const size_t dropped = testenv::Count(testenv::ReadFile("logs/log.txt"), droppedLine);
        // The back office leaves the QTS balance unanswered: each game's end
        // asks for it anew.
        common::PlayerTestPeer::TimerOf(player, common::Player::Waiting::QTSGetBalanceInfo).Stop();
        back.Answer("CreateTable", crosses ? backoffice::Reply(table(555)) : nullptr);
        back.Hold("CreateTable");

        Send(kNewGame);
        ASSERT_TRUE(Run([&] { return back.HeldCount("CreateTable") == 1; }));
        ASSERT_TRUE(Run([&] { return executer->IsIdle(); }, 1000, 100));
        EXPECT_EQ(recorder->seen.back(), "GameExecuter.GameLoadFailed NoAnswer");
        EXPECT_EQ(back.Release("CreateTable"), crosses ? 1 : 0);

        back.Answer("CreateTable", table(556));
        const xmoney balance(crosses ? 1250L : 1300L);
        back.Answer("BalanceInfo", [balance](CNDRX&, CNDRX& reply) {
            ndrx::NewItem(reply, "BalanceInfo");
            ndrx::NewItem(reply, "Success", balance, xmoney(0L), balance);
        });
        ASSERT_TRUE(player.RequestBalanceInfo(false, true, false));
        EXPECT_TRUE(Run([&] { return player.GetTotalBalance() == balance; })) << "the balance gets its answer";
        Send(kNewGame);
        EXPECT_TRUE(Run([&] {
            return std::find(recorder->seen.begin(), recorder->seen.end(), nextTable) != recorder->seen.end();
        })) << "the next start takes its own table";
        EXPECT_EQ(std::count_if(recorder->seen.begin(), recorder->seen.end(),
                                [](const std::string& m) { return m.find("GameStartupCommAck") != std::string::npos; }),
                  1);
        EXPECT_EQ(testenv::Count(testenv::ReadFile("logs/log.txt"), droppedLine) - dropped, crosses ? 1u : 0u);
        // Then the back office's table, which is none, cannot be joined.
        const std::vector<std::string> expected{"StartGame",   "CreateTable", "Navigator",  "QTSGetBalanceInfo",
                                                "BalanceInfo", "StartGame",   "CreateTable"};
        const std::vector<std::string> items = back.RequestItems();
        ASSERT_GE(items.size(), sent + expected.size());
        EXPECT_EQ(std::vector<std::string>(items.begin() + static_cast<long>(sent),
                                           items.begin() + static_cast<long>(sent + expected.size())),
                  expected);
        executer.reset();
        for (int i = 0; i < 20; ++i) Frame();
    }
}

}  // namespace
