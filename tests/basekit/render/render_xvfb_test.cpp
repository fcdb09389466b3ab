// The renderer in a real SDL window on a virtual X server: what is drawn
// reaches the screen, windowed and in full screen.
#include <gtest/gtest.h>

#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/support/xvfb.h"

namespace {

// Paints the same red square for whatever message it receives; the test registers it for MSG_DRAW
// alone.
class RedSquareDrawer : public CMsgSys {
public:
    long MsgHandler(unsigned long, long, long) override {
        Render::Instance().FillRect(10, 10, 20, 20, Rgba(255, 0, 0, 255));
        return 0;
    }
};

class RenderXvfbTest : public VirtualDisplayTest {
protected:
    // Runs frames until the screen shows red at (x, y) of the window.
    bool ShowsRedAt(HWND window, int x, int y) {
        // The limit of 50 frames ends the wait when red never appears, so a false result costs all
        // 50.
        for (int frame = 0; frame < 50; ++frame) {
            Render::Instance().InvalidateScreen();
            xHandler();
            std::vector<uint8_t> pixels;
            int w = 0, h = 0;
            // A failed read or a point beyond the captured picture uses up this frame and tries
            // again; the bounds test also keeps the index below inside the buffer.
            if (!platform::ReadWindowFromScreen(window, pixels, w, h) || x >= w || y >= h) continue;
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            // Bytes run blue, green, red, so pure red is 0, 0, 255; the fourth is ignored.
            if (p[2] == 255 && p[1] == 0 && p[0] == 0) return true;
        }
        return false;
    }
};

} // namespace

TEST_F(RenderXvfbTest, DrawnPicturesReachTheScreenWindowedAndFullScreen) {
    SetApplicationName("RenderXvfbTest");
    SetMinimumFrameTime(0);
    ASSERT_TRUE(InitClientGUI(800, 600));
    ASSERT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    RedSquareDrawer drawer;
    RegisterMsg(&drawer, MSG_DRAW, 100);
    HWND window = sglb->mainWindow;
    Render& render = Render::Instance();
    ASSERT_TRUE(render.SetScreenWindowProperties(false, false, false));
    EXPECT_TRUE(ShowsRedAt(window, 15, 15));
    // (5, 5) lies outside the square; the check above has already shown that the screen can be
    // read.
    EXPECT_FALSE(ShowsRedAt(window, 5, 5));

    ASSERT_TRUE(render.FullScreen(true));
    // The 800 × 600 picture is centred: 800 + 2 × 112 = 1024 and 600 + 2 × 84 = 768.
    EXPECT_EQ(render.GetScreenOffset().x, 112);
    EXPECT_EQ(render.GetScreenOffset().y, 84);
    // The drawer's coordinates stay the same, so the square moves by the offset within the window.
    EXPECT_TRUE(ShowsRedAt(window, 112 + 15, 84 + 15));
    ASSERT_TRUE(render.FullScreen(false));
    EXPECT_EQ(render.GetScreenOffset().x, 0);
    EXPECT_TRUE(ShowsRedAt(window, 15, 15));
}
