#pragma once
// The native side of the windows: the layer keeps every window's state and
// queue itself and asks a backend only to mirror windows on the screen and
// to feed the screen's events back as messages. Internal to the layer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/export.h"

namespace platform {
namespace detail {

class PLATFORM_API NativeWindows {
public:
    virtual ~NativeWindows() = default;
    virtual bool Create(HWND window, const std::string& title, int x, int y, int width, int height) = 0;
    virtual void Destroy(HWND window) = 0;
    // A window that has shown no picture yet goes to the screen with its
    // first one (Present), so that it never shows empty.
    virtual void Show(HWND window, int showCmd) = 0;
    virtual void Raise(HWND window) = 0;
    // Shows the system cursor of that resource number; 0 hides the cursor.
    virtual void SetSystemCursor(uint16_t id) = 0;
    virtual void SetArrowCursor() = 0;
    // Turns the pending events into posted messages (calling thread only).
    virtual void Pump() = 0;
    // Shows the painted rectangle of the window's picture (32 bits,
    // top-down, width × height).
    virtual void Present(HWND window, const uint8_t* pixels, int width, int height, const RECT& painted) = 0;
    virtual void Resize(HWND window, int width, int height) = 0;
    virtual void Maximize(HWND window) = 0;
    virtual void SetFullScreen(HWND window, bool on) = 0;
    virtual bool DesktopSize(int& width, int& height) = 0;
    // The desktop without its panels (the work area), in screen pixels.
    virtual bool UsableBounds(RECT& area) = 0;
    // The screen area of the largest window the process shows (any
    // program's windows on the screen, not only the layer's).
    virtual bool ProcessWindowArea(unsigned long processId, RECT& area) = 0;
    // What the screen shows of the window's client area (32 bits).
    virtual bool ReadBack(HWND window, std::vector<uint8_t>& pixels, int& width, int& height) = 0;
    // Keeps the pointer's events with the program's windows while a button
    // is held outside them.
    virtual void CaptureMouse(bool on) = 0;
    virtual void ShowPointer(bool shown) = 0;
    // The screen's clipboard text as UTF-8: false when it holds none.
    virtual bool GetClipboardText(std::string& text) = 0;
    virtual bool SetClipboardText(const std::string& text) = 0;
    // The title in the window's frame (UTF-8).
    virtual void SetTitle(HWND window, const std::string& title) = 0;
};

// The procedure of the built-in "BUTTON" class.
PLATFORM_API LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Hands the system cursor to the backend, when one shows windows.
PLATFORM_API void ShowSystemCursor(uint16_t id);

// Null when SDL's video part cannot start; why then says why.
PLATFORM_API NativeWindows* CreateSdlWindows(std::string& why);
// SDL's message box (icon: a MessageBoxIcon); false when the plug-in or
// SDL cannot show one.
PLATFORM_API bool ShowSdlMessageBox(const std::string& title, const std::string& text, int icon);

// The desktop size when a backend shows windows on a real screen.
PLATFORM_API bool NativeScreen(int& width, int& height);
// Hands a painted rectangle to the backend.
PLATFORM_API void PresentWindow(HWND window, const uint8_t* pixels, int width, int height, const RECT& painted);

// The screen's clipboard, when a backend shows windows: false when none
// does. found tells whether the clipboard held text (read) or took it (set).
PLATFORM_API bool NativeClipboardText(std::string& text, bool& found);
PLATFORM_API bool SetNativeClipboardText(const std::string& text, bool& found);

// Used by the backend while it pumps: state changes the screen made.
PLATFORM_API void NoteShowState(HWND window, int showCmd);
PLATFORM_API void NoteClientSize(HWND window, int width, int height);
// The screen lost the window's picture (another window over it went): its
// whole client area is to be painted again, and WM_PAINT is posted for it.
PLATFORM_API void NoteExposed(HWND window);
// The pointer left the window: true once after TrackMouseEvent asked for it.
PLATFORM_API bool TakeMouseLeave(HWND window);
// The toggles of Num Lock and Caps Lock as the screen knows them.
PLATFORM_API void NoteLockKeys(bool numLock, bool capsLock);

} // namespace detail
} // namespace platform
