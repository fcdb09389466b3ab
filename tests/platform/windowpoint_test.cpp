// What the window layer tells about places and keys: the window under a
// point of the screen, screen points in a client area, the work area, the
// focus, and the keys held with their sides and the lock toggles.
#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "platform/window.h"
#include "platform/windowbackend.h"

namespace {

using namespace platform;

// Adds nothing to the default handling, as these tests ask the window layer for its state and not
// what a procedure received.
LRESULT Quiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

class WindowPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowBackend(WindowBackend::Memory);
        WindowClass wc;
        wc.name = "WindowPointTest";
        wc.proc = &Quiet;
        atom = RegisterWindowClass(wc);
        ASSERT_NE(atom, 0);
    }
    void TearDown() override {
        // Windows are listed in the order made, a parent before its child, so a child may already
        // be gone with its parent when its turn comes.
        for (HWND w : made) {
            if (IsWindow(w)) DestroyWindow(w);
        }
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterWindowClass(atom, nullptr);
        // Puts the default screen back, as the work area test sets one of 640 by 480 that later
        // tests would otherwise see.
        SetMemoryScreen(MemoryScreen());
    }
    // The position is on the screen for a top-level window and within the parent for a child. Each
    // window made is remembered for TearDown.
    HWND Make(int x, int y, int w, int h, HWND parent = nullptr, bool shown = true) {
        HWND window = CreateWindowEx(0, "WindowPointTest", "", parent ? WS_CHILD : WS_POPUP, x, y, w, h, parent,
                                     nullptr);
        if (shown) ShowWindow(window, SW_SHOW);
        made.push_back(window);
        return window;
    }
    static HWND At(int x, int y) {
        POINT p;
        p.x = x;
        p.y = y;
        return WindowFromPoint(p);
    }
    ATOM atom = 0;
    std::vector<HWND> made;
};

// The right and bottom edges are outside a window: `back` spans x 100 to 399 and y 50 to 249. The
// child's place adds to its parent's, 100 + 10 and 50 + 20, so it covers 110,70 to 139,109, and
// 140,110 falls to `back` again.
TEST_F(WindowPointTest, TheWindowUnderAPointAndThePointInItsClientArea) {
    HWND back = Make(100, 50, 300, 200);
    HWND front = Make(350, 200, 100, 100);
    HWND child = Make(10, 20, 30, 40, back);
    HWND hidden = Make(0, 0, 50, 50, nullptr, false);
    EXPECT_EQ(At(100, 50), back);
    EXPECT_EQ(At(349, 249), back);
    EXPECT_EQ(At(360, 210), front) << "the topmost";
    EXPECT_EQ(At(449, 299), front);
    EXPECT_EQ(At(110, 70), child);
    EXPECT_EQ(At(139, 109), child);
    EXPECT_EQ(At(140, 110), back);
    EXPECT_EQ(At(99, 50), nullptr);
    EXPECT_EQ(At(10, 10), nullptr) << "hidden windows are not found";
    EXPECT_EQ(At(-5, -5), nullptr);
    // The point 200,100 lies within `back` and nothing else, so finding no window there shows that
    // a minimised one is passed over.
    ShowWindow(back, SW_MINIMIZE);
    EXPECT_EQ(At(200, 100), nullptr);
    static_cast<void>(hidden);

    POINT p;
    p.x = 120;
    p.y = 75;
    ASSERT_TRUE(ScreenToClient(back, &p));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 25);
    // ScreenToClient changes the point in place, so it is set anew. Against the child's corner at
    // 110,70 the same point gives 10,5.
    p.x = 120;
    p.y = 75;
    ASSERT_TRUE(ScreenToClient(child, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 5);
    EXPECT_FALSE(ScreenToClient(nullptr, &p));
}

TEST_F(WindowPointTest, TheWorkAreaIsTheMemoryScreenAndTheFocusCanBeGiven) {
    MemoryScreen screen;
    screen.width = 640;
    screen.height = 480;
    SetMemoryScreen(screen);
    RECT area{};
    ASSERT_TRUE(GetWorkArea(&area));
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 640);
    EXPECT_EQ(area.bottom, 480);
    EXPECT_FALSE(GetWorkArea(nullptr));

    // Showing a window gives it the focus, so `b` has it once both are made, and SetFocus returns
    // the window that had it before.
    HWND a = Make(0, 0, 10, 10), b = Make(0, 0, 10, 10);
    EXPECT_EQ(SetFocus(a), b) << "shown last";
    EXPECT_EQ(GetFocus(), a);
    // A handle that names no window is refused with null, and the focus stays where it was.
    EXPECT_EQ(SetFocus(reinterpret_cast<HWND>(0x7)), nullptr);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowPointTest, KeysHaveSidesAndTheLockKeysToggle) {
    HWND w = Make(0, 0, 10, 10);
    // The scan code sits in lParam from bit 16 up. Both Shift keys arrive as VK_SHIFT, and this
    // code alone marks the right one; without it the press counts as the left.
    const LPARAM right = LPARAM(kRightShiftScanCode) << 16;
    // The top bit of the short means held, hence the test for a negative value. The test takes
    // nothing from the queue, so the state has to follow the posting of a key message and not its
    // removal.
    auto down = [](int key) { return GetKeyState(key) < 0; };

    PostMessage(w, WM_KEYDOWN, VK_SHIFT, right);
    EXPECT_TRUE(down(VK_SHIFT));
    EXPECT_TRUE(down(VK_RSHIFT));
    EXPECT_FALSE(down(VK_LSHIFT));
    PostMessage(w, WM_KEYDOWN, VK_SHIFT, 0);
    PostMessage(w, WM_KEYUP, VK_SHIFT, right);
    EXPECT_TRUE(down(VK_SHIFT)) << "the left one is still held";
    EXPECT_TRUE(down(VK_LSHIFT));
    PostMessage(w, WM_KEYUP, VK_SHIFT, 0);
    EXPECT_FALSE(down(VK_SHIFT));

    // Control and Alt tell their sides by the extended flag and not by a scan code: with it the
    // right key, without it the left.
    PostMessage(w, WM_KEYDOWN, VK_CONTROL, kKeyExtended);
    PostMessage(w, WM_SYSKEYDOWN, VK_MENU, 0);
    EXPECT_TRUE(down(VK_RCONTROL));
    EXPECT_FALSE(down(VK_LCONTROL));
    EXPECT_TRUE(down(VK_LMENU));
    EXPECT_TRUE(down(VK_MENU));
    PostMessage(w, WM_KEYUP, VK_CONTROL, kKeyExtended);
    PostMessage(w, WM_SYSKEYUP, VK_MENU, 0);
    EXPECT_FALSE(down(VK_CONTROL));
    EXPECT_FALSE(down(VK_MENU));

    // Each press toggles, repeats do not; the screen's own state wins.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    PostMessage(w, WM_KEYDOWN, VK_CAPITAL, 1);
    // The top bit says the key is down and the lowest that its toggle is on. After the release
    // only the 1 is left.
    EXPECT_EQ(GetKeyState(VK_CAPITAL), short(0x8001));
    // Bit 30 says the key was down already, which marks a repeat. Were it counted as a press, the
    // toggle would be off again at the next check.
    PostMessage(w, WM_KEYDOWN, VK_CAPITAL, 1 | (LPARAM(1) << 30));
    PostMessage(w, WM_KEYUP, VK_CAPITAL, 1);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
    PostMessage(w, WM_KEYDOWN, VK_NUMLOCK, 1);
    PostMessage(w, WM_KEYUP, VK_NUMLOCK, 1);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK), 1);
    detail::NoteLockKeys(false, false);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
    EXPECT_EQ(GetKeyState(VK_NUMLOCK), 0);
    // Key codes run from 0 to 255, and one outside that range reads as neither held nor toggled.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
}

} // namespace
