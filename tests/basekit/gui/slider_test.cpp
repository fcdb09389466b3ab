// CSlider: creation and thumb length, value, arrows and pages on the shared
// step clock, the wheel, dragging, and the value notices of input.
#include "basekit/gui/controls/slider.h"

#include <gtest/gtest.h>

#include "tests/basekit/gui/slidertest.h"

namespace {

using controltest::SliderFixture;

// Drives a CSlider through creation, direct calls and simulated input, and checks its value, the
// geometry of its parts and the notices it sends. Tests that need the window call Make first;
// tests of size alone build a local slider. A held button is played by advancing the clock and
// then sending another pressed mouse message. Calls() hands over the notices recorded so far, so a
// test calls it before the input whose notices it counts.
constexpr long kSliderId = 40;

// A vertical slider at (20, 20), 16 × 200: arrows of 16, the track from
// y = 36 to 204.
class SliderTest : public SliderFixture {
protected:
    // Each test passes its own range, start value and page. The return type must stay void,
    // because a failing ASSERT_EQ returns from the function without a value.
    void Make(long minimum, long maximum, long value, long page) {
        ASSERT_EQ(slider.Create(kSliderId, 20, 20, 16, 200, minimum, maximum, value, page, 0), 1);
        window.AddCntrl(&slider, 0);
        // The track takes the mouse only when the thumb has a bitmap.
        slider.GetThumb()->SetBitmap(ClipOf(MakeBitmap(16, 16, 0xFFFFFFFF)), nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The window outlives the slider member, so the slider has to leave it before it is
        // destroyed. This also runs after tests that never called Make, so removal and Destroy
        // must accept a slider that was neither added nor created.
        window.RemoveCntrl(&slider);
        slider.Destroy();
        SliderFixture::TearDown();
    }
    CSlider slider;
};

TEST_F(SliderTest, ThumbLengthDividesTheTrackByTheValuesAndNeverByZero) {
    struct Case {
        long minimum, maximum, page, length;
    };
    // The length is track * page / number of values: 168 * 10 / 100 gives 16. The range 5..4 holds
    // no values and gets the whole track, as a single value does. 168 / 1000 would give 0, so the
    // smallest length, 6, applies.
    for (const Case& c : {Case{0, 99, 10, 16}, Case{5, 5, 1, 168}, Case{5, 4, 1, 168}, Case{0, 999, 1, 6}}) {
        CSlider one;
        ASSERT_EQ(one.Create(kSliderId, 20, 20, 16, 200, c.minimum, c.maximum, c.minimum, c.page, 0), 1);
        EXPECT_EQ(one.GetThumbLength(), c.length) << c.minimum << ".." << c.maximum << " page " << c.page;
        EXPECT_EQ(one.GetThumb()->GetHeight(), c.length);
        one.SetRange(c.minimum, c.maximum, c.page);
        EXPECT_EQ(one.GetThumbLength(), c.length);
    }
    CSlider flat;
    // The arrows are squares of the height, 20, which leaves a track of 160; one value out of ten
    // makes the thumb 16 long.
    ASSERT_EQ(flat.Create(kSliderId, 0, 0, 200, 20, 0, 9, 0, 1, CNTRL_HSLIDER), 1);
    EXPECT_EQ(flat.GetDownButton()->GetX(), 180);
    EXPECT_EQ(flat.GetThumb()->GetX(), 20);
    EXPECT_EQ(flat.GetThumbLength(), 16);
}

TEST_F(SliderTest, SetValueClampsAndSendsNothing) {
    Make(0, 99, 0, 10);
    Calls();
    // The top value is maximum - page + 1, here 99 - 10 + 1 = 90, so that the last page ends
    // exactly at the maximum.
    slider.SetValue(95);
    EXPECT_EQ(slider.GetValue(), 90);
    slider.SetValue(-4);
    EXPECT_EQ(slider.GetValue(), 0);
    EXPECT_TRUE(ValueNotices().empty());
    slider.SetRange(0, 9, 20);
    EXPECT_EQ(slider.GetValue(), 0) << "a page longer than the range ends at the minimum";
}

TEST_F(SliderTest, ArrowStepsAtOnceAndAgainAfterTheWaitWhileHeld) {
    Make(0, 99, 0, 10);
    Calls();
    Press(slider, 28, 210);
    EXPECT_EQ(slider.GetValue(), 1);
    // An arrow's wait is over at exactly 100 ms: a held message after 99 ms changes nothing, and
    // one millisecond more gives the second step.
    Advance(99);
    Mouse(slider, 28, 211, 1);
    EXPECT_EQ(slider.GetValue(), 1);
    Advance(1);
    Mouse(slider, 28, 210, 1);
    EXPECT_EQ(slider.GetValue(), 2);
    Mouse(slider, 28, 210, 0);
    // One notice for each of the two steps; neither the early held message nor the release adds
    // one.
    EXPECT_EQ(ValueNotices(), (std::vector<testenv::GuiCall>(2, {14, kWindowId, kSliderId, 0, nullptr})));

    Press(slider, 28, 25);
    EXPECT_EQ(slider.GetValue(), 1) << "a new press steps at once";
    Mouse(slider, 28, 25, 0);
    slider.SetScrollWaitTime(300);
    Press(slider, 28, 210);
    // 200 ms would be enough for the default wait, but not for the 300 just set, so only the press
    // itself has stepped.
    Advance(200);
    Mouse(slider, 28, 211, 1);
    EXPECT_EQ(slider.GetValue(), 2);
    Mouse(slider, 28, 211, 0);
}

TEST_F(SliderTest, TrackPagesByPageLessOneOnceTheWaitIsExceeded) {
    Make(0, 99, 0, 10);
    // The press lies on the track below the thumb, so the value goes up by page - 1 = 9 at a time:
    // 0, 9, 18.
    Press(slider, 28, 150);
    EXPECT_EQ(slider.GetValue(), 9);
    EXPECT_EQ(slider.GetState(), XGUI_PRESSED);
    Advance(100);
    Mouse(slider, 28, 150, 1);
    EXPECT_EQ(slider.GetValue(), 9) << "the page wait must be exceeded";
    Advance(1);
    Mouse(slider, 28, 150, 1);
    EXPECT_EQ(slider.GetValue(), 18);
    Advance(200);
    Mouse(slider, 28, 30 + 16, 1);
    EXPECT_EQ(slider.GetValue(), 18) << "no step against the direction of the press";
    Mouse(slider, 28, 150, 0);
    EXPECT_NE(slider.GetState(), XGUI_PRESSED);
    Screen();  // the thumb takes its place when drawn
    // Without the redraw the thumb would still cover y = 36 to 52 and this press would drag it. At
    // value 18 it sits about 30 pixels down the track, so the press falls above it and pages back
    // to 9.
    Press(slider, 28, 40);
    EXPECT_EQ(slider.GetValue(), 9);
    Mouse(slider, 28, 40, 0);
}

TEST_F(SliderTest, ThumbDragsAlongTheTrack) {
    Make(0, 99, 0, 10);
    Calls();
    Press(slider, 28, 40);
    // The value is offset * top value / thumb travel, with the offset taken from the track's start
    // at 36 and a travel of 168 - 16 = 152. The press alone already moves the value: 4 * 90 / 152
    // truncates to 2.
    EXPECT_EQ(slider.GetValue(), 4 * 90 / 152);
    Mouse(slider, 28, 100, 1);
    EXPECT_EQ(slider.GetValue(), 64 * 90 / 152);
    Mouse(slider, 28, 400, 1);
    EXPECT_EQ(slider.GetValue(), 90) << "off the slider the thumb still follows, clamped";
    Mouse(slider, 28, 400, 0);
    EXPECT_NE(slider.GetState(), XGUI_PRESSED);
    EXPECT_EQ(ValueNotices().size(), 3u);
}

TEST_F(SliderTest, WheelMovesByThreeAndReports) {
    Make(0, 99, 10, 10);
    Calls();
    EXPECT_EQ(slider.GuiMsgHandler(29, -1, 0, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(slider.GetValue(), 13);
    // Only the sign of the amount counts: 2 moves back by three, just as 1 would, and negative
    // amounts move toward the maximum.
    slider.GuiMsgHandler(29, 2, 0, 0, nullptr);
    EXPECT_EQ(slider.GetValue(), 10);
    EXPECT_EQ(ValueNotices().size(), 2u);
    slider.SetState(XGUI_DISABLED);
    slider.GuiMsgHandler(29, -1, 0, 0, nullptr);
    EXPECT_EQ(slider.GetValue(), 10);
}

TEST_F(SliderTest, PartsFitTheirBitmapsWhenAsked) {
    CSlider fitted;
    ASSERT_EQ(fitted.Create(kSliderId, 20, 20, 16, 200, 0, 99, 0, 10, CNTRL_HASBITMAP), 1);
    fitted.GetUpButton()->SetBitmap(ClipOf(MakeBitmap(16, 12, 0xFFFFFFFF)), nullptr, nullptr, nullptr);
    fitted.GetDownButton()->SetBitmap(ClipOf(MakeBitmap(16, 14, 0xFFFFFFFF)), nullptr, nullptr, nullptr);
    fitted.GetThumb()->SetBitmap(ClipOf(MakeBitmap(16, 20, 0xFFFFFFFF)), nullptr, nullptr, nullptr);
    fitted.ResizeToBitmaps();
    EXPECT_EQ(fitted.GetUpButton()->GetHeight(), 12);
    EXPECT_EQ(fitted.GetThumb()->GetHeight(), 20);
    EXPECT_EQ(fitted.GetDownButton()->GetHeight(), 14);
    EXPECT_EQ(fitted.GetDownButton()->GetY(), 20 + 200 - 14) << "the down arrow sits at the bottom edge";

    // Here the bitmap sets the thumb's length, not the range, which would give 16. The thumb
    // control itself becomes one pixel larger than its bitmap in both directions.
    fitted.SetRangeFixedDragBitmap(0, 99, 10);
    EXPECT_EQ(fitted.GetThumbLength(), 19) << "the bitmap's height less one";
    EXPECT_EQ(fitted.GetThumb()->GetWidth(), 17);
    EXPECT_EQ(fitted.GetThumb()->GetHeight(), 21);
}

TEST_F(SliderTest, MovingMovesThePartsAndMessagingPassesOn) {
    Make(0, 99, 0, 10);
    slider.SetPos(50, 30);
    EXPECT_EQ(slider.GetUpButton()->GetX(), 50);
    EXPECT_EQ(slider.GetDownButton()->GetY(), 214);
    CRect area;
    slider.GetMouseArea(&area);
    // Right and bottom are position plus size, 50 + 16 and 30 + 200, so they lie just past the
    // last pixel.
    EXPECT_EQ(std::make_tuple(area.left, area.top, area.right, area.bottom), std::make_tuple(50L, 30L, 66L, 230L));
    slider.SetCntrlMessagingSystem(99);
    EXPECT_EQ(slider.GetThumb()->GetMessagingTarget(), 99);
    EXPECT_EQ(slider.GetUpButton()->GetMessagingTarget(), 99);
}

} // namespace
