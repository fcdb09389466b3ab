/*
 * Drives the window layer through its message queue, default procedure, show states, class
 * registry, SDL backend and message box. The fixture makes a fresh 4 by 3 window on the memory
 * backend for each test, and its procedure records what reaches it in a global list. The SDL and
 * message box tests set the backend and environment variables themselves and put them back at the
 * end, because both are shared by the whole process.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "platform/error.h"
#include "platform/thread.h"

namespace {

using namespace platform;

// Holds messages in the order the procedure got them. It is global because a plain window
// procedure has no link to the fixture, so SetUp has to empty it before each test.
std::vector<UINT> g_windowSeen;
// The 42 for WM_USER is a value the tests can recognise: seeing it come out of DispatchMessage
// shows that the procedure's own result was passed back.
LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_windowSeen.push_back(message);
    return message == WM_USER ? 42 : DefWindowProc(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetWindowBackend(WindowBackend::Memory);
        // Cleared before the window is made, so a message delivered during creation would show up
        // in the list too.
        g_windowSeen.clear();
        WindowClass wc;
        wc.name = "WindowTest";
        wc.proc = &RecordingWindowProc;
        wc.background = ClassBackground::Black;
        atom = RegisterWindowClass(wc);
        ASSERT_NE(atom, 0);
        window = CreateWindowEx(0, "WindowTest", "title", WS_POPUP, 0, 0, 4, 3, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // A test may have destroyed the window already, as the WM_CLOSE one does.
        if (IsWindow(window)) DestroyWindow(window);
        MSG m;
        // The queue belongs to the thread and outlives the test. A thread message such as WM_USER
        // + 2 has no window to go with, and would otherwise be counted by a later test's
        // PendingMessageCount.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        UnregisterWindowClass(atom, nullptr);
    }
    // A failed ASSERT in SetUp skips the test body but not TearDown, so both members need values
    // that TearDown can meet before anything was made.
    ATOM atom = 0;
    HWND window = nullptr;
};

TEST_F(WindowTest, MessagesQueueInOrderAndDispatchToTheProcedure) {
    PostMessage(window, WM_USER, 1, 2);
    PostMessage(nullptr, WM_USER + 1, 0, 0);  // a thread message
    PostMessage(window, WM_PAINT, 0, 0);
    EXPECT_EQ(PendingMessageCount(), 3u);

    MSG m;
    // The filter reaches past two earlier messages to the third. As nothing is removed, the
    // unfiltered call that follows still gets WM_USER first.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));  // filtered, left in place
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, window);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    EXPECT_EQ(DispatchMessage(&m), 42);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(DispatchMessage(&m), 0);  // thread messages reach no procedure
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // WM_PAINT was taken from the queue but not dispatched, and the thread message has no window,
    // so one entry is all the procedure may have seen.
    EXPECT_EQ(g_windowSeen, std::vector<UINT>{WM_USER});
}

TEST_F(WindowTest, OtherThreadsPostIntoTheWindowsQueue) {
    // Taken before the thread starts: inside the lambda the same call would give the other
    // thread's id, and the message would land in the wrong queue.
    uint32_t self = CurrentThreadId();
    std::thread([&] {
        PostMessage(window, WM_USER, 7, 0);
        PostThreadMessage(self, WM_USER + 2, 0, 0);
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));  // its own queue is empty
    }).join();
    // One message came by way of the window and one by way of the thread id, and both wait in the
    // queue of the thread that made the window.
    EXPECT_EQ(PendingMessageCount(), 2u);
}

TEST_F(WindowTest, DefaultProcedureAndDestruction) {
    EXPECT_EQ(SendMessage(window, WM_ERASEBKGND, 0, 0), 1);  // black background
    PostMessage(window, WM_USER, 0, 0);
    // The procedure passes WM_CLOSE on to DefWindowProc, which destroys the window. The WM_USER
    // posted just before must then vanish undelivered.
    EXPECT_EQ(SendMessage(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PendingMessageCount(), 0u);  // its messages went with it
    // Sending to a window that is gone gives 0 rather than the procedure's 42.
    EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
}

TEST_F(WindowTest, ShowStatesAndFocus) {
    WindowPlacement p;
    ASSERT_TRUE(GetWindowPlacement(window, &p));
    EXPECT_EQ(p.showCmd, SW_HIDE);
    // The result tells whether the window was visible before the call: false here as it starts
    // hidden, true for SW_RESTORE below because a minimised window still counts as visible.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_SHOW);  // stays minimised
    EXPECT_TRUE(IsIconic(window));
    EXPECT_TRUE(ShowWindow(window, SW_RESTORE));
    ASSERT_TRUE(GetWindowPlacement(window, &p));
    EXPECT_EQ(p.showCmd, SW_SHOWNORMAL);
    int w = 0, h = 0;
    EXPECT_TRUE(GetClientSize(window, &w, &h));
    // Checks both sizes in one number: 4 * 10 + 3 = 43.
    EXPECT_EQ(w * 10 + h, 43);
    EXPECT_EQ(GetWindowThreadId(window), CurrentThreadId());
}

TEST_F(WindowTest, ClassesAreUniqueAndNeeded) {
    WindowClass again;
    again.name = "WindowTest";
    again.proc = &RecordingWindowProc;
    // A taken name gives atom 0 and leaves the first registration alone, so the fixture's window
    // and TearDown go on working.
    EXPECT_EQ(RegisterWindowClass(again), 0);
    EXPECT_EQ(GetLastError(), EEXIST);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ENOENT);
    WindowClass noProc;
    noProc.name = "X";
    EXPECT_EQ(RegisterWindowClass(noProc), 0);
}

// SDL's dummy video driver: a real SDL window without a display.
TEST(SdlWindowTest, DummyDriverMakesRealWindows) {
    // SDL picks its video driver when its video part starts, so the variable has to be set before
    // the window is made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SetWindowBackend(WindowBackend::Sdl);
    WindowClass wc;
    wc.name = "SdlDummy";
    wc.proc = &DefWindowProc;
    ATOM atom = RegisterWindowClass(wc);
    HWND window = CreateWindowEx(0, "SdlDummy", "dummy", WS_POPUP, 0, 0, 32, 16, nullptr, nullptr);
    // The ASSERT below leaves the function when there is no window, so the class has to be
    // unregistered ahead of it.
    if (!window) UnregisterWindowClass(atom, nullptr);
    ASSERT_NE(window, nullptr) << "SDL's dummy video driver is not available";
    EXPECT_EQ(GetWindowBackend(), WindowBackend::Sdl);
    ShowWindow(window, SW_SHOWDEFAULT);
    PostMessage(window, WM_USER, 0, 0);
    MSG m;
    // The filter picks out the posted message whatever else showing the window has put in the
    // queue.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));  // SDL's events are pumped first
    SetArrowCursor();
    // System cursors reach SDL; the dummy driver may have none to show.
    HCURSOR hand = static_cast<HCURSOR>(LoadImageW(nullptr, MakeIntResourceW(IDC_HAND), IMAGE_CURSOR, 0, 0, LR_SHARED));
    ASSERT_NE(hand, nullptr);
    SetCursor(hand);
    // SetCursor returns the cursor set before, which shows that the hand had been taken.
    EXPECT_EQ(SetCursor(nullptr), hand);
    EXPECT_TRUE(DestroyWindow(window));
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    UnregisterWindowClass(atom, nullptr);
    SetWindowBackend(WindowBackend::Memory);
    EXPECT_EQ(GetWindowBackend(), WindowBackend::Automatic);
    unsetenv("SDL_VIDEODRIVER");
}

// Without a screen a message box is a line on standard error; so it is
// when SDL's box cannot be shown (the dummy driver with no display).
TEST(MessageBoxTest, WithoutAScreenTheTextGoesToStandardError) {
    SetWindowBackend(WindowBackend::Memory);
    testing::internal::CaptureStderr();
    ShowMessageBox("Update error", "Unable to update file a.dll (Is file readonly?)", MessageBoxIcon::Information);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Update error: Unable to update file a.dll (Is file readonly?)\n");

    // Copied into strings because the pointer getenv returns may no longer be valid once the
    // environment is changed.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SetWindowBackend(WindowBackend::Automatic);
    testing::internal::CaptureStderr();
    ShowMessageBox("Information", "two\nlines", MessageBoxIcon::Warning);
    // The line break inside the text is kept as it is, and one more ends the message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Information: two\nlines\n");
    unsetenv("SDL_VIDEODRIVER");
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    SetWindowBackend(WindowBackend::Memory);
}

} // namespace
