// The translator tool's window on a virtual X server: it shows its buttons
// beside the program's window, and a click on "Screenshots" by xdotool
// writes the pictures and their index page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/support/fakeopener.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

class BlueWindow : public CWindowBase {
public:
    BlueWindow() {
        Create("blue.xrs", 1, 100, 100, 200, 100, 0);
        SetResID("DLG_BLUE");
    }
    void Draw(CTooltip*&) override {
        Render::Instance().FillRect(GetX(), GetY(), GetWidth(), GetHeight(), Rgba(0, 0, 255, 255));
    }
};

class LanguageToolXvfbTest : public VirtualDisplayTest {
protected:
    void TearDown() override {
        // The tool window goes while the display is still there.
        delete glb->languageTool;
        glb->languageTool = new LanguageTool;
        if (glb->winCtrl) {
            glb->winCtrl->RemoveAll();
            delete glb->winCtrl;
            glb->winCtrl = nullptr;
        }
        VirtualDisplayTest::TearDown();
    }

    // The screen's colour (0xRRGGBB) at (x, y) of the window, or -1.
    static long ScreenAt(HWND window, int x, int y) {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        if (!platform::ReadWindowFromScreen(window, pixels, w, h) || x >= w || y >= h) return -1;
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        return (long(p[2]) << 16) | (long(p[1]) << 8) | p[0];
    }

    // The JPEG files of the screenshot folders.
    static std::vector<fs::path> Pictures() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".jpg" || extension == ".bmp") found.push_back(entry.path());
        }
        return found;
    }
};

} // namespace

// A click on "Screenshots" in the real tool window writes one picture of the
// blue window and its index page; the screen is invalidated every frame, or
// is still, as when nothing moves.
TEST_F(LanguageToolXvfbTest, ScreenshotsClickedInTheRealToolWindow) {
    testenv::FakeOpener opener(Dir());
    SetApplicationName("LanguageToolXvfbTest");
    SetMinimumFrameTime(0);
    ASSERT_TRUE(InitClientGUI(800, 600));
    ASSERT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    glb->winCtrl = new CWinCtrl;
    glb->winCtrl->Create();
    fs::create_directories("xrs");
    testenv::WriteFile("xrs/languagetool.xrs", "{ = Data\n}\n");
    LanguageTool& tool = *glb->languageTool;
    ASSERT_TRUE(tool.ParseDebugOptions("showtextframes", "yes"));
    tool.Create();
    ASSERT_TRUE(tool.IsCreated());
    BlueWindow window;
    ASSERT_EQ(glb->winCtrl->AddWindow(&window, nullptr, nullptr), 1);

    std::string toolWindow;
    ASSERT_TRUE(FramesUntil([&] {
        const std::string ids = Xdotool("search --onlyvisible --name \"Duruvi Language Tool Dialog\"");
        toolWindow = ids.substr(0, ids.find('\n'));
        return !toolWindow.empty() && toolWindow.rfind("failed", 0) != 0;
    })) << "the tool window never showed";
    // Its own picture reaches the screen: the face beside the buttons.
    ASSERT_TRUE(FramesUntil([&] { return ScreenAt(tool.GetWindow(), 215, 150) == 0xF0F0F0; }))
        << ScreenAt(tool.GetWindow(), 215, 150);
    ASSERT_EQ(PointerTo(toolWindow, 100, 15), "");

    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "a still screen" : "a screen drawn every frame");
        for (const fs::path& picture : Pictures()) fs::remove_all(picture.parent_path());
        // Nothing is left to draw before the click on a still screen.
        ASSERT_TRUE(FramesUntil([] { return !Render::Instance().IsInvalidated(); }));
        ASSERT_EQ(Xdotool("click 1"), "");
        ASSERT_TRUE(FramesUntil([&] {
            if (!still) Render::Instance().InvalidateScreen();
            return !Pictures().empty();
        })) << "no screenshot was written";
        const std::vector<fs::path> pictures = Pictures();
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].extension(), ".jpg");
        EXPECT_EQ(pictures[0].filename().string().rfind("0_DLG_BLUE_", 0), 0u) << pictures[0];
        const std::string jpeg = testenv::ReadFile(pictures[0].string());
        ASSERT_GT(jpeg.size(), 2u);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[0]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[1]), 0xD8);
        EXPECT_FALSE(tool.AreScreenshotsRequested());
    }
}
