// The host's game executer with the demo wheel's module, headless on the
// manual clock: the practice start through the start-up task and its
// messages, a start that waits for the downloader, the table polled every
// frame and its rounds booked in the file database, an autoplay that ends
// by itself, games that cannot start, and a standalone table server joined
// with the player's token (a forged one is refused).
#include "demo/host/gameexecuter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "tests/lobbykit/playerpeer.h"
#include "tests/platform/peers.h"
#include "tests/support/guibench.h"
#include "timer/timer.h"

namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

constexpr char kNewGame[] = "GameExecuter.NewGame 31 2 1 1 0 -1 0 0 0 0";
constexpr char kKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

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
    static void Send(const std::string& text) {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message::CommandLineToMessage(text));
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

// An online start whose answer does not come: the user process of practice
// play, reached in the process, answers neither the game start nor, for a
// player it has not logged in, the table. Each wait ends after its time
// with "NoAnswer" and leaves the executer ready; the table's start-up that
// waited ends with it.
TEST_F(GameExecuterTest, AnOnlineStartThatTheCasinoDoesNotAnswerEndsAfterItsTime) {
    AsAnna([&] {
        Send("Connection.ConnectLocal");
        host::GameExecuter executer(false, [] { return false; });
        ASSERT_TRUE(RunUntil(executer, [] { return common::Connection::Instance().GetInfoNode() != nullptr; }));
        const std::string noAnswer = "GameExecuter.GameLoadFailed NoAnswer";
        // How long the executer waited, on the test's clock.
        const auto waited = [&] {
            const uint64_t start = platform::GetClock().MonotonicMs();
            EXPECT_TRUE(RunUntil(executer, [&] { return executer.IsIdle(); }, 4000)) << LogText();
            return platform::GetClock().MonotonicMs() - start;
        };

        // The game start goes unanswered.
        Send(kNewGame);
        Step(executer);
        ASSERT_FALSE(executer.IsIdle());
        uint64_t ms = waited();
        EXPECT_GE(ms, host::GameExecuter::kAnswerMs);
        EXPECT_LT(ms, host::GameExecuter::kAnswerMs + 1000);
        for (int i = 0; i < 3; ++i) Step(executer);
        EXPECT_EQ(recorder->seen, (Messages{kNewGame, noAnswer}));

        // The start is answered (the player's start still waits for its
        // first answer and sends nothing again), the table goes unanswered.
        recorder->seen.clear();
        Send(kNewGame);
        Send("GameExecuter.StartGameSuccess");
        Step(executer);
        ASSERT_FALSE(executer.IsIdle());
        EXPECT_TRUE(common::TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));
        ms = waited();
        EXPECT_GE(ms, host::GameExecuter::kAnswerMs);
        EXPECT_LT(ms, host::GameExecuter::kAnswerMs + 1000);
        for (int i = 0; i < 3; ++i) Step(executer);
        EXPECT_EQ(recorder->seen, (Messages{kNewGame, "GameExecuter.StartGameSuccess", noAnswer}));
        EXPECT_FALSE(common::TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));
        EXPECT_NE(LogText().find("could not start: the casino did not answer with a table"), std::string::npos);
    });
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

}  // namespace
