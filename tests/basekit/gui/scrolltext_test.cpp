// CScrollText: the text rendered right of the control, its movement on the
// frame timer of the manual clock, the end of the text with its callback,
// and the ticker without a scroll bitmap.
#include "basekit/gui/controls/scrolltext.h"

#include <gtest/gtest.h>

#include <functional>

#include "basekit/render/bitmap.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;
using testenv::Picture;

// The position is relative to the window, so checks on screen pixels add kWindowX and kWindowY.
constexpr long kScrollX = 20;
constexpr long kScrollY = 40;
constexpr long kScrollW = 100;
constexpr long kScrollH = 20;
// Serves both as the timer period given to Start and as the time by which Advance moves the clock,
// so one Advance(kPeriod) makes one step.
constexpr unsigned long kPeriod = 40;

// Counts the ends of the text and then runs an optional action, which lets a test restart the
// ticker from inside the callback. The action is tested first, because calling an empty
// std::function throws.
struct Ends : IScrollTextCallbackInterface {
    void OnScrollEnd() override {
        ++count;
        if (then) then();
    }
    int count = 0;
    std::function<void()> then;
};

class ScrollTextTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        AddBackdrop(Rgba(0, 0, 80, 255));
        // The 10 is the step in pixels per timer call, on which the offsets expected below are
        // based.
        ASSERT_EQ(ticker.Create("Ticker", kScrollX, kScrollY, kScrollW, kScrollH, 10, 0), 1);
        ticker.SetCallbackInterface(&ends);
        window.AddCntrl(&ticker, 0);
        textWidth = font.GetTextWidth("Ticker", -1, -1, 0);
        // Taken at the control's top left corner while the text is still outside, so this is the
        // plain backdrop. Ink counts the pixels that differ from it.
        background = Screen().At(int(kWindowX + kScrollX), int(kWindowY + kScrollY));
    }
    void TearDown() override {
        // The window was given a pointer to the ticker, so the ticker is taken out before the base
        // class tears down.
        window.RemoveCntrl(&ticker);
        ControlTest::TearDown();
    }
    // Starts the ticker; its timer runs from the next frame.
    void Start() {
        ASSERT_EQ(ticker.Start(kPeriod), 1);
        Advance(0);
    }
    // The ink inside the control on the screen.
    render::Rectangle<int> Ink() {
        // The control's rectangle in screen coordinates; ink beyond it is not counted.
        const render::Rectangle<int> area(int(kWindowX + kScrollX), int(kWindowY + kScrollY), int(kScrollW),
                                          int(kScrollH));
        return InkBox(Screen(), area, background);
    }
    // The left edge of the text's ink when the control shows offset 0.
    int InkLeftAtRest() {
        const Picture p = testenv::PictureOf(ticker.GetScrollBitmap());
        // Goes column by column, so the first pixel that is not 0 is the leftmost one. The edge is
        // measured because the first letter need not begin exactly at column kScrollW. An empty
        // bitmap gives -1.
        for (int x = 0; x < p.width; ++x) {
            for (int y = 0; y < p.height; ++y) {
                if (p.At(x, y) != 0u) return x;
            }
        }
        return -1;
    }

    CScrollText ticker;
    Ends ends;
    int textWidth = 0;
    uint32_t background = 0;
};

TEST_F(ScrollTextTest, TextIsRenderedRightOfTheControlOneRowDown) {
    const Bitmap* scroll = ticker.GetScrollBitmap();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(textWidth, 0);
    // The first kScrollW columns are left empty, as wide as the control itself, and this is why
    // offset 0 shows no text.
    EXPECT_EQ(scroll->GetWidth(), kScrollW + textWidth);
    EXPECT_EQ(scroll->GetHeight(), kScrollH);

    // The same text drawn alone at (0, 1) in a box of its width.
    Bitmap* alone = MakeBitmap(textWidth, kScrollH, 0);
    alone->Clear();
    TRGBA colour = ticker.GetTextColor();
    font.Text(alone, "Ticker", 0, 1, static_cast<short>(textWidth), static_cast<short>(kScrollH), &colour, nullptr, 0);
    const Picture drawn = testenv::PictureOf(scroll);
    // Copied for its size; the loops then overwrite the pixels.
    Picture expected = drawn;
    for (int y = 0; y < kScrollH; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            // Columns 0 to 99 must be empty, and column 100 of the scroll bitmap is column 0 of
            // the text drawn alone.
            expected.Set(x, y, x < kScrollW ? 0u : testenv::PictureOf(alone).At(x - int(kScrollW), y));
        }
    }
    EXPECT_TRUE(testenv::SamePicture(drawn, expected, "scrolltext_bitmap"));
    EXPECT_EQ(ticker.IsScrolling(), 0);
    EXPECT_EQ(Ink().width, 0) << "the text waits outside, right of the control";
}

TEST_F(ScrollTextTest, MovesOneStepPerCallUntilTheTextHasLeft) {
    const int atRest = InkLeftAtRest();
    ASSERT_GE(atRest, kScrollW);
    Start();
    EXPECT_EQ(ticker.IsScrolling(), 1);
    Advance(kPeriod);
    EXPECT_EQ(ticker.GetScrollOffset(), 10);
    render::Rectangle<int> ink = Ink();
    // On the screen the ink stands at the control's left edge plus its place in the bitmap minus
    // the offset.
    EXPECT_EQ(ink.x, int(kWindowX + kScrollX) + atRest - 10);
    EXPECT_EQ(ink.x + ink.width, int(kWindowX + kScrollX + kScrollW)) << "clipped at the control's right edge";

    // However long the frame, one step.
    Advance(10 * kPeriod);
    EXPECT_EQ(ticker.GetScrollOffset(), 20);
    EXPECT_EQ(Ink().x, int(kWindowX + kScrollX) + atRest - 20);

    // The end: the offset reaches the bitmap's width W + T.
    const int calls = int((kScrollW + textWidth + 9) / 10);
    // The number of calls is W + T divided by the step, rounded up. With a text 37 wide, (137 + 9)
    // / 10 gives 14. Two steps are already done, so counting from 3 stops after step 13 at offset
    // 130, one call before the end.
    for (int i = 3; i < calls; ++i) Advance(kPeriod);
    EXPECT_EQ(ticker.IsScrolling(), 1);
    EXPECT_EQ(ends.count, 0);
    EXPECT_GE(Ink().x, int(kWindowX + kScrollX));
    Advance(kPeriod);
    EXPECT_EQ(ticker.IsScrolling(), 0);
    // At the end the offset returns to 0, where the control shows the empty part of the bitmap
    // again.
    EXPECT_EQ(ticker.GetScrollOffset(), 0);
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(Ink().width, 0);
    Advance(kPeriod);
    Advance(kPeriod);
    // Further periods neither move the text nor report the end a second time.
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(ticker.GetScrollOffset(), 0);

    // Started again it comes in from the right once more; a callback may
    // restart it.
    ends.then = [this] { ticker.Start(kPeriod); };
    Start();
    Advance(kPeriod);
    EXPECT_EQ(Ink().x, int(kWindowX + kScrollX) + atRest - 10);
    // One step has been made since the restart, so counting from 1 makes the remaining calls,
    // including the one that reaches the end and runs the callback.
    for (int i = 1; i < calls; ++i) Advance(kPeriod);
    EXPECT_EQ(ends.count, 2);
    // The callback has started the ticker again, but its timer runs from the next frame. This
    // frame lets it begin without moving the clock.
    Advance(0);
    Advance(kPeriod);
    EXPECT_EQ(ticker.GetScrollOffset(), 10);
}

TEST_F(ScrollTextTest, StepZeroStopAndNewTextControlTheMovement) {
    // With a step of 0 the ticker counts as scrolling but does not advance, so the end is not
    // reached and the callback is not called.
    ticker.SetPixPerFrame(0);
    Start();
    for (int i = 0; i < 50; ++i) Advance(kPeriod);
    EXPECT_EQ(ticker.GetScrollOffset(), 0);
    EXPECT_EQ(ticker.IsScrolling(), 1);
    EXPECT_EQ(ends.count, 0);

    ticker.SetPixPerFrame(5);
    Advance(kPeriod);
    Advance(kPeriod);
    // Two steps of 5: the new step applies to the running ticker without a restart.
    EXPECT_EQ(ticker.GetScrollOffset(), 10);
    // A timer of another period is not the ticker's.
    ticker.TimerHandler(kPeriod + 1, 0, true);
    EXPECT_EQ(ticker.GetScrollOffset(), 10);

    EXPECT_EQ(ticker.Stop(), 1);
    EXPECT_EQ(ticker.GetScrollOffset(), 0);
    EXPECT_EQ(ticker.IsScrolling(), 0);
    Advance(kPeriod);
    EXPECT_EQ(ticker.GetScrollOffset(), 0);
    Start();
    Advance(kPeriod);
    // Stop put the offset back to 0 but kept the step of 5.
    EXPECT_EQ(ticker.GetScrollOffset(), 5);

    // New text stops the ticker and is rendered anew.
    EXPECT_TRUE(ticker.SetText(std::string("A longer ticker text")));
    EXPECT_EQ(ticker.IsScrolling(), 0);
    EXPECT_EQ(ticker.GetScrollOffset(), 0);
    EXPECT_EQ(ticker.GetText(), "A longer ticker text");
    // The scroll bitmap is made again to fit the new text, with the same empty part of the
    // control's width in front.
    EXPECT_EQ(ticker.GetScrollBitmap()->GetWidth(), kScrollW + font.GetTextWidth("A longer ticker text", -1, -1, 0));
    Advance(kPeriod);
    // New text does not start the ticker by itself; that takes another Start.
    EXPECT_EQ(ticker.GetScrollOffset(), 0);
}

TEST_F(ScrollTextTest, ClearedTextShowsNothingWhileMoving) {
    Start();
    // Five steps of 10 bring the text 50 pixels into the control, and the check below makes sure
    // that there is ink to clear.
    for (int i = 0; i < 5; ++i) Advance(kPeriod);
    ASSERT_GT(Ink().width, 0);
    ticker.ClearBackground();
    EXPECT_EQ(Ink().width, 0);
    Advance(kPeriod);
    // Clearing takes the text away but leaves the timer running: the offset goes on from 50 to 60.
    EXPECT_EQ(ticker.GetScrollOffset(), 60);
    EXPECT_EQ(Ink().width, 0);
}

TEST_F(ScrollTextTest, WithoutScrollBitmapItStaysAndLogs) {
    // Has to come before Create, which renders the text and here must find no font.
    Manager().SetDefaultFont(nullptr);
    CScrollText bare;
    // Create still returns 1 when the text cannot be rendered and reports it in the log, while
    // SetText below returns false.
    EXPECT_EQ(bare.Create("No font", 0, 0, 50, 20, 1, 0), 1);
    EXPECT_TRUE(Logged("gui.control.scrolltext - ERROR CScrollText::Create: unable to render the text \"No font\""))
        << LogText();
    EXPECT_EQ(bare.GetScrollBitmap(), nullptr);
    EXPECT_FALSE(bare.SetText(std::string("Still none")));
    bare.Start(kPeriod);
    Advance(0);
    Advance(kPeriod);
    // Even after Start there is no bitmap to move, so the offset stays at 0.
    EXPECT_EQ(bare.GetScrollOffset(), 0);
    window.AddCntrl(&bare, 0);
    // Drawing has to cope with the missing bitmap too. The control is a local, so it leaves the
    // window again before it is destroyed.
    Redraw();
    window.RemoveCntrl(&bare);
}

} // namespace
