// A transparent control in a real SDL window on a virtual X server, driven by
// xdotool: the pointer over its catcher still moves the program's mouse, a
// click reaches the owner, and with the catcher hidden the click goes to the
// window laid under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/device/mousebase.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/controls/transparent.h"
#include "platform/window.h"
#include "tests/support/xvfb.h"

namespace {

constexpr long kPageId = 100;
constexpr long kArea = 1;

const char kDefinition[] =
    "{ = Defines\n IDW_PAGE = 100\n IDC_AREA = 1\n}\n"
    "{ = Window, IDW_PAGE\n"
    " Create = 0, 100, 80, 400, 300, 0\n"
    " BackgroundColor = \"0 0 255 255\"\n"
    " { = Transparent, IDC_AREA\n  Create = 10, 40, 200, 100\n }\n"
    "}\n";

std::vector<UINT> g_below;
LRESULT BelowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == platform::WM_LBUTTONDOWN || message == platform::WM_LBUTTONUP) g_below.push_back(message);
    return platform::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

TEST_F(VirtualDisplayTest, TransparentAreaCatchesClicksOverTheWindowBelow) {
    StartClientGui("TransparentXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    testenv::WriteFile("page.xrs", kDefinition);
    CResData data;
    ASSERT_EQ(data.Load("page.xrs"), 1);
    platform::WindowClass wc;
    wc.name = "TransparentXvfbBelow";
    wc.proc = &BelowProc;
    const ATOM atom = platform::RegisterWindowClass(wc);
    ASSERT_NE(atom, 0);
    g_below.clear();
    {
        CDialog dialog;
        ASSERT_EQ(dialog.Create(&data, kPageId, RecordCall, 0, nullptr), 1);
        auto* area = dynamic_cast<CTransparent*>(dialog.GetCtrl(kArea));
        ASSERT_NE(area, nullptr);
        HWND main = sglb->mainWindow;
        HWND below = platform::CreateWindowEx(0, "TransparentXvfbBelow", "", platform::WS_CHILD, 0, 0, 1, 1, main, 9,
                                              nullptr);
        ASSERT_NE(below, nullptr);
        area->SetBrowser(below, true, true);
        const std::string window = AwaitOwnWindow();
        ASSERT_FALSE(window.empty()) << "the window never showed";

        // The area lies at (110, 120) of the client area: the pointer over it
        // is still the program's pointer.
        ASSERT_EQ(PointerTo(window, 150, 170), "");
        long x = 0, y = 0;
        ASSERT_TRUE(FramesUntil([&] {
            glb->mouse->GetState(&x, &y, nullptr, nullptr);
            return x == 150 && y == 170;
        })) << x << ", " << y;

        ASSERT_EQ(Xdotool("click 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return Called(XGUI_RELEASED, kPageId, kArea); }))
            << ::testing::PrintToString(Calls());
        EXPECT_TRUE(g_below.empty());

        area->EnableMouseClickButton(true);
        Calls().clear();
        ASSERT_EQ(Xdotool("click 1"), "");
        ASSERT_TRUE(FramesUntil([&] { return g_below.size() == 2; })) << g_below.size();
        EXPECT_FALSE(Called(XGUI_RELEASED, kPageId, kArea));
        platform::DestroyWindow(below);
        dialog.Destroy();
    }
    platform::UnregisterWindowClass(atom, nullptr);
    data.Free();
}
