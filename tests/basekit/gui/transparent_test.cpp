// The transparent control on the GUI test bench: its click catcher over a
// window laid under it, the main window's messages it answers, the copy of
// the window's picture and how the control draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/gui/controls/transparent.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using namespace platform;

std::vector<UINT> g_browserSeen;
LRESULT BrowserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_browserSeen.push_back(message);
    return DefWindowProc(window, message, wParam, lParam);
}

// The button messages the window below received.
std::vector<UINT> BrowserButtons() {
    std::vector<UINT> out;
    for (UINT m : g_browserSeen) {
        if (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONUP) out.push_back(m);
    }
    return out;
}

// Records the pointer moves the main window receives.
class MoveProbe : public CWinMsg {
public:
    MoveProbe() { RegisterWinMsg(this, WM_MOUSEMOVE); }
    long WinMsgHandler(HWND, unsigned, WPARAM, LPARAM lParam) override {
        moves.push_back(lParam);
        return 0;
    }
    std::vector<LPARAM> moves;
};

class TransparentTest : public controltest::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        main = sglb->mainWindow;
        WindowClass wc;
        wc.name = "TransparentTestBrowser";
        wc.proc = &BrowserProc;
        atom = RegisterWindowClass(wc);
        ASSERT_NE(atom, 0);
        browser = CreateWindowEx(0, "TransparentTestBrowser", "", WS_CHILD, 0, 0, 10, 10, main, 77, nullptr);
        ASSERT_NE(browser, nullptr);
        g_browserSeen.clear();
    }
    void TearDown() override {
        if (IsWindow(browser)) DestroyWindow(browser);
        UnregisterWindowClass(atom, nullptr);
        ControlTest::TearDown();
    }
    // The control at (20, 30) of the window, 120 x 80: at (120, 80) of the
    // main window.
    void Make(CTransparent& t) {
        ASSERT_EQ(t.Create(20, 30, 120, 80, 0, &window), 1);
        window.AddCntrl(&t, 0);
    }
    // Pointer input where the screen would deliver it, then the frame's
    // messages.
    void Input(UINT message, int x, int y) {
        PostMouseInput(main, message, message == WM_LBUTTONDOWN ? WPARAM(MK_LBUTTON) : WPARAM(0), x, y);
        Pump();
    }
    void Click(int x, int y) {
        Input(WM_LBUTTONDOWN, x, y);
        Input(WM_LBUTTONUP, x, y);
    }
    static RECT RectOf(HWND w) {
        RECT r{0, 0, 0, 0};
        GetWindowRect(w, &r);
        RECT main{0, 0, 0, 0};
        GetWindowRect(sglb->mainWindow, &main);
        return RECT{r.left - main.left, r.top - main.top, r.right - main.left, r.bottom - main.top};
    }
    static std::vector<int> Corners(HWND w) {
        RECT r = RectOf(w);
        return {r.left, r.top, r.right, r.bottom};
    }
    // Paints the browser window one colour (blue, green, red bytes).
    void PaintBrowser(uint8_t b, uint8_t g, uint8_t r) {
        RECT area = RectOf(browser);
        const int width = area.right - area.left, height = area.bottom - area.top;
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits);
        ASSERT_NE(dib, nullptr);
        auto* p = static_cast<uint8_t*>(bits);
        for (int i = 0; i < width * height; ++i) {
            p[i * 4] = b;
            p[i * 4 + 1] = g;
            p[i * 4 + 2] = r;
            p[i * 4 + 3] = 0;
        }
        SelectObject(memory, dib);
        HDC dc = GetDC(browser);
        EXPECT_TRUE(BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY));
        ReleaseDC(browser, dc);
        DeleteDC(memory);
        DeleteObject(dib);
    }
    static Rgba PixelOf(const CTransparent& t, int x, int y) {
        Rgba c(0, 0, 0, 0);
        t.GetImage()->GetPixel(x, y, c);
        return c;
    }

    HWND main = nullptr;
    HWND browser = nullptr;
    ATOM atom = 0;
};

TEST_F(TransparentTest, ClicksOverTheWindowLaidUnderItReachTheOwner) {
    CTransparent t;
    Make(t);
    HWND catcher = t.GetCatcher();
    ASSERT_NE(catcher, nullptr);
    EXPECT_EQ(t.GetID(), 1004);
    EXPECT_EQ(GetParent(catcher), main);
    EXPECT_EQ(GetWindowLongPtr(catcher, GWLP_ID), 1000);
    EXPECT_EQ(GetWindowLong(catcher, GWL_STYLE), 0x4000400B);
    EXPECT_EQ(Corners(catcher), (std::vector<int>{120, 80, 240, 160}));
    EXPECT_FALSE(IsWindowVisible(catcher));

    t.SetBrowser(browser, true, true);
    EXPECT_EQ(Corners(browser), (std::vector<int>{120, 80, 240, 160}));
    EXPECT_TRUE(IsWindowVisible(browser));
    EXPECT_TRUE(IsWindowVisible(catcher));

    MoveProbe probe;
    Input(WM_MOUSEMOVE, 130, 95);  // over the catcher: handed on to the main window
    EXPECT_EQ(probe.moves, (std::vector<LPARAM>{MakeLParam(130, 95)}));
    Click(130, 95);
    EXPECT_EQ(Calls(), (std::vector<testenv::GuiCall>{{2, kWindowId, 1004, 0, nullptr}}));
    EXPECT_TRUE(BrowserButtons().empty());

    // Pressed over it, released outside: no click.
    Input(WM_LBUTTONDOWN, 130, 95);
    Input(WM_LBUTTONUP, 300, 300);
    EXPECT_TRUE(Calls().empty());

    // A modal window takes the clicks.
    CWindow modal;
    ASSERT_EQ(modal.Create("", 8, 500, 400, 50, 50, XWIN_MODAL), 1);
    Add(&modal);
    Calls();
    Click(130, 95);
    EXPECT_EQ(Calls(), (std::vector<testenv::GuiCall>{}));
    Manager().RemoveWindow(&modal);
    modal.Destroy();

    // With the catcher hidden the click goes to the window below.
    t.EnableMouseClickButton(true);
    Click(130, 95);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(BrowserButtons(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    t.EnableMouseClickButton(false);
    Click(130, 95);
    EXPECT_EQ(Calls().size(), 1u);

    t.SetBrowser(browser, false, false);
    EXPECT_FALSE(IsWindowVisible(browser));
    EXPECT_FALSE(IsWindowVisible(catcher));
}

TEST_F(TransparentTest, OnlyItsOwnCatcherClicksIt) {
    CTransparent a, b;
    Make(a);
    ASSERT_EQ(b.Create(200, 30, 50, 50, 0, &window), 1);
    window.AddCntrl(&b, 0);
    b.SetID(1005);
    a.SetBrowser(browser, true, true);
    ShowWindow(b.GetCatcher(), SW_SHOW);
    Click(130, 95);
    EXPECT_EQ(Calls(), (std::vector<testenv::GuiCall>{{2, kWindowId, 1004, 0, nullptr}}));

    // The hollow brush for its catcher, the default for other buttons.
    EXPECT_EQ(SendMessage(main, WM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(a.GetCatcher())),
              reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(SendMessage(main, WM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(browser)), 0);
}

TEST_F(TransparentTest, TheMainWindowsSizeMovesTheWindowsButNotTheCatcherOffset) {
    CTransparent t;
    Make(t);
    t.SetBrowser(browser, true, true);
    ASSERT_EQ(t.SetPos(40, 40), 1);
    window.SetPos(0, 0);

    SendMessage(main, WM_SIZE, SIZE_MINIMIZED, 0);  // moves nothing
    EXPECT_EQ(Corners(browser), (std::vector<int>{120, 80, 240, 160}));

    // A client area larger than the renderer's picture centres it.
    ASSERT_TRUE(SetWindowPos(main, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(Corners(browser), (std::vector<int>{140, 90, 260, 170}));
    EXPECT_EQ(Corners(t.GetCatcher()), (std::vector<int>{140, 90, 260, 170}));

    // The pointer over the catcher is still reported with the offset fixed at
    // creation.
    MoveProbe probe;
    Input(WM_MOUSEMOVE, 150, 100);
    EXPECT_EQ(probe.moves, (std::vector<LPARAM>{MakeLParam(130, 90)}));

    // Without a main window nothing moves.
    HWND saved = sglb->mainWindow;
    sglb->mainWindow = nullptr;
    t.SetBrowser(browser, true, true);
    sglb->mainWindow = saved;
    EXPECT_TRUE(Logged("CTransparent::MoveWindows: Screen not ready."));
}

TEST_F(TransparentTest, CopiesTheWindowsPictureAtMostEveryOtherSecond) {
    CTransparent t;
    Make(t);
    EXPECT_EQ(PixelOf(t, 0, 0), Rgba(100, 100, 100, 100));
    t.DoCopyImage();  // no window: the image stays
    t.SetBrowser(browser, true, true);
    clock.SetWall(1750000000, 0);
    t.DoCopyImage();  // nothing painted into it yet
    EXPECT_EQ(PixelOf(t, 0, 0), Rgba(100, 100, 100, 100));

    clock.SetWall(1800000000, 0);
    PaintBrowser(1, 2, 3);
    t.DoCopyImage();
    EXPECT_EQ(PixelOf(t, 119, 79), Rgba(3, 2, 1, 255));
    PaintBrowser(4, 5, 6);
    clock.SetWall(1800000001, 999999);  // the next whole second
    t.DoCopyImage();
    EXPECT_EQ(PixelOf(t, 0, 0), Rgba(3, 2, 1, 255));
    clock.SetWall(1800000002, 0);
    t.DoCopyImage();
    EXPECT_EQ(PixelOf(t, 0, 0), Rgba(6, 5, 4, 255));

    // Drawn as the control's picture.
    const testenv::Picture screen = Screen();
    EXPECT_EQ(screen.At(120, 80), 0xFF060504u);
    EXPECT_EQ(screen.At(239, 159), 0xFF060504u);
    EXPECT_NE(screen.At(240, 160), 0xFF060504u);
}

TEST_F(TransparentTest, CapturedBitsFillTheImageTopDown) {
    Bitmap* image = BitmapManager::Instance().Create(3, 2);
    ASSERT_NE(image, nullptr);
    // A 2 x 3 capture, bottom-up: rows 2, 1, 0 of the picture.
    const uint8_t bits[] = {20, 21, 22, 23, 24, 25, 26, 27,   // picture row 2
                            10, 11, 12, 13, 14, 15, 16, 17,   // picture row 1
                            0, 1, 2, 3, 4, 5, 6, 7};          // picture row 0
    CTransparent::CopyBits(*image, bits, 2, 3, 32);
    Rgba c;
    const struct {
        int x, y;
        Rgba colour;
    } cases[] = {
        {0, 0, Rgba(2, 1, 0, 255)},    {1, 0, Rgba(6, 5, 4, 255)},
        {0, 1, Rgba(12, 11, 10, 255)}, {1, 1, Rgba(16, 15, 14, 255)},
        {2, 0, Rgba(0, 0, 0, 0)},  // beyond the picture: untouched
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(image->GetPixel(k.x, k.y, c));
        EXPECT_EQ(c, k.colour) << k.x << "," << k.y;
    }

    // A 16-bit screen gives no picture: opaque black.
    CTransparent::CopyBits(*image, bits, 2, 3, 16);
    ASSERT_TRUE(image->GetPixel(2, 1, c));
    EXPECT_EQ(c, Rgba(0, 0, 0, 255));
    BitmapManager::Instance().Destroy(image);
}

TEST_F(TransparentTest, DrawingStatesAndSize) {
    CTransparent t;
    Make(t);
    t.SetBrowser(browser, true, true);
    g_browserSeen.clear();
    testenv::Picture screen = Screen();
    EXPECT_EQ(screen.At(120, 80), 0xFE272727u);  // the grey image laid over black (alpha 100)
    // Every draw repaints the window below at once.
    EXPECT_NE(std::find(g_browserSeen.begin(), g_browserSeen.end(), WM_PAINT), g_browserSeen.end());

    // Hidden: nothing drawn (the translucent image would darken what lies
    // there once more), the catcher hidden; released shows both again.
    t.SetState(XGUI_HIDDEN);
    EXPECT_FALSE(IsWindowVisible(t.GetCatcher()));
    EXPECT_EQ(Screen().At(120, 80), 0xFE272727u);
    t.SetState(XGUI_RELEASED);
    EXPECT_TRUE(IsWindowVisible(t.GetCatcher()));
    EXPECT_NE(Screen().At(120, 80), 0xFE272727u);
    EXPECT_EQ(t.GetState(), XGUI_RELEASED);

    // GUI messages are not taken; its input comes through the catcher.
    EXPECT_EQ(t.GuiMsgHandler(GUIMSG_MOUSE, 130, 95, 1, nullptr), MSG_NOT_HANDLED);

    ASSERT_EQ(t.SetSize(30, 20), 1);
    EXPECT_EQ(t.GetImage()->GetWidth(), 30);
    EXPECT_EQ(t.GetImage()->GetHeight(), 20);
    EXPECT_EQ(PixelOf(t, 29, 19), Rgba(100, 100, 100, 100));
    EXPECT_EQ(Corners(t.GetCatcher()), (std::vector<int>{120, 80, 150, 100}));
    CRect area;
    t.GetMouseArea(&area);
    EXPECT_EQ(area.right, 50);
    EXPECT_EQ(area.bottom, 50);

    // A clone draws an image of its own.
    std::unique_ptr<CControlBase> clone(t.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetStateBitmap(0), t.GetStateBitmap(0));
    EXPECT_EQ(clone->GetStateBitmap(0)->GetWidth(), 30);
}

} // namespace
