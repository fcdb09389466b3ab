// The windows on the screen, through SDL2: one borderless SDL window per
// window of the layer, whose events come back as the window messages. A
// plug-in of the window layer, loaded when the first window is shown, so
// programs without windows never load SDL and the display libraries.
#include <SDL.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "platform/cursor.h"
#include "platform/debugout.h"
#include "platform/plugins/x11keys.h"
#include "platform/plugins/x11windows.h"
#include "platform/windowbackend.h"

namespace platform {
namespace detail {
namespace {

// Windows' virtual-key code of a key. Keys that Windows has no code for
// get kOtherKey, outside the special keys, so that every press still
// reaches the keyboard.
constexpr WPARAM kOtherKey = 0xFF;

WPARAM VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F12 + 1 + static_cast<WPARAM>(key - SDLK_F13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + static_cast<WPARAM>(key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_LGUI: return 0x5B;
    case SDLK_RGUI: return 0x5C;
    case SDLK_APPLICATION: return 0x5D;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return kOtherKey;
    }
}

// What Windows puts into a key message's lParam to tell keys of one code
// apart: the right Shift key's scan code, and the extended-key bit of the
// right Control and Alt keys, the keypad's Enter and the navigation keys
// outside the keypad.
LPARAM KeySideFlags(SDL_Keycode key) {
    switch (key) {
    case SDLK_RSHIFT: return static_cast<LPARAM>(kRightShiftScanCode) << 16;
    case SDLK_RCTRL:
    case SDLK_RALT:
    case SDLK_KP_ENTER:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_END:
    case SDLK_HOME:
    case SDLK_LEFT:
    case SDLK_UP:
    case SDLK_RIGHT:
    case SDLK_DOWN:
    case SDLK_INSERT:
    case SDLK_DELETE:
    case SDLK_KP_DIVIDE: return kKeyExtended;
    default: return 0;
    }
}

WPARAM ButtonFlags(uint32_t state) {
    WPARAM flags = 0;
    if (state & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    return flags;
}

// Posts each code point of a UTF-8 text as one WM_CHAR; a malformed
// sequence ends the text.
void PostText(HWND window, const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return;
        c = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return;
            c = (c << 6) | (*p & 0x3F);
        }
        if (c > 0x10FFFF) return;
        PostMessage(window, WM_CHAR, c, 1);
    }
}

// Control with a letter (without Alt, which makes AltGr characters) gives
// the control characters 1 to 26, as Windows' key translation does.
WPARAM ControlCharacter(const SDL_Keysym& key) {
    if (!(key.mod & KMOD_CTRL) || (key.mod & KMOD_ALT)) return 0;
    if (key.sym < SDLK_a || key.sym > SDLK_z) return 0;
    return static_cast<WPARAM>(key.sym - SDLK_a + 1);
}

class SdlWindows : public NativeWindows {
public:
    ~SdlWindows() override {
        for (auto& kv : screens_) DropScreen(kv.second);
        for (auto& kv : windows_) {
            GiveBackKeys(kv.second, startFocus_);
            SDL_DestroyWindow(kv.second);
        }
        if (arrow_) SDL_FreeCursor(arrow_);
        for (auto& kv : systemCursors_) SDL_FreeCursor(kv.second);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    bool Create(HWND window, const std::string& title, int x, int y, int width, int height) override {
        SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                         SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
        if (!w) {
            OutputDebugString((std::string("SDL_CreateWindow failed: ") + SDL_GetError() + "\n").c_str());
            return false;
        }
        // The keyboard's focus as found before the program's windows came,
        // given back when they go.
        if (windows_.empty()) startFocus_ = FindKeyboardFocus(w);
        windows_[window] = w;
        return true;
    }

    void Destroy(HWND window) override {
        auto screen = screens_.find(window);
        if (screen != screens_.end()) {
            DropScreen(screen->second);
            screens_.erase(screen);
        }
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        GiveBackKeys(it->second, startFocus_);
        SDL_DestroyWindow(it->second);
        windows_.erase(it);
        waitingToShow_.erase(window);
    }

    // A window shown before its first picture waits for it: mapped empty,
    // it would show black (or what lay below) until its program has drawn.
    void Show(HWND window, int showCmd) override {
        SDL_Window* w = Find(window);
        if (!w) return;
        const bool minimized = showCmd == SW_MINIMIZE || showCmd == SW_SHOWMINIMIZED;
        if (showCmd == SW_HIDE || minimized) {
            waitingToShow_.erase(window);
        } else if (!screens_.count(window)) {
            waitingToShow_[window] = showCmd;
            return;
        }
        Apply(w, showCmd);
    }

    void Apply(SDL_Window* w, int showCmd) {
        const KeyboardFocus before = FindKeyboardFocus(w);
        switch (showCmd) {
        case SW_HIDE: SDL_HideWindow(w); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: SDL_ShowWindow(w); SDL_MinimizeWindow(w); break;
        case SW_SHOW: SDL_ShowWindow(w); break;
        case SW_MAXIMIZE: SDL_ShowWindow(w); SDL_MaximizeWindow(w); break;
        default: SDL_ShowWindow(w); SDL_RestoreWindow(w); break;
        }
        // Without a window manager SDL gives a window it shows the keyboard.
        // It keeps it only where no window had it, or one of ours did.
        if (!OneOfOursHas(before) && GiveBackKeys(w, before)) ForgetFocusNotices(w);
    }

    void Raise(HWND window) override {
        if (SDL_Window* w = Find(window)) SDL_RaiseWindow(w);
    }

    void SetTitle(HWND window, const std::string& title) override {
        if (SDL_Window* w = Find(window)) SDL_SetWindowTitle(w, title.c_str());
    }

    void SetSystemCursor(uint16_t id) override {
        if (id == 0) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor*& cursor = systemCursors_[id];
        if (!cursor) cursor = SDL_CreateSystemCursor(SystemCursorOf(id));
        if (cursor) SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    void SetArrowCursor() override {
        if (!arrow_) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        if (arrow_) SDL_SetCursor(arrow_);
    }

    bool GetClipboardText(std::string& text) override {
        if (!SDL_HasClipboardText()) return false;
        char* utf8 = SDL_GetClipboardText();
        if (!utf8) return false;
        text = utf8;
        SDL_free(utf8);
        return true;
    }

    bool SetClipboardText(const std::string& text) override { return SDL_SetClipboardText(text.c_str()) == 0; }

    void Pump() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Translate(e);
    }

    // The window's picture goes into one streaming texture, of which the
    // painted rectangle is updated before the whole is shown. A window
    // waiting for its first picture maps with it as its background, which
    // the X server paints as it maps the window.
    void Present(HWND window, const uint8_t* pixels, int width, int height, const RECT& painted) override {
        SDL_Window* w = Find(window);
        if (!w || width < 1 || height < 1) return;
        auto waiting = waitingToShow_.find(window);
        if (waiting != waitingToShow_.end()) {
            const int showCmd = waiting->second;
            waitingToShow_.erase(waiting);
            const bool background = X11SetFirstPicture(w, pixels, width, height);
            Apply(w, showCmd);
            PresentPicture(window, w, pixels, width, height, RECT{0, 0, width, height});
            if (background) X11ClearBackground(w);
            return;
        }
        PresentPicture(window, w, pixels, width, height, painted);
    }

    void PresentPicture(HWND window, SDL_Window* w, const uint8_t* pixels, int width, int height, const RECT& painted) {
        Screen& s = screens_[window];
        if (!s.renderer) s.renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        if (!s.renderer) return;
        if (!s.texture || s.width != width || s.height != height) {
            if (s.texture) SDL_DestroyTexture(s.texture);
            s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
            s.width = width;
            s.height = height;
            if (!s.texture) return;
            SDL_UpdateTexture(s.texture, nullptr, pixels, width * 4);
        } else {
            SDL_Rect r{painted.left, painted.top, painted.right - painted.left, painted.bottom - painted.top};
            SDL_UpdateTexture(s.texture, &r, pixels + (static_cast<size_t>(r.y) * width + r.x) * 4, width * 4);
        }
        // One texture pixel per screen pixel, from the top-left corner.
        SDL_Rect all{0, 0, width, height};
        SDL_RenderClear(s.renderer);
        SDL_RenderCopy(s.renderer, s.texture, nullptr, &all);
        SDL_RenderPresent(s.renderer);
    }

    void Resize(HWND window, int width, int height) override {
        if (SDL_Window* w = Find(window)) {
            if (!(SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED))) {
                SDL_SetWindowSize(w, width > 0 ? width : 1, height > 0 ? height : 1);
            }
        }
    }

    void Maximize(HWND window) override {
        if (SDL_Window* w = Find(window)) SDL_MaximizeWindow(w);
    }

    void SetFullScreen(HWND window, bool on) override {
        if (SDL_Window* w = Find(window)) SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    bool DesktopSize(int& width, int& height) override {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
        width = mode.w;
        height = mode.h;
        return true;
    }

    bool UsableBounds(RECT& area) override {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
        area = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
        return true;
    }

    bool ProcessWindowArea(unsigned long processId, RECT& area) override {
        return X11ProcessWindowArea(processId, area);
    }

    bool ReadBack(HWND window, std::vector<uint8_t>& pixels, int& width, int& height) override {
        auto it = screens_.find(window);
        if (it == screens_.end() || !it->second.renderer) return false;
        if (SDL_GetRendererOutputSize(it->second.renderer, &width, &height) != 0) return false;
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        return SDL_RenderReadPixels(it->second.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
    }
    void CaptureMouse(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

    void ShowPointer(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

private:
    struct Screen {
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };

    static void DropScreen(Screen& s) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        if (s.renderer) SDL_DestroyRenderer(s.renderer);
        s = Screen();
    }

    SDL_Window* Find(HWND window) const {
        auto it = windows_.find(window);
        return it == windows_.end() ? nullptr : it->second;
    }

    HWND FromId(uint32_t id) const {
        for (const auto& kv : windows_) {
            if (SDL_GetWindowID(kv.second) == id) return kv.first;
        }
        return nullptr;
    }

    // The window of a key: SDL names the one with the keyboard's focus. Keys
    // without one came because the X focus follows the pointer (PointerRoot):
    // they are the window's under the pointer.
    HWND KeyWindow(uint32_t id) const {
        if (id != 0) return FromId(id);
        SDL_Window* pointed = SDL_GetMouseFocus();
        return pointed ? FromId(SDL_GetWindowID(pointed)) : nullptr;
    }

    bool OneOfOursHas(const KeyboardFocus& focus) const {
        for (const auto& kv : windows_) {
            if (FocusIsOn(focus, kv.second)) return true;
        }
        return false;
    }

    void TranslateWindowEvent(const SDL_WindowEvent& e) {
        HWND w = FromId(e.windowID);
        if (!w) return;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: PostMessage(w, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            PostMessage(w, WM_SETFOCUS, 0, 0);
            PostMessage(w, WM_ACTIVATEAPP, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            PostMessage(w, WM_KILLFOCUS, 0, 0);
            PostMessage(w, WM_ACTIVATEAPP, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            NoteClientSize(w, e.data1, e.data2);
            PostMessage(w, WM_SIZE, SIZE_RESTORED, MakeLParam(e.data1, e.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            NoteShowState(w, SW_SHOWMINIMIZED);
            PostMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            NoteShowState(w, SW_SHOWNORMAL);
            PostMessage(w, WM_SIZE, SIZE_RESTORED, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            NoteExposed(w);
            TakeKeysIfNobodyHasThem(Find(w));
            break;
        case SDL_WINDOWEVENT_ENTER: TakeKeysIfNobodyHasThem(Find(w)); break;
        case SDL_WINDOWEVENT_LEAVE:
            if (TakeMouseLeave(w)) PostMessage(w, WM_MOUSELEAVE, 0, 0);
            break;
        default: break;
        }
    }

    void Translate(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            HWND w = KeyWindow(e.key.windowID);
            if (!w) break;
            LPARAM flags = 1 | (e.key.repeat ? (1 << 30) : 0) | KeySideFlags(e.key.keysym.sym);
            if (e.type == SDL_KEYUP) flags |= static_cast<LPARAM>(3) << 30;
            PostMessage(w, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, VirtualKey(e.key.keysym.sym), flags);
            WPARAM control = e.type == SDL_KEYDOWN ? ControlCharacter(e.key.keysym) : 0;
            if (control) PostMessage(w, WM_CHAR, control, flags);
            // The screen's own lock states win over the presses counted.
            NoteLockKeys((e.key.keysym.mod & KMOD_NUM) != 0, (e.key.keysym.mod & KMOD_CAPS) != 0);
            break;
        }
        case SDL_TEXTINPUT:
            if (HWND w = KeyWindow(e.text.windowID)) PostText(w, e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (HWND w = FromId(e.motion.windowID)) {
                // The cursor is asked for first, as Windows does on every move.
                int width = 0, height = 0;
                SDL_GetWindowSize(Find(w), &width, &height);
                bool inside = e.motion.x >= 0 && e.motion.y >= 0 && e.motion.x < width && e.motion.y < height;
                PostMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w),
                            MakeLParam(inside ? HTCLIENT : HTNOWHERE, WM_MOUSEMOVE));
                // Moves and clicks go to a child window under the pointer.
                PostMouseInput(w, WM_MOUSEMOVE, ButtonFlags(e.motion.state), e.motion.x, e.motion.y);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND w = FromId(e.button.windowID);
            if (!w) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down) TakeKeysIfNobodyHasThem(Find(w));
            UINT message = 0;
            if (e.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (e.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            else if (e.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            if (message) {
                PostMouseInput(w, message, ButtonFlags(SDL_GetMouseState(nullptr, nullptr)), e.button.x, e.button.y);
            }
            break;
        }
        case SDL_MOUSEWHEEL:
            if (HWND w = FromId(e.wheel.windowID)) {
                int x = 0, y = 0;
                uint32_t state = SDL_GetMouseState(&x, &y);
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                WPARAM delta = static_cast<uint16_t>(static_cast<int16_t>(notches * 120));
                PostMessage(w, WM_MOUSEWHEEL, (delta << 16) | ButtonFlags(state), MakeLParam(x, y));
            }
            break;
        default: break;
        }
    }

    static SDL_SystemCursor SystemCursorOf(uint16_t id) {
        switch (id) {
        case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
        case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
        case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
        case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
        default: return SDL_SYSTEM_CURSOR_ARROW;
        }
    }

    std::map<HWND, SDL_Window*> windows_;
    // A window's screen is there once it has shown a picture.
    std::map<HWND, Screen> screens_;
    // The show command of each window shown before its first picture.
    std::map<HWND, int> waitingToShow_;
    SDL_Cursor* arrow_ = nullptr;
    KeyboardFocus startFocus_;
    // By resource number, made on first use.
    std::map<uint16_t, SDL_Cursor*> systemCursors_;
};

} // namespace
} // namespace detail
} // namespace platform

// Null when SDL's video part does not start, with SDL's reason in why.
extern "C" __attribute__((visibility("default"))) platform::detail::NativeWindows* CasinoCreateSdlWindows(
    char* why, size_t size) {
    using namespace platform;
    using namespace platform::detail;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The pictures are drawn in memory and shown by the software renderer:
    // its window surface goes straight to the display server rather than
    // through an OpenGL texture (the environment may still ask for one).
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // A display that is set is where the windows go: when it cannot be
    // opened, SDL would go on with a driver that has no screen (offscreen)
    // and the windows would show nowhere. A driver named in the environment
    // still wins.
    constexpr std::pair<const char*, const char*> kDisplays[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};
    std::string drivers;
    std::string displays;  // as the error names them
    for (const auto& [variable, driver] : kDisplays) {
        const char* value = SDL_getenv(variable);
        if (!value || !*value) continue;
        drivers += (drivers.empty() ? "" : ",") + std::string(driver);
        displays += std::string(", ") + variable + "=" + value;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? nullptr : drivers.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string error = SDL_GetError() + displays;
        OutputDebugString(("SDL video could not start: " + error + "\n").c_str());
        if (size > 0) std::snprintf(why, size, "%s", error.c_str());
        return nullptr;
    }
    return new SdlWindows;
}

// SDL's simple message box: it needs no initialised video. 0 when shown.
extern "C" __attribute__((visibility("default"))) int CasinoShowMessageBox(const char* title, const char* text,
                                                                           int icon) {
    // The icons of platform::MessageBoxIcon: None, Information, Warning, Error.
    const Uint32 flags = icon == 1   ? SDL_MESSAGEBOX_INFORMATION
                         : icon == 2 ? SDL_MESSAGEBOX_WARNING
                         : icon == 3 ? SDL_MESSAGEBOX_ERROR
                                     : 0;
    if (SDL_ShowSimpleMessageBox(flags, title, text, nullptr) != 0) {
        platform::OutputDebugString(
            (std::string("SDL message box could not be shown: ") + SDL_GetError() + "\n").c_str());
        return -1;
    }
    return 0;
}
