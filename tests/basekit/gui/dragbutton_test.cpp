// Drag buttons and drag handles.
#include "basekit/gui/controls/dragbutton.h"

#include <gtest/gtest.h>

#include "basekit/device/mouse.h"
#include "basekit/gui/controls/draghandle.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;
using Numbers = std::vector<long>;

// The button covers x and y from 20 up to 40 in the window, so a pointer at 25, 25 is on it and
// one at 200, 25 is off it.
class DragButtonTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_EQ(thumb.Create(9, "", 20, 20, 20, 20, XKEY_NONE, 0), 1);
        window.AddCntrl(&thumb, 0);
    }
    void TearDown() override {
        // The window was given the address of a member of this fixture, so the button is taken out
        // before the base tears down.
        window.RemoveCntrl(&thumb);
        ControlTest::TearDown();
    }
    CDragbutton thumb;
};

TEST_F(DragButtonTest, StaysPressedOffItsAreaAndClicksOnlyInside) {
    Mouse(thumb, 25, 25, 0);
    EXPECT_EQ(thumb.GetState(), XGUI_HIGHLIGHT);
    EXPECT_EQ(thumb.GuiMsgHandler(8, 25, 25, 1, nullptr), MSG_HANDLED);
    EXPECT_EQ(thumb.GuiMsgHandler(8, 26, 25, 1, nullptr), MSG_HANDLED);
    EXPECT_EQ(Notices(), (Numbers{1, 1})) << "1 on every message held inside; no enter notices";
    // Held and dragged off, the button stays pressed but sends nothing: the single 1 below comes
    // from the pointer's return.
    Mouse(thumb, 200, 25, 1);
    EXPECT_EQ(thumb.GetState(), XGUI_PRESSED);
    Mouse(thumb, 25, 25, 1);
    EXPECT_EQ(Notices(), (Numbers{1}));
    Mouse(thumb, 25, 25, 0);
    EXPECT_EQ(Notices(), (Numbers{2}));
    EXPECT_EQ(thumb.GetState(), XGUI_HIGHLIGHT);

    Mouse(thumb, 25, 25, 1);
    Mouse(thumb, 200, 25, 1);
    // The one notice below is from the press inside; letting go at x 200 adds no 2.
    Mouse(thumb, 200, 25, 0);
    EXPECT_EQ(Notices(), (Numbers{1})) << "a release outside is no click";
    EXPECT_EQ(thumb.GetState(), XGUI_RELEASED);
}

TEST_F(DragButtonTest, PressStartedElsewhereDoesNotPress) {
    // The button goes down at x 200, so sliding onto the control while it is held must not count
    // as a press.
    Mouse(thumb, 200, 25, 1);
    Mouse(thumb, 25, 25, 1);
    EXPECT_TRUE(Notices().empty());
    EXPECT_NE(thumb.GetState(), XGUI_PRESSED);
}

TEST_F(DragButtonTest, TransparentPixelsOfTheReleasedBitmapDoNotPress) {
    // Columns 0 to 9 are cleared, so x 25 meets column 5, which is transparent, and x 35 meets
    // column 15, which is opaque.
    Bitmap* look = MakeBitmap(20, 20, 0xFFFFFFFF);
    for (int y = 0; y < 20; ++y) {
        Rgba clear(0, 0, 0, 0);
        for (int x = 0; x < 10; ++x) look->PutPixel(x, y, clear);
    }
    thumb.SetFlag(CNTRL_HASBITMAP);
    thumb.SetBitmap(ClipOf(look), nullptr, nullptr, nullptr);
    Mouse(thumb, 25, 25, 0);
    Mouse(thumb, 25, 25, 1);
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(thumb.GetState(), XGUI_RELEASED);
    Mouse(thumb, 35, 25, 0);
    Mouse(thumb, 35, 25, 1);
    EXPECT_EQ(Notices(), (Numbers{1}));

    Mouse(thumb, 35, 25, 0);
    // Drops what the release has queued, so the next check sees only the press on the clear pixel.
    Notices();
    thumb.SetFlag(CNTRL_BTNTRANSCLICK);
    Mouse(thumb, 25, 25, 0);
    Mouse(thumb, 25, 25, 1);
    EXPECT_EQ(Notices(), (Numbers{1}));
}

TEST_F(DragButtonTest, DragHandleDragsItsWindow) {
    DragHandle handle;
    ASSERT_EQ(handle.Create(0, 0, 400, 20), 1);
    window.AddCntrl(&handle, 0);
    EXPECT_EQ(handle.HitTest(10, 10), HIT_DRAGHANDLE);
    EXPECT_EQ(handle.HitTest(10, 20), HIT_NONE);
    EXPECT_EQ(window.HitTest(kWindowX + 10, kWindowY + 10), HIT_DRAGHANDLE);
    // The handle declines the press and leaves it to the window, which does the moving below.
    EXPECT_EQ(handle.GuiMsgHandler(8, 10, 10, 1, nullptr), MSG_NOT_HANDLED);
    std::string cursor;
    EXPECT_TRUE(handle.GetCurrentCursor(10, 10, cursor));
    EXPECT_EQ(cursor, CMouse::CURSOR_SIZEALL);

    MoveTo(int(kWindowX) + 10, int(kWindowY) + 10);
    LeftDown(int(kWindowX) + 10, int(kWindowY) + 10);
    MoveTo(int(kWindowX) + 40, int(kWindowY) + 30);
    LeftUp(int(kWindowX) + 40, int(kWindowY) + 30);
    // The window moves by the pointer's travel: 40 - 10 across and 30 - 10 down.
    EXPECT_EQ(window.GetX(), kWindowX + 30);
    EXPECT_EQ(window.GetY(), kWindowY + 20);

    handle.SetState(XGUI_HIDDEN);
    EXPECT_EQ(handle.HitTest(10, 10), HIT_NONE);
    // The handle is a local, so the window must let go of it before the test returns.
    window.RemoveCntrl(&handle);
}

} // namespace
