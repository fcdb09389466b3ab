// The fourth road: online play at the demo casino. Release 1 installed with
// every package and a new player registered at fakecasino and remembered,
// both as the installer leaves them; the host "casino", started without a
// word of how to play, logs in online with the remembered account, plays
// five rounds of the wheel at a real-money table that the casino opens and
// whose rounds it books, and shows the casino's balance in the lobby: the
// book and the lobby agree with the start money plus the logged rounds.
// The next start logs in with the remembered account again and the player
// leaves the lobby by its Exit button. Then the casino stops in the middle
// of a game and starts again: the interrupted round left the money as it
// was or is booked once, and the next log-in shows what the book holds.
// And the casino goes away under a running lobby and comes back: the lobby
// stays usable and connects again by itself. A player asked for his
// account in the log-in dialog while the casino is away or stopped is
// logged in with what he typed once it is back, the dialog saying what
// the connection does. Pictures of the lobby are kept.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "tests/demo/loginlook.h"
#include "tests/demo/played.h"
#include "tests/roads/road.h"
#include "tests/support/loopback.h"
#include "tests/support/pixels.h"
#include "wirekit/appserver/appserverrequest.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"
#include "xml/paramio.h"

namespace {

using namespace roads;
using hosttest::kLoggedIn;
using hosttest::LastUser;
using hosttest::Played;
using hosttest::ReadPlayed;

constexpr char kPlayer[] = "roadrunner";
constexpr char kPassword[] = "Wheel2Spin";
// The brand kit's registry path, under which the installer remembers the
// player's log-in.
constexpr char kRegistryPath[] = "Software\\DemoCasino";
constexpr char kOnline[] = "Main: online play at the casino";
constexpr char kRemembered[] = "logging in at the casino as the remembered player (roadrunner)";
// A spot of the notice's icon (the message box at (220, 210) of the
// window, its icon at (16, 48) of it) that the warning's amber triangle and
// the information's blue disc cover.
constexpr int kNoticeIconX = 220 + 16 + 24 + 8, kNoticeIconY = 210 + 48 + 24;
constexpr uint32_t kWarningAmber = 0xF0B020u, kInformationBlue = 0x2E6BD6u;
// Whether a notice shows: its box's ground left of its OK button.
bool NoticeShows(const testenv::Picture& picture) { return (picture.At(240, 370) & 0xFFFFFF) == 0x364268u; }
// What the log-in dialog says while it keeps a typed account for the
// casino's return.
constexpr char kKeptAway[] =
    "LoginDialog: the log-in dialog says (The casino cannot be reached. The lobby keeps trying to connect and logs "
    "you in as soon as the casino is back.)";

// Sets an environment variable (or removes it: null) while it lives.
class EnvironmentChange {
public:
    EnvironmentChange(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentChange() {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// A process stopped by the test (SIGSTOP) runs again when this goes, also
// after a failed check.
struct ResumeAtEnd {
    pid_t pid;
    ~ResumeAtEnd() { kill(pid, SIGCONT); }
};

class OnlineRoad : public RoadTest {
protected:
    // The player registered at the casino as the installer registers him,
    // and his log-in remembered as the installer remembers it, in the run's
    // settings (the sealed form: no secret service).
    void RegisterAndRemember(const std::string& remembered = kPassword) {
        ASSERT_NO_FATAL_FAILURE(Register(kPlayer, kPassword));
        ASSERT_NO_FATAL_FAILURE(Remember(kPlayer, remembered));
    }
    // The installation remembers this log-in.
    void Remember(const std::string& name, const std::string& password) {
        EnvironmentChange settings("XDG_CONFIG_HOME", (Dir() + "/home/.config").c_str());
        EnvironmentChange bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        common::RememberedLogin login(kRegistryPath);
        ASSERT_TRUE(login.SetUsername(name));
        ASSERT_TRUE(login.SetPassword(password));
    }
    void Install() {
        ASSERT_NO_FATAL_FAILURE(InstallRelease("r1"));
        // The installer leaves the casino's server map.
        fs::copy_file(ReleaseOf("mirror", "r1") + "/srvmap.lst", "casino/srvmap.lst");
    }

    // The host "casino" with the arguments, as the player starts it (no
    // secret service, as when the log-in was remembered).
    std::unique_ptr<Program> StartHost(const std::vector<std::string>& args) {
        std::vector<std::string> environment = Environment();
        for (const std::string& more : HostEnvironment()) environment.push_back(more);
        environment.push_back("DBUS_SESSION_BUS_ADDRESS");
        auto host = std::make_unique<Program>(Dir() + "/casino", Dir() + "/casino/casino", args, environment,
                                              Dir() + "/casino.out");
        EXPECT_GT(host->Pid(), 0);
        return host;
    }
    // The host's window, "" while none shows.
    std::string WindowOf(pid_t pid) {
        const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(pid));
        return found.find("failed") == 0 ? "" : found.substr(0, found.find('\n'));
    }
    void KeepWindowOf(pid_t pid, const std::string& picture) {
        std::string window;
        ASSERT_TRUE(Until([&] { return !(window = WindowOf(pid)).empty(); }));
        Keep(window, picture);
    }
    // The host's exit code once it ended by itself.
    static int Finish(Program& host) {
        int code = -1;
        EXPECT_TRUE(Until([&] { return (code = host.Ended()) != -1; })) << Installed("logs/log.txt");
        return code;
    }

    // The player's money in the casino's book.
    static xmoney Book(unsigned long user) { return hosttest::CashIn("casino-state", user); }
    // The balance the lobby showed last ("the balance shows (<label>: <money>)").
    static std::string LobbyBalance(const std::string& log) {
        const std::string shows = "LobbyViews: the balance shows (Balance of roadrunner: ";
        const size_t at = log.rfind(shows);
        if (at == std::string::npos) return "";
        const size_t start = at + shows.size();
        return log.substr(start, log.find(')', start) - start);
    }
    // The amount as the brand writes money ("$1,234.56").
    static std::string Money(const xmoney& amount) {
        std::string text = amount.ToString(-1, 2, xmoney::ROUND_NONE);
        const size_t sign = text.compare(0, 1, "-") == 0 ? 1 : 0;
        size_t at = text.find('.');
        for (at = at == std::string::npos ? text.size() : at; at > sign + 3; at -= 3) text.insert(at - 3, ",");
        return text.insert(sign, "$");
    }

    // The log of the host runs from the given length on.
    static std::string LogSince(size_t length) { return Installed("logs/log.txt").substr(length); }
    // Waits until the log since mark holds the text count times.
    static bool AwaitLogSince(size_t mark, const std::string& text, size_t count = 1, int ms = kWaitMs) {
        return Until([&] { return testenv::Count(LogSince(mark), text) >= count; }, ms);
    }

    // One press of the pointer at (x, y) of the window: the pointer goes
    // there, and is pressed and released with time for the host's frames
    // in between. Pressed once: what it does is awaited, never pressed again.
    void ClickOnce(const std::string& window, int x, int y) {
        EXPECT_EQ(Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)), "");
        for (const char* step : {"mousedown 1", "mouseup 1"}) {
            Until([] { return false; }, 150, 150);
            EXPECT_EQ(Xdotool(step), "");
        }
    }
    // One key (xdotool's name) pressed in the window.
    void KeyOnce(const std::string& window, const std::string& key) { EXPECT_EQ(KeyTo(window, key), ""); }
    // Text typed where the keys are.
    void Type(const std::string& text) { EXPECT_EQ(Xdotool("type --delay 30 " + text), ""); }
    // The log-in dialog asks (its picture kept as name.png): the account
    // typed in it, the user name, Tab, the password.
    void TypeAccount(pid_t host, size_t mark, const std::string& name, const std::string& password,
                     const std::string& picture, std::string& window) {
        ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: the log-in dialog shows")) << LogSince(mark);
        ASSERT_TRUE(Until([&] { return !(window = WindowOf(host)).empty(); }));
        AwaitScreen(window, picture,
                    [&](const testenv::Picture& p) { return (p.At(600, 400) & 0xFFFFFF) == hosttest::kLoginGround; });
        ASSERT_EQ(Xdotool("windowfocus " + window), "");
        Type(name);
        EXPECT_EQ(Xdotool("key Tab"), "");
        Type(password);
    }
    // Whether the log-in dialog's line holds words in its second row (its
    // waiting words take one row, what it says of a kept account two).
    static bool SaysTwoRows(const testenv::Picture& picture) {
        for (int y = hosttest::kLoginY + 200; y < hosttest::kLoginY + 208; ++y)
            for (int x = hosttest::kLoginX + 20; x < hosttest::kLoginX + 460; ++x)
                if ((picture.At(x, y) & 0xFFFFFF) != hosttest::kLoginGround) return true;
        return false;
    }
    // The window as the X server shows it; empty when it cannot be taken.
    testenv::Picture Look(const std::string& window) {
        const std::string path = (kept_ / "look.png").string();
        testenv::Picture picture;
        if (Run("import -window " + window + " " + path) != "" || !testenv::ReadPng(path, picture)) return {};
        return picture;
    }
    // Looks at the window until it shows what shown looks for; the last
    // picture is kept as name.png in the test's output folder beside the
    // program, where it stays after the run.
    testenv::Picture AwaitScreen(const std::string& window, const std::string& name,
                                 const std::function<bool(const testenv::Picture&)>& shown) {
        testenv::Picture picture;
        Until([&] { return (picture = Look(window)).width == 800 && shown(picture); }, 30000, 200);
        EXPECT_TRUE(testenv::WritePng(testenv::TestOutputDir() + "/" + name + ".png", picture)) << name;
        return picture;
    }
};

TEST_F(OnlineRoad, ARegisteredPlayerPlaysAtTheCasinosTableAndTheBookAndTheLobbyAgree) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(RegisterAndRemember());

    // Five rounds at the casino's table; the lobby then shows the book.
    size_t mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({"--autoplay", "5"});
        EXPECT_EQ(Finish(*host), 0) << Installed("logs/log.txt");
    }
    std::string log = LogSince(mark);
    EXPECT_NE(log.find(kOnline), std::string::npos) << log;
    EXPECT_NE(log.find(kRemembered), std::string::npos) << log;
    // The practice log-in has no part in it.
    EXPECT_EQ(log.find("TaskHandler.Setup Practice"), std::string::npos) << log;
    EXPECT_EQ(log.find("practice.login"), std::string::npos) << log;
    const unsigned long user = LastUser(log);
    ASSERT_NE(user, 0u) << log;
    const Played first = ReadPlayed(log);
    EXPECT_EQ(first.rounds, 5) << log;
    EXPECT_EQ(first.before, xmoney(1000L)) << "a new player's start money";
    EXPECT_NE(log.find("Started: game 31 runs at table "), std::string::npos) << log;
    const xmoney afterFirst = Book(user);
    EXPECT_EQ(afterFirst, first.before + first.net) << log;
    EXPECT_EQ(LobbyBalance(log), Money(afterFirst)) << log;
    const std::string requests = testenv::ReadFile("requests.log");
    EXPECT_NE(requests.find("casino player " + std::to_string(user) + " sits at table "), std::string::npos)
        << requests;
    EXPECT_EQ(requests.find(kPassword), std::string::npos) << "no password in the casino's log";

    // The next start logs in with the remembered account; the lobby shows
    // the player's name and the book's balance, and he leaves it.
    mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({});
        ASSERT_TRUE(Until([&] { return LobbyBalance(LogSince(mark)) == Money(afterFirst); })) << LogSince(mark);
        ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "1-lobby-online"));
    }
    log = LogSince(mark);
    EXPECT_NE(log.find(kRemembered), std::string::npos) << log;
    EXPECT_EQ(LastUser(log), user);

    // The casino stops in the middle of a game: the host ends the game and
    // tells the player; the casino starts again and knows him.
    mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({"--autoplay", "50"});
        ASSERT_TRUE(Until([&] { return LogSince(mark).find("Round 2:") != std::string::npos; })) << LogSince(mark);
        // The casino listens on 127.0.0.1 only, the player's process and
        // his table among its servers.
        const std::vector<loopback::Listener> listening = loopback::ListeningSockets(casino_->Pid());
        EXPECT_GE(listening.size(), 7u);
        for (const loopback::Listener& listener : listening)
            EXPECT_EQ(listener.address.rfind("127.0.0.1:", 0), 0u) << listener.address;
        EXPECT_EQ(casino_->Stop(), 0) << casino_->Output();
        EXPECT_EQ(Finish(*host), 4) << "the autoplay's table ended before its rounds: " << LogSince(mark);
    }
    log = LogSince(mark);
    EXPECT_NE(log.find("Notice: The connection to the casino was lost."), std::string::npos) << log;
    const Played interrupted = ReadPlayed(log);
    EXPECT_GE(interrupted.rounds, 2);
    // The lobby shows what the casino booked of the rounds the player saw.
    const xmoney seen = afterFirst + interrupted.net;
    EXPECT_EQ(LobbyBalance(log), Money(seen)) << log;
    ASSERT_NO_FATAL_FAILURE(StartCasinoAgain());

    mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({"--autoplay", "1"});
        EXPECT_EQ(Finish(*host), 0) << Installed("logs/log.txt");
    }
    log = LogSince(mark);
    EXPECT_EQ(LastUser(log), user) << log;
    const Played last = ReadPlayed(log);
    EXPECT_EQ(last.rounds, 1) << log;
    // The lost round changed nothing, or it is booked once: a stake of 10
    // lost, or won back twice.
    const xmoney lost = last.before - seen;
    EXPECT_TRUE(lost == xmoney(0L) || lost == xmoney(-10L) || lost == xmoney(10L))
        << "before " << Money(last.before) << ", seen " << Money(seen);
    const xmoney final = Book(user);
    EXPECT_EQ(final, last.before + last.net) << log;
    EXPECT_EQ(LobbyBalance(log), Money(final)) << log;
}

// A log-in the casino refuses (a wrong password, a player it does not
// know) and a table it cannot open each end in their notice, in a lobby
// that works on; the player's money stays as the casino booked it.
TEST_F(OnlineRoad, RefusedLogInsAndATableTheCasinoCannotOpenLeaveAUsableLobby) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(RegisterAndRemember("Wheel2Spun"));

    // A wrong password: the notice over the lobby, which the player leaves.
    size_t mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({});
        ASSERT_TRUE(Until([&] {
            const std::string log = LogSince(mark);
            return log.find("LobbyViews: the notice shows (Wrong user name or password.)") != std::string::npos &&
                   log.find("LobbyViews: the lobby shows") != std::string::npos;
        })) << LogSince(mark);
        ASSERT_NO_FATAL_FAILURE(KeepWindowOf(host->Pid(), "2-wrong-password"));
        std::string window = WindowOf(host->Pid());
        ASSERT_TRUE(ClickThen(window, 400, 361, "LobbyViews: the notice is closed")) << LogSince(mark);
        ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "3-lobby-not-logged-in"));
    }
    std::string log = LogSince(mark);
    EXPECT_NE(log.find("LobbyViews: the balance shows (Not logged in)"), std::string::npos) << log;
    EXPECT_EQ(log.find(kLoggedIn), std::string::npos) << log;
    // The remembered log-in is as it was.
    EXPECT_NE(log.find(kRemembered), std::string::npos) << log;

    // A player the casino does not know: the game cannot start without a
    // log-in.
    ASSERT_NO_FATAL_FAILURE(Remember("nobody", kPassword));
    mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({"--autoplay", "1"});
        EXPECT_EQ(Finish(*host), 3) << LogSince(mark);
    }
    log = LogSince(mark);
    EXPECT_NE(log.find("Notice: Wrong user name or password."), std::string::npos) << log;
    EXPECT_NE(log.find("Notice: The game could not be started."), std::string::npos) << log;

    // The casino hosts no game: it cannot open a table.
    ASSERT_NO_FATAL_FAILURE(Remember(kPlayer, kPassword));
    EXPECT_EQ(casino_->Stop(), 0) << casino_->Output();
    ASSERT_NO_FATAL_FAILURE(StartCasinoAgain({"--games", ""}));
    mark = Installed("logs/log.txt").size();
    {
        auto host = StartHost({"--autoplay", "1"});
        EXPECT_EQ(Finish(*host), 3) << LogSince(mark);
    }
    log = LogSince(mark);
    const unsigned long user = LastUser(log);
    ASSERT_NE(user, 0u) << log;
    EXPECT_NE(log.find("GameExecuter.GameLoadFailed"), std::string::npos) << log;
    EXPECT_NE(log.find("Notice: The game could not be started."), std::string::npos) << log;
    EXPECT_NE(testenv::ReadFile("requests.log").find("casino no table of game 31 for player " + std::to_string(user)),
              std::string::npos);
    EXPECT_EQ(ReadPlayed(log).before, xmoney(1000L));
    EXPECT_EQ(Book(user), xmoney(1000L));
}

// A player whose account this computer does not remember types it in the
// lobby's dialog and presses Return and Escape 1 ms apart, in one frame of
// the host: "Log in" and "Play for practice" both count, and he plays for
// practice (the casino's servers left for the practice servers); the lobby
// shows the practice money and its Exit leaves it. The pictures are kept.
TEST_F(OnlineRoad, LogInAndPlayForPracticeInOneFrameEndInAPracticeLobbyThatCanBeLeft) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Register(kPlayer, kPassword));
    const size_t mark = Installed("logs/log.txt").size();
    auto host = StartHost({});
    std::string window;
    ASSERT_NO_FATAL_FAILURE(TypeAccount(host->Pid(), mark, kPlayer, kPassword, "frame-1-asked", window));
    EXPECT_EQ(Xdotool("key --delay 1 Return Escape"), "");
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the balance shows (Practice money: $1,000.00)")) << LogSince(mark);
    // The dialog has gone, and the balance's words reach further than "Not
    // logged in" did.
    const auto practiceLobby = [&](const testenv::Picture& p) {
        if ((p.At(600, 400) & 0xFFFFFF) != hosttest::kLobbyGround) return false;
        for (int x = 150; x < 220; ++x)
            if ((p.At(x, 95) & 0xFFFFFF) != hosttest::kLobbyGround) return true;
        return false;
    };
    EXPECT_TRUE(practiceLobby(AwaitScreen(window, "frame-2-practice", practiceLobby))) << "frame-2-practice.png";
    ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "frame-3-lobby"));
    const std::string log = LogSince(mark);
    EXPECT_EQ(testenv::Count(log, "LoginDialog: logging in as (roadrunner)"), 1u) << log;
    EXPECT_EQ(testenv::Count(log, "LoginDialog: the player plays for practice"), 1u) << log;
    EXPECT_EQ(log.find("LobbyViews: the balance shows (Balance of roadrunner"), std::string::npos) << log;
    EXPECT_EQ(log.find("this computer remembers the account"), std::string::npos) << log;
}

// The casino goes away under a running lobby: the player is told, a game
// he then asks for is refused at once with the kit's text and the lobby
// stays usable (Escape asks whether to leave). Once the casino is back the
// lobby connects and logs him in again by itself and tells him the casino
// is back; his game starts at the
// casino's table, and the lobby's balance follows the table's rounds while
// he sits there. One press or key per action; the pictures are kept in
// test-output/ beside the program.
TEST_F(OnlineRoad, ALostCasinoLeavesAUsableLobbyThatPlaysAgainOnceTheCasinoIsBack) {
    // Only this run's pictures.
    fs::remove_all(testenv::TestOutputDir());
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(RegisterAndRemember());
    const size_t mark = Installed("logs/log.txt").size();
    auto host = StartHost({});
    ASSERT_TRUE(Until([&] { return LobbyBalance(LogSince(mark)) == "$1,000.00"; })) << LogSince(mark);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the lobby shows")) << LogSince(mark);
    std::string window;
    ASSERT_TRUE(Until([&] { return !(window = WindowOf(host->Pid())).empty(); }));
    const uint32_t lobbyGround = 0x163C28u, tableGround = 0x145A28u;
    const testenv::Picture lobby = AwaitScreen(
        window, "1-lobby", [&](const testenv::Picture& p) { return (p.At(400, 400) & 0xFFFFFF) == lobbyGround; });
    ASSERT_EQ(lobby.At(400, 400) & 0xFFFFFF, lobbyGround);

    // The casino goes away: the player is told.
    EXPECT_EQ(casino_->Stop(), 0) << casino_->Output();
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice shows (The connection to the casino was lost."))
        << LogSince(mark);
    AwaitScreen(window, "2-connection-lost",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) != lobbyGround; });
    ClickOnce(window, 400, 361);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice is closed")) << LogSince(mark);
    AwaitScreen(window, "3-lobby", [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) == lobbyGround; });

    // A game asked for without a connection: told at once with the kit's
    // text, nothing waits.
    ClickOnce(window, 110, 164);
    const std::string noConnection =
        "LobbyViews: the notice shows (The casino cannot be reached. Please check your internet connection.)";
    ASSERT_TRUE(AwaitLogSince(mark, noConnection, 1, 10000)) << LogSince(mark);
    AwaitScreen(window, "4-no-connection",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) != lobbyGround; });
    ClickOnce(window, 400, 361);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice is closed", 2)) << LogSince(mark);

    // The lobby works on: Escape asks whether to leave, Escape stays.
    AwaitScreen(window, "5-lobby", [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) == lobbyGround; });
    KeyOnce(window, "Escape");
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the exit question shows", 1, 10000)) << LogSince(mark);
    AwaitScreen(window, "6-exit-question",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) != lobbyGround; });
    KeyOnce(window, "Escape");
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the player stays", 1, 10000)) << LogSince(mark);

    // The casino is back: the lobby connects and logs the player in again
    // with the remembered account, and tells him so.
    ASSERT_NO_FATAL_FAILURE(StartCasinoAgain());
    ASSERT_TRUE(AwaitLogSince(mark, kRemembered, 2)) << LogSince(mark);
    ASSERT_TRUE(AwaitLogSince(mark, "Player.Login.Success: user", 2)) << LogSince(mark);
    const unsigned long user = LastUser(LogSince(mark));
    ASSERT_NE(user, 0u);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice shows (The connection to the casino is back.)"))
        << LogSince(mark);
    AwaitScreen(window, "7-back",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) != lobbyGround; });
    ClickOnce(window, 400, 361);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice is closed", 3)) << LogSince(mark);
    AwaitScreen(window, "7-lobby",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) == lobbyGround; });

    // The game starts at the casino's table; seated, the player plays a
    // round, and the lobby's balance follows it while the table is open.
    ClickOnce(window, 110, 164);
    ASSERT_TRUE(AwaitLogSince(mark, "GameExecuter.GameStarted")) << LogSince(mark);
    const testenv::Picture table = AwaitScreen(window, "8-table", [&](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == tableGround && (p.At(475, 355) & 0xFFFFFF) == 0x1E3CA0u;
    });
    ASSERT_EQ(table.At(475, 355) & 0xFFFFFF, 0x1E3CA0u) << "the table's Sit down";
    ClickOnce(window, 520, 370);
    ASSERT_TRUE(AwaitLogSince(mark, "sits at seat")) << LogSince(mark);
    const testenv::Picture seated = AwaitScreen(
        window, "9-seated", [&](const testenv::Picture& p) { return (p.At(475, 355) & 0xFFFFFF) == tableGround; });
    ClickOnce(window, 280, 370);
    ASSERT_TRUE(AwaitLogSince(mark, "Round 1: outcome")) << LogSince(mark);
    // A stake of 10 on red: won back twice, or lost.
    const std::string round = LogSince(mark).substr(LogSince(mark).find("Round 1: outcome"));
    const bool won = round.substr(0, round.find('\n')).find("won 20.00") != std::string::npos;
    const xmoney after(won ? 1010L : 990L);
    ASSERT_TRUE(Until([&] { return LobbyBalance(LogSince(mark)) == Money(after); }, 30000)) << LogSince(mark);
    EXPECT_EQ(testenv::Count(LogSince(mark), "GameExecuter.GameExited"), 0u) << "the table is still open";
    const testenv::Picture followed = AwaitScreen(window, "10-played", [&](const testenv::Picture& p) {
        if ((p.At(400, 400) & 0xFFFFFF) != tableGround) return false;
        for (int y = 80; y < 110; ++y)
            for (int x = 30; x < 200; ++x)
                if (p.At(x, y) != seated.At(x, y)) return true;
        return false;
    });
    EXPECT_EQ(followed.At(400, 400) & 0xFFFFFF, tableGround);
    EXPECT_EQ(Book(user), after);

    // He leaves the table, then the lobby.
    KeyOnce(window, "Escape");
    ASSERT_TRUE(AwaitLogSince(mark, "GameExecuter.GameExited")) << LogSince(mark);
    AwaitScreen(window, "11-lobby", [&](const testenv::Picture& p) { return (p.At(400, 400) & 0xFFFFFF) == lobbyGround; });
    ClickOnce(window, 700, 550);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the exit question shows", 2, 10000)) << LogSince(mark);
    AwaitScreen(window, "12-exit-question",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) != lobbyGround; });
    ClickOnce(window, 340, 361);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the player leaves the casino", 1, 10000)) << LogSince(mark);
    EXPECT_EQ(Finish(*host), 0) << LogSince(mark);
    EXPECT_EQ(LobbyBalance(LogSince(mark)), Money(Book(user))) << LogSince(mark);
    EXPECT_EQ(testenv::Count(LogSince(mark), "OnNewGame: a game is starting or running"), 0u) << LogSince(mark);
}

// The casino is away when the player starts the lobby with his remembered
// account: he is told once that the lobby keeps trying, and it does (the
// casino's file map first, which names the casino's servers). Once the
// casino is back the lobby logs him in by itself: the notice goes, and he
// is told that the casino is back (good news, with the information icon
// where the notice of the lost casino has the warning's). One press per
// action; the pictures are kept.
TEST_F(OnlineRoad, ACasinoAwayAtTheStartIsTriedAgainAndThePlayerLogsInOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(RegisterAndRemember());
    EXPECT_EQ(casino_->Stop(), 0) << casino_->Output();
    const size_t mark = Installed("logs/log.txt").size();
    auto host = StartHost({});
    const std::string away = "The casino cannot be reached. The lobby keeps trying to connect.";
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice shows (" + away + ")")) << LogSince(mark);
    std::string window;
    ASSERT_TRUE(Until([&] { return !(window = WindowOf(host->Pid())).empty(); }));
    const testenv::Picture awayNotice = AwaitScreen(window, "away-1-notice", &NoticeShows);
    EXPECT_EQ(awayNotice.At(kNoticeIconX, kNoticeIconY) & 0xFFFFFF, kWarningAmber) << "away-1-notice.png";
    // It keeps trying while the casino is away, telling nothing more.
    ASSERT_TRUE(AwaitLogSince(mark, "Retry(): asking for the casino's file map again", 2)) << LogSince(mark);
    EXPECT_EQ(testenv::Count(LogSince(mark), "LobbyViews: the notice shows"), 1u) << LogSince(mark);

    ASSERT_NO_FATAL_FAILURE(StartCasinoAgain());
    ASSERT_TRUE(Until([&] { return LobbyBalance(LogSince(mark)) == "$1,000.00"; })) << LogSince(mark);
    EXPECT_NE(LogSince(mark).find(kRemembered), std::string::npos) << LogSince(mark);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice shows (The connection to the casino is back.)"))
        << LogSince(mark);
    EXPECT_NE(LogSince(mark).find("LobbyViews: the notice is withdrawn (" + away + ")"), std::string::npos)
        << LogSince(mark);
    // Good news: the information icon.
    const testenv::Picture back = AwaitScreen(window, "away-2-back", [&](const testenv::Picture& p) {
        return NoticeShows(p) && (p.At(kNoticeIconX, kNoticeIconY) & 0xFFFFFF) != kWarningAmber;
    });
    EXPECT_EQ(back.At(kNoticeIconX, kNoticeIconY) & 0xFFFFFF, kInformationBlue) << "away-2-back.png";
    ClickOnce(window, 400, 361);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the notice is closed", 2)) << LogSince(mark);
    ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "away-3-lobby"));
}

// A player whose account this computer does not remember logs in in the
// lobby's dialog: a wrong password is refused and he is asked again. Then
// the casino stops (it takes connections and answers nothing) and he logs
// in with his own password: the dialog waits, "Play for practice" at hand,
// and after its time asks again, saying that the casino did not answer.
// The casino runs again: its late answer logs nobody in, and the lobby
// connects again sending nothing. Stopped again, the casino takes his next
// log-in, and while that waits Escape plays for practice. One press per
// action; the pictures are kept.
TEST_F(OnlineRoad, ALogInTheStoppedCasinoDoesNotAnswerEndsInTheDialogAndEscapeStopsTheWait) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Register(kPlayer, kPassword));
    const size_t mark = Installed("logs/log.txt").size();
    auto host = StartHost({});
    std::string window;
    ASSERT_NO_FATAL_FAILURE(TypeAccount(host->Pid(), mark, kPlayer, "Wheel2Spun", "stopped-1-asked", window));
    const uint32_t logInGreen = hosttest::kLoginButton, practiceBlue = 0x46506Eu;
    KeyOnce(window, "Return");
    ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: the log-in dialog shows (Wrong user name or password.)"))
        << LogSince(mark);

    // The casino stops; the keys are in the emptied password.
    ASSERT_EQ(kill(casino_->Pid(), SIGSTOP), 0);
    const ResumeAtEnd resume{casino_->Pid()};
    Type(kPassword);
    const auto pressed = std::chrono::steady_clock::now();
    KeyOnce(window, "Return");
    ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: logging in as (roadrunner)", 2)) << LogSince(mark);
    const testenv::Picture waiting = AwaitScreen(window, "stopped-2-waiting", [&](const testenv::Picture& p) {
        return (p.At(hosttest::kLoginX + 360, hosttest::kLoginY + 270) & 0xFFFFFF) != logInGreen;
    });
    EXPECT_NE(waiting.At(hosttest::kLoginX + 360, hosttest::kLoginY + 270) & 0xFFFFFF, logInGreen) << "Log in waits";
    EXPECT_EQ(waiting.At(hosttest::kLoginX + 190, hosttest::kLoginY + 270) & 0xFFFFFF, practiceBlue) << "Play for practice is at hand";
    const std::string noAnswer =
        "LoginDialog: the log-in dialog shows (The casino did not answer the log-in. Please try again.)";
    ASSERT_TRUE(AwaitLogSince(mark, noAnswer)) << LogSince(mark);
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(30));
    const testenv::Picture asked = AwaitScreen(window, "stopped-3-no-answer", [&](const testenv::Picture& p) {
        return (p.At(hosttest::kLoginX + 360, hosttest::kLoginY + 270) & 0xFFFFFF) == logInGreen;
    });
    EXPECT_EQ(asked.At(hosttest::kLoginX + 360, hosttest::kLoginY + 270) & 0xFFFFFF, logInGreen) << "Log in is at hand again";

    // The casino runs again and answers the log-in it was given: that
    // answer logs nobody in. The lobby connects again and sends nothing;
    // the dialog still asks, saying that the casino is back.
    ASSERT_EQ(kill(casino_->Pid(), SIGCONT), 0);
    ASSERT_TRUE(Until([] {
        return testenv::ReadFile("requests.log").find("(roadrunner) logged in") != std::string::npos;
    })) << testenv::ReadFile("requests.log");
    ASSERT_TRUE(AwaitLogSince(mark, "nothing goes out for the account (roadrunner) until the player types it again"))
        << LogSince(mark);
    ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: the log-in dialog says (The connection to the casino is back.)"))
        << LogSince(mark);
    EXPECT_EQ(LogSince(mark).find("LobbyViews: the notice shows"), std::string::npos) << LogSince(mark);
    EXPECT_EQ(testenv::Count(LogSince(mark), "SendLogin(): logging in"), 2u) << LogSince(mark);

    // The casino stops again, and he logs in once more: while that waits,
    // Escape plays for practice.
    ASSERT_EQ(kill(casino_->Pid(), SIGSTOP), 0);
    Type(kPassword);
    KeyOnce(window, "Return");
    ASSERT_TRUE(AwaitLogSince(mark, "SendLogin(): logging in", 3)) << LogSince(mark);
    KeyOnce(window, "Escape");
    ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: the player plays for practice and waits no longer"))
        << LogSince(mark);
    ASSERT_TRUE(AwaitLogSince(mark, "LobbyViews: the balance shows (Practice money: $1,000.00)")) << LogSince(mark);
    AwaitScreen(window, "stopped-4-practice",
                [&](const testenv::Picture& p) { return (p.At(600, 400) & 0xFFFFFF) == 0x163C28u; });
    ASSERT_EQ(kill(casino_->Pid(), SIGCONT), 0);
    ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "stopped-5-lobby"));
    const std::string log = LogSince(mark);
    EXPECT_EQ(log.find("LobbyViews: the balance shows (Balance of roadrunner"), std::string::npos) << log;
    EXPECT_EQ(log.find("LoginDialog: the player is logged in"), std::string::npos) << log;
    EXPECT_EQ(log.find("this computer remembers the account"), std::string::npos) << log;
    EXPECT_EQ(log.find("the log-in dialog shows", log.find("plays for practice and waits no longer")),
              std::string::npos)
        << "nothing opened again: " << log;
}

// The casino is away when a player whose account this computer does not
// remember starts the lobby: the log-in dialog asks. He types his account
// and presses Return once; nothing is refused: the dialog keeps what he
// typed and says that the lobby logs him in once the casino is back. The
// casino starts again 5 s later: the lobby gets its file map, connects and
// logs him in with that account (the dialog goes, the lobby shows his
// balance, the account is remembered) without his typing it again. No
// notice opened behind the dialog. The pictures are kept.
TEST_F(OnlineRoad, AnAccountTypedWhileTheCasinoIsAwayLogsInOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Register(kPlayer, kPassword));
    EXPECT_EQ(casino_->Stop(), 0) << casino_->Output();
    const size_t mark = Installed("logs/log.txt").size();
    auto host = StartHost({});
    std::string window;
    ASSERT_NO_FATAL_FAILURE(TypeAccount(host->Pid(), mark, kPlayer, kPassword, "kept-1-asked", window));
    KeyOnce(window, "Return");
    ASSERT_TRUE(AwaitLogSince(mark, kKeptAway)) << LogSince(mark);
    const testenv::Picture kept = AwaitScreen(window, "kept-2-away", &SaysTwoRows);
    EXPECT_TRUE(SaysTwoRows(kept)) << "kept-2-away.png";
    EXPECT_TRUE(hosttest::LoginOverLobby(kept, true)) << "kept-2-away.png: the dialog waits, in front";

    Until([] { return false; }, 5000, 5000);
    ASSERT_NO_FATAL_FAILURE(StartCasinoAgain());
    ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: the player is logged in")) << LogSince(mark);
    ASSERT_TRUE(Until([&] { return LobbyBalance(LogSince(mark)) == "$1,000.00"; })) << LogSince(mark);
    AwaitScreen(window, "kept-3-logged-in",
                [&](const testenv::Picture& p) { return (p.At(600, 400) & 0xFFFFFF) == hosttest::kLobbyGround; });
    const std::string log = LogSince(mark);
    EXPECT_EQ(testenv::Count(log, "LoginDialog: logging in as"), 1u) << "one press: " << log;
    EXPECT_EQ(testenv::Count(log, "SendLogin(): logging in"), 1u) << log;
    EXPECT_NE(log.find("this computer remembers the account (roadrunner)"), std::string::npos) << log;
    EXPECT_EQ(log.find("LobbyViews: the notice shows"), std::string::npos) << log;
    ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "kept-4-lobby"));
}

// The casino stops (it takes connections and answers nothing) while the
// log-in dialog asks, and the player logs in once: after the log-in's
// time the dialog says that the casino cannot be reached and that the
// lobby logs him in once it is back; when the lobby's attempt to reach it
// gives up, no notice opens behind the dialog, which says the same. The
// casino runs again: he is logged in with what he typed. The pictures are
// kept.
TEST_F(OnlineRoad, AStoppedCasinoIsSaidInTheDialogAndNoNoticeHidesBehindIt) {
    ASSERT_NO_FATAL_FAILURE(Install());
    ASSERT_NO_FATAL_FAILURE(Register(kPlayer, kPassword));
    const size_t mark = Installed("logs/log.txt").size();
    auto host = StartHost({});
    std::string window;
    ASSERT_NO_FATAL_FAILURE(TypeAccount(host->Pid(), mark, kPlayer, kPassword, "halted-1-asked", window));
    ASSERT_EQ(kill(casino_->Pid(), SIGSTOP), 0);
    const ResumeAtEnd resume{casino_->Pid()};
    const auto pressed = std::chrono::steady_clock::now();
    KeyOnce(window, "Return");
    ASSERT_TRUE(AwaitLogSince(mark, kKeptAway)) << LogSince(mark);
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(30));
    const testenv::Picture said = AwaitScreen(window, "halted-2-said", &SaysTwoRows);
    EXPECT_TRUE(SaysTwoRows(said)) << "halted-2-said.png";
    EXPECT_TRUE(hosttest::LoginOverLobby(said, true)) << "halted-2-said.png: the dialog waits, in front";
    ASSERT_TRUE(AwaitLogSince(mark, "OnUnableToConnect(): the casino cannot be reached")) << LogSince(mark);
    ASSERT_TRUE(AwaitLogSince(mark, "RetryLater(): the next attempt")) << LogSince(mark);
    const testenv::Picture gaveUp = AwaitScreen(window, "halted-3-tries-again", [&](const testenv::Picture& p) {
        return hosttest::LoginOverLobby(p, true) && SaysTwoRows(p);
    });
    EXPECT_TRUE(hosttest::LoginOverLobby(gaveUp, true)) << "halted-3-tries-again.png: the dialog in front";
    EXPECT_TRUE(SaysTwoRows(gaveUp)) << "halted-3-tries-again.png";
    EXPECT_EQ(testenv::Count(LogSince(mark), "LoginDialog: the log-in dialog says"), 1u) << LogSince(mark);

    ASSERT_EQ(kill(casino_->Pid(), SIGCONT), 0);
    ASSERT_TRUE(AwaitLogSince(mark, "LoginDialog: the player is logged in")) << LogSince(mark);
    ASSERT_TRUE(Until([&] { return LobbyBalance(LogSince(mark)) == "$1,000.00"; })) << LogSince(mark);
    AwaitScreen(window, "halted-4-logged-in",
                [&](const testenv::Picture& p) { return (p.At(600, 400) & 0xFFFFFF) == hosttest::kLobbyGround; });
    const std::string log = LogSince(mark);
    EXPECT_EQ(testenv::Count(log, "LoginDialog: logging in as"), 1u) << "one press: " << log;
    EXPECT_EQ(log.find("LobbyViews: the notice shows"), std::string::npos) << log;
    ASSERT_NO_FATAL_FAILURE(LeaveHost(host->Pid(), "halted-5-lobby"));
}

}  // namespace
