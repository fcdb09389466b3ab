// A dialog in a real SDL window on a virtual X server, driven by xdotool: a
// press on a row of its list selects that row and focuses the list, and the
// mouse wheel then scrolls the list by three rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/resources/resdata.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

namespace {

constexpr long kDialogId = 100;
constexpr long kList = 7;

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

} // namespace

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
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(PointerTo(window, 160, 410), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return list->GetSelection() == 0; })) << list->GetSelection();
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("click 5"), "");
        ASSERT_TRUE(FramesUntil([&] { return list->GetScrollPos() == 3; })) << list->GetScrollPos();
        ASSERT_TRUE(FramesUntil([&] { return Called(GUIMSG_VALUECHANGED, kDialogId, kList); }))
            << ::testing::PrintToString(Calls());
        dialog.Destroy();
    }
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
}
