// Child windows of the memory backend: pointer input routed to the topmost
// visible child, the built-in "BUTTON" class, replaced procedures and user
// data, and window captures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"

namespace {

using namespace platform;

struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen& o) const {
        return window == o.window && message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.window << " " << s.message << " " << s.wParam << " " << s.lParam << "}";
}

std::vector<Seen> g_seen;
LRESULT Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SIZE) g_seen.push_back({window, message, wParam, lParam});
    return DefWindowProc(window, message, wParam, lParam);
}

class ChildWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowBackend(WindowBackend::Memory);
        WindowClass wc;
        wc.name = "ChildWindowTest";
        wc.proc = &Recording;
        atom = RegisterWindowClass(wc);
        ASSERT_NE(atom, 0);
        main = CreateWindowEx(0, "ChildWindowTest", "main", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr);
        ASSERT_NE(main, nullptr);
        // A window of another program below, a button above it.
        below = CreateWindowEx(0, "ChildWindowTest", "", WS_CHILD | WS_VISIBLE, 10, 20, 80, 40, main, 7, nullptr);
        button = CreateWindowEx(0x20, "BUTTON", "", WS_CHILD | BS_NOTIFY | BS_OWNERDRAW, 10, 20, 80, 40, main, 1000,
                                nullptr);
        ASSERT_NE(below, nullptr);
        ASSERT_NE(button, nullptr);
        g_seen.clear();
    }
    void TearDown() override {
        if (IsWindow(main)) DestroyWindow(main);
        Deliver();
        UnregisterWindowClass(atom, nullptr);
        ReleaseCapture();
    }
    // Runs the queue, as a message loop does.
    static void Deliver() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    std::vector<Seen> Take() {
        Deliver();
        std::vector<Seen> out;
        out.swap(g_seen);
        return out;
    }
    void Click(int x, int y) {
        PostMouseInput(main, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        PostMouseInput(main, WM_LBUTTONUP, 0, x, y);
    }

    ATOM atom = 0;
    HWND main = nullptr;
    HWND below = nullptr;
    HWND button = nullptr;
};

TEST_F(ChildWindowTest, PointerInputGoesToTheTopmostVisibleChildUnderIt) {
    EXPECT_EQ(GetParent(button), main);
    EXPECT_FALSE(IsWindowVisible(button));  // no WS_VISIBLE
    EXPECT_FALSE(IsWindowVisible(below));   // its parent is not shown yet
    ShowWindow(main, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(below));
    EXPECT_EQ(GetFocus(), main);

    PostMouseInput(main, WM_MOUSEMOVE, 0, 15, 30);  // over the shown child only
    PostMouseInput(main, WM_MOUSEMOVE, 0, 9, 30);   // beside it
    EXPECT_EQ(Take(), (std::vector<Seen>{{below, WM_MOUSEMOVE, 0, MakeLParam(5, 10)},
                                         {main, WM_MOUSEMOVE, 0, MakeLParam(9, 30)}}));

    ShowWindow(button, SW_SHOW);  // the younger child lies on top
    EXPECT_EQ(GetFocus(), main);  // child windows are not activated
    Click(89, 59);
    auto seen = Take();
    ASSERT_EQ(seen.size(), 1u);  // the button's click reached its parent
    EXPECT_EQ(seen[0], (Seen{main, WM_COMMAND, 1000, reinterpret_cast<LPARAM>(button)}));

    // Below the button in the z-order, then hidden: the other child gets it.
    ASSERT_TRUE(SetWindowPos(below, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    PostMouseInput(main, WM_MOUSEMOVE, 0, 15, 30);
    ASSERT_TRUE(SetWindowPos(below, button, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    PostMouseInput(main, WM_MOUSEMOVE, 0, 15, 30);
    ShowWindow(button, SW_HIDE);
    PostMouseInput(main, WM_LBUTTONDOWN, MK_LBUTTON, 15, 30);
    EXPECT_EQ(Take(), (std::vector<Seen>{{below, WM_MOUSEMOVE, 0, MakeLParam(5, 10)},
                                         {below, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 10)}}));
}

TEST_F(ChildWindowTest, ButtonClicksOnlyWhenReleasedOverIt) {
    ShowWindow(main, SW_SHOW);
    ShowWindow(button, SW_SHOW);

    // Released outside: the button holds the pointer, so the release is its
    // own, and it ends the press without a click.
    PostMouseInput(main, WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
    Deliver();
    EXPECT_EQ(GetCapture(), button);
    PostMouseInput(main, WM_LBUTTONUP, 0, 150, 30);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(GetCapture(), nullptr);

    // A release without a press is no click; the parent's own clicks stay its own.
    PostMouseInput(main, WM_LBUTTONUP, 0, 20, 30);
    Click(150, 30);
    EXPECT_EQ(Take(), (std::vector<Seen>{{main, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(150, 30)},
                                         {main, WM_LBUTTONUP, 0, MakeLParam(150, 30)}}));

    // Moved and sized as a child: its place is in the parent's client area.
    ASSERT_TRUE(SetWindowPos(button, nullptr, 100, 50, 10, 10, SWP_NOZORDER));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(button, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 60);
    Click(105, 55);
    Click(20, 30);  // where it was: the child below
    auto seen = Take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, WM_COMMAND);
    EXPECT_EQ(seen[1], (Seen{below, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10)}));
}

LRESULT g_lastUserData = 0;
WNDPROC g_buttonProc = nullptr;
LRESULT Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_lastUserData = GetWindowLongPtr(window, GWLP_USERDATA);
    if (message == WM_USER) return 5;
    return CallWindowProc(g_buttonProc, window, message, wParam, lParam);
}

TEST_F(ChildWindowTest, ProcedureAndUserDataArePointerSized) {
    static int marker;
    const intptr_t data = reinterpret_cast<intptr_t>(&marker);
    EXPECT_EQ(SetWindowLongPtr(button, GWLP_USERDATA, data), 0);
    EXPECT_EQ(GetWindowLongPtr(button, GWLP_USERDATA), data);
    EXPECT_EQ(GetWindowLongPtr(button, GWLP_ID), 1000);

    g_buttonProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&Subclass)));
    ASSERT_NE(g_buttonProc, nullptr);
    EXPECT_EQ(GetWindowLongPtr(button, GWLP_WNDPROC), reinterpret_cast<intptr_t>(&Subclass));
    EXPECT_EQ(SetWindowLongPtr(button, GWLP_WNDPROC, 0), 0);  // a window keeps a procedure
    EXPECT_EQ(SendMessage(button, WM_USER, 0, 0), 5);
    EXPECT_EQ(g_lastUserData, data);

    // The kept procedure still clicks.
    ShowWindow(main, SW_SHOW);
    ShowWindow(button, SW_SHOW);
    Click(20, 30);
    auto seen = Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_COMMAND);

    EXPECT_EQ(SetWindowLongPtr(nullptr, GWLP_USERDATA, 1), 0);
    EXPECT_EQ(GetWindowLongPtr(button, 99), 0);
}

TEST_F(ChildWindowTest, DestroyingTheParentDestroysItsChildren) {
    ShowWindow(button, SW_SHOW);
    PostMouseInput(main, WM_LBUTTONDOWN, MK_LBUTTON, 20, 30);
    Deliver();
    ASSERT_EQ(GetCapture(), button);
    ASSERT_TRUE(DestroyWindow(main));
    EXPECT_FALSE(IsWindow(button));
    EXPECT_FALSE(IsWindow(below));
    EXPECT_EQ(GetCapture(), nullptr);
    // A child needs an existing parent.
    EXPECT_EQ(CreateWindowEx(0, "BUTTON", "", WS_CHILD, 0, 0, 1, 1, main, 1, nullptr), nullptr);
}

TEST_F(ChildWindowTest, CaptureGivesThePaintedPictureBottomUp) {
    std::vector<uint8_t> bits;
    int width = 0, height = 0;
    EXPECT_FALSE(CaptureWindow(below, bits, width, height));  // nothing painted
    EXPECT_FALSE(CaptureWindow(nullptr, bits, width, height));

    // Paint a 2 x 2 picture, top row blue-ish, into the child's top-left corner.
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels);
    ASSERT_NE(dib, nullptr);
    const uint8_t top[8] = {1, 2, 3, 4, 5, 6, 7, 8}, bottom[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    std::memcpy(pixels, top, 8);
    std::memcpy(static_cast<uint8_t*>(pixels) + 8, bottom, 8);
    SelectObject(memory, dib);
    HDC dc = GetDC(below);
    ASSERT_TRUE(BitBlt(dc, 0, 0, 2, 2, memory, 0, 0, SRCCOPY));
    ReleaseDC(below, dc);
    DeleteDC(memory);
    DeleteObject(dib);

    ASSERT_TRUE(CaptureWindow(below, bits, width, height));
    ASSERT_EQ(width, 80);
    ASSERT_EQ(height, 40);
    ASSERT_EQ(bits.size(), 80u * 40u * 4u);
    const size_t lastRow = 39u * 80u * 4u, rowAbove = 38u * 80u * 4u;
    EXPECT_EQ(std::vector<uint8_t>(bits.begin() + lastRow, bits.begin() + lastRow + 8),
              std::vector<uint8_t>(top, top + 8));
    EXPECT_EQ(std::vector<uint8_t>(bits.begin() + rowAbove, bits.begin() + rowAbove + 8),
              std::vector<uint8_t>(bottom, bottom + 8));
    EXPECT_EQ(bits[0], 0);  // the bottom row, unpainted
}

TEST_F(ChildWindowTest, HollowBrushIsAStockObject) {
    EXPECT_NE(GetStockObject(NULL_BRUSH), nullptr);
    EXPECT_EQ(GetStockObject(NULL_BRUSH), GetStockObject(NULL_BRUSH));
    EXPECT_EQ(GetStockObject(0), nullptr);
    EXPECT_FALSE(DeleteObject(GetStockObject(NULL_BRUSH)));
}

} // namespace
