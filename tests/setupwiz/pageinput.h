#pragma once
// The fixture of the tests that work the installer's pages as a person
// does, in a real SDL window on a virtual X server: the demo kit in the
// test's folder, the window holding the X keyboard, one key or click per
// action with the frames that see it, and pictures kept in
// "test-output/<suite>.<test>" beside the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

namespace pageinput {

// The whole picture drawn anew, as a full flip shows it (a frame draws only
// the changed places over the last picture).
inline testenv::Picture Screen() {
    Render& render = Render::Instance();
    render.InvalidateScreen();
    xHandler();
    return testenv::PictureOf(reinterpret_cast<const uint8_t*>(render.GetBackBuffer()), render.GetWidthOld(),
                              render.GetHeightOld(), render.GetWidthOld() * 4);
}

inline int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// How far apart two colours are: the largest channel difference.
inline int Distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

// The pixels of the area that lie far (more than 96) from the colour.
inline int FarFrom(const testenv::Picture& p, int x, int y, int width, int height, uint32_t colour) {
    int count = 0;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) count += Distance(p.At(column, row), colour) > 96;
    }
    return count;
}

// The pixels of the area that differ between the pictures.
inline int Changed(const testenv::Picture& a, const testenv::Picture& b, int x, int y, int width, int height) {
    int count = 0;
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) count += a.At(column, row) != b.At(column, row);
    }
    return count;
}

class PageInputTest : public VirtualDisplayTest {
protected:
    void SetUp() override {
        VirtualDisplayTest::SetUp();
        StartClientGui("SetupWizInputTest");
        ASSERT_FALSE(HasFatalFailure());
        soundtest::CopyBrandKit();
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        common::LanguagesXrs::Instance().Reload();
        window_ = AwaitOwnWindow();
        ASSERT_FALSE(window_.empty()) << "the window never showed";
        // The keys go to the focused X window.
        ASSERT_EQ(Xdotool("windowfocus --sync " + window_), "");
        kept_ = testenv::TestOutputDir();
    }
    void TearDown() override {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::KeyCode::Instance() = common::KeyCode();
        xFreeSharedFonts();
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        VirtualDisplayTest::TearDown();
    }
    // Presses and releases the key (xdotool's name), the frames seeing both.
    void Key(const std::string& key) {
        ASSERT_EQ(Xdotool("key --delay 60 " + key), "");
        FramesUntil([] { return false; });
    }
    // Presses the key once and runs frames until done says so; when it
    // never does, the picture "<picture>.png" is kept and the answer says
    // where.
    ::testing::AssertionResult PressUntil(const std::string& key, const std::function<bool()>& done,
                                          const std::string& picture) {
        const std::string failed = Xdotool("key --delay 60 " + key);
        if (!failed.empty()) return ::testing::AssertionFailure() << "xdotool: " << failed;
        if (FramesUntil(done)) return ::testing::AssertionSuccess();
        Keep(picture, Screen());
        return ::testing::AssertionFailure() << key << " did not do it; see " << (kept_ / (picture + ".png")).string();
    }
    // The pointer over the spot, then pressed and released, each seen by
    // the frames.
    void Click(int x, int y) {
        ASSERT_EQ(PointerTo(window_, x, y), "");
        FramesUntil([] { return false; });
        for (const char* step : {"mousedown 1", "mouseup 1"}) {
            ASSERT_EQ(Xdotool(step), "");
            FramesUntil([] { return false; });
        }
    }
    void Keep(const std::string& name, const testenv::Picture& picture) {
        EXPECT_TRUE(testenv::WritePng((kept_ / (name + ".png")).string(), picture));
    }
    // Whether the installer's error box is up.
    static bool BoxShows() {
        for (CWindowBase* window : glb->winCtrl->GetWindowList()) {
            auto* dialog = dynamic_cast<CDialog*>(window);
            if (dialog && dialog->GetID() == common::MessageDialog::kWindow && dialog->IsShowing()) return true;
        }
        return false;
    }

    std::string window_;
    std::filesystem::path kept_;
};

}  // namespace pageinput
