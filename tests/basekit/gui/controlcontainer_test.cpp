// Control containers and canvases.
#include "basekit/gui/controls/controlcontainer.h"

#include <gtest/gtest.h>

#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/canvas.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;

// Checks how a container passes its position and state on to the controls added to it, and how a
// canvas draws without reacting to the mouse. Adding a child to a container only links the two:
// drawing goes through the fixture's window, so a test must add the child there as well. Controls
// live on the test's stack and are taken out of the window before they go.
class ControlContainerTest : public ControlTest {};

TEST_F(ControlContainerTest, PlacesMovesAndSwitchesItsChildren) {
    CControlContainer menu;
    ASSERT_EQ(menu.Create(20, 100, 50, 200, 100, XKEY_NONE, 0), 1);
    CButton a, b;
    ASSERT_EQ(a.Create(21, "a", 10, 5, 20, 10, XKEY_NONE, 0), 1);
    ASSERT_EQ(b.Create(22, "b", 40, 5, 20, 10, XKEY_NONE, 0), 1);
    menu.Add(&a);
    // A null child is ignored, so two children are counted after three calls.
    menu.Add(nullptr);
    menu.Add(&b);
    EXPECT_EQ(menu.GetChildren().size(), 2u);
    EXPECT_EQ(a.GetX(), 110);
    EXPECT_EQ(a.GetY(), 55);
    // Moving by 20 shifts the children by the same amount: a from 110 to 130, b from 140 to 160.
    menu.SetPos(120, 50);
    menu.SetPos(120, 50);  // the same place again moves nothing
    EXPECT_EQ(a.GetX(), 130);
    EXPECT_EQ(a.GetY(), 55);
    EXPECT_EQ(b.GetX(), 160);
    EXPECT_EQ(menu.GetX(), 120);

    // The two children start in different states, so the restore below can't pass by setting both
    // to released.
    b.SetState(XGUI_CHECKED);
    menu.SetState(XGUI_HIDDEN);
    EXPECT_EQ(a.GetState(), XGUI_HIDDEN);
    EXPECT_EQ(b.GetState(), XGUI_HIDDEN);
    EXPECT_EQ(menu.GetState(), XGUI_HIDDEN);
    menu.SetState(XGUI_RELEASED);
    EXPECT_EQ(a.GetState(), XGUI_RELEASED);
    EXPECT_EQ(b.GetState(), XGUI_CHECKED) << "back to its own state before";
}

TEST_F(ControlContainerTest, DrawsItsBitmapAndNotItsChildren) {
    CControlContainer menu;
    ASSERT_EQ(menu.Create(20, 10, 10, 40, 30, XKEY_NONE, CNTRL_HASBITMAP), 1);
    menu.SetBitmap(ClipOf(MakeBitmap(40, 30, 0xFF112233)), nullptr, nullptr, nullptr);
    CButton child;
    ASSERT_EQ(child.Create(21, "", 0, 0, 10, 10, XKEY_NONE, CNTRL_HASBITMAP), 1);
    child.SetBitmap(ClipOf(MakeBitmap(10, 10, 0xFFFFFFFF)), nullptr, nullptr, nullptr);
    menu.Add(&child);
    window.AddCntrl(&menu, 0);
    testenv::Picture shot = Screen();
    EXPECT_EQ(shot.At(kWindowX + 10, kWindowY + 10), 0xFF112233u) << "the child is not in the window";
    window.AddCntrl(&child, 0);
    shot = Screen();
    EXPECT_EQ(shot.At(kWindowX + 10, kWindowY + 10), 0xFFFFFFFFu) << "the window draws it";
    window.RemoveCntrl(&child);
    window.RemoveCntrl(&menu);
}

TEST_F(ControlContainerTest, CanvasShowsItsBitmapAndTakesNoInput) {
    Canvas canvas;
    ASSERT_EQ(canvas.Create(50, 60, 20, 20), 1);
    canvas.SetBackgroundColor(Rgba(0x40, 0x40, 0x40, 255));
    window.AddCntrl(&canvas, 0);
    testenv::Picture shot = Screen();
    EXPECT_EQ(shot.At(kWindowX + 55, kWindowY + 65), 0xFF404040u) << "background colour only";
    canvas.SetBitmap(MakeBitmap(10, 10, 0xFFAA0000));
    shot = Screen();
    EXPECT_EQ(shot.At(kWindowX + 55, kWindowY + 65), 0xFFAA0000u);
    // The canvas starts at 50, so x 65 is 15 into it: past the bitmap, but inside its 20 pixels.
    EXPECT_EQ(shot.At(kWindowX + 65, kWindowY + 65), 0xFF404040u) << "the bitmap is 10 x 10";
    EXPECT_EQ(canvas.GuiMsgHandler(8, 55, 65, 1, nullptr), MSG_NOT_HANDLED);
    EXPECT_TRUE(Calls().empty()) << "no enter notice";
    Canvas copy(canvas);
    EXPECT_EQ(copy.GetBitmap(), canvas.GetBitmap());
    window.RemoveCntrl(&canvas);
}

} // namespace
