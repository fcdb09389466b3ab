// SliderEx: thumb geometry, value and notices, thumb bitmaps, arrows, paging
// and the wheel with their auto-repeat on the manual clock, dragging.
#include "basekit/gui/controls/sliderex.h"

#include <gtest/gtest.h>

#include <map>

#include "basekit/render/bitmap.h"
#include "tests/basekit/gui/slidertest.h"

namespace {

using controltest::SliderFixture;

// A body clip that takes any size from its large source, recording each
// layout it is asked for.
class StretchClip : public BitmapClip {
public:
    StretchClip(const Bitmap* source, int width, int height)
        : BitmapClip(source, render::Rectangle<int>(0, 0, width, height)) {}
    bool Resize(int width, int height) const override {
        ++resizes;
        m_width = width;
        m_height = height;
        return true;
    }
    mutable int resizes = 0;
};

constexpr long kSliderExId = 30;
constexpr uint32_t kBody = 0xFFFF0000;
constexpr uint32_t kGrip = 0xFF0000FF;

// A vertical slider at (20, 20), 16 × 200, with 16-pixel arrows: a track of
// 168 pixels from y = 36.
class SliderExTest : public SliderFixture {
protected:
    void SetUp() override {
        SliderFixture::SetUp();
        ASSERT_EQ(slider.Create(kSliderExId, 20, 20, 16, 200, 16, 0), 1);
        window.AddCntrl(&slider, 0);
    }
    void TearDown() override {
        window.RemoveCntrl(&slider);
        slider.Destroy();
        SliderFixture::TearDown();
    }
    // Runs frames of frameMs for totalMs and returns the time of each value
    // change with the value reached.
    std::map<uint32_t, long> Run(uint32_t frameMs, uint32_t totalMs) {
        std::map<uint32_t, long> changes;
        long last = slider.GetValue();
        for (uint32_t t = frameMs; t <= totalMs; t += frameMs) {
            Advance(frameMs);
            if (slider.GetValue() != last) changes[t] = last = slider.GetValue();
        }
        return changes;
    }
    long ThumbY() const { return slider.GetThumb()->GetY(); }

    SliderEx slider;
};

TEST_F(SliderExTest, StartsAtOneWithPartsReportingToTheSlider) {
    slider.SetValue(0.0);
    EXPECT_EQ(slider.GetExactValue(), 1.0) << "range 1 to 1 keeps the value at 1";
    long minimum = 0, maximum = 0, page = 0;
    slider.GetRange(minimum, maximum, page);
    EXPECT_EQ(std::make_tuple(minimum, maximum, page), std::make_tuple(1L, 1L, 1L));
    EXPECT_EQ(slider.GetThumbLength(), 168);
    EXPECT_EQ(slider.GetUpButton()->GetID(), kSliderExId + 10000);
    EXPECT_EQ(slider.GetDownButton()->GetID(), kSliderExId + 10001);
    EXPECT_EQ(slider.GetThumb()->GetID(), kSliderExId + 10002);
    for (CControlBase* part : {static_cast<CControlBase*>(slider.GetUpButton()),
                               static_cast<CControlBase*>(slider.GetDownButton()),
                               static_cast<CControlBase*>(slider.GetThumb())}) {
        EXPECT_EQ(part->GetMessagingTarget(), kSliderExId);
        EXPECT_EQ(part->GetParentWindow(), &window);
    }
    EXPECT_EQ(slider.GetDownButton()->GetY(), 204);
    EXPECT_EQ(ThumbY(), 36);

    SliderEx flat;
    ASSERT_EQ(flat.Create(31, 0, 0, 200, 16, 99, CNTRL_HSLIDER), 1);
    EXPECT_EQ(flat.GetUpButton()->GetWidth(), 16) << "horizontal arrows are squares of the height";
    EXPECT_EQ(flat.GetDownButton()->GetX(), 184);
    EXPECT_EQ(flat.GetThumb()->GetX(), 16);
    EXPECT_EQ(flat.GetThumbLength(), 168);
}

TEST_F(SliderExTest, ThumbLengthAndOffsetFollowTheRange) {
    struct Case {
        long minimum, maximum, page, length;
    };
    for (const Case& c : {Case{0, 99, 10, 16}, Case{5, 5, 1, 168}, Case{0, 999, 10, 15}, Case{0, -1, 100, 15},
                          Case{0, 9, 5, 84}}) {
        slider.SetRange(c.minimum, c.maximum, c.page);
        EXPECT_EQ(slider.GetThumbLength(), c.length) << c.minimum << ".." << c.maximum << " page " << c.page;
        EXPECT_EQ(slider.GetThumb()->GetHeight(), c.length);
    }
    slider.SetRange(0, 99, 10);  // top value 90, thumb travel 152
    slider.SetValue(45.0);
    EXPECT_EQ(ThumbY(), 20 + 76 + 16);
    slider.SetValue(500.0);
    EXPECT_EQ(slider.GetValue(), 90);
    EXPECT_EQ(ThumbY(), 20 + 152 + 16);

    slider.SetRange(0, 9, 20);
    EXPECT_EQ(slider.GetValue(), 0) << "a page longer than the range ends at the minimum";
    slider.SetRange(5, 5, 1);
    EXPECT_EQ(slider.GetValue(), 5);
    slider.SetValue(-3.0);
    EXPECT_EQ(slider.GetValue(), 5);
}

TEST_F(SliderExTest, ValueRoundsHalfUpAndSmallChangesSendNothing) {
    slider.SetRange(0, 10, 1);
    Calls();
    slider.SetValue(2.5);
    EXPECT_EQ(slider.GetValue(), 3);
    EXPECT_EQ(ValueNotices(), (std::vector<testenv::GuiCall>{{14, kWindowId, kSliderExId, 0, nullptr}}));
    slider.SetValue(2.5009);
    EXPECT_EQ(slider.GetExactValue(), 2.5);
    EXPECT_TRUE(ValueNotices().empty());
    slider.SetValue(2.49);
    EXPECT_EQ(slider.GetValue(), 2);
    EXPECT_EQ(ValueNotices().size(), 1u);
}

TEST_F(SliderExTest, ThumbBitmapsAreTheBodyWithTheGripCentred) {
    Bitmap* red = MakeBitmap(100, 300, kBody);
    StretchClip body(red, 10, 10);
    const BitmapClip* grip = ClipOf(MakeBitmap(5, 5, kGrip));
    slider.SetThumbBitmaps(&body, &body, &body, grip, grip, grip);
    const Bitmap* look = slider.GetThumbBitmap(0);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->GetWidth(), 60);
    EXPECT_EQ(look->GetHeight(), 30);
    testenv::Picture picture = testenv::PictureOf(look);
    EXPECT_EQ(picture.At(59, 29), kBody) << "the body is laid out at the thumb's size";
    EXPECT_EQ(picture.At(27, 12), kGrip);
    EXPECT_EQ(picture.At(26, 12), kBody);

    slider.SetRange(0, 99, 10);
    look = slider.GetThumbBitmap(0);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->GetHeight(), 16);
    picture = testenv::PictureOf(look);
    EXPECT_EQ(picture.At(5, 5), kGrip) << "(16 - 5) / 2 truncates to 5";
    EXPECT_EQ(picture.At(4, 5), kBody);
    EXPECT_EQ(slider.GetThumb()->GetStateBitmap(0), look->ToBitmapClip());
    EXPECT_EQ(slider.GetThumb()->GetStateBitmap(3), look->ToBitmapClip()) << "disabled looks normal";

    const int resizes = body.resizes;
    slider.SetRange(0, 99, 10);
    EXPECT_EQ(slider.GetThumbBitmap(0), look) << "an unchanged range keeps the bitmaps";
    EXPECT_EQ(body.resizes, resizes);

    // New bodies remake the bitmaps; the thumb must not keep the freed ones.
    slider.SetThumbBitmaps(&body, &body, &body, grip, grip, grip);
    EXPECT_EQ(slider.GetThumb()->GetStateBitmap(0), slider.GetThumbBitmap(0)->ToBitmapClip());
    slider.Destroy();
}

TEST_F(SliderExTest, WheelMovesByItsDeltaTowardTheMaximumForNegativeAmounts) {
    slider.SetRange(0, 99, 10);
    slider.SetValue(0.0);
    EXPECT_EQ(slider.GuiMsgHandler(29, -1, 0, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(slider.GetValue(), 3);
    slider.GuiMsgHandler(29, 1, 0, 0, nullptr);
    EXPECT_EQ(slider.GetValue(), 0);
    slider.SetMouseWheelDelta(5);
    slider.GuiMsgHandler(29, -2, 0, 0, nullptr);
    EXPECT_EQ(slider.GetValue(), 5);
}

TEST_F(SliderExTest, HeldArrowStepsAtOnceThenRepeatsAfterTheDelay) {
    slider.SetRange(0, 99, 10);
    slider.SetValue(0.0);
    // The line delay (251) starts the repeat (101). A timer counts from the
    // first frame after it was added: with 1 ms frames the steps come one
    // frame after 352, 453, ...; with 10 ms frames each timer waits for the
    // next whole frame.
    const std::map<uint32_t, std::map<uint32_t, long>> expected = {
        {1, {{353, 2}, {454, 3}, {555, 4}, {656, 5}}},
        {10, {{380, 2}, {480, 3}, {580, 4}, {680, 5}}},
    };
    for (const auto& [frame, steps] : expected) {
        slider.SetValue(0.0);
        Press(slider, 28, 212);
        EXPECT_EQ(slider.GetValue(), 1) << "an arrow press steps at once";
        EXPECT_EQ(Run(frame, 700), steps) << "frames of " << frame << " ms";
        Mouse(slider, 28, 212, 0);
        EXPECT_TRUE(Run(frame, 500).empty()) << "the release ends the repeat";
    }
    Press(slider, 28, 28);
    EXPECT_EQ(slider.GetValue(), 4);
    Mouse(slider, 28, 28, 0);
}

TEST_F(SliderExTest, TrackPagesAtOnceThenRepeatsUntilTheThumbReachesThePointer) {
    slider.SetRange(0, 99, 10);
    slider.SetValue(0.0);
    Press(slider, 28, 150);
    EXPECT_EQ(slider.GetValue(), 10);
    // The page delay (250) fires in the frame at 260, then every 100 ms.
    const std::map<uint32_t, long> steps = {{360, 20}, {460, 30}, {560, 40}, {660, 50}, {760, 60}};
    EXPECT_EQ(Run(10, 2000), steps);
    EXPECT_LE(ThumbY(), 150);
    EXPECT_GE(ThumbY() + slider.GetThumbLength(), 150);
    Mouse(slider, 28, 150, 0);

    // Above the thumb it pages back; off the slider the repeat waits.
    Press(slider, 28, 40);
    EXPECT_EQ(slider.GetValue(), 50);
    Mouse(slider, 300, 40, 1);
    EXPECT_TRUE(Run(10, 600).empty());
    Mouse(slider, 300, 40, 0);
}

TEST_F(SliderExTest, DraggedThumbFollowsThePointerAndSnapsOnRelease) {
    slider.SetRange(0, 99, 10);
    slider.SetValue(0.0);
    Calls();
    Press(slider, 28, 40);  // 4 pixels into the thumb
    EXPECT_EQ(slider.GetThumb()->GetState(), XGUI_PRESSED);
    Mouse(slider, 28, 117, 1);
    EXPECT_NEAR(slider.GetExactValue(), 77.0 * 90 / 152, 1e-9);
    Mouse(slider, 28, 117, 0);
    EXPECT_EQ(slider.GetExactValue(), 46.0);
    EXPECT_EQ(ThumbY(), 20 + 77 + 16);
    EXPECT_EQ(slider.GetThumb()->GetState(), XGUI_RELEASED);
    EXPECT_EQ(ValueNotices().size(), 2u);
}

TEST_F(SliderExTest, DisabledSliderShowsNoThumbAndTakesNoInput) {
    const BitmapClip* body = ClipOf(MakeBitmap(16, 16, kBody));
    const BitmapClip* grip = ClipOf(MakeBitmap(4, 4, kGrip));
    slider.SetThumbBitmaps(body, body, body, grip, grip, grip);
    slider.SetRange(0, 99, 10);
    slider.SetValue(0.0);
    slider.SetBackgroundColor(Rgba(0, 255, 0, 255));
    const int x = kWindowX + 20 + 1;
    const int y = kWindowY + 36 + 1;
    EXPECT_EQ(Screen().At(x, y), kBody);
    slider.SetState(XGUI_DISABLED);
    EXPECT_EQ(Screen().At(x, y), 0xFF00FF00u) << "the track's background where the thumb was";
    EXPECT_EQ(slider.GuiMsgHandler(29, -1, 0, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(slider.GetValue(), 0);
}

// A scroll bar whose look gives no pictures (no arrows of the window
// manager's look, no thumb, no track) is drawn plain, so that a list that
// scrolls shows that it does; parts with pictures keep them.
TEST_F(SliderExTest, ABarWithoutALookIsDrawnPlain) {
    AddBackdrop(Rgba(0, 0, 0, 255));
    Manager().SetDefaultArrowUp(nullptr, nullptr, nullptr, nullptr);
    Manager().SetDefaultArrowDown(nullptr, nullptr, nullptr, nullptr);
    SliderEx plain;
    ASSERT_EQ(plain.Create(kSliderExId + 1, 100, 20, 16, 100, 16, 0), 1);
    window.AddCntrl(&plain, 0);
    plain.SetRange(0, 9, 3);  // the thumb is 20 long, at the top of the track
    const testenv::Picture p = Screen();
    const auto at = [&](long x, long y) { return p.At(static_cast<int>(kWindowX + x), static_cast<int>(kWindowY + y)); };
    EXPECT_EQ(at(101, 21), 0xFFC8C8C8u) << "the up arrow's button";
    EXPECT_EQ(at(108, 27), 0xFF404040u) << "its arrow";
    EXPECT_EQ(at(101, 40), 0xFF969696u) << "the thumb";
    EXPECT_EQ(at(101, 80), 0xFFE8E8E8u) << "the track";
    EXPECT_EQ(at(108, 111), 0xFF404040u) << "the down arrow";
    // The fixture's slider has the look's arrows, drawn as they are.
    EXPECT_EQ(at(21, 21), 0xFF808080u);
    window.RemoveCntrl(&plain);
}

TEST_F(SliderExTest, MovingTheSliderMovesItsParts) {
    slider.SetPos(50, 60);
    EXPECT_EQ(slider.GetUpButton()->GetY(), 60);
    EXPECT_EQ(slider.GetDownButton()->GetX(), 50);
    EXPECT_EQ(slider.GetDownButton()->GetY(), 244);
    EXPECT_EQ(ThumbY(), 76);
    slider.SetSize(16, 150);
    EXPECT_EQ(slider.GetDownButton()->GetY(), 194);
}

} // namespace
