// TextView: layout of the text into its bitmap, the slider that appears
// for tall texts, the rows shown, moving, input through the slider and the
// failures of SetText.
#include "basekit/gui/controls/textview.h"

#include <gtest/gtest.h>

#include <string>

#include "basekit/render/bitmap.h"
#include "tests/basekit/gui/slidertest.h"

namespace {

using controltest::SliderFixture;

// Checks how a TextView lays its text out into a bitmap and scrolls it with a slider of its own.
// SetText wraps the text to the width left beside the slider; if the result is taller than the
// view, the slider gets one value per bitmap row and its value is the first row shown. The slider
// can only appear once the view is in a window, so tests choose when to call AddCntrl. Input is
// sent to the view, which passes it on to the slider.
constexpr long kTextViewId = 50;

// A view at (10, 10), 200 × 100, with a slider 16 wide: text 180 wide.
class TextViewTest : public SliderFixture {
protected:
    void SetUp() override {
        SliderFixture::SetUp();
        ASSERT_EQ(view.Create(kTextViewId, 10, 10, 200, 100, 16, 16, 0), 1);
    }
    // Some tests never add the view to the window, so the removal must also accept a view that is
    // not in it.
    void TearDown() override {
        window.RemoveCntrl(&view);
        SliderFixture::TearDown();
    }
    // Numbered lines, each long enough to wrap once or twice.
    static std::string LongText(int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of a text that wraps in the view. ";
        return text;
    }
    // Measures with the same font and the same wrap width of 180 as the view, so the result can be
    // compared with the height of its bitmap.
    short HeightOf(const std::string& text) { return font.GetTextHeight(text.c_str(), 180, -1, 0); }
    long SliderState() const { return view.GetSlider()->GetState(); }

    TextView view;
};

TEST_F(TextViewTest, TallTextGetsItsHeightPlusFiveAndAVisibleSlider) {
    window.AddCntrl(&view, 0);
    ASSERT_TRUE(view.SetText("Short."));
    ASSERT_NE(view.GetTextBitmap(), nullptr);
    EXPECT_EQ(view.GetTextBitmap()->GetWidth(), 180) << "200 - 16 - 16 / 4";
    // A text that fits still gets a bitmap of the view's full height.
    EXPECT_EQ(view.GetTextBitmap()->GetHeight(), 100);
    EXPECT_EQ(SliderState(), XGUI_HIDDEN);

    const std::string text = LongText(20);
    const short height = HeightOf(text);
    ASSERT_GT(height, 100);
    ASSERT_TRUE(view.SetText(text));
    EXPECT_EQ(view.GetTextBitmap()->GetHeight(), height + 5);
    long minimum = 0, maximum = 0, page = 0;
    view.GetSlider()->GetRange(minimum, maximum, page);
    // The range covers the bitmap's rows and the page is the view's height. With a text height of
    // 300 the bitmap has 305 rows, the range is 0..304 and the top value is 304 - 100 + 1 = 205,
    // which shows rows 205 to 304.
    EXPECT_EQ(std::make_tuple(minimum, maximum, page), std::make_tuple(0L, height + 4L, 100L));
    EXPECT_EQ(SliderState(), XGUI_RELEASED);
    EXPECT_EQ(view.GetSlider()->GetValue(), 0);

    view.GetSlider()->SetValue(30.0);
    // The new text is taller still, so 30 stays within the range. Only hiding the slider sets the
    // value back to 0.
    ASSERT_TRUE(view.SetText(LongText(25)));
    EXPECT_EQ(view.GetSlider()->GetValue(), 30) << "a visible slider keeps its value";
    ASSERT_TRUE(view.SetText("Short again."));
    EXPECT_EQ(SliderState(), XGUI_HIDDEN);
    EXPECT_EQ(view.GetSlider()->GetValue(), 0);
}

TEST_F(TextViewTest, SliderShowsForALongTextOnceTheViewIsInAWindow) {
    // Layout works without a window, so SetText succeeds here; showing the slider waits for
    // AddCntrl.
    ASSERT_TRUE(view.SetText(LongText(20)));
    EXPECT_EQ(SliderState(), XGUI_HIDDEN);
    window.AddCntrl(&view, 0);
    EXPECT_EQ(SliderState(), XGUI_RELEASED) << "the text set before the view joined";
    EXPECT_EQ(view.GetSlider()->GetParentWindow(), &window);
    ASSERT_TRUE(view.SetText(LongText(21)));
    EXPECT_EQ(SliderState(), XGUI_RELEASED);
}

TEST_F(TextViewTest, ShowsTheRowsFromTheSliderValue) {
    window.AddCntrl(&view, 0);
    view.SetBackgroundColor(Rgba(0, 0, 0, 255));
    ASSERT_TRUE(view.SetText(LongText(20)));
    for (const long first : {0L, 40L}) {
        view.GetSlider()->SetValue(static_cast<double>(first));
        // The expected picture is the view's opaque black background with 100 rows of the text
        // bitmap, starting at the slider's value, drawn over it.
        Bitmap* expected = MakeBitmap(180, 100, 0xFF000000);
        Render::Instance().Blit(view.GetTextBitmap(), expected, 0, 0, 0, static_cast<int>(first), 180, 100, 255);
        const testenv::Picture screen = Screen();
        testenv::Picture shown;
        shown.width = 180;
        shown.height = 100;
        shown.pixels.resize(180 * 100 * 4);
        // Only the 180 columns of text are compared; the gap of 4 and the slider to their right
        // are left out.
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 180; ++x) shown.Set(x, y, screen.At(kWindowX + 10 + x, kWindowY + 10 + y));
        }
        EXPECT_TRUE(testenv::SamePicture(shown, testenv::PictureOf(expected), "rows" + std::to_string(first)));
    }
}

TEST_F(TextViewTest, MovingTheViewMovesTheSlider) {
    // The slider ends at the view's right edge: 10 + 200 - 16 = 194. Its down arrow ends at the
    // bottom edge, so after the move it starts at 40 + 100 - 16 = 124.
    EXPECT_EQ(view.GetSlider()->GetX(), 194);
    view.SetPos(30, 40);
    EXPECT_EQ(view.GetSlider()->GetX(), 214);
    EXPECT_EQ(view.GetSlider()->GetY(), 40);
    EXPECT_EQ(view.GetSlider()->GetDownButton()->GetY(), 124);
}

TEST_F(TextViewTest, WheelAndArrowsScrollThroughTheView) {
    window.AddCntrl(&view, 0);
    ASSERT_TRUE(view.SetText(LongText(20)));
    // The wheel scrolls the slider by three, yet the view reports the message as not handled, so
    // the return value does not tell whether anything moved.
    EXPECT_EQ(view.GuiMsgHandler(29, -1, 0, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(view.GetSlider()->GetValue(), 3);
    Press(view, 200, 102);  // the slider's down arrow
    EXPECT_EQ(view.GetSlider()->GetValue(), 4);
    Mouse(view, 200, 102, 0);
    // The press went to a part of the slider, but the focus belongs to the view as a whole.
    EXPECT_EQ(window.GetFocus(), &view);
}

TEST_F(TextViewTest, NoRoomOrNoFontLaysNothingOut) {
    TextView narrow;
    // 20 - 16 - 16 / 4 leaves a text width of 0, so there is nothing to wrap into.
    ASSERT_EQ(narrow.Create(51, 0, 0, 20, 100, 16, 16, 0), 1);
    window.AddCntrl(&narrow, 0);
    EXPECT_FALSE(narrow.SetText(LongText(20)));
    EXPECT_EQ(narrow.GetTextBitmap(), nullptr);
    EXPECT_EQ(narrow.GetSlider()->GetState(), XGUI_HIDDEN);
    EXPECT_TRUE(Logged("no room for text"));
    // Drawing a view that has no text bitmap must work too.
    Screen();
    window.RemoveCntrl(&narrow);

    ASSERT_TRUE(view.SetText("Kept."));
    view.SetFont(nullptr, nullptr);
    EXPECT_FALSE(view.SetText("Lost."));
    // A failed SetText leaves the stored text as it was.
    EXPECT_EQ(view.GetText(), "Kept.");
}

} // namespace
