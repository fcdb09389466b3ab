// CStatic: its fixed id, captions, the tooltip that makes it take the
// mouse, and the width of its virtual text.
#include "basekit/gui/controls/statictext.h"

#include <gtest/gtest.h>

#include <memory>

#include "basekit/gui/windows/tooltip.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;

// Checks CStatic as a caption in a window: its id and font, the text it measures, where the
// caption is drawn, and how a tooltip changes its answer to the mouse. The fixture puts one label
// at (20, 20), 120 × 30, into the window and takes it out again before the label is destroyed.
// Tests that need another static build it locally. Mouse input goes straight to GuiMsgHandler, and
// its return value tells whether the static took it.
class StaticTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(label.Create("Label", 20, 20, 120, 30, 0), 1);
        window.AddCntrl(&label, 0);
    }
    void TearDown() override {
        window.RemoveCntrl(&label);
        ControlTest::TearDown();
    }
    CStatic label;
};

// A static whose shown text is not its stored one.
class Shouting : public CStatic {
public:
    // It is created with the shorter "Label", so a width measured from the stored text would not
    // match.
    std::string GetText() override { return "LABEL LABEL"; }
};

TEST_F(StaticTest, EveryStaticHasTheSameIdAndTheDefaultFont) {
    CStatic other;
    ASSERT_EQ(other.Create("Other", 0, 0, 10, 10, 0), 1);
    // Create takes no id, so statics cannot be told apart by GetID().
    EXPECT_EQ(label.GetID(), 1004);
    EXPECT_EQ(other.GetID(), 1004);
    EXPECT_EQ(label.GetFont(), &font);
    EXPECT_EQ(label.GetText(), "Label");
}

TEST_F(StaticTest, TextWidthMeasuresTheVirtualText) {
    Shouting shouting;
    ASSERT_EQ(shouting.Create("Label", 0, 0, 10, 10, 0), 1);
    EXPECT_EQ(shouting.GetTextWidth(), font.GetTextWidth("LABEL LABEL", -1, -1, 0));
    shouting.SetFont(nullptr, nullptr);
    // Without a font the width is 0 and the failure is logged, so callers get a usable number.
    EXPECT_EQ(shouting.GetTextWidth(), 0);
    EXPECT_TRUE(Logged("CStatic::GetTextWidth() Not a valid CFont object"));
}

TEST_F(StaticTest, WithoutTooltipItTakesNoMouseAndSendsNoNotice) {
    // One point inside the label and one outside: without a tooltip both are left to others.
    EXPECT_EQ(label.GuiMsgHandler(8, 30, 30, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(label.GuiMsgHandler(8, 300, 30, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(StaticTest, TooltipMakesItTakeTheMouseAndShowsAfterTheDelay) {
    ASSERT_EQ(label.SetTooltip(5, "Tip", 0, 30, 60, 20, 0), 1);
    CTooltip* tip = label.GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(label.GuiMsgHandler(8, 30, 30, 0, nullptr), MSG_HANDLED);
    EXPECT_EQ(label.GuiMsgHandler(8, 31, 30, 0, nullptr), MSG_HANDLED);
    // A frame of no length starts the delay; the 500 ms that follow then count in full.
    Advance(0);  // the delay counts from the next frame
    Advance(500);
    EXPECT_TRUE(tip->IsVisable());
    EXPECT_EQ(label.GuiMsgHandler(8, 300, 30, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_FALSE(tip->IsVisable());

    // Clone returns an object the caller must delete. The copy keeps the caption but has no
    // tooltip of its own.
    std::unique_ptr<CControlBase> copy(label.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTooltip(), nullptr);
    EXPECT_EQ(copy->GetText(), "Label");
}

TEST_F(StaticTest, CaptionIsDrawnInItsTextArea) {
    CStatic centred;
    ASSERT_EQ(centred.Create("Mid", 20, 100, 120, 30, CNTRL_CENTERH), 1);
    window.AddCntrl(&centred, 0);
    const testenv::Picture screen = Screen();
    const render::Rectangle<int> left = InkBox(screen, {kWindowX + 20, kWindowY + 20, 120, 30}, screen.At(0, 0));
    const render::Rectangle<int> mid = InkBox(screen, {kWindowX + 20, kWindowY + 100, 120, 30}, screen.At(0, 0));
    // The picture is already taken, and a failing ASSERT below would leave the function with the
    // window still holding a destroyed local.
    window.RemoveCntrl(&centred);
    ASSERT_FALSE(left.IsEmpty());
    ASSERT_FALSE(mid.IsEmpty());
    EXPECT_LE(left.x - (kWindowX + 20), 2);
    const int leftGap = mid.x - (kWindowX + 20);
    const int rightGap = kWindowX + 20 + 120 - (mid.x + mid.width);
    // The two gaps may differ a little, since an odd remainder cannot be halved: ink 41 wide in
    // 120 leaves 39 and 40.
    EXPECT_LE(std::abs(leftGap - rightGap), 2) << "centred: " << leftGap << " vs " << rightGap;

}

} // namespace
