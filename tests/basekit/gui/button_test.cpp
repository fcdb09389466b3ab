// Buttons: pointer and hot-key state machine, notices, double clicks,
// pixel hit tests, commands and drawing.
#include "basekit/gui/controls/button.h"

#include <gtest/gtest.h>

#include "basekit/device/keyboardevent.h"
#include "basekit/gui/windows/tooltip.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;
using Numbers = std::vector<long>;

constexpr long kButtonId = 5;
// The button's area in the window: (20, 30) to (80, 50).
constexpr long kButtonIn = 30;
constexpr long kButtonInY = 35;
constexpr long kButtonOut = 200;

// Fixture with one button already in the window. Each read of Notices() or Calls() returns only
// what came since the last read, so the place of such a call decides what the next expectation
// sees.
class ButtonTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(button.Create(kButtonId, "Deal", 20, 30, 60, 20, XKEY_F5, 0), 1);
        // The first message is the name to publish under and the second follows it as an argument:
        // a click gives the single line "Table.Deal seven".
        button.AddReleaseMessage("Table.Deal");
        button.AddReleaseMessage("seven");
        window.AddCntrl(&button, 0);
        Calls();
    }
    void TearDown() override {
        // The window was given the address of this member, which is destroyed before the members
        // of the base fixture, so the button has to leave the window first.
        window.RemoveCntrl(&button);
        ControlTest::TearDown();
    }
    void Click() {
        Mouse(button, kButtonIn, kButtonInY, 1);
        Mouse(button, kButtonIn, kButtonInY, 0);
    }
    void Key(KeyboardEvent::State state, SpecialKey key) {
        // The handler takes the event as an address in a number. The event is a local, so that
        // address is good only during this call.
        KeyboardEvent event(state, true, "", key);
        button.GuiMsgHandler(0, 0, 0, reinterpret_cast<long>(&event), nullptr);
    }

    CButton button;
};

// Follows one press through hover, drag and release. The notices are 24 pointer enters, 3
// highlight begins, 1 press, 2 release, 25 pointer leaves, 20 highlight ends. Each list is exact,
// so an extra or reordered notice fails too.
TEST_F(ButtonTest, HoverPressDragOffAndBackThenClick) {
    Advance(1000);  // no double click with the creation
    Mouse(button, kButtonIn, kButtonInY, 0);
    EXPECT_EQ(Notices(), (Numbers{24, 3}));
    EXPECT_EQ(button.GetState(), XGUI_HIGHLIGHT);
    Mouse(button, kButtonIn, kButtonInY, 1);
    EXPECT_EQ(Notices(), (Numbers{1}));
    EXPECT_EQ(button.GetState(), XGUI_PRESSED);
    Mouse(button, kButtonOut, kButtonInY, 1);
    EXPECT_EQ(button.GetState(), XGUI_HIGHLIGHT) << "the highlight look while dragged off";
    Mouse(button, kButtonOut + 1, kButtonInY, 1);
    EXPECT_EQ(Notices(), (Numbers{25})) << "no notice 20 while armed";
    // The press is still armed, so coming back presses again without the mouse button having been
    // let go: 24 for the way in, then a second 1.
    Mouse(button, kButtonIn, kButtonInY, 1);
    EXPECT_EQ(Notices(), (Numbers{24, 1}));
    EXPECT_EQ(button.GetState(), XGUI_PRESSED);
    Mouse(button, kButtonIn, kButtonInY, 0);
    EXPECT_EQ(Notices(), (Numbers{2}));
    EXPECT_EQ(button.GetState(), XGUI_HIGHLIGHT);
    // There were two press notices but one release on the button, so the message went out once.
    EXPECT_EQ(PublishedAs("Table.Deal"), (std::vector<std::string>{"Table.Deal seven"}));
    Mouse(button, kButtonOut, kButtonInY, 0);
    EXPECT_EQ(Notices(), (Numbers{25, 20}));
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
}

TEST_F(ButtonTest, NoticesCarryTheButtonId) {
    Mouse(button, kButtonIn, kButtonInY, 0);
    const std::vector<testenv::GuiCall> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (testenv::GuiCall{3, kWindowId, kButtonId, 0, nullptr}));
}

TEST_F(ButtonTest, PressMustStartOnTheButton) {
    Mouse(button, kButtonIn, kButtonInY, 1);  // arrives with the left button down
    Mouse(button, kButtonIn + 1, kButtonInY, 1);
    EXPECT_EQ(Notices(), (Numbers{24}));
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
    // The value 2 leaves the left button's bit clear, so this counts as a plain hover: it
    // highlights and arms the button, and the press that follows is accepted.
    Mouse(button, kButtonIn, kButtonInY, 2);  // the right button counts as none
    Mouse(button, kButtonIn, kButtonInY, 1);
    EXPECT_EQ(Notices(), (Numbers{3, 1}));
}

TEST_F(ButtonTest, DoubleClicksCountFromTheFirstClick) {
    struct Case {
        std::vector<uint32_t> gaps;  // before each click; the first from Create
        std::vector<bool> doubles;
    };
    // The time since the first click decides. In the first row the later clicks come 200 and 280
    // ms after it, both double. In the second the last one comes at 200 + 150 = 350 ms and is
    // single, though only 150 ms passed since the click before. In the third, creation counts as
    // the first click, 100 ms earlier.
    const Case cases[] = {
        {{1000, 200, 80}, {false, true, true}},
        {{1000, 200, 150}, {false, true, false}},
        {{100}, {true}},
    };
    for (const Case& c : cases) {
        CButton b;
        ASSERT_EQ(b.Create(9, "x", 0, 0, 10, 10, XKEY_NONE, 0), 1);
        window.AddCntrl(&b, 0);
        // Hovering first arms the button; a press that arrived together with the pointer would be
        // ignored.
        Mouse(b, 5, 5, 0);
        Notices();
        for (size_t i = 0; i < c.gaps.size(); ++i) {
            SCOPED_TRACE(i);
            Advance(c.gaps[i]);
            Mouse(b, 5, 5, 1);
            Mouse(b, 5, 5, 0);
            // 30 is the double click notice. It comes after the release and replaces neither 1 nor
            // 2.
            EXPECT_EQ(Notices(), c.doubles[i] ? (Numbers{1, 2, 30}) : (Numbers{1, 2}));
        }
        window.RemoveCntrl(&b);
    }
}

TEST_F(ButtonTest, BitmapButtonsTakeClicksOnOpaquePixelsOnly) {
    // Highlight bitmap: left half transparent, right half opaque.
    Bitmap* look = MakeBitmap(60, 20, 0xFF00FF00);
    for (int y = 0; y < 20; ++y) {
        // Bitmap x 0 to 29 is window x 20 to 49, so the pointer at 25 hits bitmap x 5, a clear
        // pixel.
        for (int x = 0; x < 30; ++x) {
            Rgba clear(0, 0, 0, 0);
            look->PutPixel(x, y, clear);
        }
    }
    const BitmapClip* clip = ClipOf(look);
    button.SetFlag(CNTRL_HASBITMAP);
    button.SetBitmap(clip, clip, clip, clip);
    Mouse(button, 25, kButtonInY, 0);
    Mouse(button, 25, kButtonInY, 1);
    Mouse(button, 25, kButtonInY, 0);
    // Transparent: the mouse-over flag is cleared, so the base sees the
    // pointer enter again on every message.
    EXPECT_EQ(Notices(), (Numbers{24, 24, 24}));
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);

    button.SetFlag(CNTRL_BTNTRANSCLICK);
    Advance(1000);
    Mouse(button, 25, kButtonInY, 0);
    Mouse(button, 25, kButtonInY, 1);
    // The 24 comes once more because the last message before the flag was set had cleared the
    // mouse-over state. Now it sticks, so the press adds no further enter.
    EXPECT_EQ(Notices(), (Numbers{24, 3, 1}));
}

TEST_F(ButtonTest, BitmapButtonWithoutHighlightBitmapTakesNothing) {
    button.SetFlag(CNTRL_HASBITMAP);
    // Message 8 is the mouse message. The flag asks for bitmaps but none was set, so there is no
    // picture to test the pixel against: the message is refused and logged instead of falling back
    // to the rectangle.
    EXPECT_EQ(button.GuiMsgHandler(8, kButtonIn, kButtonInY, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(Logged("gui.control.button - ERROR Warning no valid pointer exiting with FALSE"));
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
}

TEST_F(ButtonTest, HotKeyPressesAndReleases) {
    Key(KeyboardEvent::STATE_PRESSED, XKEY_F6);
    EXPECT_TRUE(Notices().empty());
    Key(KeyboardEvent::STATE_PRESSED, XKEY_F5);
    EXPECT_EQ(button.GetState(), XGUI_PRESSED);
    Mouse(button, kButtonOut, kButtonInY, 0);  // the pointer does not release a key press
    EXPECT_EQ(button.GetState(), XGUI_PRESSED);
    Key(KeyboardEvent::STATE_RELEASED, XKEY_F5);
    EXPECT_EQ(Notices(), (Numbers{1, 2}));
    EXPECT_EQ(PublishedAs("Table.Deal").size(), 1u);

    Key(KeyboardEvent::STATE_PRESSED, XKEY_F5);
    // The press still ends with notice 2, so listeners see a pair, but the action is not carried
    // out. The count of 1 is the earlier release: PublishedAs keeps what it has already returned,
    // unlike Notices.
    button.LoseHotKey();
    EXPECT_EQ(Notices(), (Numbers{1, 2}));
    EXPECT_EQ(PublishedAs("Table.Deal").size(), 1u) << "a lost hot key publishes nothing";
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
}

// Space and Return press the button that has the focus, and only that one;
// a disabled or hidden button takes no focus.
TEST_F(ButtonTest, SpaceAndReturnPressTheFocusedButton) {
    for (const SpecialKey key : {XKEY_SPACE, XKEY_ENTER}) {
        SCOPED_TRACE(key);
        window.SetFocus(nullptr);
        Key(KeyboardEvent::STATE_PRESSED, key);
        Key(KeyboardEvent::STATE_RELEASED, key);
        EXPECT_TRUE(Notices().empty()) << "a button without the focus took the key";
        ASSERT_TRUE(button.AcceptsFocus());
        window.SetFocus(&button);
        Calls();
        Key(KeyboardEvent::STATE_PRESSED, key);
        EXPECT_EQ(button.GetState(), XGUI_PRESSED);
        Key(KeyboardEvent::STATE_RELEASED, key);
        EXPECT_EQ(Notices(), (Numbers{1, 2}));
        EXPECT_EQ(button.GetState(), XGUI_RELEASED);
    }
    EXPECT_EQ(PublishedAs("Table.Deal").size(), 2u);
    for (const long state : {XGUI_DISABLED, XGUI_HIDDEN}) {
        button.SetState(state);
        EXPECT_FALSE(button.AcceptsFocus()) << state;
    }
}

TEST_F(ButtonTest, InactiveWindowHighlightsOnlyWithItsFlag) {
    window.GuiMsgHandler(11, kWindowId + 1, 0, 1, nullptr);  // another window is activated
    ASSERT_EQ(window.IsActivated(), 0);
    Notices();
    Mouse(button, kButtonIn, kButtonInY, 0);
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
    // The highlight begins and is taken back within one message: 3 is followed by 20, so the pair
    // stays balanced although the state ends as released.
    EXPECT_EQ(Notices(), (Numbers{24, 3, 20}));

    CWindow other;
    ASSERT_EQ(other.Create("", 8, 0, 0, 100, 100, XWIN_HIGHLIGHTIFINACTIVE), 1);
    CButton b;
    ASSERT_EQ(b.Create(9, "x", 0, 0, 10, 10, XKEY_NONE, 0), 1);
    other.AddCntrl(&b, 0);
    other.GuiMsgHandler(11, kWindowId, 0, 1, nullptr);
    ASSERT_EQ(other.IsActivated(), 0);
    Mouse(b, 5, 5, 0);
    EXPECT_EQ(b.GetState(), XGUI_HIGHLIGHT);
    other.RemoveCntrl(&b);
}

TEST_F(ButtonTest, CommandsSendNoticesWithoutChangingState) {
    // Commands match with case: the first four give 1, 2, 3 and 20 in that order, while "Press"
    // and the unknown "click" give nothing.
    for (const char* command : {"press", "release", "highlight", "nohighlight", "Press", "click"}) {
        button.OnGuiMsg({command, "ignored"});
    }
    EXPECT_EQ(Notices(), (Numbers{1, 2, 3, 20}));
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
    button.SetState(XGUI_DISABLED);
    button.OnGuiMsg({"press"});
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ButtonTest, ClonesKeepEverythingButTheTooltip) {
    button.SetTooltip(50, "tip", 0, 0, 0, 0, 0);
    std::unique_ptr<CControlBase> clone(button.Clone());
    auto* copy = dynamic_cast<CButton*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTooltip(), nullptr);
    EXPECT_NE(button.GetTooltip(), nullptr);
    EXPECT_EQ(copy->GetText(), "Deal");
    EXPECT_EQ(copy->GetHotkey(), XKEY_F5);
}

TEST_F(ButtonTest, DrawsStateBitmapOverlayAndCaption) {
    Bitmap* released = MakeBitmap(60, 20, 0xFF0000FF);
    Bitmap* pressed = MakeBitmap(60, 20, 0xFFFF0000);
    Bitmap* overlay = MakeBitmap(10, 10, 0xFF00FF00);
    button.SetFlag(CNTRL_HASBITMAP);
    // The order is released, pressed, highlight, disabled. Highlight shares the released picture
    // here, so red can only come from the pressed state.
    button.SetBitmap(ClipOf(released), ClipOf(pressed), ClipOf(released), ClipOf(released));
    // Only the pressed place gets an overlay. It is 10 × 10, so pixel (5, 5) shows it and (15, 15)
    // shows the bitmap beneath.
    button.SetOverlayBitmaps(nullptr, ClipOf(overlay), nullptr, nullptr);
    button.SetTextColor(TRGBA(255, 255, 255, 255));
    button.SetText("");

    const long sx = kWindowX + 20, sy = kWindowY + 30;
    testenv::Picture shot = Screen();
    EXPECT_EQ(shot.At(sx, sy), 0xFF0000FFu);
    EXPECT_EQ(shot.At(sx + 59, sy + 19), 0xFF0000FFu);
    EXPECT_EQ(shot.At(sx + 60, sy), 0xFF000000u) << "nothing beyond the button";
    // Pressed through the real input path: the pointer stays on the button.
    MoveTo(int(sx) + 30, int(sy) + 10);
    LeftDown(int(sx) + 30, int(sy) + 10);
    ASSERT_EQ(button.GetState(), XGUI_PRESSED);
    shot = Screen();
    EXPECT_EQ(shot.At(sx + 5, sy + 5), 0xFF00FF00u) << "overlay over the pressed bitmap";
    EXPECT_EQ(shot.At(sx + 15, sy + 15), 0xFFFF0000u);

    // The caption moves one pixel right and down while pressed.
    auto box = [&](const testenv::Picture& p) {
        int left = 1000, top = 1000;
        for (int y = int(sy); y < sy + 20; ++y) {
            for (int x = int(sx); x < sx + 60; ++x) {
                const uint32_t c = p.At(x, y);
                // Blue and green must both be high. The released face 0xFF0000FF has no green and
                // the pressed face 0xFFFF0000 has neither, so only text passes.
                if ((c & 0xFF) > 0x80 && ((c >> 8) & 0xFF) > 0x80) {  // white text over red or blue
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
            }
        }
        return std::make_pair(left, top);
    };
    button.SetOverlayBitmaps(nullptr, nullptr, nullptr, nullptr);
    button.SetText("Deal");
    const auto down = box(Screen());
    LeftUp(10, 10);  // released off the button
    ASSERT_EQ(button.GetState(), XGUI_RELEASED);
    const auto up = box(Screen());
    ASSERT_LT(up.first, 1000) << "the caption was drawn";
    EXPECT_EQ(down.first, up.first + 1);
    EXPECT_EQ(down.second, up.second + 1);
}

TEST_F(ButtonTest, ADisabledButtonLooksDisabled) {
    const long sx = kWindowX + 20, sy = kWindowY + 30;
    // Without bitmaps: the colours of the look greyed, face and caption.
    button.SetBackgroundColor(Rgba(40, 140, 60, 255));
    button.SetTextColor(TRGBA(255, 255, 255, 255));
    button.SetFlag(CNTRL_CENTERH | CNTRL_CENTERV);
    const testenv::Picture enabled = Screen();
    button.SetState(XGUI_DISABLED);
    const testenv::Picture disabled = Screen();
    EXPECT_EQ(enabled.At(sx + 1, sy + 1), 0xFF288C3Cu);
    const uint32_t face = disabled.At(sx + 1, sy + 1);
    EXPECT_NE(face, enabled.At(sx + 1, sy + 1)) << "the face looks the same";
    // Equal blue, green and red make a grey; the exact shade is left open.
    EXPECT_EQ(face & 0xFF, (face >> 8) & 0xFF) << "the face is grey";
    EXPECT_EQ(face & 0xFF, (face >> 16) & 0xFF) << "the face is grey";
    int white = 0, greyText = 0;
    for (int y = int(sy); y < sy + 20; ++y) {
        for (int x = int(sx); x < sx + 60; ++x) {
            if (enabled.At(x, y) == 0xFFFFFFFFu) ++white;
            const uint32_t c = disabled.At(x, y);
            if (c == 0xFFFFFFFFu) ADD_FAILURE() << "white caption at " << x << "," << y;
            if (c != face) ++greyText;
        }
    }
    EXPECT_GT(white, 0) << "the enabled caption is white";
    EXPECT_GT(greyText, 0) << "the disabled caption is drawn";
    if (HasFailure()) {
        testenv::WritePng(testenv::TestOutputDir() + "/button-disabled.png", disabled);
    }

    // With a disabled bitmap: that bitmap, as the look gives it.
    Bitmap* released = MakeBitmap(60, 20, 0xFF0000FF);
    Bitmap* off = MakeBitmap(60, 20, 0xFF804020);
    button.SetFlag(CNTRL_HASBITMAP);
    button.SetBitmap(ClipOf(released), ClipOf(released), ClipOf(released), ClipOf(off));
    button.SetText("");
    // 0xFF804020 is not a grey, so a bitmap greyed like the plain face would fail here.
    EXPECT_EQ(Screen().At(sx + 1, sy + 1), 0xFF804020u);
}

} // namespace
