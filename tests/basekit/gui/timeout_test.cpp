// The time-out graphic: size, value rules and the pie over its background.
#include "basekit/gui/controls/timeout.h"

#include <gtest/gtest.h>

#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;

// Checks CTimeout, which draws the time left as a black pie over a background bitmap. The fixture
// sets a range of 0 to 100, so a value is also the percentage gone by. SetValue redraws the result
// bitmap, and the tests read single pixels of it through Quadrants or look at the finished screen.
// A value with the same whole percentage as the current one is dropped, so a test that needs a
// redraw must make a real change.
constexpr uint32_t kTimeoutBlack = 0xFF000000u;
constexpr uint32_t kBackground = 0xFF3366CCu;

class TimeoutTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(pie.Create(3, 10, 20, 40, 40, 22, 22, 20, CNTRL_HASBITMAP), 1);
        // The bitmap is 44 × 44 because Create enlarges the requested 40 to that size.
        background = ClipOf(MakeBitmap(44, 44, kBackground));
        pie.SetBitmap(background, nullptr, nullptr, nullptr);
        pie.SetRange(0, 100);
        window.AddCntrl(&pie, 0);
    }
    void TearDown() override {
        window.RemoveCntrl(&pie);
        ControlTest::TearDown();
    }
    // Upper right, upper left, lower left, lower right of the result: B
    // black, - background.
    std::string Quadrants() {
        std::string got;
        // Each point is 10 pixels across and 10 down or up from the centre (22, 22), about 14 away
        // and so well inside the radius of 20.
        for (auto p : {std::make_pair(32, 12), std::make_pair(12, 12), std::make_pair(12, 32), std::make_pair(32, 32)}) {
            Rgba c;
            pie.GetResult()->GetPixel(p.first, p.second, c);
            got += c.red == 0 && c.green == 0 && c.blue == 0 && c.alpha == 255 ? 'B' : '-';
        }
        return got;
    }

    CTimeout pie;
    const BitmapClip* background = nullptr;
};

TEST_F(TimeoutTest, SizeGrowsToAMultipleOfFour) {
    EXPECT_EQ(pie.GetWidth(), 44);
    EXPECT_EQ(pie.GetHeight(), 44);
    CTimeout other;
    // 41 and 43 go up to 44, and so does the fixture's 40: a size that is already a multiple of
    // four still grows by four.
    ASSERT_EQ(other.Create(4, 0, 0, 41, 43, 0, 0, 0, 0), 1);
    EXPECT_EQ(other.GetWidth(), 44);
    EXPECT_EQ(other.GetHeight(), 44);
    EXPECT_EQ(other.Create(4, 0, 0, -9, 10, 0, 0, 0, 0), 0);
    EXPECT_TRUE(Logged("gui.control.timeout - ERROR Couldn't create dib section: 87!"));
}

TEST_F(TimeoutTest, ValuesDrawThePieOverTheBackground) {
    // Passing through 10 makes the 0 a change, whatever the value was before, so the full pie is
    // drawn.
    pie.SetValue(10);
    pie.SetValue(0);
    EXPECT_EQ(Quadrants(), "BBBB");
    Rgba corner;
    pie.GetResult()->GetPixel(0, 0, corner);
    EXPECT_EQ(corner.blue, 0xCC) << "outside the circle the background stays";
    pie.SetValue(50);
    EXPECT_EQ(Quadrants(), "B--B") << "the right half";
    EXPECT_EQ(pie.GetValue(), 50);
    // The part left runs clockwise from the top: a quarter left fills the upper right only, and
    // three quarters leave just the upper left free.
    pie.SetValue(75);
    EXPECT_EQ(Quadrants(), "B---");
    pie.SetValue(25);  // falling: the pie grows over what was drawn
    EXPECT_EQ(Quadrants(), "B-BB");
    pie.SetValue(120);
    EXPECT_EQ(pie.GetValue(), 100);
    EXPECT_EQ(Quadrants(), "----");
}

TEST_F(TimeoutTest, SameWholePercentageOfTheMaximumRedrawsNothing) {
    pie.SetRange(0, 1000);
    pie.SetValue(500);
    // Clears what the earlier calls marked for redrawing, so that IsInvalidated answers for the
    // next SetValue alone.
    Render::Instance().GetClipRegion().Clear();
    // 505 of 1000 is 50.5 percent, which truncates to the 50 already shown, so even the stored
    // value stays 500. 510 reaches 51 and is taken.
    pie.SetValue(505);
    EXPECT_EQ(pie.GetValue(), 500);
    EXPECT_FALSE(Render::Instance().IsInvalidated());
    pie.SetValue(510);
    EXPECT_EQ(pie.GetValue(), 510);
    EXPECT_TRUE(Render::Instance().IsInvalidated());
}

TEST_F(TimeoutTest, RangeNotFromZero) {
    pie.SetRange(5, 20);
    // (20 - 10) / (20 - 5) is two thirds, or 240 degrees, which passes the lower left point at
    // 225. Counting from zero would leave only half, "B--B".
    pie.SetValue(10);  // two thirds left
    EXPECT_EQ(Quadrants(), "B-BB");
}

TEST_F(TimeoutTest, WithoutBackgroundThePieIsStillDrawn) {
    pie.SetBitmap(static_cast<const BitmapClip*>(nullptr), nullptr, nullptr, nullptr);
    pie.SetValue(50);
    EXPECT_EQ(Quadrants(), "B--B");
    Rgba left;
    pie.GetResult()->GetPixel(12, 12, left);
    // Where neither pie nor background is drawn, the result stays fully transparent.
    EXPECT_EQ(left.alpha, 0);
}

TEST_F(TimeoutTest, DrawsIntoTheWindow) {
    pie.SetValue(10);
    pie.SetValue(50);
    const testenv::Picture shot = Screen();
    const int x = int(kWindowX + 10), y = int(kWindowY + 20);
    // The pie's place in the window is added to the window's own; half the time is left, so the
    // right side is black and the left shows the background.
    EXPECT_EQ(shot.At(x + 32, y + 32), kTimeoutBlack);
    EXPECT_EQ(shot.At(x + 12, y + 32), kBackground);
    EXPECT_EQ(shot.At(x, y), kBackground);
}

} // namespace
