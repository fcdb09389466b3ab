// A dialog in a real SDL window on a virtual X server, driven by xdotool: a
// press on a row of its list selects that row and focuses the list, and the
// mouse wheel then scrolls the list by three rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basekit/device/inputreplay.h"
#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/controls/textview.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"
#include "basekit/resources/resdata.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

namespace {

// Must equal IDW_GALLERY in the resource texts below. The tests pass it to Create() and look for
// it in the recorded calls, so a change here needs the same change in each Defines block.
constexpr long kDialogId = 100;
constexpr long kList = 7;

// Create places the dialog at (100, 80) in the window, and its controls count from that corner. A
// control at (10, 300) therefore starts at window position (110, 380), and each pointer position
// or pixel check in the tests has to add this offset. The IDs in Defines have to agree with the
// constants above.
const char kGallery[] =
    "{ = Defines\n IDW_GALLERY = 100\n IDC_LIST = 7\n}\n"
    "{ = Bitmaps\n IDB_DEAL = deal.png, 0, 0, -1, -1\n}\n"
    "{ = Fonts\n FONT_ROW = DejaVuSans.ttf, 12\n}\n"
    "{ = Window, IDW_GALLERY\n"
    " Create = 0, 100, 80, 400, 420, 0\n"
    " BackgroundColor = \"0 0 255 255\"\n"
    " { = ListView, IDC_LIST\n  Create = 10, 300, 380, 100, 20, 16, 16, 20, 0\n"
    "  { = Column\n   Create = Table, 200\n"
    "   Bitmap = IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL\n"
    "   Flags = 0\n  }\n"
    "  Text = FONT_ROW, One\n  Text = FONT_ROW, Two\n  Text = FONT_ROW, Three\n  Text = FONT_ROW, Four\n"
    "  Text = FONT_ROW, Five\n  Text = FONT_ROW, Six\n  Text = FONT_ROW, Seven\n  Text = FONT_ROW, Eight\n"
    " }\n"
    "}\n";

// Has the value of IDC_GAME in ComboDialog(). The button beneath it, IDC_UNDER, is written as a
// plain 9 in the tests.
constexpr long kCombo = 8;

// A combo box whose list opens over a button that was added after it; its
// drop button with a bitmap of its own, or the bare default one.
std::string ComboDialog(bool dropBitmap) {
    // The geometry makes the overlap: the closed box covers y 10 to 30 of the dialog and the
    // button y 35 to 75, so rows 20 pixels high that open below the box run across the button. The
    // same bitmap fills all four slots of the DropList, so a colour check does not depend on which
    // slot is drawn. Starting with a std::string lets + join the literals that follow.
    return std::string("{ = Defines\n IDW_GALLERY = 100\n IDC_GAME = 8\n IDC_UNDER = 9\n}\n"
                       "{ = Bitmaps\n IDB_DEAL = deal.png, 0, 0, -1, -1\n IDB_ROW = row.png, 0, 0, -1, -1\n"
                       " IDB_DROP = drop.png, 0, 0, -1, -1\n}\n"
                       "{ = Window, IDW_GALLERY\n"
                       " Create = 0, 100, 80, 400, 300, 0\n"
                       " BackgroundColor = \"0 0 255 255\"\n"
                       " { = ComboboxEx, IDC_GAME\n  Create = 10, 10, 150, 20, 60, 20, 16, 16, NULL, 0\n") +
           (dropBitmap ? "  { = Button\n   Flags = CNTRL_HASBITMAP\n   Bitmap = IDB_DROP\n  }\n" : "") +
           "  { = DropList\n   Flags = CNTRL_HASBITMAP\n   Bitmap = IDB_ROW, IDB_ROW, IDB_ROW, IDB_ROW\n  }\n"
           "  Text = Poker\n  Text = Roulette\n  Text = Bingo\n  DefaultText = Poker\n }\n"
           " { = Button, IDC_UNDER\n  Create = Under, 10, 35, 150, 40\n  Bitmap = IDB_DEAL\n }\n"
           "}\n";
}

// Makes a one-coloured picture so that a single pixel of the back buffer tells which control was
// drawn last at that place. The colour is 0xAARRGGBB, the same order BackPixel() returns, so the
// two can be compared directly.
testenv::Picture Solid(int width, int height, uint32_t argb) {
    testenv::Picture picture;
    picture.width = width;
    picture.height = height;
    // Four bytes per pixel. The cast comes first so that the whole product is computed as size_t,
    // and the buffer must have its full size before Set() writes into it.
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.Set(x, y, argb);
    }
    return picture;
}

// The back buffer's pixel at (x, y) of the picture, as 0xAARRGGBB.
uint32_t BackPixel(int x, int y) {
    // Rows lie one after another, GetWidthOld() pixels each, so the index is y * width + x.
    // Nothing checks the bounds: x and y must lie inside the picture, and they count from the
    // window's corner, not the dialog's.
    const Rgba& p = Render::Instance().GetBackBuffer()[static_cast<size_t>(y) * Render::Instance().GetWidthOld() + x];
    return (static_cast<uint32_t>(p.alpha) << 24) | (static_cast<uint32_t>(p.red) << 16) |
           (static_cast<uint32_t>(p.green) << 8) | p.blue;
}

} // namespace

// Selection is checked while the button is still down, so it has to come from the press and not
// from the release. Only after the release does the wheel turn, over the same spot, and both the
// list's own position and the message to the dialog's callback are checked.
TEST_F(VirtualDisplayTest, ListInARealWindowTakesAPressAndScrollsWithTheWheel) {
    StartClientGui("DialogXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    testenv::Picture red;
    red.width = 100;
    red.height = 50;
    red.pixels.resize(100 * 50 * 4);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) red.Set(x, y, 0xFFFF0000u);
    }
    ASSERT_TRUE(testenv::WritePng("deal.png", red));
    // Lets the DejaVuSans.ttf named in the Fonts block be found by its bare file name. It is set
    // before the resources are loaded and the dialog is made, and unset at the end so that later
    // tests do not inherit it.
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    testenv::WriteFile("gallery.xrs", kGallery);
    CResData data;
    ASSERT_EQ(data.Load("gallery.xrs"), 1);
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";

        // A press on a row selects it and focuses the list; the wheel then
        // scrolls it by three rows.
        auto* list = dynamic_cast<ListView*>(dialog.GetCtrl(kList));
        // The cast gives null both when the dialog has no control with this ID and when the
        // control is of another type, so this one check covers a wrong ID and a wrong block in the
        // resource text.
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(PointerTo(window, 160, 410), "");
        // A condition that is true at once serves only to let the frame loop run, so that the
        // pointer's move is taken in before the press arrives.
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        // The pointer at (160, 410) is at (60, 330) in the dialog and (50, 30) in the list, which
        // has its corner at (10, 300). The first row, index 0, is expected there.
        ASSERT_TRUE(FramesUntil([&] { return list->GetSelection() == 0; })) << list->GetSelection();
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("click 5"), "");
        // X reports a wheel turned down as a click of button 5, so one such click is one notch,
        // and it has to move the list from 0 to 3.
        ASSERT_TRUE(FramesUntil([&] { return list->GetScrollPos() == 3; })) << list->GetScrollPos();
        ASSERT_TRUE(FramesUntil([&] { return Called(GUIMSG_VALUECHANGED, kDialogId, kList); }))
            << ::testing::PrintToString(Calls());
        dialog.Destroy();
    }
    // The block above has ended the dialog's life by now, so nothing of it is left that could
    // still use the resources or the shared fonts when they are released.
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}

TEST_F(VirtualDisplayTest, ComboBoxOpensByAClickOnItsDropButtonOverTheControlsBelow) {
    StartClientGui("DialogXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(testenv::WritePng("deal.png", Solid(150, 40, 0xFFFF0000u)));
    ASSERT_TRUE(testenv::WritePng("row.png", Solid(150, 20, 0xFF00C000u)));
    ASSERT_TRUE(testenv::WritePng("drop.png", Solid(20, 20, 0xFFFFFFFFu)));
    // Both rounds use the same points and expect the same results, so the drop button must take
    // the click at the same place whether or not it has a bitmap of its own.
    for (const bool dropBitmap : {true, false}) {
        SCOPED_TRACE(dropBitmap ? "a drop button with its bitmap" : "the default drop button");
        // Without this, a message recorded in the first round would satisfy the wait for
        // GUIMSG_SELECTIONCHANGED in the second.
        Calls().clear();
        testenv::WriteFile("gallery.xrs", ComboDialog(dropBitmap));
        CResData data;
        ASSERT_EQ(data.Load("gallery.xrs"), 1);
        // Declared after the resources, so it is destroyed before them even when a failed ASSERT
        // leaves the test early.
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";
        auto* combo = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(kCombo));
        ASSERT_NE(combo, nullptr);
        // Window point (150, 130) is (50, 50) in the dialog, inside the button's y 35 to 75.
        // Seeing red there first proves that the button is really drawn, so that the green seen
        // later means the list covers it.
        ASSERT_TRUE(FramesUntil([] { return BackPixel(100 + 50, 80 + 50) == 0xFFFF0000u; }))
            << "the button below the combo box";

        // Pressed and released on the drop button, a frame or more apart, as
        // a person clicks: the list opens and is drawn over the button.
        ASSERT_EQ(PointerTo(window, 100 + 150, 80 + 20), "");
        // The point (250, 100) is (150, 20) in the dialog, 10 pixels inside the right edge of the
        // combo box, which ends at x = 160.
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return combo->IsListOpen(); }));
        ASSERT_TRUE(FramesUntil([] { return BackPixel(100 + 50, 80 + 50) == 0xFF00C000u; }))
            << std::hex << BackPixel(100 + 50, 80 + 50);

        // The second row lies over the button too: a click there picks it,
        // and the button under it hears nothing.
        ASSERT_EQ(PointerTo(window, 100 + 50, 80 + 10 + 20 + 25), "");
        // The y of 135 is 55 in the dialog: 10 for the top of the box, 20 for its height and 25
        // into the open list. With rows of 20 pixels that falls in the second one, 20 to 40, hence
        // index 1 below.
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return !combo->IsListOpen(); }));
        EXPECT_EQ(combo->GetSelectedIndex(), 1);
        EXPECT_TRUE(FramesUntil([&] { return Called(GUIMSG_SELECTIONCHANGED, kDialogId, kCombo); }))
            << ::testing::PrintToString(Calls());
        // Tested only after the wait for the selection message, when the click has been dealt
        // with. Checked any earlier, the absence of a press would prove nothing.
        EXPECT_FALSE(Called(GUIMSG_PRESSED, kDialogId, 9)) << "the button under the list took the press";
        // Red again means that the closed list is gone from the picture too, and that the button
        // was redrawn where the list had been.
        EXPECT_TRUE(FramesUntil([] { return BackPixel(100 + 50, 80 + 50) == 0xFFFF0000u; }));
        // The dialog covers x 100 to 500 and y 80 to 380, so this parks the pointer outside it.
        // The next round's dialog then does not open with the pointer over one of its controls.
        ASSERT_EQ(PointerTo(window, 600, 500), "");
        dialog.Destroy();
        data.Free();
    }
}

// Clicks faster than the frames: a press and release that both come before
// a frame reads the mouse; then both clicks of a combo box's choice made
// before a frame reads either (the drop button's opens the list, the row's
// picks the second item).
TEST_F(VirtualDisplayTest, ClicksAheadOfTheFramesReachTheButtonAndTheComboBox) {
    StartClientGui("DialogXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    // No colour is checked in this test; the pictures are written because the resource text names
    // them.
    ASSERT_TRUE(testenv::WritePng("deal.png", Solid(150, 40, 0xFFFF0000u)));
    ASSERT_TRUE(testenv::WritePng("row.png", Solid(150, 20, 0xFF00C000u)));
    ASSERT_TRUE(testenv::WritePng("drop.png", Solid(20, 20, 0xFFFFFFFFu)));
    testenv::WriteFile("gallery.xrs", ComboDialog(true));
    CResData data;
    ASSERT_EQ(data.Load("gallery.xrs"), 1);
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";
        ASSERT_EQ(PointerTo(window, 100 + 50, 80 + 50), "");
        // The hover is waited for first, so this part tests only the press and release that arrive
        // together and not a pointer move as well.
        ASSERT_TRUE(FramesUntil([&] { return Called(GUIMSG_HIGHLIGHTED, kDialogId, 9); }))
            << ::testing::PrintToString(Calls());
        // Press and release in one request: both reach the window before
        // the next frame reads the mouse.
        ASSERT_EQ(Xdotool("mousedown 1 mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return Called(GUIMSG_CLICKED, kDialogId, 9); }))
            << ::testing::PrintToString(Calls());
        // By the time a frame looks, the mouse button is already up again. The press must still be
        // reported, not just the click that ends it.
        EXPECT_TRUE(Called(GUIMSG_PRESSED, kDialogId, 9));

        auto* combo = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(kCombo));
        ASSERT_NE(combo, nullptr);
        // Leaves the button and the dialog, so that the combo box's turn starts with no control
        // under the pointer.
        ASSERT_EQ(PointerTo(window, 600, 500), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        const std::string at = "mousemove --window " + window + " ";
        // Both clicks go out in one xdotool command, with no frame run between them. The second
        // aims at a row that is not there until the first has been handled, so the clicks have to
        // be played back in order, each at its own position. The points are those of the slower
        // test above: the drop button, then the second row.
        ASSERT_EQ(Xdotool(at + "250 100 mousedown 1 mouseup 1 " + at + "150 135 mousedown 1 mouseup 1"), "");
        // The list is also closed before any click is handled, so the index is what shows that
        // both clicks worked; the closed list shows that the choice was completed.
        EXPECT_TRUE(FramesUntil([&] { return !combo->IsListOpen() && combo->GetSelectedIndex() == 1; }))
            << "open: " << combo->IsListOpen() << ", chosen: " << combo->GetSelectedIndex();
        dialog.Destroy();
    }
    data.Free();
}

// A person faster than the frames: the pointer to the first edit, a click,
// its text, the pointer to the second edit, a click and its text, all
// waiting before a frame reads any of it. Each click reaches the edit under
// the pointer as a hover, a press and a release of their own, and the text
// typed after a click goes to the edit it focused.
TEST_F(VirtualDisplayTest, ClicksAndTextTypedAheadOfTheFramesReachTheirEditsInOrder) {
    StartClientGui("DialogXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    testenv::WriteFile("gallery.xrs", "{ = Defines\n IDW_GALLERY = 100\n IDC_FIRST = 11\n IDC_SECOND = 12\n}\n"
                                      "{ = Fonts\n FONT_ROW = DejaVuSans.ttf, 12\n}\n"
                                      "{ = Window, IDW_GALLERY\n"
                                      " Create = 0, 100, 80, 400, 300, 0\n"
                                      " BackgroundColor = \"0 0 255 255\"\n"
                                      " { = Edit, IDC_FIRST\n  Create = x, 10, 10, 200, 24, 20, 0\n"
                                      "  Font = FONT_ROW\n }\n"
                                      " { = Edit, IDC_SECOND\n  Create = x, 10, 60, 200, 24, 20, 0\n"
                                      "  Font = FONT_ROW\n }\n"
                                      "}\n");
    CResData data;
    ASSERT_EQ(data.Load("gallery.xrs"), 1);
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";
        auto* first = dynamic_cast<Edit*>(dialog.GetCtrl(11));
        auto* second = dynamic_cast<Edit*>(dialog.GetCtrl(12));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(PointerTo(window, 600, 500), "");
        // Typed keys go to whichever window has the keyboard focus, not to the one under the
        // pointer, so the focus is given explicitly. With --sync the command returns only once the
        // window has it.
        ASSERT_EQ(Xdotool("windowfocus --sync " + window), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        const std::string at = "mousemove --window " + window + " ";
        // The type command takes the rest of its command line as text, so it has to come last, and
        // the second edit needs a command of its own. No frame runs between the two, so all of the
        // input is still waiting when the frames start. The edits cover y 90 to 114 and 140 to 164
        // of the window, which puts 100 in the first and 150 in the second.
        ASSERT_EQ(Xdotool(at + "160 100 mousedown 1 mouseup 1 type Rhoda"), "");
        ASSERT_EQ(Xdotool(at + "160 150 mousedown 1 mouseup 1 type Runner"), "");
        // Both edits start with the "x" given in their Create line, and typed text is expected
        // after it. Comparing whole strings also catches letters that are lost, swapped or sent to
        // the wrong edit.
        EXPECT_TRUE(FramesUntil([&] { return first->GetText() == "xRhoda" && second->GetText() == "xRunner"; }))
            << "first: \"" << first->GetText() << "\", second: \"" << second->GetText() << "\"";
        dialog.Destroy();
    }
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}

TEST_F(VirtualDisplayTest, ALongTextViewOfADialogShowsItsScrollBar) {
    StartClientGui("DialogXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    std::string news;
    // Gives about 620 characters with no line break among them, so the height comes from wrapping
    // the text to a view 200 pixels wide.
    for (int line = 1; line <= 30; ++line) news += "Line " + std::to_string(line) + " of the news. ";
    testenv::WriteFile("gallery.xrs", "{ = Defines\n IDW_GALLERY = 100\n IDC_NEWS = 10\n}\n"
                                      "{ = Fonts\n FONT_NEWS = DejaVuSans.ttf, 12\n}\n"
                                      "{ = Strings\n TXT_NEWS = 1, \"" +
                                          news +
                                          "\"\n}\n"
                                          "{ = Window, IDW_GALLERY\n"
                                          " Create = 0, 100, 80, 400, 300, 0\n"
                                          " BackgroundColor = \"0 0 255 255\"\n"
                                          " { = TextView, IDC_NEWS\n  Create = 10, 10, 200, 100, 16, 16, 0\n"
                                          "  Text = TXT_NEWS\n  Font = FONT_NEWS\n }\n"
                                          "}\n");
    CResData data;
    ASSERT_EQ(data.Load("gallery.xrs"), 1);
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";
        auto* view = dynamic_cast<TextView*>(dialog.GetCtrl(10));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetTextBitmap(), nullptr);
        // Guards the test's own premise: the view is 100 pixels high, and a text that fitted would
        // give no reason for a scroll bar.
        ASSERT_GT(view->GetTextBitmap()->GetHeight(), 100) << "the text does not overflow the view";
        SliderEx* slider = view->GetSlider();
        ASSERT_NE(slider, nullptr);
        // Waits over frames instead of looking once, since the bar may become visible only after
        // the dialog has been running.
        EXPECT_TRUE(FramesUntil([&] { return slider->GetState() != XGUI_HIDDEN; }))
            << "the text's end cannot be reached";

        dialog.Destroy();
    }
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}

// Checks both sides of the rule through the recording file: a key typed into the password edit is
// written as a star, and once the edit is gone keys are written as they are. The second half
// matters because the dialog is destroyed while the edit has the caret, and a masking left
// switched on would hide all later keys.
TEST_F(VirtualDisplayTest, KeysTypedIntoAPasswordEditAreRecordedAsStarsUntilTheEditIsGone) {
    StartClientGui("DialogXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    testenv::WriteFile("gallery.xrs", "{ = Defines\n IDW_GALLERY = 100\n IDC_PASSWORD = 11\n}\n"
                                      "{ = Fonts\n FONT_ROW = DejaVuSans.ttf, 12\n}\n"
                                      "{ = Window, IDW_GALLERY\n"
                                      " Create = 0, 100, 80, 400, 300, 0\n"
                                      " BackgroundColor = \"0 0 255 255\"\n"
                                      " { = Edit, IDC_PASSWORD\n  Create = x, 10, 10, 200, 24, 20, CNTRL_PASSWORD\n"
                                      "  Font = FONT_ROW\n }\n"
                                      "}\n");
    CResData data;
    ASSERT_EQ(data.Load("gallery.xrs"), 1);
    InputReplay& replay = InputReplay::Instance();
    replay.Init();
    // Recording starts before the dialog exists and goes on past its end, so one file holds the
    // keys from both halves of the test.
    replay.StartRecording("input.rec");
    // The characters recorded: the third number of each "K" line.
    const auto recorded = [] {
        // Reads the file afresh on each call, while the recording is still running, so it returns
        // everything recorded so far and can be used as a condition to wait on.
        std::string codes;
        const std::string file = testenv::ReadFile("input.rec");
        for (size_t at = file.find("K:"); at != std::string::npos; at = file.find("K:", at + 1)) {
            // Finds the first comma after "K:", then the second, and steps one past it. In
            // "K:5,1,42" that leaves "42"; std::stoi stops at the first character that is not a
            // digit, and code 42 is a star.
            const size_t third = file.find(',', file.find(',', at) + 1) + 1;
            codes += static_cast<char>(std::stoi(file.substr(third)));
        }
        return codes;
    };
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";
        auto* edit = dynamic_cast<Edit*>(dialog.GetCtrl(11));
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(PointerTo(window, 100 + 60, 80 + 20), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        // Typing before the edit has the caret would send the keys elsewhere, and they would not
        // be recorded as password input.
        ASSERT_TRUE(FramesUntil([&] { return edit->IsCaretActive(); }));
        ASSERT_EQ(Xdotool("type secret"), "");
        // Seven characters: the "x" the edit starts with and the six of "secret". The edit keeps
        // the real text; only the recording is masked. The "x" was never typed, so six stars are
        // expected, not seven.
        ASSERT_TRUE(FramesUntil([&] { return edit->GetText().size() == 7; })) << edit->GetText();
        EXPECT_EQ(recorded(), "******");
        // The dialog goes while the edit still has the caret.
        dialog.Destroy();
    }
    // No dialog is left to receive these keys, yet they must still be recorded. The six stars stay
    // in front of them, since the file goes on growing.
    ASSERT_EQ(Xdotool("type ok"), "");
    EXPECT_TRUE(FramesUntil([&] { return recorded() == "******ok"; })) << recorded();
    // Comes after the last call of recorded(), which needs the recording to be still under way.
    replay.Exit();
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}
