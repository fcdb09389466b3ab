// Each installer page and the exit dialog drawn from the demo kit in a real
// SDL window on a virtual X server; a picture of each is kept in
// "<temp>/setupwiz-pages" for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/render/render.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/languagefiles.h"
#include "setupwiz/presentation/registrationviews.h"
#include "setupwiz/presentation/views.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

// SDL's video start-up opens the session bus through libdbus, which keeps a
// buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class IdleViewsDownload : public installer::PackageDownload {
public:
    bool InstallAndUpdateModules(const std::vector<std::string>&) override { return true; }
    bool IsActive() override { return false; }
};

testenv::Picture ViewsScreen() {
    const Render& render = Render::Instance();
    return testenv::PictureOf(reinterpret_cast<const uint8_t*>(render.GetBackBuffer()), render.GetWidthOld(),
                              render.GetHeightOld(), render.GetWidthOld() * 4);
}

// Whether some pixel of the area differs from the background.
bool Inked(const testenv::Picture& screen, int x, int y, int width, int height, uint32_t background) {
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            if (screen.At(column, row) != background) return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(VirtualDisplayTest, InstallerPagesDrawFromTheKitInARealWindow) {
    StartClientGui("SetupWizXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    soundtest::CopyBrandKit();
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    strings.SetString("CONST_PACKAGE_ALL_GAMES", "All games", "");
    strings.SetString("CONST_PACKAGE_WHEEL", "The wheel only", "");
    const std::filesystem::path kept = std::filesystem::temp_directory_path() / "setupwiz-pages";
    std::filesystem::create_directories(kept);
    ASSERT_FALSE(AwaitOwnWindow().empty()) << "the window never showed";

    // The registration form shows the kit's avatars.
    std::filesystem::create_directories("pictures");
    std::filesystem::copy_file(std::filesystem::path(CASINO_DEMO_PICTURES) / "avatars.tga", "pictures/avatars.tga",
                               std::filesystem::copy_options::overwrite_existing);
    IdleViewsDownload download;
    const struct {
        const char* name;
        std::function<std::unique_ptr<installer::SetupPage>()> make;
    } pages[] = {
        {"languageselection", [] { return std::make_unique<installer::LanguageSelectionView>(); }},
        {"download", [] { return std::make_unique<installer::DownloadView>(); }},
        {"keycode", [] { return std::make_unique<installer::KeyCodeView>(); }},
        {"gamepackage", [&] { return std::make_unique<installer::GamePackageView>(download); }},
        {"existingplayer", [] { return std::make_unique<installer::ExistingPlayerView>(); }},
        {"finish", [&] { return std::make_unique<installer::FinishView>(download); }},
        {"newplayer", [] { return std::make_unique<installer::NewPlayerView>(); }},
        {"playerinfo_create", [] { return std::make_unique<installer::PlayerInfoView>(); }},
        {"registrationcomplete", [] { return std::make_unique<installer::RegistrationCompleteView>(); }},
    };
    for (const auto& entry : pages) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<installer::SetupPage> page = entry.make();
        ASSERT_TRUE(page->Init());
        page->Show(true);
        ASSERT_TRUE(FramesUntil([] { return true; }));
        const testenv::Picture screen = ViewsScreen();
        // The page's title bar and body in the kit's colours.
        const int left = static_cast<int>(page->Dialog().GetX()), top = static_cast<int>(page->Dialog().GetY());
        EXPECT_EQ(screen.At(left + 1, top + 1), 0xFF141A2Cu);
        // (The download strip is all title bar.)
        if (entry.name != std::string("download")) {
            EXPECT_EQ(screen.At(left + 1, top + 40), 0xFF242C46u);
        }
        if (entry.name == std::string("playerinfo_create")) {
            // The first avatar's head, and the create button (off until
            // the terms are accepted) at the foot.
            EXPECT_EQ(screen.At(left + 530 + 16, top + 222 + 13), 0xFFE0B080u);
            EXPECT_TRUE(Inked(screen, left + 590, top + 396, 110, 30, 0xFF242C46u));
        }
        if (entry.name == std::string("gamepackage") || entry.name == std::string("existingplayer")) {
            // The first radio button chosen: its green dot in its grey ring,
            // its caption beside it.
            const int first = top + (entry.name == std::string("gamepackage") ? 74 : 70);
            EXPECT_EQ(screen.At(190 + 8, first + 8), 0xFF289650u);
            EXPECT_EQ(screen.At(190 + 8, first + 1), 0xFF5A5A5Au);
            EXPECT_TRUE(Inked(screen, 190 + 22, first, 178, 16, 0xFF242C46u));
        }
        EXPECT_TRUE(testenv::WritePng((kept / (std::string(entry.name) + ".png")).string(), screen));
        page->Destroy();
    }
    installer::ExitInstallerView exit;
    ASSERT_TRUE(exit.Init());
    ASSERT_TRUE(exit.Show());
    ASSERT_TRUE(FramesUntil([] { return true; }));
    const testenv::Picture screen = ViewsScreen();
    EXPECT_EQ(screen.At(221, 211), 0xFF141A2Cu);
    EXPECT_TRUE(testenv::WritePng((kept / "exit.png").string(), screen));
    exit.ProcessButtons();
    strings.Clear();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}
