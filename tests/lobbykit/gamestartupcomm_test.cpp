// The game start-up tasks: the real-money exchange with the scripted back
// office of backoffice.h (the real connection online on loopback), the
// table given up, the practice table in a temporary "c2table.db", the
// instant and web starts, and the client token. Time is the test clock's; one Frame is one pass of
// the main loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/server/tabletoken.h"
#include "db/dbconn.h"
#include "db/records/c2dbtable.h"
#include "lobbykit/business/games/gamestartupcomm.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/tasks/taskmanager.h"
#include "platform/clock.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"
#include "wirekit/comm/commnode.h"

namespace common {

class GameStartupCommTestPeer {
public:
    static bool Waiting(const GameStartupCommForReal& task) { return task.m_waitStep != nullptr; }
    static bool TimerActive(GameStartupCommForReal& task) { return task.m_timer.IsActive(); }
    static long TableId(const GameStartupCommForReal& task) { return task.m_tableId; }
};

}  // namespace common

namespace {

using common::Connection;
using common::GameStartupCommForReal;
using common::GameStartupParameters;
using common::Task;
using common::TaskManager;
using Names = std::vector<std::string>;
using TaskPeer = common::GameStartupCommTestPeer;

constexpr char kAck[] = "GameExecuter.GameStartupCommAck";
constexpr int32_t kStartupPlayerId = 4711;

// The acknowledgements delivered, as "response|table id".
class Acks : public msgcoord::Subscriber {
public:
    Acks() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name() != kAck) return;
        std::string line;
        for (const std::string& argument : message.Arguments()) line += (line.empty() ? "" : "|") + argument;
        seen.push_back(line);
    }
    Names seen;
};

// The reply: the answer item, then "Answer" with the values.
template <typename... Values>
backoffice::Reply Answering(const char* item, Values... values) {
    return [item, values...](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, item);
        ndrx::NewItem(reply, "Answer", values...);
    };
}

class GameStartupCommTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        common::PlayerTestPeer::SetId(common::Player::Instance(), kStartupPlayerId);
        acks_ = std::make_unique<Acks>();
    }
    void TearDown() override {
        TaskManager::Instance().EndAllTasks();
        TaskManager::Instance().Update();
        acks_.reset();
        OnlineTest::TearDown();
    }
    void TickBusiness() override { TaskManager::Instance().Update(); }

    // Adds the task as the client program does; the manager holds it.
    template <class T>
    T& Start(T* task) {
        TaskManager::Instance().AddTask(SmartPointer<Task>(task));
        return *task;
    }
    bool RunUntilAcks(size_t count) {
        return Run([&] { return acks_->seen.size() >= count; });
    }
    const Names& acks() const { return acks_->seen; }

private:
    std::unique_ptr<Acks> acks_;
};

GameStartupParameters Parameters() {
    GameStartupParameters p;
    p.gameId = 12;
    p.tableSettingA = 7;
    p.tableSettingB = 21;
    p.tableSettingC = 31;
    p.tableSettingD = 41;
    p.startAtTableId = 900;
    p.tournamentId = 66;
    p.tournamentMultiPlayer = 1;
    for (int i = 0; i < 8; ++i) p.gameOptions[i] = 101 + i;
    p.betLimit1 = xmoney("0.50");
    p.betLimit2 = xmoney("250.00");
    return p;
}

// The request packets leave in the documented order and form.
TEST_F(GameStartupCommTest, RequestsCarryTheirItemsInOrder) {
    backoffice::BackOffice& back = Online();
    back.Hold("CreateTable");
    back.Hold("JoinTable");
    back.Hold("RequestJoin");
    Start(new GameStartupCommForReal(Parameters()));
    Start(new GameStartupCommForReal(77));
    Start(new GameStartupCommForReal(78, "let me in"));
    ASSERT_TRUE(Run([&] { return back.Requests().size() >= 3; }));

    CNDRX expected;
    ndrx::NewItem(expected, "CreateTable");
    ndrx::NewItem(expected, "StartAtTableId", 900L);
    ndrx::NewItem(expected, "TournamentId", 66L);
    ndrx::NewItem(expected, "TournamentMultiPlayer", true);
    ndrx::NewItem(expected, "Tbl", 12L, 21L, 31L, 7L, 101L, 102L, 103L, 104L, 105L, 106L, 107L, 108L, 0L, 0L, 41L);
    ndrx::NewItem(expected, "BetLimits", xmoney("0.50"), xmoney("250.00"));
    std::string text;
    expected.ExportText(text);
    EXPECT_EQ(back.Requests("CreateTable").at(0), text);

    CNDRX join;
    join.Import(back.Requests("JoinTable").at(0).c_str());
    ASSERT_TRUE(join.FirstItem());
    EXPECT_STREQ(join.GetKeyword(), "JoinTable");
    long id = 0, second = 0;
    ASSERT_TRUE(join.GetItem("TableId", KLONG, &id, KLONG, &second, KEND));
    EXPECT_EQ(id, 77);
    EXPECT_EQ(second, -1);

    CNDRX ask;
    ask.Import(back.Requests("RequestJoin").at(0).c_str());
    ASSERT_TRUE(ask.FirstItem());
    EXPECT_STREQ(ask.GetKeyword(), "RequestJoin");
    ASSERT_TRUE(ask.GetItem("TableId", KLONG, &id, KLONG, &second, KEND));
    EXPECT_EQ(id, 78);
    EXPECT_EQ(second, -1);
    EXPECT_STREQ(ask.GetString(2), "let me in");
}

// Each answer against the request that waits for it: the acknowledgement's
// response and table id.
TEST_F(GameStartupCommTest, AnswersGiveTheirResponses) {
    struct Case {
        const char* name;
        std::function<GameStartupCommForReal*()> make;
        const char* request;
        backoffice::Reply reply;
        const char* ack;
    };
    const std::vector<Case> cases = {
        {"created", [] { return new GameStartupCommForReal(Parameters()); }, "CreateTable",
         Answering("ProcessCreated", 1L, 555L), "1|555"},
        {"created without a table", [] { return new GameStartupCommForReal(Parameters()); }, "CreateTable",
         Answering("ProcessCreated", 1L, 0L), "0|0"},
        {"refused with a table", [] { return new GameStartupCommForReal(Parameters()); }, "CreateTable",
         Answering("ProcessCreated", 0L, 556L), "0|556"},
        {"joined", [] { return new GameStartupCommForReal(77); }, "JoinTable", Answering("RequestAnswer", 3L), "1|77"},
        {"not joined", [] { return new GameStartupCommForReal(77); }, "JoinTable", Answering("RequestAnswer", 0L),
         "0|77"},
        {"asked", [] { return new GameStartupCommForReal(78, "hi"); }, "RequestJoin", Answering("RequestAnswer", 3L),
         "3|78"},
        {"asked, refused", [] { return new GameStartupCommForReal(78, "hi"); }, "RequestJoin",
         Answering("RequestAnswer", -2L), "-2|78"},
    };
    backoffice::BackOffice& back = Online();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        back.Answer(c.request, c.reply);
        const size_t before = acks().size();
        GameStartupCommForReal& task = Start(c.make());
        EXPECT_FALSE(task.Error());
        ASSERT_TRUE(RunUntilAcks(before + 1));
        EXPECT_EQ(acks().back(), c.ack);
        // Ended: one acknowledgement only.
        for (int i = 0; i < 30; ++i) Frame();
        EXPECT_EQ(acks().size(), before + 1);
        EXPECT_FALSE(TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));
    }
}

// A packet that is not the awaited answer stays on the node for its own
// reader, and the task keeps waiting.
TEST_F(GameStartupCommTest, AForeignPacketStaysOnTheNode) {
    backoffice::BackOffice& back = Online();
    back.Hold("JoinTable");
    GameStartupCommForReal& task = Start(new GameStartupCommForReal(77));
    ASSERT_TRUE(Run([&] { return back.HeldCount("JoinTable") == 1; }));
    back.Push([](CNDRX& packet) { ndrx::NewItem(packet, "Balance", 5L); });
    CCommNode* node = Conn().GetInfoNode();
    ASSERT_TRUE(Run([&] { return Conn().PeekInfoNodeItem("Balance"); }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(acks().empty());
    EXPECT_TRUE(TaskPeer::Waiting(task));
    ASSERT_TRUE(Conn().PeekInfoNodeItem("Balance"));

    // Its reader takes it; then the answer comes through.
    ASSERT_TRUE(node->IsDataAvailable(false));
    ASSERT_TRUE(node->RecvNDRXPacket());
    node->RecvNDRXFree();
    back.Answer("JoinTable", Answering("RequestAnswer", 1L));
    EXPECT_EQ(back.Release("JoinTable"), 1);
    ASSERT_TRUE(RunUntilAcks(1));
    EXPECT_EQ(acks(), (Names{"1|77"}));
}

// A bad "Answer" is acknowledged with 0 and releases the taken packet, so
// that the next request on the node is still answered.
TEST_F(GameStartupCommTest, ABadAnswerIsRefusedAndTheNodeGoesOn) {
    backoffice::BackOffice& back = Online();
    const std::vector<std::pair<const char*, backoffice::Reply>> bad = {
        {"no Answer", [](CNDRX&, CNDRX& reply) { ndrx::NewItem(reply, "RequestAnswer"); }},
        {"text Answer", Answering("RequestAnswer", "yes")},
        {"one value for a create", Answering("ProcessCreated", 1L)},
    };
    for (const auto& [name, reply] : bad) {
        SCOPED_TRACE(name);
        const bool create = std::string(name).find("create") != std::string::npos;
        back.Answer(create ? "CreateTable" : "JoinTable", reply);
        const size_t before = acks().size();
        GameStartupCommForReal& task =
            create ? Start(new GameStartupCommForReal(Parameters())) : Start(new GameStartupCommForReal(77));
        ASSERT_TRUE(RunUntilAcks(before + 1));
        EXPECT_EQ(acks().back(), create ? "0|0" : "0|77");
        EXPECT_TRUE(task.Error());
        EXPECT_TRUE(Logged("Couldn't get answer"));
        EXPECT_TRUE(Logged("WaitingForResponse: WaitResponse_* function returned false!"));
    }
    back.Answer("JoinTable", Answering("RequestAnswer", 1L));
    Start(new GameStartupCommForReal(79));
    const size_t before = acks().size();
    ASSERT_TRUE(RunUntilAcks(before + 1));
    EXPECT_EQ(acks().back(), "1|79");
}

// Without the connection's information node, or when the request cannot be
// sent, the game executer is told at once.
TEST_F(GameStartupCommTest, NoNodeOrAFailedSendIsAcknowledgedAtOnce) {
    GameStartupCommForReal& offline = Start(new GameStartupCommForReal(77));
    EXPECT_TRUE(offline.Error());
    Frame();
    EXPECT_EQ(acks(), (Names{"0|77"}));
    EXPECT_TRUE(Logged("SetupCommNode: the connection has no information node"));
    EXPECT_FALSE(TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));

    backoffice::BackOffice& back = Online();
    CCommNode* node = Conn().GetInfoNode();
    // A packet begun elsewhere on the node: the send cannot start.
    ASSERT_TRUE(node->SendInit());
    GameStartupCommForReal& failed = Start(new GameStartupCommForReal(Parameters()));
    EXPECT_TRUE(failed.Error());
    Frame();
    EXPECT_EQ(acks(), (Names{"0|77", "0|0"}));
    EXPECT_TRUE(Logged("Unable to send NDRX packet on node"));
    EXPECT_TRUE(back.Requests("CreateTable").empty());
}

// The client program ticks the player's session too (here when the test
// lets it).
class GivenUpStartupTest : public GameStartupCommTest {
protected:
    void TickBusiness() override {
        GameStartupCommTest::TickBusiness();
        if (tickPlayer) common::Player::Instance().Tick();
    }
    bool tickPlayer = true;
};

// A table given up: the wait and the task end without an acknowledgement,
// and the answer that comes late is owed to the player's session, which
// drops it. A table asked for meanwhile does not take it for its own, also
// when it polls before the session's tick, but the answer after it.
TEST_F(GivenUpStartupTest, TheAnswerOfATableGivenUpIsNotTakenForTheNext) {
    backoffice::BackOffice& back = Online();
    long table = 555;
    back.Answer("CreateTable", [&](CNDRX&, CNDRX& reply) {
        ndrx::NewItem(reply, "ProcessCreated");
        ndrx::NewItem(reply, "Answer", 1L, table++);
    });
    back.Hold("CreateTable");
    GameStartupCommForReal& first = Start(new GameStartupCommForReal(Parameters()));
    ASSERT_TRUE(Run([&] { return back.HeldCount("CreateTable") == 1; }));
    first.GiveUp();
    EXPECT_FALSE(TaskPeer::Waiting(first));
    EXPECT_FALSE(TaskPeer::TimerActive(first));
    Frame();
    EXPECT_FALSE(TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));

    Start(new GameStartupCommForReal(Parameters()));
    ASSERT_TRUE(Run([&] { return back.HeldCount("CreateTable") == 2; }));
    tickPlayer = false;
    EXPECT_EQ(back.Release("CreateTable"), 2);
    ASSERT_TRUE(Run([&] { return Conn().PeekInfoNodeItem("ProcessCreated"); }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(acks().empty());
    tickPlayer = true;
    ASSERT_TRUE(RunUntilAcks(1));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(acks(), (Names{"1|556"}));
    EXPECT_TRUE(Logged("the answer \"ProcessCreated\" of a request given up came late; it is dropped"));
}

// A copy takes the wait over: its own timer polls, and the source's stops.
TEST_F(GameStartupCommTest, ACopyTakesTheWaitOver) {
    backoffice::BackOffice& back = Online();
    back.Hold("JoinTable");
    GameStartupCommForReal* source = new GameStartupCommForReal(77);
    SmartPointer<Task> keep(source);
    ASSERT_TRUE(TaskPeer::TimerActive(*source));
    GameStartupCommForReal& copy = Start(new GameStartupCommForReal(*source));
    EXPECT_FALSE(TaskPeer::TimerActive(*source));
    EXPECT_TRUE(TaskPeer::TimerActive(copy));
    EXPECT_EQ(TaskPeer::TableId(copy), 77);
    back.Answer("JoinTable", Answering("RequestAnswer", 1L));
    ASSERT_TRUE(Run([&] { return back.HeldCount("JoinTable") == 1; }));
    back.Release("JoinTable");
    ASSERT_TRUE(RunUntilAcks(1));
    EXPECT_EQ(acks(), (Names{"1|77"}));
    EXPECT_FALSE(TaskPeer::Waiting(copy));
    EXPECT_TRUE(TaskPeer::Waiting(*source));
}

// The practice start creates table 1 for the player in "c2table.db" and
// acknowledges inside Init; instant and web starts acknowledge "1" "0".
TEST_F(GameStartupCommTest, PracticeInstantAndWebStartsAcknowledgeInInit) {
    GameStartupParameters p = Parameters();
    Start(new common::GameStartupCommForFun(p));
    Start(new common::GameStartupCommForInstant(p));
    Start(new common::GameStartupCommForWeb(p));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(acks(), (Names{"1|1", "1|0", "1|0"}));
    EXPECT_FALSE(TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));

    CDBConn database;
    ASSERT_TRUE(database.Init());
    c2dbTable record;
    long result = 0;
    ASSERT_TRUE(database.GetTableInfo(1, &record, result));
    ASSERT_EQ(result, 1);
    EXPECT_EQ(record.gameLink, CGameLink(1, 12, TABLETYPE_PRACTICE, 1));
    EXPECT_EQ(record.owner, kStartupPlayerId);
    const int32_t settings[10] = {0, 0, 0, 101, 102, 103, 104, 105, 106, 107};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(record.settings[i], settings[i]) << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(record.moreSettings[i], 0) << i;
    EXPECT_EQ(record.amountA.ToString(-1, 2, xmoney::ROUND_NONE), "0.00");
    EXPECT_EQ(record.amountB.ToString(-1, 2, xmoney::ROUND_NONE), "0.00");
    EXPECT_EQ(record.setting144, 0);
    EXPECT_EQ(record.flag148, 0);
    EXPECT_EQ(record.setting152, 0);
    EXPECT_EQ(record.tournamentId, 0);
    EXPECT_EQ(record.text[0], '\0');
    EXPECT_EQ(record.setting192, 0);

    // The table stays; a second start still acknowledges.
    Start(new common::GameStartupCommForFun(p));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(acks().back(), "1|1");
}

// The client token: a table token of the player for the table under the
// key of "games.cfg", valid for the configured lifetime.
TEST_F(GameStartupCommTest, TheClientTokenProvesThePlayerForItsLifetime) {
    const std::string keyHex(64, 'c');
    EXPECT_EQ(common::GameStartupCommBase::MakeClientToken(77), "");
    EXPECT_TRUE(Logged("MakeClientToken: no token for table 77: ./games.cfg is missing"));

    testenv::WriteFile("games.cfg", "TableTokenKey = " + keyHex + "\n");
    std::filesystem::permissions("games.cfg", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string token = common::GameStartupCommBase::MakeClientToken(77);
    const int64_t now = platform::UnixTime();
    EXPECT_EQ(token, MakeTableToken(keyHex, kStartupPlayerId, 77, now + 600));
    std::string key;
    ASSERT_TRUE(DecodeTableTokenKey(keyHex, key));
    EXPECT_EQ(CheckTableToken(key, kStartupPlayerId, 77, token.c_str(), now + 600), TableTokenCheck::kValid);
    EXPECT_EQ(CheckTableToken(key, kStartupPlayerId, 77, token.c_str(), now + 601), TableTokenCheck::kExpired);
    EXPECT_EQ(CheckTableToken(key, kStartupPlayerId + 1, 77, token.c_str(), now), TableTokenCheck::kWrong);

    common::PlayerTestPeer::SetId(common::Player::Instance(), -1);
    EXPECT_EQ(common::GameStartupCommBase::MakeClientToken(77), "");
    EXPECT_TRUE(Logged("MakeClientToken: no token without a player id and a table id (player -1, table 77)"));
}

}  // namespace
