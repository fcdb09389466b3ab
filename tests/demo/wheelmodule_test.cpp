// The demo wheel as a game module, as a host meets it: the kit's catalogue
// lists it as a table game with its module name and limits, the library of
// that name loads from the program folder, and a practice table on the
// record of the practice start-up plays rounds by itself in its window,
// every result booked in "c2user.db".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/render/render.h"
#include "basekit/resources/stringlist.h"
#include "common/client/clienttablebase.h"
#include "common/server/servertablebase.h"
#include "demo/games/wheel/gamemodule.h"
#include "demo/games/wheel/wheelrules.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/gamestartupcomm.h"
#include "lobbykit/business/player.h"
#include "lobbykit/tasks/taskmanager.h"
#include "platform/dynlib.h"
#include "tests/common/inchild.h"
#include "tests/demo/wheelcasino.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/guibench.h"

namespace {

namespace fs = std::filesystem;
using wheeltest::Casino;
using wheeltest::kStartCash;

// Copies the kit's files (paths below the kit) into the working folder.
void InstallKit(const std::vector<std::pair<const char*, const char*>>& files) {
    for (const auto& [from, to] : files) {
        fs::create_directories(fs::path(to).parent_path().empty() ? fs::path(".") : fs::path(to).parent_path());
        fs::copy_file(std::string(CASINO_SOURCE_DIR) + "/" + from, to, fs::copy_options::overwrite_existing);
    }
}

// The module loaded by its catalogue name; released at the end.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& name) : library_(platform::LoadLibrary(name)) {
        if (!library_) return;
        auto entry =
            reinterpret_cast<demo::GetGameModuleFunction>(platform::GetProcAddress(library_, demo::kGameModuleEntry));
        if (entry) module_ = entry();
    }
    ~LoadedModule() { Release(); }
    bool Release() {
        module_ = nullptr;
        void* library = library_;
        library_ = nullptr;
        return library && platform::FreeLibrary(library);
    }
    demo::GameModule* operator->() const { return module_; }
    demo::GameModule* get() const { return module_; }

private:
    void* library_;
    demo::GameModule* module_ = nullptr;
};

xmoney Booked(const std::vector<demo::RoundResult>& results) {
    xmoney sum = kStartCash;
    for (const demo::RoundResult& r : results) {
        sum += r.won;
        sum -= r.stake;
    }
    return sum;
}

}  // namespace

// The catalogue of the kit names the wheel's library; it loads and is the
// game of the catalogue's id.
class WheelCatalogueTest : public FoundationTest {};

TEST_F(WheelCatalogueTest, NamesTheLibraryThatLoads) {
    InChild([] {
        InstallKit({{"demo/brand/games.xrs", "games.xrs"},
                    {"demo/brand/xrs/config_game_order.xrs", "xrs/config_game_order.xrs"},
                    {"demo/brand/xrs/config_jackpots.xrs", "xrs/config_jackpots.xrs"},
                    {"demo/games/wheel/xrs/wheel_limits.xrs", "xrs/wheel_limits.xrs"}});
        common::GameList& list = common::GameList::Instance();
        ASSERT_TRUE(list.Init(true));
        ASSERT_EQ(list.GetGames().size(), 1u);
        const GamestxtCFVModule* game = list.GetModule(static_cast<int>(wheel::kGameId));
        ASSERT_NE(game, nullptr);
        EXPECT_STREQ(game->GetModName(), "Wheel");
        EXPECT_STREQ(game->GetShowName(), "Wheel");
        EXPECT_STREQ(game->GetCategory(), "TABLEGAMES");
        EXPECT_EQ(game->GetGameType(), GamestxtCFVModule::GAMETYPE_TABLEGAME);
        EXPECT_EQ(game->GetSeats(), wheel::kSeats);
        EXPECT_TRUE(game->get_show_in_practice_mode());
        EXPECT_TRUE(game->GetJackpots().empty());
        const common::GameList::OfflineLimit& limits = list.GetOfflineLimits(static_cast<int>(wheel::kGameId));
        EXPECT_EQ(limits.minBet, wheel::kDefaultStake);
        EXPECT_EQ(limits.maxBet, wheel::kDefaultStake);
        EXPECT_EQ(limits.timeLimit, 5400);

        LoadedModule module(game->GetDllmodule());
        ASSERT_NE(module.get(), nullptr) << "no " << game->GetDllmodule() << " beside the program";
        EXPECT_EQ(module->GetVersion(), demo::kGameModuleVersion);
        EXPECT_STREQ(module->GetGameName(), "Wheel");
        EXPECT_EQ(module->GetGameId(), game->GetGameid());
        EXPECT_EQ(module->GetTableLink(5), wheel::TableLink(5));
        EXPECT_TRUE(module.Release());
    });
    // A name of no library loads nothing.
    EXPECT_EQ(platform::LoadLibrary("nowheel.dll"), nullptr);
}

namespace {

// A practice start as the host makes it: the player's id, the practice
// start-up task, then the module's practice table on its record.
class WheelModuleTableTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        CClientTableBase::ResetSharedClocks();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        Tick(true).Update();
        casino.Open();
        player = casino.ids[0];
        common::PlayerTestPeer::SetId(common::Player::Instance(), static_cast<int32_t>(player));
    }
    void TearDown() override {
        common::TaskManager::Instance().EndAllTasks();
        common::TaskManager::Instance().Update();
        common::PlayerTestPeer::SetId(common::Player::Instance(), -1);
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        CClientTableBase::ResetSharedClocks();
        Render::Instance().EnableFlipScreen(true);
        GuiBenchTest::TearDown();
    }
    // The practice start-up's acknowledgement: "response table".
    std::string StartPractice() {
        common::GameStartupParameters parameters;
        parameters.gameId = wheel::kGameId;
        common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(new common::GameStartupCommForFun(parameters)));
        common::TaskManager::Instance().Update();
        for (const std::string& line : TakePublished()) {
            if (line.rfind("GameExecuter.GameStartupCommAck ", 0) == 0) return line.substr(line.find(' ') + 1);
        }
        return std::string();
    }
    // One frame of the host: time, messages, the table, the screen.
    bool RunUntil(demo::GameTable& table, const std::function<bool()>& done, int frames = 20000) {
        for (int i = 0; i < frames && !done(); ++i) {
            clock.Advance(50);
            Tick(true).Update();
            msgcoord::Coordinator::Instance().ProcessQueue();
            if (!table.Poll()) return false;
            Frame();
        }
        return done();
    }

    Casino casino;
    long player = 0;
};

}  // namespace

TEST_F(WheelModuleTableTest, APracticeTablePlaysRoundsByItselfInItsWindow) {
    ASSERT_EQ(StartPractice(), "1 1");
    LoadedModule module("wheel.dll");
    ASSERT_NE(module.get(), nullptr);
    {
        demo::ClientStart start;
        start.playerId = player;
        start.userName = "anna";
        start.autoPlay = 2;  // red and black in turn
        std::unique_ptr<demo::GameTable> table = module->OpenPracticeTable(1, start);
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->GetServer(), nullptr);
        EXPECT_EQ(table->GetServer()->GetMode(), 0);  // the practice start-up's play mode
        ASSERT_TRUE(RunUntil(*table, [&] { return table->GetResults().size() >= 5; }));
        const std::vector<demo::RoundResult> results = table->GetResults();
        for (const demo::RoundResult& r : results) {
            EXPECT_LT(r.outcome, static_cast<long>(wheel::kPockets));
            EXPECT_EQ(r.stake, xmoney(wheel::kDefaultStake));
            EXPECT_TRUE(r.won == xmoney(0) || r.won == r.stake * 2) << r.won.ToString(-1, 2, xmoney::ROUND_NONE);
        }
        EXPECT_EQ(casino.Cash(player), Booked(results));
        // The window shows the last pocket in its colour.
        Redraw();
        const uint32_t colours[] = {0xFFC81E1Eu, 0xFF0F0F0Fu, 0xFF1E963Cu};
        EXPECT_EQ(Back().At(200 + 150 + 96, 150 + 48 + 60),
                  colours[wheel::PocketColour(static_cast<unsigned long>(results.back().outcome))]);
    }
    EXPECT_TRUE(module.Release());
}
