// CProgressEx: bar widths over the range, the composed bitmap rebuilt only
// when the width changes, the template bar with its end pieces, the
// caption and clones.
#include "basekit/gui/controls/progressex.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "basekit/gui/controls/statictext.h"
#include "basekit/render/compositetemplate.h"
#include "basekit/render/templatemanager.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;
using testenv::Picture;

// Pixels are compared as 0xAARRGGBB words. Grey fills the background bitmap, and the other three
// colours mark the left, middle and right pieces of the bar, so one pixel tells which piece was
// drawn there.
constexpr uint32_t kProgressGrey = 0xFF808080u;
constexpr uint32_t kProgressRed = 0xFFFF0000u;
constexpr uint32_t kProgressGreen = 0xFF00FF00u;
constexpr uint32_t kProgressBlue = 0xFF0000FFu;

// The bar area inside the 240 x 20 control.
constexpr int kBarX = 20;
constexpr int kBarY = 5;
// At 200 pixels, 0.005 of a 0 to 1 range is one pixel. The bar area covers columns 20 to 219 and
// rows 5 to 14 of the control, which leaves background on all four sides to check against.
constexpr int kBarW = 200;
constexpr int kBarH = 10;

// The bar as the template builds it: two red columns, green, two blue ones.
uint32_t BarColumn(int x, int width) { return x < 2 ? kProgressRed : x >= width - 2 ? kProgressBlue : kProgressGreen; }

// Keeps a 240 x 20 control at (10, 30) in the test window, with a grey background and a bar
// template already set. Tests change its value or range, then compare the composed bitmap with
// Expected() or count bar columns with BarWidth().
class ProgressTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        AddBackdrop(Rgba(0, 0, 80, 255));
        // A nine-part template whose colour depends only on the column.
        Picture sheet;
        sheet.width = 5;
        sheet.height = 3;
        sheet.pixels.assign(5 * 3 * 4, 0);
        for (int y = 0; y < 3; ++y) {
            // For width 5 this gives red in columns 0 and 1, green in 2, and blue in 3 and 4. The
            // three rows are equal, so stretching the bar in height cannot change a colour.
            for (int x = 0; x < 5; ++x) sheet.Set(x, y, BarColumn(x, 5));
        }
        ASSERT_TRUE(testenv::WritePng("bar.png", sheet));
        CompositeTemplate bar;
        bar.name = "progress_test_bar";
        // The column pieces start at 0, 2 and 3 and are 2, 1 and 2 pixels wide. A middle piece of
        // one pixel stretches to plain green, while the ends keep their two columns at the widths
        // tested against Expected().
        const long at[3] = {0, 2, 3};
        const long size[3] = {2, 1, 2};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // Parts are numbered row by row: row 1, column 2 is part 5, taken from x = 3, y =
                // 1 with a size of 2 x 1.
                bar.SetPart(row * 3 + column, "bar.png", at[column], row, size[column], 1);
            }
        }
        ASSERT_TRUE(TemplateManager::Instance().AddTemplate(bar));

        ASSERT_EQ(progress.Create(9, 10, 30, 240, 20, CNTRL_HASBITMAP), 1);
        progress.SetBitmap(ClipOf(MakeBitmap(240, 20, kProgressGrey)), nullptr, nullptr, nullptr);
        // The template was added in lower case, so this spelling shows that the lookup ignores
        // case.
        progress.SetBarBitmap("Progress_Test_Bar", 0);
        ASSERT_EQ(progress.Init(kBarX, kBarY, kBarW, kBarH), 1);
        window.AddCntrl(&progress, 0);
    }
    void TearDown() override {
        // The window refers to a member of this fixture, and members of a derived class are
        // destroyed before the base class. The control therefore has to leave the window here.
        window.RemoveCntrl(&progress);
        ControlTest::TearDown();
    }
    // The number of columns of the bar row that are not the background.
    static int BarWidth(const CProgressEx& bar) {
        const Picture p = testenv::PictureOf(bar.GetComposedBitmap());
        int width = 0;
        // Adds 1 for each pixel in the middle row of the bar that is not grey. This needs the grey
        // background: on a control without one, transparent pixels would count as bar too.
        for (int x = 0; x < p.width; ++x) width += p.At(x, kBarY + kBarH / 2) != kProgressGrey;
        return width;
    }
    // The composed picture with a bar of the width.
    static Picture Expected(int width) {
        Picture p;
        p.width = 240;
        p.height = 20;
        p.pixels.assign(240 * 20 * 4, 0);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 240; ++x) {
                const bool bar = x >= kBarX && x < kBarX + width && y >= kBarY && y < kBarY + kBarH;
                // Columns count from the start of the bar. At width 100, red is at x = 20 and 21,
                // and blue at 118 and 119; at width 0 the test above is false everywhere and the
                // picture is plain grey.
                p.Set(x, y, bar ? BarColumn(x - kBarX, width) : kProgressGrey);
            }
        }
        return p;
    }
    // Whether the call asked for a redraw.
    static bool Redraws(const std::function<void()>& call) {
        // Drops redraw requests left by earlier calls, which would otherwise be credited to this
        // one.
        Render::Instance().GetClipRegion().Clear();
        call();
        return Render::Instance().IsInvalidated();
    }

    CProgressEx progress;
};

TEST_F(ProgressTest, BarIsTheTemplateAtTheExactWidthOfTheValue) {
    // No value has been set yet, so Init alone must already have composed the background.
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(progress.GetComposedBitmap()), Expected(0), "progress_empty"));
    progress.SetValue(0.5);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(progress.GetComposedBitmap()), Expected(100), "progress_half"));
    progress.SetValue(1.0);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(progress.GetComposedBitmap()), Expected(200), "progress_full"));

    // The composition is what the window shows.
    const Picture shot = Screen();
    const int x = int(kWindowX + 10), y = int(kWindowY + 30);
    EXPECT_EQ(shot.At(x, y), kProgressGrey);
    EXPECT_EQ(shot.At(x + kBarX, y + kBarY), kProgressRed);
    EXPECT_EQ(shot.At(x + kBarX + 100, y + kBarY + 1), kProgressGreen);
    // Offset (199, 9) is the last pixel of the full bar; the next check looks one column past its
    // end.
    EXPECT_EQ(shot.At(x + kBarX + 199, y + kBarY + 9), kProgressBlue);
    EXPECT_EQ(shot.At(x + kBarX + 200, y + kBarY), kProgressGrey);
}

TEST_F(ProgressTest, WidthsOfValuesAndRanges) {
    // The width is the value's share of the range times 200, rounded to the nearest pixel: 0.0024
    // gives 0.48 and no bar, 0.003 gives 0.6 and one column. For 0.5 in -1 to 1 the share is 1.5 /
    // 2, hence 150.
    const struct {
        double minimum, maximum, value;
        double stored;
        int width;
    } cases[] = {
        {0.0, 1.0, 0.5, 0.5, 100},
        {0.0, 1.0, 0.0024, 0.0024, 0},
        {0.0, 1.0, 0.003, 0.003, 1},
        {0.0, 1.0, 2.0, 1.0, 200},
        {0.0, 1.0, -1.0, 0.0, 0},
        // Nothing for values up to 0, whatever the minimum.
        {-1.0, 1.0, 0.0, 0.0, 0},
        {-1.0, 1.0, -0.5, -0.5, 0},
        {-1.0, 1.0, 0.5, 0.5, 150},
        {2.0, 4.0, 3.0, 3.0, 100},
        // An empty range has no bar.
        {0.5, 0.5, 0.7, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " .. " << c.maximum << ": " << c.value);
        progress.SetValue(0.0);
        // The range goes first because SetValue limits the value to the current range: 3.0 set
        // under 0 to 1 would be stored as 1.0.
        progress.SetRange(c.minimum, c.maximum);
        progress.SetValue(c.value);
        EXPECT_EQ(progress.GetValue(), c.stored);
        EXPECT_EQ(BarWidth(progress), c.width);
    }
}

TEST_F(ProgressTest, OnlyAWholePixelOfChangeRebuilds) {
    EXPECT_FALSE(Redraws([&] { progress.SetValue(0.0024); }));
    EXPECT_TRUE(Redraws([&] { progress.SetValue(0.003); }));
    // 0.0034 gives 0.68 of a pixel, which still rounds to the one column already drawn.
    EXPECT_FALSE(Redraws([&] { progress.SetValue(0.0034); }));
    EXPECT_EQ(BarWidth(progress), 1);
    // A new range moves the bar of the same value.
    progress.SetValue(0.5);
    // 0.5 was half of the old range and is a quarter of the new one, so the bar shrinks from 100
    // to 50 columns.
    EXPECT_TRUE(Redraws([&] { progress.SetRange(0.0, 2.0); }));
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(progress.GetComposedBitmap()), Expected(50), "progress_range"));
}

TEST_F(ProgressTest, ShorterBarLeavesNothingBehindWithoutBackground) {
    CProgressEx bare;
    ASSERT_EQ(bare.Create(10, 0, 0, 240, 20, CNTRL_HASBITMAP), 1);
    bare.SetBarBitmap("progress_test_bar", 0);
    bare.Init(kBarX, kBarY, kBarW, kBarH);
    bare.SetValue(0.5);
    // The bar goes from 100 to 50 columns. With no background bitmap to paint over the old bar,
    // columns 50 to 99 have to be cleared to transparent, and the blue end has to move to column
    // 49.
    bare.SetValue(0.25);
    const Picture p = testenv::PictureOf(bare.GetComposedBitmap());
    EXPECT_EQ(p.At(kBarX + 49, kBarY), kProgressBlue);
    EXPECT_EQ(p.At(kBarX + 50, kBarY), 0u);
    EXPECT_EQ(p.At(kBarX + 99, kBarY), 0u);
}

TEST_F(ProgressTest, RangeHoldsBeforeInitAndUnknownTemplateDrawsNoBar) {
    CProgressEx fresh;
    double minimum = -1, maximum = -1;
    fresh.GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 0.0);
    EXPECT_EQ(maximum, 1.0);
    // The default range limits values even before Create and Init, while there is no composed
    // bitmap.
    fresh.SetValue(2.0);
    EXPECT_EQ(fresh.GetValue(), 1.0);
    EXPECT_EQ(fresh.GetComposedBitmap(), nullptr);

    progress.SetBarBitmap("no_such_template", 0);
    // Half the range would be 100 columns, but without a template the composition keeps its plain
    // background.
    progress.SetValue(0.5);
    EXPECT_EQ(BarWidth(progress), 0);
}

TEST_F(ProgressTest, CaptionOneToTheRightAndNothingWhenHidden) {
    // A static with the same caption in the same place, for comparison.
    CStatic label;
    ASSERT_EQ(label.Create("42%", 10, 80, 240, 20, 0), 1);
    window.AddCntrl(&label, 0);
    CProgressEx captioned;
    ASSERT_EQ(captioned.Create(11, 10, 120, 240, 20, 0), 1);
    captioned.SetText("42%");
    captioned.SetTextArea(0, 0, 240, 20);
    label.SetTextArea(0, 0, 240, 20);
    window.AddCntrl(&captioned, 0);

    const Picture shot = Screen();
    // Sampled at x = 5, left of the controls, which start at x = 10, so it is plain backdrop.
    const uint32_t background = shot.At(int(kWindowX + 5), int(kWindowY + 125));
    const auto area = [](int y) { return render::Rectangle<int>(int(kWindowX + 10), int(kWindowY + y), 240, 20); };
    const render::Rectangle<int> expected = InkBox(shot, area(80), background);
    const render::Rectangle<int> drawn = InkBox(shot, area(120), background);
    // Two empty boxes would also have equal widths, so the label must have drawn something first.
    ASSERT_GT(expected.width, 0);
    EXPECT_EQ(drawn.x, expected.x + 1);
    EXPECT_EQ(drawn.y, expected.y + 40);
    EXPECT_EQ(drawn.width, expected.width);

    captioned.SetState(XGUI_HIDDEN);
    progress.SetState(XGUI_HIDDEN);
    const Picture hidden = Screen();
    EXPECT_EQ(InkBox(hidden, area(120), background).width, 0);
    EXPECT_NE(hidden.At(int(kWindowX + 10), int(kWindowY + 30)), kProgressGrey);
    // Both controls are locals and the window outlives them, so they are taken out before they are
    // destroyed.
    window.RemoveCntrl(&captioned);
    window.RemoveCntrl(&label);
}

TEST_F(ProgressTest, TakesNoMouseAndClonesOwnTheirComposition) {
    progress.SetValue(0.5);
    // (30, 40) is inside the control and (300, 40) is to the right of it; neither is handled, and
    // no callback is recorded.
    EXPECT_EQ(progress.GuiMsgHandler(8, 30, 40, 1, nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(progress.GuiMsgHandler(8, 300, 40, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(Calls().empty());

    // The caller owns the clone, so the unique_ptr deletes it.
    std::unique_ptr<CControlBase> copy(progress.Clone());
    auto* clone = dynamic_cast<CProgressEx*>(copy.get());
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetComposedBitmap(), nullptr);
    EXPECT_NE(clone->GetComposedBitmap(), progress.GetComposedBitmap());
    EXPECT_EQ(clone->GetValue(), 0.5);
    EXPECT_EQ(clone->GetID(), 9);
    // Filling the clone must leave the original at 100 columns, which would fail if they drew into
    // one bitmap.
    clone->SetValue(1.0);
    EXPECT_EQ(BarWidth(*clone), 200);
    EXPECT_EQ(BarWidth(progress), 100);
}

TEST_F(ProgressTest, ABarWithoutPicturesDrawsInTheDefaultColour) {
    CProgressEx plain;
    ASSERT_EQ(plain.Create(12, 10, 120, 240, 20, 0), 1);
    // This colour equals kProgressGrey, so the same grey checks work without a background bitmap.
    plain.SetBackgroundColor(Rgba(128, 128, 128, 255));
    ASSERT_EQ(plain.Init(kBarX, kBarY, kBarW, kBarH), 1);
    window.AddCntrl(&plain, 0);
    const int x = int(kWindowX + 10), y = int(kWindowY + 120);
    EXPECT_EQ(Screen().At(x + kBarX, y + kBarY), kProgressGrey) << "no bar at 0";
    plain.SetValue(0.5);
    const Picture half = Screen();
    EXPECT_EQ(half.At(x + kBarX, y + kBarY), 0xFF2E6BD6u);
    // The opposite corner of the bar, column 99 and row 9. The next two checks look one pixel past
    // the right end and one above the top.
    EXPECT_EQ(half.At(x + kBarX + 99, y + kBarY + kBarH - 1), 0xFF2E6BD6u);
    EXPECT_EQ(half.At(x + kBarX + 100, y + kBarY), kProgressGrey);
    EXPECT_EQ(half.At(x + kBarX, y + kBarY - 1), kProgressGrey);
    if (HasFailure()) testenv::WritePng(testenv::TestOutputDir() + "/progress-plain.png", half);
    window.RemoveCntrl(&plain);
}

} // namespace
