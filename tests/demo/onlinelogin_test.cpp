// The host's online log-in against the scripted back office, headless on
// the manual clock: a log-in the casino takes and never answers ends after
// its time (its late answer logs nobody in), a refused account is not sent
// again when the link comes back, an account typed while the casino is away
// (or stopped) is kept and logs in once it is back, the log-in dialog's
// line (not a notice behind it) follows the connection while the player is
// asked, and the lobby keeps trying to reach a casino that is away (also at
// the first attempt) after waits that grow, are spread and start again
// once the casino is back. The waits' own schedule is checked apart.
#include "demo/host/onlinelogin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "demo/host/retryschedule.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/tasks/taskmanager.h"
#include "platform/clock.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/playerfixture.h"

namespace {

using namespace playerfixture;
using host::OnlineLogin;
using host::RetrySchedule;

constexpr char kRegistryPath[] = "Software\\OnlineLoginTest";
constexpr char kWrong[] = "Wrong user name or password.";

// The casino's answers to a log-in.
void Accepted(CNDRX&, CNDRX& reply) {
    ndrx::NewItem(reply, "Login");
    ndrx::NewItem(reply, "Success", 4711L, xmoney("250.00"), "Ali", "SE", 1L, 3L, 0L, 0L);
    ndrx::NewItem(reply, "PP", false, false, false, false, false, 7L);
}

// The messages about reaching the casino, with the test clock's time.
class Timeline : public msgcoord::Subscriber {
public:
    Timeline() { AddSniffer(); }
    void HandleMessage(const msgcoord::Message& message) override {
        const std::string& name = message.Name();
        if (name == "Connection.ConnectRemote" || name == "UnableToConnect" || name == "Disconnected" ||
            name == "Connection.ConnectedToUserProcess")
            seen.push_back({name, platform::GetClock().MonotonicMs()});
    }
    // The time from each failed attempt to the next attempt.
    std::vector<uint64_t> Waits() const {
        std::vector<uint64_t> waits;
        for (size_t i = 0; i + 1 < seen.size(); ++i) {
            const bool failed = seen[i].name == "UnableToConnect" || seen[i].name == "Disconnected";
            if (failed && seen[i + 1].name == "Connection.ConnectRemote") waits.push_back(seen[i + 1].ms - seen[i].ms);
        }
        return waits;
    }
    struct Seen {
        std::string name;
        uint64_t ms;
    };
    std::vector<Seen> seen;
};

// The lobby's file-map client as the host runs it (a task of that name):
// while the casino is up its file map names the back office's servers
// ("FilemapClient.Success TRUE"); while it is away it does not come.
class FileMapStandIn : public msgcoord::Subscriber {
public:
    explicit FileMapStandIn(backoffice::BackOffice& casino) : casino_(casino) {
        common::TaskManager::Instance().AddTask(task_);
        common::TaskManager::Instance().Update();
        AddSniffer();
    }
    ~FileMapStandIn() override {
        common::TaskManager::Instance().RemoveTask(task_);
        common::TaskManager::Instance().Update();
    }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name() != "FilemapClient.Request") return;
        asked.push_back(platform::GetClock().MonotonicMs());
        msgcoord::Message answer(away ? "FilemapClient.Failed" : "FilemapClient.Success");
        if (!away) {
            casino_.NameServers();
            answer.AddArgument("TRUE");
        }
        msgcoord::Coordinator::Instance().SendAsync(answer);
    }
    bool away = true;
    // When the file map was asked for.
    std::vector<uint64_t> asked;

private:
    backoffice::BackOffice& casino_;
    SmartPointer<common::Task> task_{new common::Task("FilemapClient")};
};

class CasinoLoginTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        RecordAlso("OnlineLogin.");
        RecordAlso("Player.Login.");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        common::ConfigMainXrsTestPeer::UseMainFile("REGISTRY_PATH = \"Software\\\\OnlineLoginTest\"\n");
        ASSERT_TRUE(ThePlayer().Init("EUR", "en", "tc", "Software/Test", "TC"));
    }
    void TearDown() override {
        login.reset();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        PlayerTest::TearDown();
    }

    // A fresh player session, and nothing seen or told yet (a case of a
    // table).
    void Afresh() {
        Peer::Reset(ThePlayer());
        ASSERT_TRUE(ThePlayer().Init("EUR", "en", "tc", "Software/Test", "TC"));
        ClearMessages();
        told.clear();
        asked.clear();
        said.clear();
        withdrawn.clear();
    }
    // The remembered account.
    static void Remember(const std::string& name, const std::string& password) {
        common::RememberedLogin remembered(kRegistryPath);
        ASSERT_TRUE(remembered.SetUsername(name));
        ASSERT_TRUE(remembered.SetPassword(password));
    }
    // The host's log-in; with a typed account the dialog's asking goes to
    // asked, its line to said. Every wait between attempts is the shortest
    // of its step.
    void MakeLogin(bool typed) {
        OnlineLogin::Refusal refusal;
        OnlineLogin::Notice say;
        if (typed) {
            refusal = [this](const std::string& text) { asked.push_back(text); };
            say = [this](const std::string& text) { said.push_back(text); };
        }
        login = std::make_unique<OnlineLogin>([this](const std::string& text) { told.push_back(text); }, refusal, say);
        login->SetWithdraw([this](const std::string& text) { withdrawn.push_back(text); });
        login->SetDraw([] { return 0u; });
    }
    // The back office, answering the log-in as reply does.
    backoffice::BackOffice& Casino(backoffice::Reply reply = &Accepted) {
        office = std::make_unique<backoffice::BackOffice>();
        office->Answer("Login", std::move(reply));
        office->AnswerText("QTSGetGeoCountryCode", "QTSGetGeoCountryCode\n");
        return *office;
    }
    static uint64_t Now() { return platform::GetClock().MonotonicMs(); }
    static void Deliver(const msgcoord::Message& message) {
        msgcoord::Coordinator::Instance().SendAsync(message);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    size_t Seen(const std::string& message) const {
        return static_cast<size_t>(std::count(messages().begin(), messages().end(), message));
    }

    std::unique_ptr<OnlineLogin> login;
    std::vector<std::string> told, asked, said, withdrawn;
};

// The casino takes the log-in and never answers it. After kAnswerMs the
// log-in ends in words (a typed one in the dialog, the remembered one in a
// notice) and the flow goes on ("OnlineLogin.Failed"); the link it went out
// on is dropped and the password forgotten. The late answer logs nobody
// in. The lobby connects again by itself: the remembered account logs in
// again (the notice goes, the player is told the casino is back), a typed
// one waits until the player logs in again, the dialog saying that the
// casino is back.
TEST_F(CasinoLoginTest, ALogInTheCasinoDoesNotAnswerEndsAfterItsTimeAndItsLateAnswerLogsNobodyIn) {
    const std::string noAnswer = OnlineLogin::kNoAnswer;
    const std::string trying = noAnswer + " The lobby keeps trying to connect.";
    struct Case {
        bool typed;
        std::vector<std::string> asked, toldInTime, toldAtLast, withdrawn, saidAtLast;
    };
    const Case cases[] = {
        {true, {noAnswer + " Please try again."}, {}, {}, {}, {OnlineLogin::kBack}},
        {false, {}, {trying}, {trying, OnlineLogin::kBack}, {trying}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? "typed" : "remembered");
        ASSERT_NO_FATAL_FAILURE(Afresh());
        Remember("alice", "secret1");
        MakeLogin(c.typed);
        backoffice::BackOffice& casino = Casino();
        casino.Hold("Login");
        if (c.typed) login->LogIn("alice", "secret1");
        const uint64_t start = Now();
        casino.Connect();
        ASSERT_TRUE(Run([&] { return casino.HeldCount("Login") == 1; })) << testenv::ReadFile("logs/log.txt");
        const unsigned long dropped = Conn().GetDroppedLinks();

        ASSERT_TRUE(Run([&] { return Seen("OnlineLogin.Failed") == 1; }, 4000));
        const uint64_t waited = Now() - start;
        EXPECT_GE(waited, OnlineLogin::kAnswerMs);
        EXPECT_LT(waited, OnlineLogin::kAnswerMs + 1000);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(told, c.toldInTime);
        EXPECT_EQ(Conn().GetDroppedLinks(), dropped + 1) << "the link of the log-in was dropped";
        EXPECT_EQ(ThePlayer().GetPassword(), "");
        EXPECT_FALSE(Active(Waiting::LoginResponse));

        // The casino answers late, and the lobby is connected again.
        EXPECT_EQ(casino.Release("Login"), 1);
        ASSERT_TRUE(Run([] { return Conn().GetInfoNode() != nullptr; }));
        for (int i = 0; i < 200; ++i) Frame();
        EXPECT_EQ(Conn().GetInfoNode()->NumQueued(), 0u) << "an answer of the dropped link waits on the new one";
        EXPECT_EQ(casino.Requests("Login").size(), c.typed ? 1u : 2u);
        EXPECT_EQ(Seen("Player.Login.Success"), c.typed ? 0u : 1u) << "only the answer of the new log-in counts";
        EXPECT_EQ(ThePlayer().IsLoggedIn(), !c.typed);
        EXPECT_EQ(told, c.toldAtLast);
        EXPECT_EQ(withdrawn, c.withdrawn);
        EXPECT_EQ(said, c.saidAtLast);
        if (c.typed) {
            // The player logs in again, and the casino answers.
            login->LogIn("alice", "secret1");
            ASSERT_TRUE(Run([] { return ThePlayer().IsLoggedIn(); }));
            EXPECT_EQ(casino.Requests("Login").size(), 2u);
            EXPECT_EQ(asked, c.asked);
        }
        login.reset();
        office.reset();
        common::ConnectionTestPeer::Reset(Conn());
    }
}

// The casino refuses the account, then the link breaks and comes back (the
// connection's and the session's messages replayed): nothing goes out for
// the refused account, and its password is kept nowhere. A typed account
// goes out again once the player typed it again; while he is asked, the
// dialog's line says that the link was lost and is back, and no notice
// stands behind the dialog.
TEST_F(CasinoLoginTest, ARefusedAccountIsNotSentAgainWhenTheLinkComesBack) {
    const std::string lost =
        "The connection to the casino was lost. The lobby connects again as soon as the casino is back.";
    struct Case {
        bool typed;
        std::vector<std::string> asked, told, said;
    };
    const Case cases[] = {
        {true, {kWrong}, {}, {lost, OnlineLogin::kBack}},
        {false, {}, {kWrong, lost, OnlineLogin::kBack}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? "typed" : "remembered");
        ASSERT_NO_FATAL_FAILURE(Afresh());
        Player& player = ThePlayer();
        Remember("alice", "wrong1");
        MakeLogin(c.typed);
        const size_t mark = testenv::ReadFile("logs/log.txt").size();
        const auto logIns = [&] {
            return testenv::Count(testenv::ReadFile("logs/log.txt").substr(mark), "SendLogin(): logging in");
        };
        if (c.typed) login->LogIn("alice", "wrong1");
        Deliver(msgcoord::Message("Connection.ConnectedToUserProcess"));
        EXPECT_EQ(player.GetPassword(), "wrong1");
        msgcoord::Message refused("Player.Login.Failed");
        refused.AddArgument("0");
        refused.AddArgument(kWrong);
        Deliver(refused);
        EXPECT_EQ(player.GetPassword(), "");
        Deliver(msgcoord::Message("Disconnected"));
        Deliver(msgcoord::Message("Connection.ConnectedToUserProcess"));
        EXPECT_EQ(logIns(), 1u);
        EXPECT_FALSE(Peer::LoginPending(player));
        EXPECT_EQ(player.GetPassword(), "");
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(said, c.said);
        if (c.typed) {
            login->LogIn("alice", "right1");
            EXPECT_EQ(logIns(), 2u);
            EXPECT_EQ(player.GetPassword(), "right1");
        }
        login.reset();
    }
}

// The player types his account while the casino is away, and presses Log in
// once: nothing is refused. The account is kept (the dialog waits on, its
// line saying that the lobby logs him in once the casino is back; no
// notice, no asking again), and once the casino is back it logs in without
// his typing it again, once, and is remembered. Away at the start: the
// start had no file map, so the first attempt asks for it at once; the
// casino is back 5 s after the press. Stopped: the casino takes the
// connection and answers nothing; after kAnswerMs, and after the
// connection gave up on it, the dialog says the same, and the account logs
// in once the casino answers again.
TEST_F(CasinoLoginTest, AnAccountTypedWhileTheCasinoIsAwayIsKeptAndLogsInOnceItIsBack) {
    const std::string kept = std::string(OnlineLogin::kCannotReach) + " " + OnlineLogin::kLogsInOnceBack;
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "away at the start");
        const std::string name = stopped ? "bob" : "alice";
        ASSERT_NO_FATAL_FAILURE(Afresh());
        Timeline timeline;
        MakeLogin(true);
        backoffice::BackOffice& casino = Casino();
        FileMapStandIn fileMap(casino);
        fakecluster::Node& node = *casino.cluster.Find(backoffice::BackOffice::kNode);
        if (stopped) node.allowLogin = fakecluster::Silent();
        const uint64_t pressed = Now();
        login->LogIn(name, "secret1");
        // The flow connects once the player chose to play online.
        if (stopped) {
            casino.Connect();
        } else {
            Deliver(msgcoord::Message("Connection.ConnectRemote"));
        }
        if (stopped) {
            ASSERT_TRUE(Run([&] { return Seen("OnlineLogin.Failed") == 1; }, 4000));
            EXPECT_GE(Now() - pressed, OnlineLogin::kAnswerMs);
            EXPECT_EQ(said, std::vector<std::string>{kept});
            const auto gaveUp = [&] {
                return std::any_of(timeline.seen.begin(), timeline.seen.end(),
                                   [](const Timeline::Seen& seen) { return seen.name == "UnableToConnect"; });
            };
            ASSERT_TRUE(Run(gaveUp, 8000)) << testenv::ReadFile("logs/log.txt");
            node.allowLogin = fakecluster::Allow(1);
        } else {
            ASSERT_TRUE(Run([&] { return !said.empty(); }));
            ASSERT_FALSE(fileMap.asked.empty());
            EXPECT_LT(fileMap.asked.front() - pressed, 100u) << "the first attempt asks for the file map at once";
            ASSERT_TRUE(Run([&] { return Now() >= pressed + 5000; }));
            fileMap.away = false;
        }
        EXPECT_EQ(said, std::vector<std::string>{kept});
        ASSERT_TRUE(Run([] { return ThePlayer().IsLoggedIn(); }, 8000)) << testenv::ReadFile("logs/log.txt");
        EXPECT_EQ(said, (std::vector<std::string>{kept, OnlineLogin::kBackLoggingIn}));
        EXPECT_EQ(asked, std::vector<std::string>{});
        EXPECT_EQ(told, std::vector<std::string>{});
        EXPECT_EQ(casino.Requests("Login").size(), 1u);
        EXPECT_EQ(
            testenv::Count(testenv::ReadFile("logs/log.txt"), "this computer remembers the account (" + name + ")"),
            1u);
        login.reset();
        office.reset();
        common::ConnectionTestPeer::Reset(Conn());
        common::InitParams::Instance().mainServerHosts.clear();
    }
}

// The casino is away at the first attempt: the player is told once that the
// lobby keeps trying, and each attempt that fails is followed by the next
// after a wait that doubles. Once the casino is back the remembered account
// logs in, the notice goes and the player is told; after the link is lost
// then, the waits start from the first again.
TEST_F(CasinoLoginTest, ACasinoAwayAtTheStartIsTriedAgainAfterGrowingWaitsUntilItIsBack) {
    Timeline timeline;
    Remember("alice", "secret1");
    MakeLogin(false);
    backoffice::BackOffice& casino = Casino();
    casino.cluster.Find(backoffice::BackOffice::kNode)->allowLogin = fakecluster::Refuse();
    casino.Connect();
    ASSERT_TRUE(Run([&] { return timeline.Waits().size() == 4; }, 8000)) << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(told, std::vector<std::string>{"The casino cannot be reached. The lobby keeps trying to connect."});

    casino.cluster.Find(backoffice::BackOffice::kNode)->allowLogin = fakecluster::Allow(1);
    ASSERT_TRUE(Run([] { return ThePlayer().IsLoggedIn(); }, 8000)) << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(withdrawn, std::vector<std::string>{told.front()});
    EXPECT_EQ(told.back(), OnlineLogin::kBack);

    casino.cluster.userProcess.GoAway();
    ASSERT_TRUE(Run([&] { return timeline.Waits().size() == 6; }, 8000)) << testenv::ReadFile("logs/log.txt");
    const std::vector<uint64_t> waits = timeline.Waits();
    // (The attempt after the fourth wait found the casino back.)
    const uint64_t expected[] = {1000, 2000, 4000, 8000, 1000, 2000};
    for (size_t i = 0; i < waits.size(); ++i) EXPECT_NEAR(waits[i], expected[i], 20) << i;
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(told.back(),
              "The connection to the casino was lost. The lobby connects again as soon as the casino is back.");
}

// A frame may be held up (the socket layer's bounded wait for a casino that
// answers nothing lasts up to 15 s): a wait started right after it still
// lasts its whole time on the clock, the log-in's and the one before the
// next attempt.
TEST_F(CasinoLoginTest, AWaitStartedAfterAFrameThatWasHeldUpLastsItsWholeTime) {
    Timeline timeline;
    MakeLogin(true);
    Frame();
    clock.Advance(15000);
    uint64_t start = Now();
    login->LogIn("alice", "secret1");
    ASSERT_TRUE(Run([&] { return !asked.empty(); }, 4000));
    EXPECT_GE(Now() - start, OnlineLogin::kAnswerMs);

    Remember("alice", "secret1");
    common::InitParams::Instance().mainServerHosts = backoffice::BackOffice::kNode;
    MakeLogin(false);
    Deliver(msgcoord::Message("Connection.ConnectedToUserProcess"));
    Frame();
    clock.Advance(15000);
    start = Now();
    Deliver(msgcoord::Message("Disconnected"));
    ASSERT_TRUE(Run([&] { return !timeline.seen.empty() && timeline.seen.back().name == "Connection.ConnectRemote"; }));
    EXPECT_GE(timeline.seen.back().ms - start, RetrySchedule::kFirstMs / 2);
}

// A casino that is full at the start is tried again too (it has room once
// players leave), after the same waits; once it has room the player logs in.
TEST_F(CasinoLoginTest, AFullCasinoIsTriedAgainUntilItHasRoom) {
    Timeline timeline;
    Remember("alice", "secret1");
    MakeLogin(false);
    backoffice::BackOffice& casino = Casino();
    fakecluster::Node& node = *casino.cluster.Find(backoffice::BackOffice::kNode);
    node.processAnswer = std::string("YouMayNotGetProcess", 20);
    casino.Connect();
    ASSERT_TRUE(Run([&] { return timeline.Waits().size() == 2; }, 8000)) << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(told, std::vector<std::string>{
                        "The casino has reached its maximum number of players. The lobby keeps trying to connect."});
    node.processAnswer.reset();
    ASSERT_TRUE(Run([] { return ThePlayer().IsLoggedIn(); }, 8000)) << testenv::ReadFile("logs/log.txt");
    EXPECT_EQ(told.back(), OnlineLogin::kBack);
}

// The waits between attempts: each within the upper half of its step, the
// steps doubling from 2 s to the cap of a minute, spread by the draw, and
// from the first again after Reset.
TEST(RetryScheduleTest, WaitsGrowToTheCapAreSpreadAndStartAgainAfterAReset) {
    std::mt19937 random(7);
    RetrySchedule schedule([&] { return static_cast<uint32_t>(random()); });
    const uint32_t steps[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    for (int round = 0; round < 2; ++round) {
        for (const uint32_t step : steps) {
            const uint32_t wait = schedule.Next();
            EXPECT_GE(wait, step / 2) << step;
            EXPECT_LE(wait, step) << step;
        }
        schedule.Reset();
    }
    // Clients that lost the casino together come back spread over the step.
    std::set<uint32_t> firsts;
    uint32_t least = RetrySchedule::kFirstMs, most = 0;
    for (int client = 0; client < 1000; ++client) {
        RetrySchedule own([&] { return static_cast<uint32_t>(random()); });
        const uint32_t wait = own.Next();
        firsts.insert(wait);
        least = std::min(least, wait);
        most = std::max(most, wait);
    }
    EXPECT_GT(firsts.size(), 300u);
    EXPECT_LT(least, 1100u);
    EXPECT_GT(most, 1900u);
    // Without a draw of its own it draws from the kernel.
    RetrySchedule kernel;
    const uint32_t wait = kernel.Next();
    EXPECT_GE(wait, 1000u);
    EXPECT_LE(wait, 2000u);
}

}  // namespace
