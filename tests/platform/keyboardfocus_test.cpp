// Who has the keyboard on an X display without a window manager: a window
// of the SDL backend beside a window of another X client (the test's own
// connection) on a virtual X server, keys and clicks sent by xdotool.
// Xlib's macros (None, Status, ...) would spoil the project's names: its
// headers come last, and the file is compiled alone (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/windowbackend.h"
#include "tests/support/xvfb.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// SDL's video start-up opens the session bus through libdbus, which keeps a
// buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace platform;

// Where the keys go, as XGetInputFocus tells.
std::string FocusName(Display* display, Window focus, Window own) {
    if (focus == None) return "None";
    if (focus == PointerRoot) return "PointerRoot";
    if (focus == DefaultRootWindow(display)) return "root";
    if (focus == own) return "the window";
    return "another window";
}

class KeyboardFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.Start("1024x768x24")) << "Xvfb is missing or did not start";
        setenv("DISPLAY", display_.Name().c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        SetWindowBackend(WindowBackend::Sdl);
        other_ = XOpenDisplay(display_.Name().c_str());
        ASSERT_NE(other_, nullptr);
        WindowClass wc;
        wc.name = "KeyboardFocus";
        wc.proc = &DefWindowProc;
        atom_ = RegisterWindowClass(wc);
        ASSERT_NE(atom_, 0);
        // Another program's window at the left, which reports its keys.
        const Window root = DefaultRootWindow(other_);
        otherWindow_ = XCreateSimpleWindow(other_, root, 0, 0, 200, 150, 0, 0, 0);
        XSelectInput(other_, otherWindow_, KeyPressMask);
        XMapWindow(other_, otherWindow_);
        XSync(other_, False);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
        Pump();
        if (atom_) UnregisterWindowClass(atom_, nullptr);
        SetWindowBackend(WindowBackend::Memory);  // unloads SDL while the server still runs
        if (other_) XCloseDisplay(other_);
        unsetenv("DISPLAY");
        display_.Stop();
    }

    // Our window at the right, shown: its X window, or None.
    Window ShowOwnWindow() {
        window_ =
            CreateWindowEx(0, "KeyboardFocus", "keyboard focus test", WS_POPUP, 300, 0, 200, 150, nullptr, nullptr);
        if (!window_) return None;
        ShowWindow(window_, SW_SHOWDEFAULT);
        // A window comes to the screen with its first picture.
        const std::vector<uint8_t> picture(200 * 150 * 4);
        detail::PresentWindow(window_, picture.data(), 200, 150, RECT{0, 0, 200, 150});
        SDL_Window* sdl = nullptr;
        for (uint32_t id = 1; id < 1000 && !sdl; ++id) {
            SDL_Window* w = SDL_GetWindowFromID(id);
            if (w && std::string(SDL_GetWindowTitle(w)) == "keyboard focus test") sdl = w;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return None;
        own_ = info.info.x11.window;
        ownDisplay_ = info.info.x11.display;
        return own_;
    }
    void DestroyOwnWindow() {
        DestroyWindow(window_);
        window_ = nullptr;
        own_ = None;
        ownDisplay_ = nullptr;
    }

    // Where the keys go now; asked on the connection of our window while it
    // stands, so that its own requests come first.
    std::string Focus() {
        Display* display = ownDisplay_ ? ownDisplay_ : other_;
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return FocusName(display, focus, own_);
    }
    void SetFocus(Window focus) {
        XSetInputFocus(other_, focus, RevertToNone, CurrentTime);
        XSync(other_, False);
    }
    void PointerTo(int x, int y) {
        XWarpPointer(other_, None, DefaultRootWindow(other_), 0, 0, 0, 0, x, y);
        XSync(other_, False);
    }
    bool Xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

    // Delivers our window's messages until one is the message (with that
    // wParam when given): whether it came within ten seconds. The X server
    // runs beside the test; its events come when they come.
    bool Await(UINT message, WPARAM wParam = ~WPARAM{0}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            for (const MSG& m : Pump()) {
                if (m.message == message && (wParam == ~WPARAM{0} || m.wParam == wParam)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    std::vector<MSG> Pump() {
        std::vector<MSG> taken;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) taken.push_back(m);
        return taken;
    }
    // Whether the other program's window got a key press within ten seconds.
    bool OtherGotKey() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            XEvent event;
            if (XCheckWindowEvent(other_, otherWindow_, KeyPressMask, &event)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    testenv::VirtualDisplay display_;
    Display* other_ = nullptr;
    Window otherWindow_ = None;
    ATOM atom_ = 0;
    HWND window_ = nullptr;
    Window own_ = None;
    Display* ownDisplay_ = nullptr;
};

// With the keys following the pointer (PointerRoot, the X server's start,
// or the root window), our window takes the keyboard neither when it shows
// and is painted, nor when the pointer enters it, nor on a click: a key
// typed over our window is ours, one typed over the other program's window
// (Escape, which would ask to leave) is that program's. The focus stays as
// found when our window goes.
TEST_F(KeyboardFocusTest, KeysFollowingThePointerAreNeverTaken) {
    for (const char* mode : {"PointerRoot", "root"}) {
        SCOPED_TRACE(mode);
        SetFocus(std::string(mode) == "root" ? DefaultRootWindow(other_) : PointerRoot);
        ASSERT_NE(ShowOwnWindow(), None);
        ASSERT_TRUE(Await(WM_PAINT));
        EXPECT_EQ(Focus(), mode) << "shown and painted";
        PointerTo(400, 75);
        ASSERT_TRUE(Await(WM_MOUSEMOVE));
        EXPECT_EQ(Focus(), mode) << "the pointer entered";
        ASSERT_TRUE(Xdotool("click 1"));
        ASSERT_TRUE(Await(WM_LBUTTONUP));
        EXPECT_EQ(Focus(), mode) << "clicked";

        ASSERT_TRUE(Xdotool("key a"));
        EXPECT_TRUE(Await(WM_KEYDOWN, 'A')) << "a key typed over our window";
        PointerTo(100, 75);
        ASSERT_TRUE(Xdotool("key Escape"));
        EXPECT_TRUE(OtherGotKey()) << "a key typed over the other program's window";
        for (const MSG& m : Pump()) EXPECT_NE(m.message, static_cast<UINT>(WM_KEYDOWN)) << m.wParam;

        DestroyOwnWindow();
        EXPECT_EQ(Focus(), mode) << "our window went";
    }
}

// When nobody has the keyboard (None: the window that had it went) our
// window takes it as the pointer enters, and gives back the focus found
// before it came (PointerRoot) when it goes, so that keys reach the
// window under the pointer again.
TEST_F(KeyboardFocusTest, KeysNobodyHasAreTakenAndGivenBackAtTheEnd) {
    ASSERT_EQ(Focus(), "PointerRoot") << "the X server's start";
    ASSERT_NE(ShowOwnWindow(), None);
    ASSERT_TRUE(Await(WM_PAINT));
    SetFocus(None);
    PointerTo(400, 75);
    ASSERT_TRUE(Await(WM_MOUSEMOVE));
    EXPECT_EQ(Focus(), "the window");
    ASSERT_TRUE(Xdotool("key a"));
    EXPECT_TRUE(Await(WM_KEYDOWN, 'A'));

    DestroyOwnWindow();
    EXPECT_EQ(Focus(), "PointerRoot");
    PointerTo(100, 75);
    ASSERT_TRUE(Xdotool("key Escape"));
    EXPECT_TRUE(OtherGotKey()) << "a key typed over the other program's window after ours went";
}

}  // namespace
