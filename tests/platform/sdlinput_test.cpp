// Keyboard and mouse events of SDL's dummy video driver, pushed into SDL's
// queue, become the window messages the devices read.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"

namespace {

using namespace platform;

// Each test pushes hand-made SDL events, tagged with the SDL id of the fixture's window, and
// compares the messages that come out of the queue, in order. Msg holds the compared part of a
// message and can print itself when a check fails. SetUp makes the window, finds its SDL id and
// empties the queue, so messages from creation are not counted. Tests that need the receiving
// window or WM_PAINT read the queue themselves, because Take drops both.
struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Msg& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
    friend void PrintTo(const Msg& m, std::ostream* os) {
        *os << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
    }
};

class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is created, since SDL chooses its video driver when its video part
        // starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SetWindowBackend(WindowBackend::Sdl);
        WindowClass wc;
        wc.name = "SdlInput";
        wc.proc = &DefWindowProc;
        atom_ = RegisterWindowClass(wc);
        window = CreateWindowEx(0, "SdlInput", "sdl input test", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr);
        ASSERT_NE(window, nullptr) << "SDL's dummy video driver did not start";
        ShowWindow(window, SW_SHOWDEFAULT);
        // The window handle does not give SDL's id, so the ids are tried in turn until one has the
        // title passed to CreateWindowEx above. The two titles must stay the same.
        for (uint32_t id = 1; id < 1000 && !sdlId; ++id) {
            SDL_Window* w = SDL_GetWindowFromID(id);
            if (w && std::string(SDL_GetWindowTitle(w)) == "sdl input test") sdlId = id;
        }
        ASSERT_NE(sdlId, 0u);
        Take();
    }
    void TearDown() override {
        ReleaseCapture();
        // Null when a test has destroyed the window itself, or when SetUp failed before making it,
        // as TearDown runs then too.
        if (window) DestroyWindow(window);
        Take();
        UnregisterWindowClass(atom_, nullptr);
        SetWindowBackend(WindowBackend::Memory);
        unsetenv("SDL_VIDEODRIVER");
    }

    // The input messages waiting in the queue.
    std::vector<Msg> Take() {
        std::vector<Msg> out;
        MSG m;
        // The null window takes messages for any window. Those not listed below are removed as
        // well but not returned, mouse button messages among them.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            switch (m.message) {
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_CHAR:
            case WM_SETCURSOR:
            case WM_MOUSEMOVE:
            case WM_MOUSEWHEEL:
            case WM_MOUSELEAVE: out.push_back({m.message, m.wParam, m.lParam}); break;
            default: break;
            }
        }
        return out;
    }
    void Key(SDL_Keycode key, uint16_t mod = KMOD_NONE, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = sdlId;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        // SDL_PushEvent gives 1 only when the event was queued; 0 means an event filter dropped
        // it.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }

    HWND window = nullptr;
    uint32_t sdlId = 0;

private:
    ATOM atom_ = 0;
};

TEST_F(SdlInputTest, KeysAndTextBecomeKeyAndCharacterMessages) {
    Key(SDLK_LCTRL, KMOD_LCTRL);
    // With Ctrl held, V gives a key message and then the control character 0x16, which is 'V'
    // (0x56) with only its low five bits kept.
    Key(SDLK_v, KMOD_LCTRL);
    Key(SDLK_v, KMOD_LCTRL | KMOD_RALT);  // AltGr: no control character
    Key(SDLK_MUTE);                       // no Windows code: still a key
    Key(SDLK_KP_5);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = sdlId;
    // UTF-8 for three characters of 1, 3 and 4 bytes. Each becomes a single WM_CHAR with the whole
    // code point, so the last arrives as 0x1F600 and not as two surrogates.
    std::strcpy(text.text.text, "a\xE2\x82\xAC\xF0\x9F\x98\x80");
    Push(text);
    std::vector<Msg> got = Take();
    // A key that is down has the top bit of its state set, which makes the value negative.
    EXPECT_TRUE(GetKeyState(VK_LCONTROL) < 0);
    Key(SDLK_LCTRL, KMOD_NONE, false);
    // Using at(0) throws if no message came, which fails the test instead of reading past the end.
    got.push_back(Take().at(0));
    EXPECT_FALSE(GetKeyState(VK_LCONTROL) < 0);
    // Repeat count 1 in the low bits, with bits 30 and 31 set: the key was down before, and it is
    // now being released.
    const LPARAM up = 1 | (static_cast<LPARAM>(3) << 30);
    EXPECT_EQ(got, (std::vector<Msg>{{WM_KEYDOWN, VK_CONTROL, 1},
                                      {WM_KEYDOWN, 'V', 1},
                                      {WM_CHAR, 0x16, 1},
                                      {WM_KEYDOWN, 'V', 1},
                                      {WM_KEYDOWN, 0xFF, 1},
                                      {WM_KEYDOWN, 0x65, 1},
                                      {WM_CHAR, 'a', 1},
                                      {WM_CHAR, 0x20AC, 1},
                                      {WM_CHAR, 0x1F600, 1},
                                      {WM_KEYUP, VK_CONTROL, up}}));
}

TEST_F(SdlInputTest, MovesAskForTheCursorAndLeavingIsReportedOnceWhenAskedFor) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = sdlId;
    move.motion.x = 10;
    move.motion.y = 20;
    Push(move);
    // SDL copies an event when it is pushed, so the same struct can be changed and pushed again.
    // The window is 64 wide, so x = 70 gives HTNOWHERE in the cursor message, yet the move is
    // still delivered.
    move.motion.x = 70;  // beyond the right edge
    Push(move);
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.windowID = sdlId;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    Push(leave);  // nobody asked
    const WPARAM w = reinterpret_cast<WPARAM>(window);
    EXPECT_EQ(Take(), (std::vector<Msg>{{WM_SETCURSOR, w, MakeLParam(HTCLIENT, WM_MOUSEMOVE)},
                                         {WM_MOUSEMOVE, 0, MakeLParam(10, 20)},
                                         {WM_SETCURSOR, w, MakeLParam(HTNOWHERE, WM_MOUSEMOVE)},
                                         {WM_MOUSEMOVE, 0, MakeLParam(70, 20)}}));

    TRACKMOUSEEVENT request;
    request.flags = TME_LEAVE;
    request.window = window;
    EXPECT_TRUE(TrackMouseEvent(request));
    // One request covers one leave: of these two events only the first gives a message.
    Push(leave);
    Push(leave);
    EXPECT_EQ(Take(), (std::vector<Msg>{{WM_MOUSELEAVE, 0, 0}}));
    // A handle that belongs to no window is refused, and so is a request without TME_LEAVE.
    request.window = reinterpret_cast<HWND>(0x7);
    EXPECT_FALSE(TrackMouseEvent(request));
    request.window = window;
    request.flags = 0;
    EXPECT_FALSE(TrackMouseEvent(request));
}

TEST_F(SdlInputTest, PointerOverAChildWindowGoesToIt) {
    // The child covers x 20 to 39 and y 10 to 29 of its parent, and the points below are chosen
    // around those edges.
    HWND child = CreateWindowEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE, 20, 10, 20, 20, window, 1000, nullptr);
    ASSERT_NE(child, nullptr);
    for (uint32_t id = 1; id < 1000; ++id) {  // the screen shows no window for it
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w) {
            EXPECT_EQ(std::string(SDL_GetWindowTitle(w)), "sdl input test");
        }
    }
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = sdlId;
    move.motion.x = 25;
    move.motion.y = 15;
    Push(move);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = sdlId;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 5;  // beside it
    button.button.y = 5;
    Push(button);
    // The child's last pixel. Positions arrive relative to the receiving window, so 39,29 becomes
    // 19,19, just as the move to 25,15 becomes 5,5.
    button.button.x = 39;
    button.button.y = 29;
    Push(button);
    std::vector<std::pair<HWND, Msg>> got;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // The receiving window is recorded with each message. wParam is replaced by 0, so the
        // button state it carries is not compared.
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONDOWN) got.push_back({m.hwnd, {m.message, 0, m.lParam}});
    }
    EXPECT_EQ(got, (std::vector<std::pair<HWND, Msg>>{{child, {WM_MOUSEMOVE, 0, MakeLParam(5, 5)}},
                                                      {window, {WM_LBUTTONDOWN, 0, MakeLParam(5, 5)}},
                                                      {child, {WM_LBUTTONDOWN, 0, MakeLParam(19, 19)}}}));
}

TEST_F(SdlInputTest, WheelNotchesBecomeMultiplesOf120) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = sdlId;
    wheel.wheel.y = 2;
    Push(wheel);
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Push(wheel);
    std::vector<Msg> got = Take();
    ASSERT_EQ(got.size(), 2u);
    // The notches are in the high word as a signed number. Without the cast, -120 would read as
    // 65416. Two notches give 240, and one with the flipped direction gives -120.
    EXPECT_EQ(static_cast<int16_t>(got[0].wParam >> 16), 240);
    EXPECT_EQ(static_cast<int16_t>(got[1].wParam >> 16), -120);
}

TEST_F(SdlInputTest, CaptureCursorCountAndMousePresence) {
    EXPECT_EQ(GetCapture(), nullptr);
    // SetCapture returns the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(0x7)), window);  // no such window: unchanged
    EXPECT_EQ(GetCapture(), window);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    SetCapture(window);
    DestroyWindow(window);
    // Cleared so that TearDown does not destroy the window a second time.
    window = nullptr;
    EXPECT_EQ(GetCapture(), nullptr);

    // ShowCursor returns a running count, and the cursor is hidden while it is below 0. The second
    // call brings the count back to 0, so the cursor is left shown for later tests.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(GetSystemMetrics(SM_MOUSEPRESENT), 1);
}

// The screen lost the window's picture (another window over it went): its
// whole client area is to be painted again, and WM_PAINT comes for it.
TEST_F(SdlInputTest, AnExposedWindowIsPaintedWhole) {
    // Clears any painting still due from creation, so that the one WM_PAINT counted below comes
    // from the exposed event.
    ValidateRect(window, nullptr);
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.windowID = sdlId;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    Push(exposed);
    int paints = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) paints += m.message == WM_PAINT && m.hwnd == window;
    EXPECT_EQ(paints, 1);
    PAINTSTRUCT paint;
    // The loop above only counted the message and painted nothing, so the area is still due and
    // BeginPaint reports it: the whole 64 by 48 client area.
    ASSERT_NE(BeginPaint(window, &paint), nullptr);
    EXPECT_EQ(std::vector<int32_t>({paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom}),
              std::vector<int32_t>({0, 0, 64, 48}));
    EndPaint(window, &paint);
}

} // namespace
