// The player-message window over a browser library of the tests' own, on
// the memory window backend: it lies over its rectangle of the main window,
// follows the main window and hides while that is minimised.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basekit/foundation/process/globals.h"
#include "lobbykit/browser/playermessagewindow.h"
#include "platform/dynlib.h"
#include "platform/window.h"
#include "tests/lobbykit/programfolderlock.h"
#include "tests/support/guibench.h"

namespace {

namespace fs = std::filesystem;
using common::Browser;

// Runs Browser against small test libraries copied into the program folder, and checks what
// becomes of its window and which calls reach the library. The fixture holds a lock on that folder
// from before the bench starts until after it ends, and removes the library on both sides, so a
// test has one only after Install. The last test also loads the library itself and reads its
// record of calls, while posted messages and pumping drive the pane through moving, minimising and
// restoring.
class PlayerMessageWindowTest : public GuiBenchTest {
protected:
    void SetUp() override {
        lock_.Acquire();
        GuiBenchTest::SetUp();
        fs::remove(Library());
    }
    void TearDown() override {
        fs::remove(Library());
        GuiBenchTest::TearDown();
        lock_.Release();
    }
    ProgramFolderLock lock_;
    static fs::path Library() { return fs::path(platform::ProgramFolder()) / "libnotepane.so"; }
    // The library the window loads, for this run: a new file each time.
    static void Install(const char* stand) {
        // copy_file throws when the target exists, so an earlier copy has to go first. Removing
        // the file also leaves a copy that is still mapped untouched, where writing over it would
        // not.
        fs::remove(Library());
        fs::copy_file(fs::path(platform::ProgramFolder()) / stand, Library());
    }
    static RECT RectOf(HWND w) {
        RECT r{0, 0, 0, 0};
        platform::GetWindowRect(w, &r);
        return r;
    }
    // Lower-case hex without a prefix, the form in which the library's record names a window, so
    // that whole records can be compared as text.
    static std::string Hex(HWND w) {
        char text[32];
        std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w)));
        return text;
    }
};

TEST_F(PlayerMessageWindowTest, WithoutTheLibraryNothingIsMade) {
    Browser browser;
    EXPECT_FALSE(browser.Init());
    EXPECT_NE(LogText().find("Init: Could not load browser.dll"), std::string::npos) << LogText();
    // After the failed Init the other calls must do no harm: no window comes into being, and
    // Destroy may be called twice.
    browser.CreateBrowserWindow(window, 10, 20, 300, 200);
    EXPECT_FALSE(browser.IsCreated());
    browser.ShowWindow(true);
    browser.DisplayPage("https://example.org/");
    browser.Destroy();
    browser.Destroy();
}

// The child hands its verdict over as the exit code, 0 only if Init refused, the log gave the
// reason and no window was made. _Exit ends it without running destructors.
TEST_F(PlayerMessageWindowTest, LibraryWithoutAllFunctionsIsRefused) {
    Install("libnotepanepartial.so");
    // The library stays loaded after the refusal: the check runs in a child.
    EXPECT_EXIT(
        {
            Browser browser;
            const bool refused = !browser.Init() &&
                                 LogText().find("Init: Could not locate functions in browser.dll") != std::string::npos;
            browser.CreateBrowserWindow(window, 0, 0, 10, 10);
            std::_Exit(refused && !browser.IsCreated() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(PlayerMessageWindowTest, FollowsTheMainWindowAndHidesWhileMinimised) {
    Install("libnotepanetest.so");
    // The test's own handle keeps the library loaded after Browser lets go of it, which the last
    // look at the record, after Destroy, depends on.
    void* library = platform::LoadLibrary("notepane.dll");
    ASSERT_NE(library, nullptr);
    auto calls = reinterpret_cast<const char* (*)()>(platform::GetProcAddress(library, "NotepaneTestCalls"));
    auto clear = reinterpret_cast<void (*)()>(platform::GetProcAddress(library, "NotepaneTestClear"));
    ASSERT_TRUE(calls && clear);
    clear();
    ASSERT_TRUE(platform::SetWindowPos(window, nullptr, 100, 50, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER));
    {
        Browser browser;
        browser.DisplayPage("before");  // not created: nothing
        ASSERT_TRUE(browser.Init());
        browser.CreateBrowserWindow(window, 10, 20, 300, 200);
        ASSERT_TRUE(browser.IsCreated());
        HWND pane = browser.GetBrowserWindow();
        const std::string h = Hex(pane);
        EXPECT_FALSE(platform::IsWindowVisible(pane)) << "made hidden";
        RECT r = RectOf(pane);
        // The offset counts from the main window at 100, 50: left 100 + 10, top 50 + 20, then 300
        // wide and 200 high.
        EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{110, 70, 410, 270}));

        browser.DisplayPage("https://example.org/news");
        browser.DisplayString("<b>hi</b>");
        browser.ShowWindow(true);
        EXPECT_TRUE(platform::IsWindowVisible(pane));
        // The page asked for before Init is missing from the record, and showing the window adds
        // nothing to it.
        EXPECT_EQ(std::string(calls()), "Embed(" + h + ")Page(" + h + ",https://example.org/news)Str(" + h +
                                            ",<b>hi</b>)");

        // The main window moves: the screen reports it.
        platform::SetWindowPos(window, nullptr, 300, 200, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
        Post(platform::WM_MOVE, 0, platform::MakeLParam(300, 200));
        Pump();
        r = RectOf(pane);
        EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{310, 220, 610, 420}));

        // Minimised it hides; restored it shows again at its place.
        Post(platform::WM_SIZE, platform::SIZE_MINIMIZED, 0);
        Pump();
        EXPECT_FALSE(platform::IsWindowVisible(pane));
        // No WM_MOVE is posted for this move, so the restore itself has to bring the pane to 0 +
        // 10, 0 + 20.
        platform::SetWindowPos(window, nullptr, 0, 0, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
        Post(platform::WM_SIZE, platform::SIZE_RESTORED, platform::MakeLParam(800, 600));
        Pump();
        EXPECT_TRUE(platform::IsWindowVisible(pane));
        r = RectOf(pane);
        EXPECT_EQ((std::vector<long>{r.left, r.top}), (std::vector<long>{10, 20}));

        // Emptied here so that the record holds just what Destroy causes. The pane's handle was
        // turned into text earlier because it is needed after the window is gone.
        clear();
        browser.Destroy();
        browser.Destroy();
        browser.DisplayString("after");
        EXPECT_EQ(std::string(calls()), "UnEmbed(" + h + ")") << "the second Destroy does nothing";
        EXPECT_FALSE(browser.IsLoaded());
    }
    platform::FreeLibrary(library);
}

} // namespace
