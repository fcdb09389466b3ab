// The external web window started by the browser runtime: its place docked
// over the main window or centred on it within the work area, with a fake
// window program that writes down its arguments.
#include <cerrno>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lobbykit/browser/ceflibrary.h"
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/support/guibench.h"

namespace {

using namespace platform;

class ExternalBrowserTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        testenv::WriteFile("fakeweb", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
        ASSERT_EQ(chmod("fakeweb", 0755), 0);
        setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/fakeweb {url} {x} {y} {w} {h}").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("CASINO_EXTERNAL_BROWSER");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        GuiBenchTest::TearDown();
    }
    // Starts the window for the address with the main window at (x, y) on
    // a screen of that size; what the program was given, one line each.
    std::string Start(int x, int y, bool docked, int screenWidth = 1920, int screenHeight = 1080,
                      const std::string& url = "https://portal.test/") {
        MemoryScreen screen;
        screen.width = screenWidth;
        screen.height = screenHeight;
        SetMemoryScreen(screen);
        EXPECT_TRUE(SetWindowPos(window, nullptr, x, y, 800, 600, SWP_NOZORDER));
        unsigned long process = 0;
        if (!browser::CefLibrary::StartExternalBrowser(url, process, docked)) return "not started";
        siginfo_t info{};
        // A child that ended at once may have been collected already when a
        // forwarding page was handed over.
        const int waited = waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOWAIT);
        EXPECT_TRUE(waited == 0 || errno == ECHILD) << errno;
        bool alive = true;
        EXPECT_TRUE(IsProcessAlive(process, alive));
        EXPECT_FALSE(alive);
        std::string args = testenv::ReadFile("args.txt");
        std::replace(args.begin(), args.end(), '\n', ' ');
        return args;
    }
};

TEST_F(ExternalBrowserTest, DockedOverTheMainWindowOrCentredWithinTheWorkArea) {
    EXPECT_EQ(Start(100, 100, true), "https://portal.test/ 95 114 810 578 ");
    // Centred at the configured size (1024 x 845 by default).
    EXPECT_EQ(Start(900, 300, false), "https://portal.test/ 788 178 1024 845 ");
    // Past the right edge: right-aligned with the main window; past the
    // bottom: on the bottom edge; never above or left of the screen.
    EXPECT_EQ(Start(1100, 300, false), "https://portal.test/ 881 178 1024 845 ");
    EXPECT_EQ(Start(100, 400, false), "https://portal.test/ 0 235 1024 845 ");
    // A work area smaller than the configured size.
    EXPECT_EQ(Start(100, 100, false, 800, 600), "https://portal.test/ 0 0 800 600 ");
}

TEST_F(ExternalBrowserTest, TheConfiguredSizeAndFailuresAreLogged) {
    ASSERT_EQ(mkdir("xrs", 0755), 0);
    testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\nSURF_WINDOW_WIDTH = 600\nSURF_WINDOW_HEIGHT = 400\n}\n");
    EXPECT_EQ(Start(100, 100, false), "https://portal.test/ 200 200 600 400 ");

    const std::string missing = Dir() + "/nosuch";
    setenv("CASINO_EXTERNAL_BROWSER", (missing + " {url}").c_str(), 1);
    EXPECT_EQ(Start(0, 0, true), "not started");
    EXPECT_NE(LogText().find("ERROR start Surf app: '" + missing + "' does not exist."), std::string::npos);

    testenv::WriteFile("garbage", "\x7f" "ELF but not really");
    ASSERT_EQ(chmod("garbage", 0755), 0);
    setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/garbage --app={url} \"--size={w} {h}\"").c_str(), 1);
    EXPECT_EQ(Start(100, 100, true), "not started");
    EXPECT_NE(LogText().find("ERROR start Surf app: Failed to execute '" + Dir() +
                             "/garbage' with command line '--app=https://portal.test/ \"--size=810 578\"'."),
              std::string::npos)
        << LogText();

    setenv("CASINO_EXTERNAL_BROWSER", (Dir() + "/fakeweb {url}").c_str(), 1);
    EXPECT_EQ(Start(0, 0, true, 1920, 1080, "javascript:alert(1)?x"), "not started");
    EXPECT_NE(LogText().find("ERROR start Surf app: refused to show 'javascript:alert(1)?**********'"),
              std::string::npos);
}

} // namespace
