// The host program in an SDL window on a virtual X server, driven as a user
// drives it: the lobby window shows the practice money and the wheel, a
// click on the wheel opens its table in its own window, and the exit
// question's Yes ends the casino. Screenshots of the lobby and the table
// are kept in the test's output folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/demo/hostrun.h"
#include "tests/support/pixels.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

namespace {

using hosttest::CasinoHostTest;
using hosttest::HostRun;

class CasinoHostXvfbTest : public CasinoHostTest {
protected:
    // Runs a tool on the virtual display; its output, or "failed..." .
    std::string OnDisplay(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "DISPLAY=" + display.Name()});
        const testenv::ToolResult result = testenv::RunTool(argv);
        return result.started && result.exitCode == 0 ? result.out : "failed: " + result.out;
    }
    // The X window of the host; "" until it shows.
    std::string HostWindow(pid_t pid) {
        const std::string ids = OnDisplay({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        return ids.rfind("failed", 0) == 0 ? std::string() : ids.substr(0, ids.find('\n'));
    }
    // The window as the X server shows it, kept as name.png.
    testenv::Picture Screenshot(const std::string& window, const std::string& name) {
        const std::string path = testenv::TestOutputDir() + "/" + name + ".png";
        EXPECT_EQ(OnDisplay({"import", "-window", window, path}).rfind("failed", 0), std::string::npos);
        testenv::Picture picture;
        EXPECT_TRUE(testenv::ReadPng(path, picture)) << path;
        return picture;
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
    // Clicks at (x, y) of the window until the log shows the text: the host
    // may not have seen the pointer over the button before the press. The
    // deadline of each try is a guard, not a timing. False when it never
    // did.
    bool ClickUntil(const std::string& window, int x, int y, const std::string& text) {
        const size_t before = testenv::Count(Log(), text);
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!Click(window, x, y).empty()) return false;
            const auto deadline = hosttest::Clock::now() + std::chrono::seconds(2);
            while (hosttest::Clock::now() < deadline) {
                if (testenv::Count(Log(), text) > before) return true;
                std::this_thread::yield();
            }
        }
        return false;
    }
    // Moves the pointer to (x, y) of the window and clicks; "" or what failed.
    std::string Click(const std::string& window, int x, int y) {
        const std::string moved =
            OnDisplay({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        if (moved.rfind("failed", 0) == 0) return moved;
        const std::string clicked = OnDisplay({"xdotool", "click", "1"});
        return clicked.rfind("failed", 0) == 0 ? clicked : std::string();
    }

    testenv::VirtualDisplay display;
};

TEST_F(CasinoHostXvfbTest, TheLobbyOpensTheWheelsTableAndTheExitQuestionEndsTheCasino) {
    ASSERT_TRUE(display.Start()) << "Xvfb is needed for the display tests";
    Install();
    HostRun run({}, Runtime(), display.Name());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(AwaitLog("Player.Login.Success")) << Log();
    std::string window;
    const auto deadline = hosttest::Clock::now() + std::chrono::seconds(30);
    while ((window = HostWindow(run.Pid())).empty() && hosttest::Clock::now() < deadline) std::this_thread::yield();
    ASSERT_FALSE(window.empty());
    // The lobby: its green background, the game's red button.
    ASSERT_TRUE(AwaitLog("LobbyViews: the lobby shows")) << Log();
    const testenv::Picture lobby = AwaitScreen(window, "lobby", [](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == 0x163C28u;
    });
    ASSERT_EQ(lobby.width, 800);
    EXPECT_EQ(lobby.At(400, 400) & 0xFFFFFF, 0x163C28u);
    EXPECT_EQ(lobby.At(60, 150) & 0xFFFFFF, 0x961E1Eu);

    ASSERT_TRUE(ClickUntil(window, 150, 170, "GameExecuter.GameStarted")) << Log();
    ASSERT_TRUE(AwaitLog("LobbyViews: a game runs")) << Log();
    const testenv::Picture table = AwaitScreen(window, "table", [](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) != 0x163C28u;
    });
    EXPECT_NE(table.At(400, 400) & 0xFFFFFF, 0x163C28u) << "the table's window stands over the lobby";

    // The player leaves the table, then the casino: the lobby's exit, the
    // question's Yes.
    ASSERT_TRUE(ClickUntil(window, 540, 420, "GameExecuter.GameExited")) << Log();
    AwaitScreen(window, "lobbyagain", [](const testenv::Picture& p) {
        return (p.At(400, 400) & 0xFFFFFF) == 0x163C28u;
    });
    const auto shown = hosttest::Clock::now() + std::chrono::seconds(30);
    while (testenv::Count(Log(), "LobbyViews: the lobby shows") < 2 && hosttest::Clock::now() < shown)
        std::this_thread::yield();
    EXPECT_EQ(testenv::Count(Log(), "LobbyViews: the lobby shows"), 2u) << "again, with the balance";
    ASSERT_TRUE(ClickUntil(window, 700, 550, "LobbyViews: the exit question shows")) << Log();
    AwaitScreen(window, "exitquestion", [](const testenv::Picture& p) {
        return (p.At(400, 300) & 0xFFFFFF) != 0x163C28u;  // the box in the middle
    });
    ASSERT_TRUE(ClickUntil(window, 340, 361, "LobbyViews: the player leaves the casino")) << Log();
    EXPECT_EQ(run.Finish(), 0) << Log();
}

}  // namespace
