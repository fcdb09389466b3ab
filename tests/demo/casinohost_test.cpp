// The host program "casinohost": its command line, the views it logs
// without a display, and the program itself as a user starts it, in a
// folder of its own with named objects of the test's own and no display.
#include "demo/host/casinohost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "db/dbconn.h"
#include "demo/host/earlierpractice.h"
#include "demo/host/onlinelogin.h"
#include "demo/host/options.h"
#include "demo/host/viewsniffer.h"
#include "demo/practice/practicelogin.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"
#include "platform/registry.h"
#include "tests/common/inchild.h"
#include "tests/demo/hostrun.h"
#include "tests/demo/played.h"
#include "tests/support/fulldisk.h"
#include "tests/support/leftovers.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using hosttest::CasinoHostTest;
using hosttest::HostRun;
using hosttest::kCreated;
using hosttest::kLoggedIn;
using hosttest::Played;
using hosttest::Cash;
using hosttest::LastUser;
using hosttest::ReadPlayed;
using hosttest::StoredUsers;

// The environment of a host run in this process (a child of the test's):
// the browser backend named, no sound device, no display, named objects
// and settings in the test's own folders.
void AsAHostRuns(const std::string& runtime, const char* browser) {
    setenv("CASINO_BROWSER_BACKEND", browser, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", (runtime + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(HostOptionsTest, TheLastPlayChoiceCountsAndTheCommandLineNeverStopsTheHost) {
    using host::Play;
    struct Case {
        std::vector<std::string> arguments;
        Play play;
        unsigned long rounds;
    };
    const Case cases[] = {
        {{}, Play::kChosen, 0},
        {{"--online"}, Play::kOnline, 0},
        {{"--practice"}, Play::kPractice, 0},
        {{"--online", "--practice"}, Play::kPractice, 0},
        {{"--autoplay", "5"}, Play::kChosen, 5},
        {{"--autoplay", "5", "--online"}, Play::kOnline, 5},
        {{"updateconf=restart=1,sleep=0", "--autoplay", "2"}, Play::kChosen, 2},
        // Bad counts play nothing by themselves; the next argument is the count.
        {{"--autoplay"}, Play::kChosen, 0},
        {{"--autoplay", "0"}, Play::kChosen, 0},
        {{"--autoplay", "-3"}, Play::kChosen, 0},
        {{"--autoplay", "12x"}, Play::kChosen, 0},
        {{"--autoplay", "99999999999999999999"}, Play::kChosen, 0},
        {{"--autoplay", "--online"}, Play::kChosen, 0},
        {{"whatever", "--autoplay", "1"}, Play::kChosen, 1},
    };
    for (const Case& c : cases) {
        const host::Options options = host::ParseArguments(c.arguments);
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        EXPECT_EQ(options.play, c.play) << line;
        EXPECT_EQ(options.autoplayRounds, c.rounds) << line;
        EXPECT_EQ(options.arguments, c.arguments) << "kept for a restart";
    }
}

// A refused log-in is told with the kit's text of the casino's error code
// (none is mapped here), else the casino's message without its line end,
// else a text of the host's.
class OnlineLoginTest : public TempDirTest {};

TEST_F(OnlineLoginTest, ARefusalIsToldWithTheCasinosMessageUnlessTheKitMapsItsCode) {
    using Arguments = msgcoord::Message::ArgumentList;
    struct Case {
        Arguments arguments;
        std::string told;
    };
    const Case cases[] = {
        {{"24001", "Wrong user name or password.\n"}, "Wrong user name or password."},
        {{"0", "Your account is locked.", "https://casino.test/locked"}, "Your account is locked."},
        {{"0", ""}, host::OnlineLogin::kRefused},
        {{}, host::OnlineLogin::kRefused},
    };
    for (const Case& c : cases) EXPECT_EQ(host::OnlineLogin::RefusalText(c.arguments), c.told) << c.told;
}

TEST(ViewSnifferTest, LogsTheViewFamiliesOnly) {
    for (const char* name : {"ExitCasinoView.Show", "TableSelectionView.Open", "LoadingView.Progress",
                             "MemberNoteView.Show", "CasinoMenu.ExitLobby", "TournamentInfo.Ctrl.SetText",
                             "PlayerChat.Open", "ReturnFromGameView.Close"})
        EXPECT_TRUE(host::IsViewMessage(name)) << name;
    for (const char* name : {"Lobby.Init", "Player.Login.Success", "GameExecuter.GameStarted", "View", "CasinoMenu",
                             "MyViews.Show", "Application.ShutDown"})
        EXPECT_FALSE(host::IsViewMessage(name)) << name;
}

TEST_F(CasinoHostTest, ASecondHostBesideARunningOneRefuses) {
    Install();
    HostRun first({}, Runtime());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(AwaitLog("Application activated")) << Log();

    Install("second");
    fs::current_path("second");
    HostRun second({"--autoplay", "1"}, Runtime());
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Finish(), 1);
    fs::current_path("..");
    const std::string log = Log("second");
    EXPECT_NE(log.find("Main: another casino host is running"), std::string::npos) << log;
    EXPECT_EQ(log.find("Application activated"), std::string::npos) << "no window, no lobby";
}

// The named objects' folder on a full disk (the runtime folder a full
// tmpfs): the casino's mutex cannot be made, which is no other host. The
// host names the full disk, logs the error and ends with the code of a
// start-up that failed.
TEST_F(CasinoHostTest, AMutexThatAFullDiskRefusesIsNoOtherHost) {
    Install();
    const std::string runtime = Runtime() + "/run";
    InChild([&] {
        ASSERT_TRUE(fulldisk::MakeFull(runtime, "1m", [&] { return chmod(runtime.c_str(), 0700) == 0; }));
        HostRun run({"--practice"}, Runtime());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.FinishWithin(std::chrono::seconds(60)), 5) << Log();
        EXPECT_EQ(testenv::Count(Log(), "ERROR Main: The casino could not start: the disk is full. Please make room on "
                                        "it and start the casino again. (the casino's mutex could not be made, error "
                                        "28: No space left on device)"),
                  1u)
            << Log();
        EXPECT_EQ(testenv::Count(Log(), "another casino host"), 0u) << Log();
        EXPECT_EQ(testenv::Count(Log(), "Application activated"), 0u) << "no window, no lobby";
    });
}

TEST_F(CasinoHostTest, AutoplayInAFreshFolderMakesTheAccountPlaysItsRoundsAndTheNextRunLogsIn) {
    Install();
    {
        HostRun run({"--autoplay", "5"}, Runtime());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Finish(), 0) << Log();
    }
    std::string log = Log();
    EXPECT_EQ(testenv::Count(log, kCreated), 1u) << log;
    EXPECT_EQ(testenv::Count(log, kLoggedIn), 1u) << log;
    EXPECT_NE(log.find("GameExecuter.GameStarted"), std::string::npos);
    EXPECT_NE(log.find("INFO View: "), std::string::npos) << "the views are logged without a display";
    const Played first = ReadPlayed(log);
    EXPECT_EQ(first.rounds, 5) << log;
    // The account holds its practice money changed by exactly the rounds'
    // results. The practice table was made in the table file (its opening
    // server table takes the record).
    const unsigned long user = LastUser(log);
    ASSERT_NE(user, 0u);
    EXPECT_GT(first.before, xmoney(0));
    EXPECT_EQ(Cash(user), first.before + first.net);
    EXPECT_TRUE(fs::exists("c2table.db"));
    EXPECT_NE(log.find("Started: game 31 runs at table 1"), std::string::npos);

    // The next run logs in with the remembered account.
    {
        HostRun run({"--autoplay", "1"}, Runtime());
        EXPECT_EQ(run.Finish(), 0) << Log();
    }
    log = Log();
    EXPECT_EQ(testenv::Count(log, kCreated), 1u) << log;
    EXPECT_EQ(testenv::Count(log, kLoggedIn), 2u);
    EXPECT_EQ(LastUser(log), user);
    const Played second = ReadPlayed(log);
    EXPECT_EQ(second.rounds, 1);
    EXPECT_EQ(second.before, first.before + first.net);
    EXPECT_EQ(Cash(user), second.before + second.net);
}

// A practice account without money (the practice server gives the start
// money only once, to a new account) plays nothing: its table
// says so and leaves, and the autoplay ends with its own exit code.
TEST_F(CasinoHostTest, AnAutoplayWithoutMoneyEndsWithItsExitCodeAndSaysWhy) {
    Install();
    {
        HostRun run({"--autoplay", "1"}, Runtime());
        ASSERT_EQ(run.Finish(), 0) << Log();
    }
    const unsigned long user = LastUser(Log());
    ASSERT_NE(user, 0u);
    {
        CDBConn db;
        long result = 0;
        ASSERT_EQ(db.Init(), 1);
        ASSERT_EQ(db.SetUserCash(user, xmoney(0), result), 1);
    }
    HostRun run({"--autoplay", "3"}, Runtime());
    EXPECT_EQ(run.Finish(), 4) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("The player " + std::to_string(user) + " has no money to play with: cash $0.00, stake $10.00"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Autoplay: the table of game 31 ended after 0 of 3 rounds"), std::string::npos) << log;
    EXPECT_EQ(Cash(user), xmoney(0));
}

// The first practice start of a fresh installation cut short (by strace):
// killed at each system call that changes what it keeps (each write of
// "c2user.db", the first making the file, and each save of the remembered
// practice account; a kill anywhere else leaves what the next of these
// left), at a random call on these files, or a write of the user file
// refused for a full disk or an input/output error. The next start plays
// with the start money, or with the balance that a round booked before the
// cut, and the file holds that one account.
class FirstPracticeStartTest : public CasinoHostTest {
protected:
    // One first start in an installation of its own, under strace with the
    // injection into calls on the user file and the remembered account's
    // file (onTheFiles) or into every call of its kinds; then the next
    // start, which ends when it has played a round. True when the injection
    // killed the first start.
    bool CutShortThenStartAgain(const std::string& injection, bool onTheFiles = true) {
        SCOPED_TRACE(injection);
        const std::string folder = Dir() + "/installation" + std::to_string(++installations_);
        for (const char* own : {"/run", "/config"}) {
            fs::create_directories(folder + own);
            fs::permissions(folder + own, fs::perms::owner_all, fs::perm_options::replace);
        }
        Install(folder);
        fs::current_path(folder);
        // The practice account is remembered under the kit's registry path.
        const std::string remembered = folder + "/config/Software/DemoCasino/Practice/values.reg";
        std::vector<std::string> strace = {"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "inject=" + injection};
        if (onTheFiles) strace.insert(strace.end(), {"-P", "c2user.db", "-P", folder + "/c2user.db", "-P", remembered});
        int first = 0;
        {
            HostRun run({"--practice", "--autoplay", "1"}, folder, "", {"LSAN_OPTIONS=detect_leaks=0"}, strace);
            EXPECT_TRUE(run.Started());
            first = run.FinishWithin(std::chrono::seconds(120));
        }
        const std::vector<c2dbUser> left = StoredUsers();
        EXPECT_LE(left.size(), 1u);
        const xmoney expected = left.empty() || left[0].cash == xmoney(0) ? kStartMoney : left[0].cash;
        {
            HostRun run({"--practice", "--autoplay", "1"}, folder);
            EXPECT_EQ(run.FinishWithin(std::chrono::seconds(120)), 0) << Log();
        }
        const std::string log = Log();
        const Played played = ReadPlayed(log);
        EXPECT_EQ(played.before, expected) << log;
        const std::vector<c2dbUser> users = StoredUsers();
        EXPECT_EQ(users.size(), 1u);
        if (!users.empty()) {
            EXPECT_EQ(LastUser(log), users[0].id);
            EXPECT_EQ(users[0].cash, played.before + played.net);
        }
        fs::current_path(Dir());
        return first == -1;  // ended by the signal
    }

    const xmoney kStartMoney{1000};  // INITIAL_FORFUNCASH of the kit

private:
    int installations_ = 0;
};

TEST_F(FirstPracticeStartTest, CutShortAnywhereItLeavesTheNextStartItsStartMoney) {
    int writes = 0;
    while (writes < 20 && CutShortThenStartAgain("write:signal=KILL:when=" + std::to_string(writes + 1))) ++writes;
    // The account's record, its start money and the round's booking.
    EXPECT_EQ(writes, 3);
    // Every save that renames a new file over the old (those of the
    // remembered account among them).
    int saves = 0;
    while (saves < 20 &&
           CutShortThenStartAgain("rename,renameat,renameat2:signal=KILL:when=" + std::to_string(saves + 1), false)) {
        ++saves;
    }
    EXPECT_GE(saves, 2) << "the practice account's name and password were remembered";
    for (const char* error : {"ENOSPC", "EIO"}) {
        for (int n = 1; n <= writes; ++n) {
            CutShortThenStartAgain("write:error=" + std::string(error) + ":when=" + std::to_string(n));
        }
    }
    // The n-th call of some kind (the first kind to reach n) on these files.
    std::mt19937 draw(std::random_device{}());
    for (int i = 0; i < 3; ++i) {
        CutShortThenStartAgain("all:signal=KILL:when=" + std::to_string(std::uniform_int_distribution<>(1, 40)(draw)));
    }
}

// Asked to end by the system, the host ends as its lobby's Exit does, at
// once, while a game runs: the table closes, the lobby core ends, the
// casino is free for the next host (which a second signal's run shows).
TEST_F(CasinoHostTest, SigtermAndSigintEndTheHostAsItsExitDoes) {
    Install();
    size_t runs = 0;
    for (const auto& [signal, name] : {std::pair<int, const char*>{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(name);
        ++runs;
        HostRun run({"--autoplay", "1000"}, Runtime());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(AwaitLog("Round 1: outcome", runs)) << Log();
        ASSERT_EQ(kill(run.Pid(), signal), 0);
        EXPECT_EQ(run.FinishWithin(std::chrono::seconds(20)), 0) << Log();
        const std::string log = Log();
        EXPECT_EQ(testenv::Count(log, std::string("Main: ") + name + ": the host ends as the lobby's Exit does"), 1u)
            << log;
        EXPECT_EQ(testenv::Count(log, "End: game 31 ended after "), runs) << log;
        EXPECT_EQ(testenv::Count(log, "Main: the casino host ends (exit code 0)"), runs) << log;
    }
    EXPECT_EQ(testenv::Count(Log(), "another casino host is running"), 0u);
}

// An installation that keeps a server map and whose kit names a file-map
// server updates first; when the server cannot be reached the update is
// given up (logged) and practice play goes on with what is installed.
TEST_F(CasinoHostTest, AnUpdateWhoseFileMapServerCannotBeReachedLeadsOnToPracticePlay) {
    Install();
    testenv::WriteFile("xrs/config_filemap.xrs",
                       "{ = Servers\n Server = Casino, 127.0.0.1, 9, TRUE, FALSE, \"\", 0, FALSE\n}\n");
    testenv::WriteFile("srvmap.lst", "; the server map of an earlier update\n");
    {
        HostRun run({"--autoplay", "1"}, Runtime());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.Finish(), 0) << Log();
    }
    const std::string log = Log();
    EXPECT_NE(log.find("Update: the installation is brought up to date with the casino's file map"), std::string::npos)
        << log;
    EXPECT_NE(log.find("RequestServer: No filemap servers left to try!"), std::string::npos) << log;
    EXPECT_EQ(log.find("Update: the file map came"), std::string::npos) << log;
    EXPECT_EQ(ReadPlayed(log).rounds, 1) << log;
    EXPECT_TRUE(fs::exists("srvmap.lst"));
}

// The player's remembered log-in and the practice account's, as the host
// finds them in the test's settings (a child process of the test's own).
struct Remembered {
    static common::RememberedLogin Players() {
        return common::RememberedLogin(common::ConfigMainXrs::Instance().GetRegistryPath());
    }
    static common::RememberedLogin Practice() {
        return common::RememberedLogin(practice::PracticeLogin::RegistryPath());
    }
    // The text of the key's "Password" value as it is stored.
    static std::string StoredPassword(const std::string& path) {
        platform::RegistryKey key;
        std::vector<unsigned char> data;
        uint32_t type = 0;
        if (!key.Open(path, platform::RegistryKey::Access::Read) || !key.GetValue("Password", type, data)) return "";
        return std::string(data.begin(), std::find(data.begin(), data.end(), '\0'));
    }
    // Both values set, or removed when empty.
    static void Set(common::RememberedLogin login, const std::string& name, const std::string& password) {
        EXPECT_TRUE(login.SetUsername(name) || name.empty());
        EXPECT_TRUE(login.SetPassword(password) || password.empty());
    }
};

// In the settings of the test (the remembered log-ins; without the desktop's
// secret service, so that passwords are sealed in the files).
void UseTheTestsSettings(const std::string& runtime) {
    setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// An earlier release's practice log-in remembered its account as the player's
// (Player::SetStoredUsername and SetStoredPassword: common::RememberedLogin
// under the brand's registry path). Only a practice name under the
// player's log-in moves, and only while no other practice account is
// remembered apart; a move cut off after its copy is finished.
TEST_F(CasinoHostTest, APracticeAccountRememberedAsThePlayersIsMovedApart) {
    Install();
    InChild([&] {
        UseTheTestsSettings(Runtime());
        const std::string practiceName = "Practice04711234";
        const struct Case {
            std::string players;
            std::string practice;  // the name remembered apart already
            bool moved;
        } cases[] = {
            {practiceName, "", true},
            {"roadrunner", "", false},
            {"Practice0471123", "", false},
            {"Practice047112345", "", false},
            {"PracticeO4711234", "", false},
            {"practice04711234", "", false},
            {practiceName, "Practice99990000", false},
            {practiceName, practiceName, true},  // cut off after the copy
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.players + " / " + c.practice);
            Remembered::Set(Remembered::Players(), c.players, "Tr4pDoor5pin");
            Remembered::Set(Remembered::Practice(), c.practice, c.practice.empty() ? "" : "Tr4pDoor5pin");
            EXPECT_EQ(host::MoveEarlierPracticeAccount(), c.moved);
            const std::string left = c.moved ? "" : c.players;
            EXPECT_EQ(Remembered::Players().GetUsername(), left);
            EXPECT_EQ(Remembered::Players().GetPassword(), left.empty() ? "" : "Tr4pDoor5pin");
            const std::string apart = c.moved ? c.players : c.practice;
            EXPECT_EQ(Remembered::Practice().GetUsername(), apart);
            EXPECT_EQ(Remembered::Practice().GetPassword(), apart.empty() ? "" : "Tr4pDoor5pin");
            // Once moved there is nothing more to move.
            EXPECT_FALSE(host::MoveEarlierPracticeAccount());
            Remembered::Set(Remembered::Players(), "", "");
            Remembered::Set(Remembered::Practice(), "", "");
        }
        // A name without a password is no log-in: it stays where it is.
        Remembered::Set(Remembered::Players(), practiceName, "");
        EXPECT_FALSE(host::MoveEarlierPracticeAccount());
        EXPECT_EQ(Remembered::Players().GetUsername(), practiceName);
        EXPECT_EQ(Remembered::Practice().GetUsername(), "");
    });
}

// An installation updated from an earlier release whose practice account
// that release remembered as the player's, and whose kit names a file-map server: the
// first start of the new release plays for practice with that account and
// its money (not online as "PracticeNNNNNNNN"), its password sealed under
// the practice key; the next start finds nothing to move.
TEST_F(CasinoHostTest, TheFirstStartAfterTheUpdatePlaysWithThePracticeAccountOfTheEarlierRelease) {
    Install();
    {
        HostRun run({"--practice", "--autoplay", "1"}, Runtime());
        ASSERT_EQ(run.Finish(), 0) << Log();
    }
    const unsigned long user = LastUser(Log());
    ASSERT_NE(user, 0u);
    xmoney money = Cash(user);
    InChild([&] {
        UseTheTestsSettings(Runtime());
        // As the earlier release left it: under the player's log-in, no
        // practice key.
        common::RememberedLogin practice = Remembered::Practice();
        const std::string name = practice.GetUsername();
        const std::string password = practice.GetPassword();
        ASSERT_FALSE(name.empty() || password.empty());
        Remembered::Set(Remembered::Players(), name, password);
        std::string folder;
        ASSERT_TRUE(platform::RegistryKeyFolder(practice.GetRegistryPath(), folder));
        fs::remove_all(folder);
    });
    testenv::WriteFile("xrs/config_filemap.xrs",
                       "{ = Servers\n Server = Casino, 127.0.0.1, 9, TRUE, FALSE, \"\", 0, FALSE\n}\n");
    const std::string moved = "that an earlier release remembered as the player's is remembered apart now";
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        HostRun run({"--autoplay", "1"}, Runtime());
        ASSERT_EQ(run.Finish(), 0) << Log();
        const std::string log = Log();
        EXPECT_EQ(testenv::Count(log, moved), 1u) << log;
        EXPECT_EQ(testenv::Count(log, "Main: practice play"), 1u + start) << log;
        EXPECT_EQ(LastUser(log), user);
        EXPECT_EQ(testenv::Count(log, kCreated), 1u) << "no new practice account";
        // Its practice money as the earlier release left it.
        const Played played = ReadPlayed(log);
        EXPECT_EQ(played.before, money);
        money += played.net;
        EXPECT_EQ(Cash(user), money);
    }
    InChild([&] {
        UseTheTestsSettings(Runtime());
        EXPECT_EQ(Remembered::Players().GetUsername(), "");
        EXPECT_EQ(Remembered::Players().GetPassword(), "");
        const std::string sealed = Remembered::StoredPassword(Remembered::Practice().GetRegistryPath());
        EXPECT_EQ(sealed.rfind("$aes256gcm$", 0), 0u) << sealed;
        EXPECT_FALSE(Remembered::Practice().GetPassword().empty());
    });
}

// A restart request ends the host and starts the program again, under the
// name it runs under ("casino" in an installation), with its arguments, once
// the first no longer holds the casino.
TEST_F(CasinoHostTest, ARestartStartsANewHostWithTheSameArguments) {
    Install();
    InChild([&] {
        AsAHostRuns(Runtime(), "standin");
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Application.Restart"));
        EXPECT_EQ(host::Main({"--autoplay", "1"}, "1", "casino"), 0);
    });
    // The new host is the program, which plays its round and ends.
    std::string log = Log();
    const std::string started = "StartAgain: a new host runs (process ";
    const size_t at = log.find(started);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string process = log.substr(at + started.size(), log.find(')', at) - at - started.size());
    ASSERT_TRUE(AwaitLog("the casino host starts (process " + process + ")")) << Log();
    ASSERT_TRUE(AwaitLog("GameExecuter.GameExited")) << Log();
    ASSERT_TRUE(AwaitLog("the casino host ends (exit code 0)")) << Log();
    log = Log();
    EXPECT_EQ(testenv::Count(log, kLoggedIn), 1u) << "the first host ended before its log-in";
}

// The real browser for a lobby that shows a web page: the table's window
// of the wheel holds one here (the demo kit's lobby shows none). The
// browser's profile folders go to a folder of the test's own.
class HostBrowserTest : public CasinoHostTest {
protected:
    void SetUp() override {
        CasinoHostTest::SetUp();
        ASSERT_TRUE(fs::create_directory("tmp"));
        Install();
        std::string table = testenv::ReadFile("xrs/wheel.xrs");
        const std::string window = "{ = Window, IDW_WHEEL\n Create = 0, 200, 150, 400, 356, 0\n";
        const size_t at = table.find(window);
        ASSERT_NE(at, std::string::npos);
        table.insert(at + window.size(),
                     " { = BrowserControl, IDC_TEST_PAGE\n  Create = \"about:blank\", 300, 300, 60, 40, 0\n }\n");
        const std::string defines = "{ = Defines\n";
        const size_t definesAt = table.find(defines);
        ASSERT_NE(definesAt, std::string::npos);
        table.insert(definesAt + defines.size(), " IDC_TEST_PAGE = 90\n");
        testenv::WriteFile("xrs/wheel.xrs", table);
    }
    std::string Tmp() const { return Dir() + "/tmp"; }
    std::vector<std::string> Browser() const { return {"CASINO_BROWSER_BACKEND=chromium", "TMPDIR=" + Tmp()}; }
    // The browser's processes (each names its profile) and profile folders.
    std::vector<pid_t> BrowserProcesses() const { return leftovers::LiveProcesses(Tmp() + "/casino-chromium-"); }
    std::vector<std::string> Profiles() const { return leftovers::Entries(Tmp(), "casino-chromium-"); }

    static constexpr char kStarted[] = "ChromiumBackend: started chromium-headless-shell";
    static constexpr char kEnds[] = "Main: the casino host ends (exit code 0)";
};

// Restarts the host once its game ended, as an update does.
class RestartAfterTheGame {
public:
    RestartAfterTheGame() : hookup_(this) { hookup_.Subscribe("GameExecuter.GameExited", &RestartAfterTheGame::Restart); }

private:
    void Restart(const msgcoord::Message::ArgumentList&) {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Application.Restart"));
    }
    msgcoord::SubscriptionHookup<RestartAfterTheGame> hookup_;
};

// The browser starts when the first page is to be shown, not with the
// lobby; each way the host ends (its Exit, SIGTERM, a restart) ends every
// process of the browser (Debian's command is a script that does not exec
// the browser) and removes its profile.
TEST_F(HostBrowserTest, TheBrowserRunsFromTheFirstPageAndNothingOfItOutlivesTheHost) {
    {
        SCOPED_TRACE("Exit");
        HostRun run({"--autoplay", "1"}, Runtime(), "", Browser());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.FinishWithin(std::chrono::seconds(60)), 0) << Log();
        const std::string log = Log();
        const size_t table = log.find("Autoplay: 1 rounds of game");
        const size_t started = log.find(kStarted);
        ASSERT_NE(started, std::string::npos) << log;
        EXPECT_LT(table, started) << "the browser started before the table showed its page";
        EXPECT_EQ(testenv::Count(log, kStarted), 1u) << log;
        EXPECT_EQ(BrowserProcesses(), std::vector<pid_t>{});
        EXPECT_EQ(Profiles(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("SIGTERM");
        HostRun run({"--autoplay", "1000"}, Runtime(), "", Browser());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(AwaitLog("Round 1: outcome", 2)) << Log();
        ASSERT_EQ(testenv::Count(Log(), kStarted), 2u) << Log();
        EXPECT_FALSE(BrowserProcesses().empty());
        EXPECT_EQ(Profiles().size(), 1u);
        ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
        EXPECT_EQ(run.FinishWithin(std::chrono::seconds(20)), 0) << Log();
        EXPECT_EQ(BrowserProcesses(), std::vector<pid_t>{});
        EXPECT_EQ(Profiles(), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("restart");
        const size_t ends = testenv::Count(Log(), kEnds);
        InChild([&] {
            AsAHostRuns(Runtime(), "chromium");
            setenv("TMPDIR", Tmp().c_str(), 1);
            RestartAfterTheGame restart;
            EXPECT_EQ(host::Main({"--autoplay", "1"}, "1", "casino"), 0);
        });
        // The first host ended before the new one started; the new one
        // plays its round and ends too.
        ASSERT_TRUE(AwaitLog(kEnds, ends + 2)) << Log();
        EXPECT_NE(Log().find("StartAgain: a new host runs"), std::string::npos) << Log();
        EXPECT_EQ(testenv::Count(Log(), kStarted), 4u) << Log();
        EXPECT_EQ(BrowserProcesses(), std::vector<pid_t>{});
        EXPECT_EQ(Profiles(), std::vector<std::string>{});
    }
}

}  // namespace
