// Check boxes: toggling once per press, the hot key, read-only boxes, the
// commands, the look of each state and the caption's place.
#include "basekit/gui/controls/checkbox.h"
#include "basekit/gui/controls/statictext.h"

#include <gtest/gtest.h>

#include "basekit/device/keyboardevent.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;
using Numbers = std::vector<long>;

constexpr long kCheckboxId = 5;
// The box in the window: (20, 30) to (40, 50).
constexpr long kCheckboxIn = 25;
constexpr long kCheckboxInY = 35;
constexpr long kCheckboxOut = 200;

// There is no shared SetUp because the tests need different flags and box widths; each calls Make
// once before using the box. The notices are 6 checked, 7 unchecked, 2 key released, 24 and 25
// pointer in and out.
class CheckboxTest : public ControlTest {
protected:
    void Make(long flags, long boxWidth = 0) {
        ASSERT_EQ(box.Create(kCheckboxId, "Remember", 20, 30, 20, 20, boxWidth, XKEY_F5, flags), 1);
        window.AddCntrl(&box, 0);
        Calls();
    }
    void TearDown() override {
        window.RemoveCntrl(&box);
        ControlTest::TearDown();
    }
    MSG_HANDLER_RESPONSE Key(KeyboardEvent::State state, SpecialKey key) {
        KeyboardEvent event(state, true, "", key);
        return box.GuiMsgHandler(0, 0, 0, reinterpret_cast<long>(&event), nullptr);
    }
    // The screen's pixel; a mismatch saves the screen.
    void ExpectPixel(int x, int y, uint32_t colour, const char* name) {
        // One picture serves both the comparison and the saved file, so the PNG shows the very
        // frame that failed.
        const testenv::Picture shown = Screen();
        if (shown.At(x, y) == colour) return;
        const std::string file = testenv::TestOutputDir() + "/" + name + ".png";
        testenv::WritePng(file, shown);
        ADD_FAILURE() << name << ": " << std::hex << shown.At(x, y) << " instead of " << colour << "; " << file;
    }
    // Sends the mouse message straight to the box and returns its answer. Only x varies, since y
    // 35 lies within the box's rows, 30 to 50.
    MSG_HANDLER_RESPONSE At(long x, long buttons) { return box.GuiMsgHandler(8, x, kCheckboxInY, buttons, nullptr); }

    CCheckbox box;
};

TEST_F(CheckboxTest, TogglesOnThePressOncePerPress) {
    Make(0);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    EXPECT_EQ(At(kCheckboxIn, 0), MSG_NOT_HANDLED);  // armed
    EXPECT_EQ(At(kCheckboxIn, 1), MSG_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    EXPECT_EQ(At(kCheckboxIn + 1, 1), MSG_NOT_HANDLED);  // held: no second toggle
    EXPECT_EQ(At(kCheckboxIn, 0), MSG_NOT_HANDLED);
    EXPECT_EQ(At(kCheckboxIn, 1), MSG_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    // One 24, as the pointer stayed inside; a 6 and a 7 for the two presses, and nothing for the
    // release.
    EXPECT_EQ(Notices(), (Numbers{24, 6, 7}));

    // A press that starts outside and is dragged in does nothing.
    At(kCheckboxOut, 0);
    // The button goes down at x 200, so the box sees it already held on arrival, with no unpressed
    // move inside to arm it.
    At(kCheckboxOut, 1);
    EXPECT_EQ(At(kCheckboxIn, 1), MSG_NOT_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    EXPECT_EQ(Notices(), (Numbers{25, 24}));
}

TEST_F(CheckboxTest, HotKeyTogglesAndReportsItsRelease) {
    Make(0);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_F4), MSG_NOT_HANDLED);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_F5), MSG_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    At(kCheckboxIn, 0);
    EXPECT_EQ(At(kCheckboxIn, 1), MSG_NOT_HANDLED);  // the mouse waits while the key is held
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    EXPECT_EQ(Key(KeyboardEvent::STATE_RELEASED, XKEY_F5), MSG_HANDLED);
    // Only the release that ends an accepted press is taken; a second one finds no key held.
    EXPECT_EQ(Key(KeyboardEvent::STATE_RELEASED, XKEY_F5), MSG_NOT_HANDLED);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_F5), MSG_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    // In order: the key checks the box, the pointer enters, the key's release gives 2, the next
    // press unchecks. The refused mouse press left nothing.
    EXPECT_EQ(Notices(), (Numbers{6, 24, 2, 7}));
}

// Space toggles the box that has the focus (Tab gives it; not a read-only
// box), and a box without the focus ignores it.
TEST_F(CheckboxTest, SpaceTogglesTheFocusedBox) {
    Make(0);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_SPACE), MSG_NOT_HANDLED);
    ASSERT_TRUE(box.AcceptsFocus());
    window.SetFocus(&box);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_SPACE), MSG_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    EXPECT_EQ(Key(KeyboardEvent::STATE_RELEASED, XKEY_SPACE), MSG_HANDLED);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_SPACE), MSG_HANDLED);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    // The list also covers the SetFocus call, which adds no notice. There is one 2 because the
    // second press is not let go.
    EXPECT_EQ(Notices(), (Numbers{6, 2, 7}));
    box.SetFlag(CNTRL_READONLY);
    EXPECT_FALSE(box.AcceptsFocus());
}

TEST_F(CheckboxTest, ReadOnlyIgnoresClicksAndTheHotKeyButReportsEnterAndLeave) {
    Make(CNTRL_READONLY);
    At(kCheckboxIn, 0);
    // The move before has armed the box, so the refusal is down to the flag alone.
    EXPECT_EQ(At(kCheckboxIn, 1), MSG_NOT_HANDLED);
    EXPECT_EQ(Key(KeyboardEvent::STATE_PRESSED, XKEY_F5), MSG_NOT_HANDLED);
    At(kCheckboxOut, 0);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    EXPECT_EQ(Notices(), (Numbers{24, 25}));
}

TEST_F(CheckboxTest, Commands) {
    Make(0);
    box.OnGuiCommandMsg("check", {});
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    box.OnGuiCommandMsg("Uncheck", {});
    box.OnGuiCommandMsg("uncheck", {});
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    box.SetState(XGUI_DISABLED);
    box.OnGuiCommandMsg("check", {});
    // The two uncheck commands together send a single 7, and the check sent to the disabled box
    // sends nothing.
    EXPECT_EQ(Notices(), (Numbers{6, 7}));
}

TEST_F(CheckboxTest, StateBitmapsAndTheCheckedTextShift) {
    Make(CNTRL_HASBITMAP);
    const uint32_t released = 0xFF101010, pressed = 0xFF202020, highlight = 0xFF303030, disabled = 0xFF404040;
    box.SetBitmap(ClipOf(MakeBitmap(20, 20, released)), ClipOf(MakeBitmap(20, 20, pressed)),
                  ClipOf(MakeBitmap(20, 20, highlight)), ClipOf(MakeBitmap(20, 20, disabled)));
    const int px = static_cast<int>(kWindowX + 30);
    const int py = static_cast<int>(kWindowY + 48);  // below the text
    ExpectPixel(px, py, released, "checkbox-released");
    At(kCheckboxIn, 0);  // the pointer over an unchecked box
    ExpectPixel(px, py, highlight, "checkbox-hover");
    At(kCheckboxIn, 1);
    // Checked wins over hover: the pointer is still on the box, yet the second bitmap is shown and
    // not the third.
    ExpectPixel(px, py, pressed, "checkbox-checked");
    box.SetState(XGUI_DISABLED);
    ExpectPixel(px, py, disabled, "checkbox-disabled");
}

TEST_F(CheckboxTest, BoxWidthMakesAStaticCaptionWithTheText) {
    Make(0, 12);
    auto* caption = dynamic_cast<CStatic*>(box.GetCaption());
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetText(), "Remember");
    long x = 0, y = 0, w = 0, h = 0;
    caption->GetPos(x, y);
    caption->GetSize(w, h);
    // The control, 20 wide, is split at the box width: the box has x 20 to 32, the caption 32 to
    // 40.
    EXPECT_EQ(x, 20 + 12);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(w, 20 - 12);
    EXPECT_EQ(h, 20);
}

TEST_F(CheckboxTest, CaptionSitsRightOfTheBoxAndWidensTheMouseArea) {
    Make(0, 12);
    auto* caption = new CControlBase;
    ASSERT_EQ(caption->Create(kCheckboxId), 1);
    caption->SetText("Remember me");
    box.SetCaption(caption);
    // Size and position change after the caption is set, so the values expected below show that
    // the caption follows the box.
    box.SetSize(200, 20);
    box.SetPos(10, 60);
    long x = 0, y = 0, w = 0, h = 0;
    caption->GetPos(x, y);
    caption->GetSize(w, h);
    // The box takes 12 and a gap takes 1: the caption starts at 23 and is 187 wide, reaching the
    // control's right edge at 210.
    EXPECT_EQ(x, 10 + 12 + 1);
    EXPECT_EQ(y, 60);
    EXPECT_EQ(w, 200 - 12 - 1);
    EXPECT_EQ(h, 20);
    CRect area;
    box.GetMouseArea(&area);
    const long textWidth = font.GetTextWidth("Remember me", static_cast<short>(w), 0, 0);
    const long textHeight = font.GetTextHeight("Remember me", static_cast<short>(w), 0, 0);
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.top, 60);
    // The area ends with the text rather than at the control's edge, so the empty space behind a
    // short caption is left out.
    EXPECT_EQ(area.right, x + textWidth);
    // The bottom is the lower of two edges: the box's, 60 + 12 = 72, and the text's.
    EXPECT_EQ(area.bottom, std::max(60L + 12, y + textHeight));
    // Text and state go to the caption.
    EXPECT_TRUE(box.SetText("Keep me"));
    EXPECT_EQ(caption->GetText(), "Keep me");
    box.SetState(XGUI_CHECKED);
    EXPECT_EQ(caption->GetState(), XGUI_CHECKED);
}

} // namespace
