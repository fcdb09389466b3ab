// The host program in an SDL window on a virtual X server, driven as a user
// drives it, by mouse and keyboard: the lobby window shows the practice
// money in the brand's format and the wheel, Return opens its table beside
// the lobby's buttons, Return takes a seat, a round played by a click
// changes the lobby's money at once, the table's options show every
// control, Escape leaves the table, and the exit question answers Escape
// and Return with stay, Tab to Yes and Return with leave. Each key and
// click is pressed once: the test waits (bounded) for what it does and fails
// when it does not come, so a press the host loses is a failure. Screenshots
// of every step are kept in the test's output folder, and of the window
// where an awaited step did not come (failed-<step>.png).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/inchild.h"
#include "tests/demo/hostdisplay.h"
#include "tests/demo/loginlook.h"
#include "tests/support/fulldisk.h"
#include "tests/support/pixels.h"
#include "tests/support/tool.h"
#include "tests/support/xscreen.h"
#include "tests/support/xvfb.h"

namespace {

using hosttest::CasinoHostDisplayTest;
using hosttest::HostRun;
namespace fs = std::filesystem;

class CasinoHostXvfbTest : public CasinoHostDisplayTest {
protected:
    // A shown window whose title is the name, or "" (SDL's message boxes
    // carry no process id and escape xdotool's search by name: every shown
    // window's title is asked).
    std::string WindowNamed(const std::string& name) {
        const std::string ids = OnDisplay({"xdotool", "search", "--onlyvisible", "--class", ".*"});
        if (ids.rfind("failed", 0) == 0) return std::string();
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);)
            if (!id.empty() && OnDisplay({"xdotool", "getwindowname", id}) == name + "\n") return id;
        return std::string();
    }
    // The run's shown window, once it has one; "" when none came (the
    // deadline is a guard, not a timing).
    std::string AwaitWindow(const HostRun& run) {
        std::string window;
        const auto deadline = hosttest::Clock::now() + std::chrono::seconds(30);
        while ((window = WindowOf(run.Pid())).empty() && hosttest::Clock::now() < deadline) std::this_thread::yield();
        return window;
    }
    // Screenshots until one shows what shown looks for (the deadline is a
    // guard against a screen that never shows it, not a timing); the last
    // one is kept as name.png.
    testenv::Picture AwaitScreen(const std::string& window, const std::string& name,
                                 const std::function<bool(const testenv::Picture&)>& shown) {
        testenv::Picture picture;
        const auto deadline = hosttest::Clock::now() + std::chrono::seconds(30);
        do {
            picture = Screenshot(window, name);
        } while (!(picture.width == 800 && shown(picture)) && hosttest::Clock::now() < deadline);
        return picture;
    }
    // Moves the pointer to (x, y) of the window and clicks; "" or what failed.
    std::string Click(const std::string& window, int x, int y) {
        const std::string moved =
            OnDisplay({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        if (moved.rfind("failed", 0) == 0) return moved;
        const std::string clicked = OnDisplay({"xdotool", "click", "1"});
        return clicked.rfind("failed", 0) == 0 ? clicked : std::string();
    }
    // One press for one action: the log shows the text once more after the
    // press, or the picture of the window is kept as failed-<name>.png and
    // the answer is false. The deadline is a guard, not a timing.
    bool Await(const std::string& window, size_t before, const std::string& text, const std::string& name) {
        if (AwaitLog(text, before + 1)) return true;
        Screenshot(window, "failed-" + name);
        ADD_FAILURE() << "no \"" << text << "\" after one press (picture failed-" << name << ".png)";
        return false;
    }
    // Clicks once at (x, y) of the window and waits for the text in the log.
    bool ClickThenAwait(const std::string& window, int x, int y, const std::string& text, const std::string& name) {
        const size_t before = testenv::Count(Log(), text);
        const std::string clicked = Click(window, x, y);
        EXPECT_EQ(clicked, "") << name;
        return clicked.empty() && Await(window, before, text, name);
    }
    // Presses the key (an X key name) once and waits for the text in the log.
    bool KeyThenAwait(const std::string& window, const std::string& key, const std::string& text,
                      const std::string& name) {
        const size_t before = testenv::Count(Log(), text);
        const std::string pressed = OnDisplay({"xdotool", "key", key});
        EXPECT_EQ(pressed.rfind("failed", 0), std::string::npos) << pressed;
        return pressed.rfind("failed", 0) != 0 && Await(window, before, text, name);
    }
    // Clicks once at (x, y) of the window and waits for a screenshot that
    // shows what shown looks for (kept as name.png).
    testenv::Picture ClickThenAwaitScreen(const std::string& window, int x, int y, const std::string& name,
                                          const std::function<bool(const testenv::Picture&)>& shown) {
        EXPECT_EQ(Click(window, x, y), "") << name;
        return AwaitScreen(window, name, shown);
    }
    // Types the text on the keyboard (one key per character) once.
    void Type(const std::string& text) {
        EXPECT_EQ(OnDisplay({"xdotool", "type", "--delay", "30", text}).rfind("failed", 0), std::string::npos);
    }
    // A practice start in the installation of the current folder that
    // fails: without a display the host logs why ("ERROR Startup: told
    // (detail)") and ends with the code of a failed start-up; with one it
    // tells the person in the kit's message box over the window (kept as
    // name.png), which stays until he closes it (one click on OK).
    void ExpectAFailedStartToldInABox(const std::string& told, const std::string& detail, const std::string& name) {
        {
            HostRun run({"--practice"}, Runtime());
            ASSERT_TRUE(run.Started());
            EXPECT_EQ(run.FinishWithin(std::chrono::seconds(60)), 5) << Log();
            EXPECT_EQ(testenv::Count(Log(), "ERROR Startup: " + told + " (" + detail + ")"), 1u) << Log();
        }
        HostRun run({"--practice"}, Runtime(), display.Name());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(AwaitLog("LobbyViews: the notice shows (" + told + ")")) << Log();
        const std::string window = AwaitWindow(run);
        ASSERT_FALSE(window.empty());
        // The kit's message box in the middle, its OK button below the text.
        const uint32_t box = 0x364268u, ok = 0x288C3Cu;
        const testenv::Picture shown = AwaitScreen(window, name, [&](const testenv::Picture& p) {
            return (p.At(400, 300) & 0xFFFFFF) == box && (p.At(360, 355) & 0xFFFFFF) == ok;
        });
        ASSERT_EQ(shown.At(400, 300) & 0xFFFFFF, box);
        ASSERT_EQ(shown.At(360, 355) & 0xFFFFFF, ok);
        // The box stays until the person closes it.
        EXPECT_EQ(testenv::Count(Log(), "Main: the casino host ends"), 1u) << Log();
        ASSERT_TRUE(Click(window, 400, 361).empty());
        EXPECT_EQ(run.FinishWithin(std::chrono::seconds(30)), 5) << Log();
        EXPECT_EQ(testenv::Count(Log(), "LobbyViews: the notice is closed"), 1u) << Log();
        EXPECT_EQ(testenv::Count(Log(), "Main: the casino host ends (exit code 5)"), 2u) << Log();
    }
    // The lines of the log that hold the text, in order.
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }
};

TEST_F(CasinoHostXvfbTest, TheLobbyAndTheWheelByMouseAndKeyboard) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    Install();
    HostRun run({}, Runtime(), display.Name());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(AwaitLog("Player.Login.Success")) << Log();
    const std::string window = AwaitWindow(run);
    ASSERT_FALSE(window.empty());
    const uint32_t lobbyGround = 0x163C28u, tableGround = 0x145A28u;
    // The lobby: its green background, the game's red button, the money
    // as the brand writes it.
    ASSERT_TRUE(AwaitLog("LobbyViews: the lobby shows")) << Log();
    const testenv::Picture lobby = AwaitScreen(
        window, "lobby", [&](const testenv::Picture& p) { return (p.At(400, 400) & 0xFFFFFF) == lobbyGround; });
    ASSERT_EQ(lobby.width, 800);
    EXPECT_EQ(lobby.At(400, 400) & 0xFFFFFF, lobbyGround);
    EXPECT_EQ(lobby.At(60, 150) & 0xFFFFFF, 0x961E1Eu);
    ASSERT_TRUE(AwaitLog("LobbyViews: the balance shows (Practice money: $1,000.00)")) << Log();
    EXPECT_EQ(Lines("LobbyViews: the balance shows (Practice money: 1").size(), 0u) << "not in the brand's format";

    // Return opens the first game: the table stands beside the lobby's
    // buttons, which stay in sight.
    ASSERT_TRUE(Click(window, 400, 500).empty());  // the window takes the keys
    ASSERT_TRUE(KeyThenAwait(window, "Return", "GameExecuter.GameStarted", "table")) << Log();
    ASSERT_TRUE(AwaitLog("LobbyViews: a game runs")) << Log();
    const testenv::Picture table = AwaitScreen(window, "table", [&](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == tableGround && (p.At(520, 370) & 0xFFFFFF) == 0x1E3CA0u;
    });
    EXPECT_EQ(table.At(400, 400) & 0xFFFFFF, tableGround) << "the table's window stands over the lobby";
    EXPECT_EQ(table.At(60, 150) & 0xFFFFFF, 0x616161u) << "the lobby's button stays in sight, disabled while the game runs";
    // Return takes a seat: the seat button goes, Red takes its colour.
    EXPECT_EQ(testenv::Count(Log(), "sits at seat"), 0u) << "seated before the Return for the seat";
    ASSERT_TRUE(KeyThenAwait(window, "Return", "sits at seat", "seated")) << Log();
    const testenv::Picture seated = AwaitScreen(window, "seated", [&](const testenv::Picture& p) {
        return (p.At(520, 370) & 0xFFFFFF) == tableGround && (p.At(234, 354) & 0xFFFFFF) == 0xC81E1Eu;
    });
    EXPECT_EQ(seated.At(520, 370) & 0xFFFFFF, tableGround) << "no \"Sit down\" once seated";
    // Its captions are centred: the Red button's light ink in its middle.
    const auto light = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = seated.At(x, y);
                count += ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xB0 && (p & 0xFF) > 0xB0;
            }
        }
        return count;
    };
    const int captionInk = light(230, 350, 330, 390);
    EXPECT_GT(captionInk, 20);
    EXPECT_EQ(light(262, 360, 298, 380), captionInk) << "the caption sits in the button's middle";

    // A round bet on red by a click: the lobby's money follows at once,
    // the table still open.
    ASSERT_TRUE(ClickThenAwait(window, 280, 370, "Round 1: outcome", "played")) << Log();
    const std::string round = Lines("Round 1: outcome").at(0);
    const std::string after = round.find("won 20.00") != std::string::npos ? "$1,010.00" : "$990.00";
    ASSERT_TRUE(AwaitLog("LobbyViews: the balance shows (Practice money: " + after + ")")) << Log();
    // (The lobby draws the new balance, then the table over it again: a
    // picture taken in between, on a busy machine, shows the lobby there.)
    const testenv::Picture played = AwaitScreen(window, "played", [&](const testenv::Picture& p) {
        if ((p.At(400, 400) & 0xFFFFFF) != tableGround) return false;
        for (int y = 80; y < 110; ++y)
            for (int x = 30; x < 200; ++x)
                if (p.At(x, y) != seated.At(x, y)) return true;
        return false;
    });
    EXPECT_EQ(testenv::Count(Log(), "GameExecuter.GameExited"), 0u);
    EXPECT_EQ(played.At(400, 400) & 0xFFFFFF, tableGround);

    // The options beside the table: the chosen tab, the other one and Close
    // each in their look.
    // (Awaited whole: a busy machine may show the panel before its Close.)
    const testenv::Picture options =
        ClickThenAwaitScreen(window, 265, 420, "options", [&](const testenv::Picture& p) {
            return (p.At(624, 164) & 0xFFFFFF) == 0x2E6E46u && (p.At(715, 321) & 0xFFFFFF) == 0x6E6E6Eu;
        });
    EXPECT_EQ(options.At(624, 164) & 0xFFFFFF, 0x2E6E46u) << "the chosen tab";
    EXPECT_EQ(options.At(704, 164) & 0xFFFFFF, 0x464646u) << "the other tab";
    EXPECT_EQ(options.At(715, 321) & 0xFFFFFF, 0x6E6E6Eu) << "Close";
    const testenv::Picture closed = ClickThenAwaitScreen(
        window, 745, 330, "optionsclosed", [&](const testenv::Picture& p) { return (p.At(624, 164) & 0xFFFFFF) == lobbyGround; });
    EXPECT_EQ(closed.At(624, 164) & 0xFFFFFF, lobbyGround) << "Close hides the options";

    // Escape leaves the table; the lobby shows the money as it is.
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "GameExecuter.GameExited", "lobbyagain")) << Log();
    AwaitScreen(window, "lobbyagain",
                [&](const testenv::Picture& p) { return (p.At(400, 400) & 0xFFFFFF) == lobbyGround; });
    ASSERT_TRUE(AwaitLog("LobbyViews: the lobby shows", 2)) << Log();

    // Escape asks, Escape stays and so does Return, the safe answer; asked
    // again, Tab to Yes and Return leave.
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "LobbyViews: the exit question shows", "exitquestion")) << Log();
    const testenv::Picture question = AwaitScreen(window, "exitquestion", [&](const testenv::Picture& p) {
        return (p.At(400, 300) & 0xFFFFFF) != lobbyGround;  // the box in the middle
    });
    // No, which Return gives, in the kit's green; Yes in its red.
    EXPECT_EQ(question.At(220 + 190 + 3, 210 + 136 + 3) & 0xFFFFFF, 0x288C3Cu) << "No (exitquestion.png)";
    EXPECT_EQ(question.At(220 + 70 + 3, 210 + 136 + 3) & 0xFFFFFF, 0x962828u) << "Yes (exitquestion.png)";
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "LobbyViews: the player stays", "stayed")) << Log();
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "LobbyViews: the exit question shows", "exitquestion2")) << Log();
    ASSERT_TRUE(KeyThenAwait(window, "Return", "LobbyViews: the player stays", "stayed2")) << Log();
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "LobbyViews: the exit question shows", "exitquestion3")) << Log();
    ASSERT_EQ(OnDisplay({"xdotool", "key", "Tab"}), "");
    ASSERT_TRUE(KeyThenAwait(window, "Return", "LobbyViews: the player leaves the casino", "left")) << Log();
    EXPECT_EQ(run.Finish(), 0) << Log();
}

// A control's place in the window (x, y, width, height).
struct Box {
    int x, y, w, h;
};

// Whether the dotted focus mark stands around the box.
bool Marked(const testenv::Picture& p, const Box& box) { return testenv::FocusMarked(p, box.x, box.y, box.w, box.h); }

// The lobby and a round of the wheel by the keyboard alone, each key pressed
// once: the lobby starts with its mark on the wheel's button, Tab and
// Shift+Tab mark the lobby's buttons, Space on the wheel's opens its table,
// which takes the keys with its mark on Sit down (Red and Black, which can
// do nothing before the player sits, are not in the walk: Shift+Tab goes to
// Leave, Tab back to Sit down), Space sits down (the seat button goes, its
// mark too) and the mark goes to Red, Space bets on it and the round plays;
// Tab to Leave and Space leave the table, and the lobby has its mark back on
// the wheel's button; Tab to Exit, Space, Tab to Yes and Return leave the
// casino. Pictures of the marks are kept.
TEST_F(CasinoHostXvfbTest, AWholeRoundByTheKeyboardAlone) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    Install();
    HostRun run({"--practice"}, Runtime(), display.Name());
    ASSERT_TRUE(run.Started());
    const std::string window = AwaitWindow(run);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AwaitLog("LobbyViews: the lobby shows")) << Log();
    const uint32_t lobbyGround = 0x163C28u, tableGround = 0x145A28u;
    const Box wheel{30, 140, 160, 48}, exit{640, 530, 120, 40};
    // The lobby starts with the keys and its mark on its first choice.
    const testenv::Picture lobby = AwaitScreen(window, "keys-lobby", [&](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == lobbyGround && Marked(p, wheel);
    });
    ASSERT_TRUE(Marked(lobby, wheel)) << "the lobby started without its mark on the wheel's button (keys-lobby.png)";
    // The pointer rests where no table comes, and no click is made: the
    // X keyboard follows the pointer into the window.
    ASSERT_EQ(OnDisplay({"xdotool", "mousemove", "--window", window, "100", "560"}), "");

    // One key, then the screen that shows what it did (kept as name.png);
    // false (and a failure) when it does not come.
    const auto keyThenScreen = [&](const std::string& key, const std::string& name,
                                   const std::function<bool(const testenv::Picture&)>& shown) {
        EXPECT_EQ(OnDisplay({"xdotool", "key", key}), "") << name;
        const bool seen = shown(AwaitScreen(window, name, shown));
        EXPECT_TRUE(seen) << key << " did not show it (picture " << name << ".png)";
        return seen;
    };
    ASSERT_TRUE(keyThenScreen("Tab", "keys-lobby-exit",
                              [&](const testenv::Picture& p) { return Marked(p, exit) && !Marked(p, wheel); }));
    ASSERT_TRUE(keyThenScreen("shift+Tab", "keys-lobby-back",
                              [&](const testenv::Picture& p) { return Marked(p, wheel) && !Marked(p, exit); }));
    ASSERT_TRUE(KeyThenAwait(window, "space", "GameExecuter.GameStarted", "keys-table")) << Log();

    // The table (at 200, 150) holds the keys.
    const Box red{230, 350, 100, 40}, black{350, 350, 100, 40}, sit{470, 350, 100, 40}, options{220, 406, 90, 28},
        leave{500, 406, 80, 28};
    const auto onlyMarked = [&](const Box& box) {
        return [&, box](const testenv::Picture& p) {
            int marks = 0;
            for (const Box& each : {red, black, sit, options, leave}) marks += Marked(p, each);
            return Marked(p, box) && marks == 1;
        };
    };
    const testenv::Picture table = AwaitScreen(window, "keys-table", [&](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == tableGround && onlyMarked(sit)(p);
    });
    ASSERT_TRUE(onlyMarked(sit)(table)) << "the table did not open with its mark on Sit down (picture keys-table.png)";
    ASSERT_TRUE(keyThenScreen("shift+Tab", "keys-table-leave-first", onlyMarked(leave)));
    ASSERT_TRUE(keyThenScreen("Tab", "keys-table-sit", onlyMarked(sit)));
    ASSERT_TRUE(KeyThenAwait(window, "space", "sits at seat", "keys-seated")) << Log();
    // The bets are open once the status line reads "Place your bet: ...",
    // whose words reach further right than "Take a seat".
    const auto betsOpen = [&](const testenv::Picture& p) {
        for (int y = 280; y < 300; ++y)
            for (int x = 400; x < 480; ++x)
                if ((p.At(x, y) & 0xFFFFFF) == 0xFFFFFFu) return true;
        return false;
    };
    // The seat button has gone, and its mark with it: the mark is on Red.
    const testenv::Picture open = AwaitScreen(window, "keys-bets-open", [&](const testenv::Picture& p) {
        return betsOpen(p) && !Marked(p, sit) && Marked(p, red);
    });
    ASSERT_TRUE(betsOpen(open)) << Log();
    EXPECT_FALSE(Marked(open, sit)) << "the mark stayed where the seat button was (picture keys-bets-open.png)";
    EXPECT_TRUE(Marked(open, red)) << "the mark did not go to Red (picture keys-bets-open.png)";
    ASSERT_TRUE(KeyThenAwait(window, "space", "Round 1: outcome", "keys-played")) << Log();
    EXPECT_EQ(testenv::Count(Log(), "Player Timeout"), 0u) << Log();

    // Tab to Leave, Space: the lobby takes the keys again, its mark where it was.
    ASSERT_TRUE(keyThenScreen("Tab", "keys-left-black", [&](const testenv::Picture& p) { return Marked(p, black); }));
    ASSERT_TRUE(
        keyThenScreen("Tab", "keys-left-options", [&](const testenv::Picture& p) { return Marked(p, options); }));
    ASSERT_TRUE(keyThenScreen("Tab", "keys-left-leave", [&](const testenv::Picture& p) { return Marked(p, leave); }));
    ASSERT_TRUE(KeyThenAwait(window, "space", "GameExecuter.GameExited", "keys-left")) << Log();
    const testenv::Picture again = AwaitScreen(window, "keys-lobby-again", [&](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == lobbyGround && Marked(p, wheel);
    });
    EXPECT_TRUE(Marked(again, wheel)) << "the lobby's mark did not come back";
    ASSERT_TRUE(
        keyThenScreen("Tab", "keys-lobby-exit-again", [&](const testenv::Picture& p) { return Marked(p, exit); }));
    ASSERT_TRUE(KeyThenAwait(window, "space", "LobbyViews: the exit question shows", "keys-exit-question")) << Log();
    AwaitScreen(window, "keys-exit-question",
                [&](const testenv::Picture& p) { return (p.At(400, 300) & 0xFFFFFF) != lobbyGround; });
    ASSERT_EQ(OnDisplay({"xdotool", "key", "Tab"}), "");
    ASSERT_TRUE(KeyThenAwait(window, "Return", "LobbyViews: the player leaves the casino", "keys-leave")) << Log();
    EXPECT_EQ(run.Finish(), 0) << Log();
}

// The host's window comes to the screen with its first picture, the lobby:
// the screen shows it the moment the window maps, never an empty (black)
// window first.
TEST_F(CasinoHostXvfbTest, TheWindowComesToTheScreenWithTheLobby) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    testenv::XScreen screen;
    ASSERT_TRUE(screen.Open(display.Name()));
    Install();
    HostRun run({"--practice"}, Runtime(), display.Name());
    ASSERT_TRUE(run.Started());
    testenv::Picture mapped;
    ASSERT_TRUE(screen.AwaitMapOf(run.Pid(), 60000, mapped)) << Log();
    EXPECT_TRUE(testenv::WritePng(testenv::TestOutputDir() + "/mapped.png", mapped));
    ASSERT_EQ(mapped.width, 800);
    EXPECT_EQ(mapped.At(400, 400) & 0xFFFFFF, 0x163C28u) << "not the lobby the moment the window maps (mapped.png)";
    EXPECT_EQ(mapped.At(60, 150) & 0xFFFFFF, 0x961E1Eu) << "no game's button the moment the window maps (mapped.png)";
    ASSERT_EQ(kill(run.Pid(), SIGTERM), 0);
    EXPECT_EQ(run.Finish(), 0) << Log();
}

// An installation on a disk with no byte free (a full tmpfs; its log on a
// small one of its own, to be read): the practice account cannot be made.
// Without a display the host logs why and ends with its exit code; with
// one it tells the person why in a box over the window, which names the
// full disk, and ends with that code once he closed it (one click on OK).
TEST_F(CasinoHostXvfbTest, AStartOnAFullDiskSaysSoInABoxAndEndsWithItsExitCode) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    ASSERT_TRUE(fs::create_directory("disk"));
    InChild([&] {
        ASSERT_TRUE(fulldisk::MakeFull("disk", "8m", [] {
            Install("disk");
            return fs::create_directory("disk/logs") && fulldisk::MountTmpfs("disk/logs", "size=1m");
        }));
        fs::current_path("disk");
        ExpectAFailedStartToldInABox(
            "Practice play could not start: the disk is full. Please make room on it and start the casino again.",
            "the disk that holds " + fs::current_path().string() + " has 0 bytes free", "fulldisk");
    });
}

// An installation in a folder that cannot be written (a read-only mount,
// its log on a tmpfs of its own to be read): where nothing can be written
// no log could say more, and the host names the folder.
TEST_F(CasinoHostXvfbTest, AStartInAFolderThatCannotBeWrittenNamesItInABox) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    Install("casino");
    ASSERT_TRUE(fs::create_directory("casino/logs"));
    InChild([&] {
        ASSERT_TRUE(fulldisk::OwnMounts());
        ASSERT_TRUE(fulldisk::MakeReadOnly("casino"));
        ASSERT_TRUE(fulldisk::MountTmpfs("casino/logs", "size=1m"));
        fs::current_path("casino");
        ExpectAFailedStartToldInABox(
            "Practice play could not start: the casino's folder " + fs::current_path().string() + " cannot be written.",
            "error 30: Read-only file system", "readonly-folder");
    });
}

// The named objects' folder on a full disk (the runtime folder a full
// tmpfs): the host cannot make its mutex and, before it opens its window,
// says why in a box of its own, which stays until the person closes it
// (one press of Return); then it ends with the code of a start-up that
// failed.
TEST_F(CasinoHostXvfbTest, AMutexThatAFullDiskRefusesIsToldInABox) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    Install();
    const std::string runtime = Runtime() + "/run";
    InChild([&] {
        ASSERT_TRUE(fulldisk::MakeFull(runtime, "1m", [&] { return chmod(runtime.c_str(), 0700) == 0; }));
        HostRun run({"--practice"}, Runtime(), display.Name());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(AwaitLog("ERROR Main: The casino could not start: the disk is full.")) << Log();
        std::string box;
        const auto deadline = hosttest::Clock::now() + std::chrono::seconds(30);
        while ((box = WindowNamed("Casino")).empty() && hosttest::Clock::now() < deadline) std::this_thread::yield();
        ASSERT_FALSE(box.empty()) << Log();
        // Wide enough for the whole sentence on one line.
        EXPECT_GT(Screenshot(box, "fulldisk-mutex").width, 500);
        EXPECT_EQ(testenv::Count(Log(), "Main: the casino host ends"), 0u) << "the box waits for the person";
        ASSERT_EQ(OnDisplay({"xdotool", "windowfocus", box}), "");
        ASSERT_EQ(OnDisplay({"xdotool", "key", "Return"}), "");
        EXPECT_EQ(run.FinishWithin(std::chrono::seconds(30)), 5) << Log();
        EXPECT_EQ(testenv::Count(Log(), "Main: the casino host ends (exit code 5)"), 1u) << Log();
        EXPECT_EQ(testenv::Count(Log(), "Application activated"), 0u) << "no window, no lobby";
    });
}

// No casino account remembered, and the kit names the casino (whose file map
// cannot be had here): the lobby asks for the account in its log-in dialog,
// in front and with the keys in the user name, the lobby drawn behind it
// from the first picture on. A missing password is told in words, the
// dialog where it stood; Escape plays for practice, and the lobby shows the
// practice money where the dialog stood.
TEST_F(CasinoHostXvfbTest, WithoutARememberedAccountTheLogInDialogAsksAndEscapePlaysForPractice) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    Install();
    testenv::WriteFile("xrs/config_filemap.xrs",
                       "{ = Servers\n Server = Casino, 127.0.0.1, 9, TRUE, FALSE, \"\", 0, FALSE\n}\n");
    HostRun run({}, Runtime(), display.Name());
    ASSERT_TRUE(run.Started());
    const std::string window = AwaitWindow(run);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(AwaitLog("LoginDialog: the log-in dialog shows")) << Log();
    EXPECT_NE(Log().find("Main: the player is asked for his casino account"), std::string::npos) << Log();
    // The first picture with the dialog shows it over the lobby, in the
    // middle of the lobby's free area, the Wheel button whole beside it.
    const uint32_t dialogGround = hosttest::kLoginGround, lobbyGround = hosttest::kLobbyGround;
    const testenv::Picture asked = AwaitScreen(
        window, "login", [&](const testenv::Picture& p) { return (p.At(600, 400) & 0xFFFFFF) == dialogGround; });
    EXPECT_EQ(asked.At(600, 400) & 0xFFFFFF, dialogGround);
    EXPECT_TRUE(hosttest::LoginOverLobby(asked)) << "login.png";
    // The pointer over the window: its keys come to the host.
    ASSERT_EQ(OnDisplay({"xdotool", "mousemove", "--window", window, "400", "500"}).rfind("failed", 0),
              std::string::npos);

    // The name typed reaches the user name; Return without a password.
    Type("roadrunner");
    ASSERT_TRUE(KeyThenAwait(window, "Return", "LoginDialog: the password is missing", "login-missing")) << Log();
    const testenv::Picture missing = AwaitScreen(window, "login-missing", [&](const testenv::Picture& p) {
        for (int x = hosttest::kLoginX + 20; x < hosttest::kLoginX + 300; ++x)  // the words in the status line
            if ((p.At(x, hosttest::kLoginY + 190) & 0xFFFFFF) != dialogGround) return true;
        return false;
    });
    EXPECT_TRUE(hosttest::LoginOverLobby(missing)) << "login-missing.png";
    EXPECT_EQ(Log().find("LoginDialog: logging in"), std::string::npos) << Log();

    // Escape: practice play, the lobby where the dialog stood.
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "LoginDialog: the player plays for practice", "practice")) << Log();
    ASSERT_TRUE(AwaitLog("LobbyViews: the balance shows (Practice money: $1,000.00)")) << Log();
    const testenv::Picture lobby = AwaitScreen(
        window, "login-lobby", [&](const testenv::Picture& p) { return (p.At(600, 400) & 0xFFFFFF) == lobbyGround; });
    EXPECT_EQ(lobby.At(600, 400) & 0xFFFFFF, lobbyGround) << "the dialog went";
    EXPECT_EQ(Log().find("OnlineLogin"), std::string::npos) << Log();

    // Leaving takes Tab to Yes, then Return (Return alone stays).
    ASSERT_TRUE(KeyThenAwait(window, "Escape", "LobbyViews: the exit question shows", "login-exitquestion")) << Log();
    ASSERT_EQ(OnDisplay({"xdotool", "key", "Tab"}), "");
    ASSERT_TRUE(KeyThenAwait(window, "Return", "LobbyViews: the player leaves the casino", "login-left")) << Log();
    EXPECT_EQ(run.Finish(), 0) << Log();
}

}  // namespace
