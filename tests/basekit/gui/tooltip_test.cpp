// Tooltips: show delay and time-out on the manual clock, once per hover,
// explicit texts, placement around the anchor, fading and dismissal.
#include "basekit/gui/windows/tooltip.h"

#include <gtest/gtest.h>

#include "basekit/gui/controls/button.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;

// Each test starts with a button 60 x 20 at (100, 200) whose tooltip has been configured but not
// started. The tests talk to the tooltip through tip, which comes from the button, so it is
// fetched only after SetTooltip.
class TooltipTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(owner.Create(5, "owner", 100, 200, 60, 20, XKEY_NONE, 0), 1);
        window.AddCntrl(&owner, 0);
        ASSERT_EQ(owner.SetTooltip(50, "Fold", 10, 0, 0, 0, 0), 1);
        tip = owner.GetTooltip();
        ASSERT_NE(tip, nullptr);
    }
    // The button is a member of this class and is destroyed before the base class's window, so it
    // leaves the window first. Otherwise the window would keep a pointer to a dead control.
    void TearDown() override {
        window.RemoveCntrl(&owner);
        ControlTest::TearDown();
    }
    // Starts the hover; the delay counts from now.
    void Hover() {
        // Stop(false) ends the last hover without making the tooltip ready to show again; only
        // Stop(true) does that. The timer update after Start lets the delay begin at the current
        // clock value.
        tip->Stop(false);
        tip->Start();
        xUpdateObjTimers();
    }
    long TextWidth(const std::string& t) { return font.GetTextWidth(t.c_str(), -1, -1, 0) + 2; }
    // The height is measured at the width from TextWidth, two pixels of padding included, so both
    // expectations describe the same box.
    long TextHeight(const std::string& t) {
        return font.GetTextHeight(t.c_str(), static_cast<short>(TextWidth(t)), -1, 0);
    }

    CButton owner;
    CTooltip* tip = nullptr;
};

// Both limits are checked from either side: hidden at 499 and shown at 500, then still shown 4999
// later and gone at 5000. The time-out therefore counts from the appearance, not from the start of
// the hover.
TEST_F(TooltipTest, ShowsAfterTheDelayForTheTimeout) {
    Hover();
    Advance(499);
    EXPECT_FALSE(tip->IsVisable());
    Advance(1);
    EXPECT_TRUE(tip->IsVisable());
    EXPECT_EQ(tip->GetState(), XGUI_RELEASED);
    Advance(4999);
    EXPECT_TRUE(tip->IsVisable());
    Advance(1);
    EXPECT_FALSE(tip->IsVisable());
    EXPECT_EQ(tip->GetState(), XGUI_HIDDEN);

    tip->SetTimeout(2000);
    Hover();
    Advance(500);
    ASSERT_TRUE(tip->IsVisable());
    Advance(2000);
    EXPECT_FALSE(tip->IsVisable());
}

TEST_F(TooltipTest, OncePerHoverUntilStoppedWithReset) {
    Hover();
    Advance(500);
    ASSERT_TRUE(tip->IsVisable());
    Hover();  // the pointer arrives again: Stop (false), Start
    Advance(500);
    EXPECT_FALSE(tip->IsVisable());
    // The calls of Hover are written out here because it passes false to Stop, and the reset is
    // what this step needs.
    tip->Stop(true);
    tip->Start();
    xUpdateObjTimers();
    Advance(500);
    EXPECT_TRUE(tip->IsVisable());
}

// With 2000 the tooltip stays for 2000 after it appears. A time-out equal to the delay of 500
// leaves no such span: it is already hidden once the clock reaches 500.
TEST_F(TooltipTest, TimeoutEqualToTheDelayHidesAsItAppears) {
    tip->SetTimeout(500);
    Hover();
    Advance(500);
    EXPECT_FALSE(tip->IsVisable());
}

TEST_F(TooltipTest, OpensAroundItsAnchor) {
    struct Case {
        bool mirrored;
        bool downward;
        bool rightOfAnchor;
        bool belowAnchor;
    };
    const Case cases[] = {
        {false, false, true, false},
        {false, true, true, true},
        {true, false, false, false},
    };
    const long w = TextWidth("Fold");
    const long h = TextHeight("Fold") + CTooltip::kShowExtraHeight;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mirrored) + std::to_string(c.downward));
        // The previous case leaves the tooltip showing, so without the reset the once-per-hover
        // rule would keep it hidden in this one.
        tip->Stop(true);
        tip->SetMirrored(c.mirrored);
        tip->SetDownward(c.downward);
        Hover();
        Advance(500);
        ASSERT_TRUE(tip->IsVisable());
        EXPECT_EQ(tip->GetWidth(), w);
        EXPECT_EQ(tip->GetHeight(), h);
        // The anchor is (110, 200): the button's left edge plus 10, and its top edge. Mirrored,
        // the right edge of the tooltip meets x 110; not downward, its bottom edge meets y 200.
        EXPECT_EQ(tip->GetX(), c.rightOfAnchor ? 110 : 110 - w);
        EXPECT_EQ(tip->GetY(), c.belowAnchor ? 200 : 200 - h);
    }
}

TEST_F(TooltipTest, MarginsWidenTheTooltip) {
    tip->SetTextArea(3, 4, 5, 6);
    Hover();
    Advance(500);
    EXPECT_EQ(tip->GetWidth(), TextWidth("Fold") + 3 + 5);
    EXPECT_EQ(tip->GetHeight(), TextHeight("Fold") + 4 + 6 + CTooltip::kShowExtraHeight);
}

TEST_F(TooltipTest, ExplicitTextIgnoresStopAndGoesOnAClick) {
    owner.ShowTooltip("Your turn", -1);
    xUpdateObjTimers();  // the frame timer starts
    EXPECT_FALSE(tip->IsVisable());
    Advance(1);
    ASSERT_TRUE(tip->IsVisable()) << "shown on the next frame";
    EXPECT_EQ(tip->GetText(), "Your turn");
    tip->Stop(true);
    // This is far beyond the 5000 after which a hovered tooltip disappears.
    Advance(60000);
    EXPECT_TRUE(tip->IsVisable()) << "no time-out, and Stop leaves it";

    // A click on it, then the next pointer movement dismisses it.
    const long x = tip->GetX() + 2, y = tip->GetY() + 2;
    Mouse(*tip, x, y, 0);
    Mouse(*tip, x, y, 1);
    Mouse(*tip, x, y, 0);
    EXPECT_TRUE(tip->IsVisable());
    Mouse(*tip, x + 1, y, 0);
    EXPECT_FALSE(tip->IsVisable());

    owner.ShowTooltip("Again", -1);
    xUpdateObjTimers();
    Advance(1);
    ASSERT_TRUE(tip->IsVisable());
    // Disabling takes a showing tooltip off, and enabling it again ends in the hidden state. It
    // does not come back by itself.
    tip->Enable(false);
    EXPECT_EQ(tip->GetState(), XGUI_DISABLED);
    tip->Enable(true);
    EXPECT_EQ(tip->GetState(), XGUI_HIDDEN);
}

TEST_F(TooltipTest, FadesInAndOutOneStepPerFrame) {
    tip->StartFade(0, 1, true, 20);
    EXPECT_EQ(tip->GetOpacity(), 0);
    xUpdateObjTimers();  // the frame timer starts
    std::vector<int> seen;
    for (int i = 0; i < 20; ++i) {
        Advance(1);
        seen.push_back(tip->GetOpacity());
    }
    // The division rounds down: after the first of 20 steps 19 * 255 / 20 = 242 is missing, so the
    // opacity is 13. After the tenth, 127 is missing and it is 128.
    EXPECT_EQ(seen.front(), 255 - 19 * 255 / 20);
    EXPECT_EQ(seen[9], 255 - 10 * 255 / 20);
    EXPECT_EQ(seen.back(), 255);
    EXPECT_TRUE(tip->IsVisable());
    Advance(1);
    EXPECT_EQ(tip->GetOpacity(), 255) << "the fade has ended";

    tip->StartFade(255, -1, true, 10);
    xUpdateObjTimers();
    for (int i = 0; i < 9; ++i) Advance(1);
    // One step before the end 9 * 255 / 10 = 229 has been taken off, which leaves 26. The tooltip
    // counts as visible until the opacity reaches 0.
    EXPECT_EQ(tip->GetOpacity(), 255 - 9 * 255 / 10);
    EXPECT_TRUE(tip->IsVisable());
    Advance(1);
    EXPECT_EQ(tip->GetOpacity(), 0);
    EXPECT_FALSE(tip->IsVisable());
}

TEST_F(TooltipTest, FadeStepOpacity) {
    tip->SetFadeStep(1);  // no fade yet: the step count counts as one
    EXPECT_EQ(tip->GetOpacity(), 0);
    tip->StartFade(255, -1, false, 20);
    tip->SetFadeStep(5);
    EXPECT_EQ(tip->GetOpacity(), 192);
    // Step 5 of 20 takes off 63 (63.75 rounded down), and turning that back gives 1260 / 255,
    // again rounded down. The estimate can thus be one step lower than the step that was set.
    EXPECT_EQ(tip->EstimateFadeStep(), 4) << "(255 - 192) * 20 / 255";
    // A fade that waits for the delay starts after it.
    tip->StartFade(255, -1, false, 20);
    xUpdateObjTimers();
    Advance(499);
    EXPECT_EQ(tip->GetOpacity(), 255);
    // The first tick completes the delay of 500, and the second gives the fade its first frame.
    Advance(1);
    Advance(1);
    EXPECT_LT(tip->GetOpacity(), 255);
}

TEST_F(TooltipTest, DrawsBackgroundAndFadedText) {
    Bitmap* back = MakeBitmap(8, 8, 0xFF2040C0);
    const BitmapClip* clip = ClipOf(back);
    tip->SetFlag(CNTRL_HASBITMAP);
    tip->SetBitmap(clip);
    tip->SetBackgroundColor(Rgba(0, 0, 0, 255));  // repaints the whole tooltip each time
    tip->SetTextColor(TRGBA(255, 255, 255, 255));
    Hover();
    Advance(500);
    ASSERT_TRUE(tip->IsVisable());
    const int x = int(kWindowX + tip->GetX()), y = int(kWindowY + tip->GetY());
    // The background's green is 0x40 and the text's is 0xFF, so the brightest green inside the
    // tooltip tells whether text was drawn and how strongly, without knowing the shapes of the
    // letters.
    auto brightestGreen = [&](const testenv::Picture& shot) {
        uint32_t brightest = 0;
        for (int py = y; py < y + int(tip->GetHeight()); ++py) {
            for (int px = x; px < x + int(tip->GetWidth()); ++px) {
                brightest = std::max(brightest, (shot.At(px, py) >> 8) & 0xFF);
            }
        }
        return brightest;
    };
    testenv::Picture shot = Screen();
    EXPECT_EQ(shot.At(x, y), 0xFF2040C0u) << "the background";
    EXPECT_EQ(brightestGreen(shot), 0xFFu) << "white text at full opacity";

    // Half faded: the text is drawn through the fade layer, paler.
    tip->SetOpacity(128);
    shot = Screen();
    EXPECT_NE(shot.At(x, y), 0xFF2040C0u) << "the background blends too";
    // The lower bound lies above the background's own green of 0x40, so only drawn text can reach
    // it. The upper bound lies far below the 0xFF of unfaded text.
    EXPECT_GT(brightestGreen(shot), 0x60u);
    EXPECT_LT(brightestGreen(shot), 0x90u);
}

} // namespace
