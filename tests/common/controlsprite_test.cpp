// The picture-strip sprite on the GUI test bench: frames cut along the
// strip or given by a list, the frame shown through the background clip,
// indexes outside the frames, and the window it leaves when it goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/bitmapmanager.h"
#include "common/gui/controlsprite.h"
#include "tests/common/gamegui.h"
#include "tests/support/guibench.h"

namespace {

constexpr int kSpriteWindowX = 100, kSpriteWindowY = 50;
// A strip 250 wide: four frames of 60, then 10 pixels of no frame.
const uint32_t kColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF808080u};

class ControlSpriteTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        testenv::Picture picture = gamegui::Solid(250, 10, kColours[4]);
        for (int i = 0; i < 4; ++i) gamegui::Fill(picture, 60 * i, 0, 60, 10, kColours[i]);
        strip = gamegui::ToBitmap(picture);
        ASSERT_EQ(window.Create("", 1, kSpriteWindowX, kSpriteWindowY, 300, 200, 0), 1);
        Add(&window);
    }
    void TearDown() override {
        Manager().RemoveAll();
        window.Destroy();
        BitmapManager::Instance().Destroy(strip);
        GuiBenchTest::TearDown();
    }
    // The colour the screen shows at the sprite's middle.
    uint32_t OnScreen(CControlSprite& sprite) {
        Redraw();
        return Back().At(kSpriteWindowX + static_cast<int>(sprite.GetPositionX()) + 20,
                         kSpriteWindowY + static_cast<int>(sprite.GetPositionY()) + 5);
    }

    Bitmap* strip = nullptr;
    CWindow window;
};

TEST_F(ControlSpriteTest, WithoutAListTheStripIsCutAlongItsTop) {
    CControlSprite sprite;
    ASSERT_EQ(sprite.Create(strip, nullptr, 60, 10, 20, 30, 0, 0, 0), 1);
    ASSERT_EQ(sprite.GetFrameCount(), 4);
    for (long i = 0; i < 4; ++i) {
        EXPECT_EQ(sprite.GetFrames()[i].x, 60 * i);
        EXPECT_EQ(sprite.GetFrames()[i].y, 0);
    }
    window.AddCntrl(&sprite, 0);
    sprite.SetCurrentFrame(2);
    // The clip is one pixel larger than the frame, cut to the control.
    EXPECT_EQ(sprite.GetBkgClip().left, 120);
    EXPECT_EQ(sprite.GetBkgClip().Width(), 60);
    EXPECT_EQ(OnScreen(sprite), kColours[2]);
    // Indexes outside the frames change nothing.
    for (long bad : {4L, -1L, 1000L}) {
        sprite.SetCurrentFrame(bad);
        EXPECT_EQ(sprite.GetBkgClip().left, 120) << bad;
    }
    sprite.SetPosition(40, 60);
    EXPECT_EQ(sprite.GetPositionX(), 40);
    EXPECT_EQ(sprite.GetPositionY(), 60);
    sprite.SetCurrentFrame(3);
    EXPECT_EQ(OnScreen(sprite), kColours[3]);
    sprite.Hide();
    EXPECT_EQ(sprite.GetState(), XGUI_HIDDEN);
    sprite.Show();
    EXPECT_EQ(sprite.GetState(), XGUI_RELEASED);
    window.RemoveCntrl(&sprite);

    // A frame width below 1 cuts nothing.
    CControlSprite flat;
    EXPECT_EQ(flat.Create(strip, nullptr, 0, 10, 0, 0, 0, 0, 0), 0);
    EXPECT_NE(LogText().find("game.general.controlsprite - ERROR CControlSprite::Create: Frame width 0 is below 1."),
              std::string::npos);
    EXPECT_EQ(flat.GetFrameCount(), 0);
}

TEST_F(ControlSpriteTest, AListEndsAtItsFirstMinusOne) {
    const TPoint frames[] = {{180, 0}, {60, 0}, {5, -1}, {0, 0}};
    CControlSprite sprite;
    ASSERT_EQ(sprite.Create(strip, frames, 60, 10, 20, 30, 0, 0, 0), 1);
    ASSERT_EQ(sprite.GetFrameCount(), 2);
    window.AddCntrl(&sprite, 0);
    sprite.SetCurrentFrame(0);
    EXPECT_EQ(OnScreen(sprite), kColours[3]);
    sprite.SetCurrentFrame(1);
    EXPECT_EQ(OnScreen(sprite), kColours[1]);
    sprite.SetCurrentFrame(2);
    EXPECT_EQ(OnScreen(sprite), kColours[1]);
    // A list made again replaces the frames.
    const TPoint none[] = {{-1, 0}};
    ASSERT_EQ(sprite.Create(strip, none, 60, 10, 20, 30, 0, 0, 0), 1);
    EXPECT_EQ(sprite.GetFrameCount(), 0);
    window.RemoveCntrl(&sprite);
}

TEST_F(ControlSpriteTest, ASpriteThatGoesLeavesItsWindow) {
    auto sprite = std::make_unique<CControlSprite>();
    ASSERT_EQ(sprite->Create(strip, nullptr, 60, 10, 20, 30, 0, 0, 0), 1);
    window.AddCntrl(sprite.get(), 0);
    EXPECT_EQ(window.NumCntrls(), 1);
    sprite.reset();
    EXPECT_EQ(window.NumCntrls(), 0);
    Redraw();
}

}  // namespace
