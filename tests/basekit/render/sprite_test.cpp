// Sprites on the GUI test bench, driven by the manual clock: the frame
// order of each playing mode, frames cut from the sheet or from a table,
// drawing onto the canvas without clearing, late timers, and the setters.
#include "basekit/gui/dialogs/sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/controls/canvas.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmap.h"
#include "tests/support/guibench.h"

namespace {

constexpr long kSpriteWindowId = 100;
constexpr int kDialogX = 100;
constexpr int kDialogY = 50;
constexpr long kDelay = 100;

// One opaque colour per frame (0xRRGGBB).
const std::vector<uint32_t> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

class SpriteTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        // A grey background, so that what the sprite leaves is drawn again.
        testenv::Picture grey;
        grey.width = 200;
        grey.height = 100;
        grey.pixels.assign(200 * 100 * 4, 0x80);
        for (size_t i = 3; i < grey.pixels.size(); i += 4) grey.pixels[i] = 0xFF;
        ASSERT_TRUE(testenv::WritePng("grey.png", grey));
        testenv::WriteFile("sprite.xrs",
                           "{ = Defines\n IDW_MAIN = 100\n}\n"
                           "{ = Bitmaps\n IDB_GREY = grey.png, 0, 0, -1, -1\n}\n"
                           "{ = Window, IDW_MAIN\n Create = 0, 100, 50, 200, 100, 0\n"
                           " FrameFlags = XWIN_CLOSE\n FrameBitmap = IDB_GREY\n}\n");
        ASSERT_EQ(data.Load("sprite.xrs"), 1);
        ASSERT_EQ(dialog.Create(&data, kSpriteWindowId, nullptr, 0, nullptr), 1);
        Redraw();
        empty = Back();
    }
    void TearDown() override {
        dialog.Destroy();
        data.Free();
        GuiBenchTest::TearDown();
    }

    // A sheet of count frames of width x height side by side, frame i in
    // colour i of the palette.
    Bitmap* Sheet(int count, int width, int height) {
        Bitmap* sheet = MakeBitmap(count * width, height, 0);
        for (int i = 0; i < count; ++i) {
            const uint32_t c = kPalette[static_cast<size_t>(i)];
            sheet->FillRect(render::Rectangle<int>(i * width, 0, width, height),
                            Rgba(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255));
        }
        return sheet;
    }
    // Creates the sprite and runs the frame that starts its timer.
    void Start(CSprite& sprite, Bitmap* sheet, const TPoint* frames, long frameWidth, long frameHeight, long flags,
               long x = 10, long y = 20) {
        ASSERT_EQ(sprite.Create(&dialog, sheet, frames, frameWidth, frameHeight, x, y, flags, kDelay, 7), 1);
        Frame();
    }
    // The colour on the screen at the sprite's top-left pixel.
    uint32_t Shown(const CSprite& sprite) const {
        return Back().At(kDialogX + static_cast<int>(sprite.GetPositionX()),
                         kDialogY + static_cast<int>(sprite.GetPositionY())) &
               0xFFFFFF;
    }
    // The palette index of the frame shown, -1 for none.
    int ShownFrame(const CSprite& sprite) const {
        const uint32_t colour = Shown(sprite);
        for (size_t i = 0; i < kPalette.size(); ++i) {
            if (kPalette[i] == colour) return static_cast<int>(i);
        }
        return -1;
    }
    // Lets ms pass, runs the frame that fires the timer and the one that
    // shows what it drew.
    void Pass(long ms) {
        clock.Advance(static_cast<uint64_t>(ms));
        Tick refresh(true);
        Frame(2);
    }
    // The frame shown after each of count periods.
    std::vector<int> Play(const CSprite& sprite, int count) {
        std::vector<int> shown;
        for (int i = 0; i < count; ++i) {
            Pass(kDelay);
            shown.push_back(ShownFrame(sprite));
        }
        return shown;
    }
    // The area of the dialog that differs from the dialog without sprites.
    render::Rectangle<int> Box() const {
        const testenv::Picture now = Back();
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int y = kDialogY; y < kDialogY + 100; ++y) {
            for (int x = kDialogX; x < kDialogX + 200; ++x) {
                if (((now.At(x, y) ^ empty.At(x, y)) & 0xFFFFFF) == 0) continue;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        if (left > right) return render::Rectangle<int>();
        return render::Rectangle<int>(left, top, right - left + 1, bottom - top + 1);
    }

    CResData data;
    CDialog dialog;
    testenv::Picture empty;
};

TEST_F(SpriteTest, EachModePlaysItsFrameOrder) {
    struct Case {
        long mode;
        long status;
        long firstFrame;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {1, 1, 0, {0, 1, 2, 3, 0, 1}},           // endless loop
        {1, 2, 0, {0, 1, 2, 3, 0, 1}},           // backward plays forward
        {2, 1, 0, {0, 1, 2, 3, 3, 3}},           // stops on the last frame
        {4, 1, 0, {0, 1, 2, 3, 0, 0}},           // stops, back on frame 0
        {8, 1, 0, {0, 1, 2, 3, 2, 1, 0, 1, 2}},  // back and forth without end
        {8, 2, 2, {2, 1, 0, 1, 2, 3, 2}},
        {16, 1, 0, {0, 1, 2, 3, 2, 1, 0, 0, 0}},  // there and back once
        {32, 1, 1, {1, 1, 1}},                    // no mode: no step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " status " + std::to_string(c.status));
        CSprite sprite;
        Start(sprite, Sheet(4, 10, 10), nullptr, 10, 10, c.mode);
        sprite.SetAnimationStatus(c.status);
        sprite.SetCurrentFrame(c.firstFrame);
        EXPECT_EQ(Play(sprite, static_cast<int>(c.shown.size())), c.shown);
    }
}

TEST_F(SpriteTest, OneFrameTurnsRoundOnItself) {
    for (long mode : {8L, 16L}) {
        CSprite sprite;
        Start(sprite, Sheet(1, 10, 10), nullptr, 10, 10, mode);
        EXPECT_EQ(Play(sprite, 3), (std::vector<int>{0, 0, 0})) << "mode " << mode;
    }
}

TEST_F(SpriteTest, FramesComeFromTheSheetOrTheTable) {
    {
        // 100 x 20 with frame width 20: five frames along the top; the
        // height below 1 takes the sheet's.
        CSprite sprite;
        Start(sprite, Sheet(5, 20, 20), nullptr, 20, 0, 1);
        EXPECT_EQ(sprite.GetWidth(), 20);
        EXPECT_EQ(sprite.GetHeight(), 20);
        EXPECT_EQ(Play(sprite, 6), (std::vector<int>{0, 1, 2, 3, 4, 0}));
        EXPECT_EQ(Box(), render::Rectangle<int>(kDialogX + 10, kDialogY + 20, 20, 20));
    }
    {
        // The table ends at the first -1: two frames.
        const TPoint frames[] = {{10, 0}, {30, 0}, {-1, -1}, {0, 0}};
        CSprite sprite;
        Start(sprite, Sheet(4, 10, 10), frames, 10, 10, 1);
        EXPECT_EQ(Play(sprite, 4), (std::vector<int>{1, 3, 1, 3}));
    }
    {
        // A table of no frames draws nothing; a frame width below 1 takes
        // the whole sheet.
        const TPoint none[] = {{0, -1}};
        CSprite empty;
        Start(empty, Sheet(2, 10, 10), none, 10, 10, 1);
        Pass(kDelay);
        EXPECT_TRUE(Box().IsEmpty());
        CSprite whole;
        Start(whole, Sheet(2, 10, 10), nullptr, 0, 0, 1, 50, 50);
        Pass(kDelay);
        EXPECT_EQ(whole.GetWidth(), 20);
        EXPECT_EQ(Box(), render::Rectangle<int>(kDialogX + 50, kDialogY + 50, 20, 10));
    }
}

TEST_F(SpriteTest, BlendsEachFrameOverThePreviousOne) {
    // Frame 0 opaque red, frame 1 transparent but for one blue pixel.
    Bitmap* sheet = MakeBitmap(8, 4, 0);
    sheet->FillRect(render::Rectangle<int>(0, 0, 4, 4), Rgba(255, 0, 0, 255));
    sheet->FillRect(render::Rectangle<int>(5, 2, 1, 1), Rgba(0, 0, 255, 255));
    const long before = dialog.NumCntrls();
    {
        CSprite sprite;
        Start(sprite, sheet, nullptr, 4, 4, 1, 30, 40);
        // The canvas joins the dialog last.
        ASSERT_EQ(dialog.NumCntrls(), before + 1);
        CWindowBase& window = dialog;
        CControlBase* lastControl = nullptr;
        for (long more = window.CntrlFirst(); more; more = window.CntrlNext()) lastControl = window.GetCntrl();
        auto* canvas = dynamic_cast<Canvas*>(lastControl);
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->GetX(), 30);
        EXPECT_EQ(canvas->GetWidth(), 4);
        EXPECT_TRUE(Box().IsEmpty()) << "nothing is drawn before the first tick";
        Pass(2 * kDelay);

        testenv::Picture expected;
        expected.width = expected.height = 4;
        expected.pixels.resize(4 * 4 * 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) expected.Set(x, y, 0xFFFF0000u);
        }
        expected.Set(1, 2, 0xFF0000FFu);
        testenv::Picture shown;
        shown.width = shown.height = 4;
        shown.pixels.resize(4 * 4 * 4);
        const testenv::Picture back = Back();
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) shown.Set(x, y, back.At(kDialogX + 30 + x, kDialogY + 40 + y) | 0xFF000000u);
        }
        EXPECT_TRUE(testenv::SamePicture(shown, expected, "sprite_blend"));
    }
    // Deleting the sprite takes the canvas out and the screen redraws there.
    EXPECT_EQ(dialog.NumCntrls(), before);
    Frame();
    EXPECT_TRUE(Box().IsEmpty());
}

TEST_F(SpriteTest, LateTimerStepsSeveralFrames) {
    CSprite sprite;
    Start(sprite, Sheet(4, 10, 10), nullptr, 10, 10, 1);
    Pass(3 * kDelay + kDelay / 2);  // frames 0, 1 and 2 drawn in one frame
    EXPECT_EQ(ShownFrame(sprite), 2);
    Pass(kDelay / 2);  // the remainder counts
    EXPECT_EQ(ShownFrame(sprite), 3);
}

TEST_F(SpriteTest, SettersTakeOnlyValidValues) {
    CSprite sprite;
    Start(sprite, Sheet(4, 10, 10), nullptr, 10, 10, 1);
    EXPECT_EQ(Play(sprite, 1), (std::vector<int>{0}));

    // Another period is not the sprite's timer.
    sprite.TimerHandler(kDelay + 1, 0, true);
    Frame();
    EXPECT_EQ(ShownFrame(sprite), 0);

    sprite.SetAnimationStatus(3);  // ignored: still forward
    sprite.SetCurrentFrame(4);     // ignored: past the last frame
    sprite.SetCurrentFrame(-1);
    EXPECT_EQ(Play(sprite, 1), (std::vector<int>{1}));

    // Stopped: the current frame is still drawn on each tick.
    sprite.SetAnimationStatus(0);
    sprite.SetCurrentFrame(3);
    EXPECT_EQ(Play(sprite, 2), (std::vector<int>{3, 3}));
    sprite.SetAnimationStatus(1);

    // A delay below 1 keeps the old one; a new delay replaces the timer.
    sprite.SetFrameDelay(0);
    sprite.SetFrameDelay(-5);
    EXPECT_EQ(Play(sprite, 1), (std::vector<int>{3}));
    sprite.SetFrameDelay(3 * kDelay);
    Frame();
    Pass(kDelay);
    EXPECT_EQ(ShownFrame(sprite), 3) << "the old period no longer fires";
    Pass(2 * kDelay);
    EXPECT_EQ(ShownFrame(sprite), 0);
}

TEST_F(SpriteTest, FlagsChooseTheModeAndKeepTheCreatedBit) {
    CSprite sprite;
    Start(sprite, Sheet(4, 10, 10), nullptr, 10, 10, 1);
    EXPECT_EQ(sprite.CheckBaseFlag(CSprite::kCreatedFlag), 1);
    EXPECT_EQ(sprite.CheckBaseFlag(2), 0);
    // From the loop to "stop on the last frame".
    sprite.ClearBaseFlag(1);
    sprite.SetBaseFlag(2);
    EXPECT_EQ(sprite.CheckBaseFlag(1), 0);
    EXPECT_EQ(sprite.CheckBaseFlag(2 | 1), 1);
    EXPECT_EQ(Play(sprite, 5), (std::vector<int>{0, 1, 2, 3, 3}));
}

TEST_F(SpriteTest, MovesAndResizesItsCanvas) {
    CSprite sprite;
    Start(sprite, Sheet(4, 10, 10), nullptr, 10, 10, 2);
    Pass(kDelay);
    EXPECT_EQ(Box(), render::Rectangle<int>(kDialogX + 10, kDialogY + 20, 10, 10));

    sprite.SetPosition(60, 30);
    Frame();
    EXPECT_EQ(sprite.GetPositionX(), 60);
    EXPECT_EQ(Box(), render::Rectangle<int>(kDialogX + 60, kDialogY + 30, 10, 10));
    sprite.SetRelativePosition(-5, 10);
    Frame();
    EXPECT_EQ(sprite.GetPositionY(), 40);
    EXPECT_EQ(Box(), render::Rectangle<int>(kDialogX + 55, kDialogY + 40, 10, 10));

    // A larger frame is shown whole: two frames of the sheet at once.
    sprite.SetSize(20, 10);
    sprite.SetSize(0, 10);  // refused
    EXPECT_EQ(sprite.GetWidth(), 20);
    Pass(kDelay);
    EXPECT_EQ(Box(), render::Rectangle<int>(kDialogX + 55, kDialogY + 40, 20, 10));
    EXPECT_EQ(Back().At(kDialogX + 55 + 15, kDialogY + 40) & 0xFFFFFF, kPalette[2]);
    EXPECT_NE(LogText().find("render.sprite - ERROR CSprite::SetSize: Bad size 0 x 10."), std::string::npos)
        << LogText();
}

TEST_F(SpriteTest, CreateNeedsASheetAndWorksWithoutADialog) {
    CSprite sprite;
    EXPECT_EQ(sprite.Create(&dialog, nullptr, nullptr, 10, 10, 0, 0, 1, kDelay, 0), 0);
    EXPECT_NE(LogText().find("render.sprite - ERROR CSprite::Create: No sheet bitmap."), std::string::npos)
        << LogText();
    const long before = dialog.NumCntrls();
    CSprite alone;
    ASSERT_EQ(alone.Create(nullptr, Sheet(2, 10, 10), nullptr, 10, 10, 0, 0, 1, kDelay, 0), 1);
    Frame();
    Pass(kDelay);
    EXPECT_EQ(dialog.NumCntrls(), before);
    // Created again into the dialog: it joins once.
    ASSERT_EQ(alone.Create(&dialog, Sheet(2, 10, 10), nullptr, 10, 10, 0, 0, 1, kDelay, 0), 1);
    ASSERT_EQ(alone.Create(&dialog, Sheet(2, 10, 10), nullptr, 10, 10, 0, 0, 1, kDelay, 0), 1);
    EXPECT_EQ(dialog.NumCntrls(), before + 1);
}

}  // namespace
