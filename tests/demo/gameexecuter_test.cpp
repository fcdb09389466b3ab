// The host's game executer on the demo wheel, headless on the manual clock:
// the practice start through the start-up task and its messages, a start
// that waits for the downloader, the tables run every frame and the end of
// the game booked in the file database; games that cannot start.
#include "demo/host/gameexecuter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/client/clienttablebase.h"
#include "db/dbconn.h"
#include "demo/games/wheel/wheelclient.h"
#include "demo/games/wheel/wheelrules.h"
#include "demo/games/wheel/wheelserver.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/player.h"
#include "lobbykit/tasks/taskmanager.h"
#include "tests/common/inchild.h"
#include "tests/demo/wheelcasino.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/guibench.h"
#include "timer/timer.h"

namespace {

using Messages = std::vector<std::string>;
using wheel::WheelClient;

constexpr char kNewGame[] = "GameExecuter.NewGame 31 2 1 1 0 -1 0 0 0 0";

// The wheel as a module of this process: a bot client that bets red.
class WheelModule : public host::TableModule {
public:
    std::unique_ptr<CServerTableBase> NewServerTable() override { return std::make_unique<wheel::WheelServer>(); }
    std::unique_ptr<CClientTableBase> NewClientTable() override {
        auto client = std::make_unique<WheelClient>();
        client->SetBotMode(1);
        client->SetBotParams(10, 10, wheel::kRed, -1);
        return client;
    }
};

// The messages of the game executer and its start-up, in order.
class Recorder : public msgcoord::Subscriber {
public:
    Recorder() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name().rfind("GameExecuter.", 0) == 0) seen.push_back(message.ToString());
    }
    Messages seen;
};

class GameExecuterTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        CClientTableBase::ResetSharedClocks();
        casino.Open();
        std::filesystem::copy(std::string(CASINO_SOURCE_DIR) + "/demo/brand/xrs", "xrs",
                              std::filesystem::copy_options::skip_existing);
        testenv::WriteFile("games.xrs", "{ = Game\n  name = Wheel\n  module = wheel.dll\n  id = 31\n"
                                        "  category = TABLEGAMES\n}\n");
        testenv::WriteFile("modstatus.lst", "modstatus = Wheel, 1\n");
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
    // One frame of the host: messages, alarms, tasks, the game.
    void Step(host::GameExecuter& executer) {
        clock.Advance(50);
        ::Tick now(true);
        now.Update();
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(now);
        common::TaskManager::Instance().Update();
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
    WheelClient* Client(host::GameExecuter& executer) {
        return static_cast<WheelClient*>(executer.GetClientTable());
    }

    wheeltest::Casino casino;
    std::unique_ptr<Recorder> recorder;
};

TEST_F(GameExecuterTest, APracticeGameWaitsForTheDownloaderPlaysAndEnds) {
    AsAnna([&] {
        bool downloading = true;
        std::string loaded;
        host::GameExecuter executer(
            true,
            [&](const std::string& name) {
                loaded = name;
                return std::make_unique<WheelModule>();
            },
            [&] { return downloading; });
        Send(kNewGame);
        for (int i = 0; i < 20; ++i) Step(executer);
        EXPECT_EQ(recorder->seen, Messages{kNewGame}) << "no start while the downloader downloads";
        EXPECT_FALSE(executer.IsIdle());

        downloading = false;
        ASSERT_TRUE(RunUntil(executer, [&] { return executer.IsRunning(); })) << LogText();
        EXPECT_EQ(loaded, "wheel.dll");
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

        ASSERT_TRUE(RunUntil(executer, [&] { return Client(executer)->GetResults().size() >= 3; }, 20000));
        const xmoney booked = wheeltest::Casino::Booked(*Client(executer));
        Client(executer)->ExitGame();
        ASSERT_TRUE(RunUntil(executer, [&] { return executer.IsIdle(); })) << LogText();
        for (int i = 0; i < 3; ++i) Step(executer);
        EXPECT_EQ(recorder->seen, (Messages{kNewGame, "GameExecuter.GameStartupCommAck 1 1", "GameExecuter.GameStarted",
                                            "GameExecuter.GameExited"}));
        EXPECT_EQ(casino.Cash(casino.ids[0]), booked) << "the rounds are booked on the player's money";
        EXPECT_FALSE(common::Player::Instance().IsPlaying());
    });
}

TEST_F(GameExecuterTest, AGameThatCannotStartIsReportedAndTheExecuterStaysReady) {
    struct Case {
        const char* name;
        const char* start;
        bool moduleLoads;
        Messages published;
    };
    const Case cases[] = {
        {"unknown game", "GameExecuter.NewGame 99", true, {"GameExecuter.NewGame 99", "GameExecuter.GameLoadFailed"}},
        {"module missing",
         kNewGame,
         false,
         {kNewGame, "GameExecuter.GameStartupCommAck 1 1", "GameExecuter.GameLoadFailed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsAnna([&] {
            host::GameExecuter executer(
                true,
                [&](const std::string&) -> std::unique_ptr<host::TableModule> {
                    if (!c.moduleLoads) return nullptr;
                    return std::make_unique<WheelModule>();
                },
                [] { return false; });
            Send(c.start);
            for (int i = 0; i < 10; ++i) Step(executer);
            EXPECT_EQ(recorder->seen, c.published);
            EXPECT_TRUE(executer.IsIdle());
        });
    }
}

}  // namespace
