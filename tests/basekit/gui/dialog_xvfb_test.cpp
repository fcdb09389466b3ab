// A dialog in a real SDL window on a virtual X server, driven by xdotool:
// it opens from its resource file and shows on the screen, a hovered and
// clicked button reaches the owner's callback, a list scrolls with the
// mouse wheel, and the window is dragged by its handle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/app/appframe.h"
#include "basekit/foundation/app/globals.h"
#include "basekit/foundation/app/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/controlbase.h"
#include "basekit/gui/dialog.h"
#include "basekit/gui/listview.h"
#include "basekit/gui/resdata.h"
#include "basekit/gui/winctrl.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

namespace {

constexpr long kDialogId = 100;
constexpr long kDeal = 6;
constexpr long kList = 7;

const char kGallery[] =
    "{ = Defines\n IDW_GALLERY = 100\n IDC_HANDLE = 1\n IDC_CANVAS = 2\n IDC_BOX = 3\n IDC_INNER = 4\n"
    " IDC_PIE = 5\n IDC_DEAL = 6\n IDC_LIST = 7\n}\n"
    "{ = Bitmaps\n IDB_DEAL = deal.png, 0, 0, -1, -1\n}\n"
    "{ = Fonts\n FONT_ROW = DejaVuSans.ttf, 12\n}\n"
    "{ = Window, IDW_GALLERY\n"
    " Create = 0, 100, 80, 400, 420, 0\n"
    " BackgroundColor = \"0 0 255 255\"\n"
    " { = DragHandle, IDC_HANDLE\n  Create = 0, 0, 400, 30\n }\n"
    " { = Canvas, IDC_CANVAS\n  Create = 10, 40, 100, 100\n }\n"
    " { = ControlContainer, IDC_BOX\n  Create = 0, 10, 160, 180, 100, NULL, 0\n"
    "  { = Button, IDC_INNER\n   Create = Inside, 10, 10, 120, 30\n  }\n"
    " }\n"
    " { = Timeout, IDC_PIE\n  Create = 250, 40, 100, 100, 50, 50, 40, 0\n }\n"
    " { = Button, IDC_DEAL\n  Create = Deal, 250, 200, 100, 50\n  Bitmap = IDB_DEAL\n"
    "  { = Tooltip\n   Create = \"Deal the cards\", 0, 0, 120, 20, 0\n  }\n }\n"
    " { = ListView, IDC_LIST\n  Create = 10, 300, 380, 100, 20, 16, 16, 20, 0\n"
    "  { = Column\n   Create = Table, 200\n"
    "   Bitmap = IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL, IDB_DEAL\n"
    "   Flags = 0\n  }\n"
    "  Text = FONT_ROW, One\n  Text = FONT_ROW, Two\n  Text = FONT_ROW, Three\n  Text = FONT_ROW, Four\n"
    "  Text = FONT_ROW, Five\n  Text = FONT_ROW, Six\n  Text = FONT_ROW, Seven\n  Text = FONT_ROW, Eight\n"
    " }\n"
    "}\n";

std::vector<std::vector<long>> g_calls;

void RecordCall(long message, long windowId, long a, long b, void*) { g_calls.push_back({message, windowId, a, b}); }

class DialogXvfbTest : public VirtualDisplayTest {
protected:
    // The colour (0xRRGGBB) at (x, y) of the window on the X screen.
    long ScreenAt(HWND window, int x, int y) {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        if (!platform::ReadWindowFromScreen(window, pixels, w, h) || x >= w || y >= h) return -1;
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        return (long(p[2]) << 16) | (long(p[1]) << 8) | p[0];
    }
    bool Clicked(long id) { return Received(GUIMSG_CLICKED, id); }
    bool Received(long message, long id) {
        for (const auto& call : g_calls) {
            if (call[0] == message && call[1] == kDialogId && call[2] == id) return true;
        }
        return false;
    }
};

} // namespace

TEST_F(DialogXvfbTest, GalleryOpensTakesClicksAndIsDraggedByItsHandle) {
    SetApplicationName("DialogXvfbTest");
    SetMinimumFrameTime(0);
    ASSERT_TRUE(InitClientGUI(800, 600));
    ASSERT_EQ(platform::GetWindowBackend(), platform::WindowBackend::Sdl);
    ASSERT_TRUE(Render::Instance().SetScreenWindowProperties(false, false, false));
    const bool ownManager = glb->winCtrl == nullptr;
    if (ownManager) {
        glb->winCtrl = new CWinCtrl;
        glb->winCtrl->Create();
    }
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
    g_calls.clear();
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kDialogId, RecordCall, 0, nullptr), 1);
        HWND main = sglb->mainWindow;
        std::string window;
        ASSERT_TRUE(FramesUntil([&] { return !(window = OwnWindow()).empty(); })) << "the window never showed";
        // The button's bitmap reaches the screen.
        ASSERT_TRUE(FramesUntil([&] {
            Render::Instance().InvalidateScreen();
            return ScreenAt(main, 100 + 260, 80 + 210) == 0xFF0000;
        }));

        // Hover, then click the button.
        CControlBase* deal = dialog.GetCtrl(kDeal);
        ASSERT_NE(deal, nullptr);
        ASSERT_EQ(Xdotool("mousemove --sync --window " + window + " 380 300"), "");
        ASSERT_TRUE(FramesUntil([&] { return deal->GetState() == XGUI_HIGHLIGHT; })) << deal->GetState();
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return deal->GetState() == XGUI_PRESSED; })) << deal->GetState();
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return Clicked(kDeal); })) << ::testing::PrintToString(g_calls);

        // A press on a row selects it and focuses the list; the wheel then
        // scrolls it by three rows.
        auto* list = dynamic_cast<ListView*>(dialog.GetCtrl(kList));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(Xdotool("mousemove --sync --window " + window + " 160 410"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return list->GetSelection() == 0; })) << list->GetSelection();
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("click 5"), "");
        ASSERT_TRUE(FramesUntil([&] { return list->GetScrollPos() == 3; })) << list->GetScrollPos();
        ASSERT_TRUE(FramesUntil([&] { return Received(GUIMSG_VALUECHANGED, kList); }))
            << ::testing::PrintToString(g_calls);

        // Dragged by the handle.
        ASSERT_EQ(Xdotool("mousemove --sync --window " + window + " 200 90"), "");
        ASSERT_EQ(Xdotool("mousedown 1"), "");
        ASSERT_TRUE(FramesUntil([] { return true; }));
        ASSERT_EQ(Xdotool("mousemove --sync --window " + window + " 260 130"), "");
        ASSERT_TRUE(FramesUntil([&] { return dialog.GetX() == 160 && dialog.GetY() == 120; }))
            << dialog.GetX() << ", " << dialog.GetY();
        ASSERT_EQ(Xdotool("mouseup 1"), "");
        FramesUntil([] { return true; });
        dialog.Destroy();
    }
    data.Free();
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    unsetenv("BASEKIT_FONT_DIRS");
    if (ownManager) {
        glb->winCtrl->RemoveAll();
        delete glb->winCtrl;
        glb->winCtrl = nullptr;
    }
}
