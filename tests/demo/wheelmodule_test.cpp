// The demo wheel as a game module, as a host meets it: the kit's catalogue
// lists it as a table game with its module name and limits, the library of
// that name loads from the program folder, and a practice table on the
// record of the practice start-up plays rounds by itself in its window,
// every result booked in "c2user.db".
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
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
#include "common/server/tabletoken.h"
#include "common/server/servertablebase.h"
#include "db/records/c2dbtable.h"
#include "demo/games/wheel/gamemodule.h"
#include "demo/games/wheel/wheelrules.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/business/games/gamestartupcomm.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/tasks/taskmanager.h"
#include "lobbyrun/tasks/dynamicresourcestrings.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "tests/common/inchild.h"
#include "tests/common/standaloneconfig.h"
#include "tests/demo/wheelcasino.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/platform/peers.h"
#include "tests/support/guibench.h"
#include "wirekit/sockets/socketticker.h"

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

// Waits until the peer has taken every byte this process wrote on its TCP
// sockets (nothing of them left unacknowledged), at most a few seconds.
// On a loaded machine loopback data can still be under way when the other
// process is told a step is over; it would then find it frames later on
// its clock, so late that the table may count the player as gone.
void WaitUntilPeersHaveWhatWasSent() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int protocol = 0;
        socklen_t size = sizeof protocol;
        if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0 || protocol != IPPROTO_TCP) continue;
        int unacknowledged = 0;
        while (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
               std::chrono::steady_clock::now() < end) {
            ::poll(nullptr, 0, 1);
        }
    }
}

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
                    {"demo/games/wheel/xrs/wheel_limits.xrs", "xrs/wheel_limits.xrs"},
                    {"demo/brand/xrs/string_games.xrs", "xrs/string_games.xrs"}});
        // The lobby loads the string files before the game list.
        ASSERT_TRUE(lobbyrun::DynamicResourceStrings::LoadStringFile("xrs/string_games.xrs"));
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
    // Passes of the host's main loop (time, messages, the table; the
    // screen every fourth pass, drawing is what costs) until done; false
    // when the table ended first.
    bool RunUntil(demo::GameTable& table, const std::function<bool()>& done, uint32_t stepMs = 50,
                  int frames = 20000) {
        for (int i = 0; i < frames && !done(); ++i) {
            clock.Advance(stepMs);
            Tick(true).Update();
            msgcoord::Coordinator::Instance().ProcessQueue();
            if (!table.Poll()) return false;
            if (i % 4 == 0) Frame();
            if (!OtherSide()) return false;
        }
        return done();
    }
    // What else runs in a frame's time; false when it ended.
    virtual bool OtherSide() { return true; }

    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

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
        // No table without its record.
        EXPECT_EQ(module->OpenPracticeTable(2, start), nullptr);
        EXPECT_TRUE(Logged("The practice table 2 cannot be opened"));
        std::unique_ptr<demo::GameTable> table = module->OpenPracticeTable(1, start);
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->GetServer(), nullptr);
        EXPECT_EQ(table->GetServer()->GetMode(), 0);  // the practice start-up's play mode
        // "c2table.db" keeps the player's practice table.
        c2dbTable record;
        long found = 0;
        EXPECT_EQ(casino.db.GetTableInfo(1, &record, found), 1);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(record.owner, player);
        EXPECT_EQ(record.gameLink.gameId(), wheel::kGameId);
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

// ---- the wheel's table as a standalone table server ----

namespace {

const std::string kModuleKeyHex(64, 'b');
const std::string kOtherKeyHex(64, 'c');

// The table server in a process of its own on 127.0.0.1, run from the
// module that it loads itself, and the player's side in this process.
class WheelTableServerTest : public WheelModuleTableTest {
protected:
    void SetUp() override {
        WheelModuleTableTest::SetUp();
        standalone::WriteConfig(kModuleKeyHex);
    }
    void TearDown() override {
        standalone::ForgetLogQueueConfig();
        WheelModuleTableTest::TearDown();
    }
    // Starts the table server of table kTable for its owner (the player);
    // false when it does not tell its port.
    bool StartServer() {
        server = std::make_unique<peers::Child>([this](peers::Child& self) {
            LoadedModule module("wheel.dll");
            if (!module.get()) return 2;
            std::unique_ptr<demo::TableServer> table = module->OpenTableServer(wheeltest::kTable, player,
                                                                               standalone::kQueue);
            if (!table) return 3;
            for (char c : std::to_string(table->GetPort()) + ".") self.Send(c);
            // A frame of the server's own for each of the test's, so that
            // both sides' clocks keep step: its time, the table with its
            // sockets, the sockets once more.
            for (char c = self.Receive(); c == 's'; c = self.Receive()) {
                clock.Advance(20);
                Tick(true).Update();
                if (!table->Poll()) return 4;
                SocketTicker(0);
                WaitUntilPeersHaveWhatWasSent();
                self.Send('k');
            }
            table.reset();
            return module.Release() ? 0 : 5;
        });
        std::string port;
        for (char c = server->Receive(); c && c != '.'; c = server->Receive()) port += c;
        if (port.empty()) return false;
        port_ = static_cast<unsigned short>(std::stoul(port));
        return port_ != 0;
    }
    int StopServer() {
        server->Send('q');
        return server->Wait();
    }
    bool OtherSide() override {
        SocketTicker(0);
        WaitUntilPeersHaveWhatWasSent();
        const bool stepped = server->Send('s') && server->Receive() == 'k';
        SocketTicker(0);
        return stepped;
    }
    std::unique_ptr<demo::GameTable> Join(demo::GameModule& module, const std::string& token) {
        demo::ClientStart start;
        start.playerId = player;
        start.userName = "anna";
        start.autoPlay = wheel::kBlack;
        return module.JoinTable(wheeltest::kTable, start, "127.0.0.1", port_, token);
    }

    std::unique_ptr<peers::Child> server;
    unsigned short port_ = 0;
};

}  // namespace

TEST_F(WheelTableServerTest, TheClientJoinsWithItsTokenAndAForgedOneIsRefused) {
    ASSERT_TRUE(StartServer()) << LogText();
    LoadedModule module("wheel.dll");
    ASSERT_NE(module.get(), nullptr);
    // A standalone table logs into its queue: none, no table.
    EXPECT_EQ(module->OpenTableServer(wheeltest::kTable, player, 0), nullptr);
    EXPECT_TRUE(Logged("A table server needs a log queue"));
    const std::string token = common::GameStartupCommBase::MakeClientToken(wheeltest::kTable);
    ASSERT_FALSE(token.empty());
    const int64_t expiry = platform::UnixTime() + 600;
    const long bert = casino.ids[1];

    // Tokens that do not prove the player: each connection is closed
    // before the table lets it in.
    const struct {
        const char* what;
        std::string token;
        const char* verdict;
    } forged[] = {
        {"another key", MakeTableToken(kOtherKeyHex, static_cast<unsigned long>(player), wheeltest::kTable, expiry),
         "wrong"},
        {"another player", MakeTableToken(kModuleKeyHex, static_cast<unsigned long>(bert), wheeltest::kTable, expiry),
         "wrong"},
        {"another table",
         MakeTableToken(kModuleKeyHex, static_cast<unsigned long>(player), wheeltest::kTable + 1, expiry), "wrong"},
        {"no proof", std::to_string(expiry) + ".", "malformed"},
    };
    for (const auto& f : forged) {
        SCOPED_TRACE(f.what);
        std::unique_ptr<demo::GameTable> table = Join(*module.get(), f.token);
        ASSERT_NE(table, nullptr);
        EXPECT_FALSE(RunUntil(*table, [&] { return false; }, 20));
        EXPECT_TRUE(table->GetResults().empty());
        EXPECT_TRUE(Logged("The table server closed the connection of table 77"));
    }
    EXPECT_TRUE(Logged("RecvPacketCallback: the token of a client claiming to be " + std::to_string(player) +
                       " (anna) is wrong, disconnecting"));
    EXPECT_TRUE(Logged("is malformed, disconnecting"));
    EXPECT_FALSE(Logged("client identified itself as"));

    // The lobby's token: the table lets the player in, and he plays.
    {
        std::unique_ptr<demo::GameTable> table = Join(*module.get(), token);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetServer(), nullptr);
        ASSERT_TRUE(RunUntil(*table, [&] { return table->GetResults().size() >= 2; }, 20)) << LogText();
        EXPECT_TRUE(Logged("RecvPacketCallback: client identified itself as " + std::to_string(player) + " (anna)"));
        const std::vector<demo::RoundResult> results = table->GetResults();
        EXPECT_EQ(StopServer(), 0);
        EXPECT_EQ(casino.Cash(player), Booked(results));
    }
    // The proof is in no log.
    EXPECT_EQ(LogText().find(token.substr(token.find('.') + 1)), std::string::npos);
    EXPECT_TRUE(module.Release());
}
