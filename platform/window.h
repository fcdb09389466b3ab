#pragma once
// Windows and window messages. Each thread has its own message queue; a
// window belongs to the thread that created it and its messages go to
// that thread's queue. Message numbers are the Win32 numbers, which are the
// system's own. With a display (or SDL's dummy driver) SDL2 gives the real
// window and feeds its events into the queue as these messages; without one
// the windows live in memory only. Class and window names are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rect.h"
#include "platform/wintypes.h"
#include "platform/export.h"

namespace platform {

// Message numbers the system uses.
enum : UINT {
    WM_NULL = 0x0000,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_COPYDATA = 0x004A,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_ACTIVATEAPP = 0x001C,
    WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020,
    WM_DISPLAYCHANGE = 0x007E,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_CTLCOLORBTN = 0x0135,
    WM_QUERYNEWPALETTE = 0x030F,
    WM_PALETTECHANGED = 0x0311,
    WM_INPUTLANGCHANGEREQUEST = 0x0050,
    WM_INPUTLANGCHANGE = 0x0051,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_CAPTURECHANGED = 0x0215,
    WM_IME_CHAR = 0x0286,
    WM_MOUSELEAVE = 0x02A3,
    WM_USER = 0x0400,
};

// Show commands and the WM_SIZE kinds.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_MAXIMIZE = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// WM_SYSCOMMAND commands.
enum : WPARAM { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120 };

// Mouse-button and key flags in the wParam of mouse messages.
enum : WPARAM { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Virtual-key codes of the keys the system names.
enum : WPARAM {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
    VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F12 = 0x7B, VK_LSHIFT = 0xA0, VK_LCONTROL = 0xA2,
    VK_CLEAR = 0x0C, VK_CAPITAL = 0x14, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_NUMPAD0 = 0x60, VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DIVIDE = 0x6F, VK_NUMLOCK = 0x90, VK_RSHIFT = 0xA1,
    VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
};

// Key messages' lParam: the scan code in bits 16 to 23 (that of the right
// Shift key tells it from the left one) and the extended-key bit, set for
// the right Control and Alt keys, the keypad's Enter and the navigation
// keys outside the keypad.
constexpr LPARAM kKeyExtended = LPARAM(1) << 24;
constexpr unsigned kRightShiftScanCode = 0x36;

// Where the pointer is, in the low word of WM_SETCURSOR's lParam.
enum : int { HTNOWHERE = 0, HTCLIENT = 1 };


// TrackMouseEvent: ask for one WM_MOUSELEAVE when the pointer leaves the
// window's client area.
constexpr DWORD TME_LEAVE = 0x2;
struct PLATFORM_API TRACKMOUSEEVENT {
    DWORD flags = 0;
    HWND window = nullptr;
    DWORD hoverTime = 0;
};

// Window class styles and window styles.
constexpr uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_OWNDC = 0x20;
constexpr uint32_t WS_POPUP = 0x80000000u, WS_MAXIMIZE = 0x01000000u, WS_CLIPCHILDREN = 0x02000000u,
                   WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_SYSMENU = 0x00080000u,
                   WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_CHILD = 0x40000000u, WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_EX_TRANSPARENT = 0x20;
// Styles of the built-in "BUTTON" class (kept, not drawn: its windows paint
// nothing) and the notification of a click.
constexpr uint32_t BS_OWNERDRAW = 0xB, BS_NOTIFY = 0x4000;
constexpr WPARAM BN_CLICKED = 0;
constexpr int GWL_STYLE = -16;
// Indexes of the pointer-sized window data.
constexpr int GWLP_WNDPROC = -4, GWLP_ID = -12, GWLP_USERDATA = -21;
// SetWindowPos flags, and the place at the top of the z-order.
constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10;
constexpr HWND HWND_TOP = nullptr;
// GetSystemMetrics indexes.
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CYCAPTION = 4,
    SM_CXFIXEDFRAME = 7,
    SM_CYFIXEDFRAME = 8,
    SM_MOUSEPRESENT = 19,
};

constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct PLATFORM_API POINT {
    int32_t x = 0;
    int32_t y = 0;
};

struct PLATFORM_API MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

enum class ClassBackground { None, Black };

struct PLATFORM_API WindowClass {
    uint32_t style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    ClassBackground background = ClassBackground::None;
    std::string name;
};

struct PLATFORM_API WindowPlacement {
    int showCmd = 0;
};

// Where the windows go. Automatic: SDL when SDL_VIDEODRIVER names a driver
// or a display is set (DISPLAY, WAYLAND_DISPLAY) and SDL starts; memory
// otherwise. The choice is made when the first window is created.
enum class WindowBackend { Automatic, Memory, Sdl };
PLATFORM_API void SetWindowBackend(WindowBackend backend);
// The backend in use (Automatic until the first window exists).
PLATFORM_API WindowBackend GetWindowBackend();
// Why the windows are drawn in memory though SDL was tried (a display was
// set): SDL's reason; empty when they show on the display or none was set.
PLATFORM_API std::string WindowBackendProblem();

// A message box with the title, the text, the icon and one OK button; it
// returns when the user has closed it. Where the windows go to a screen (or
// would go there) it is SDL's own box; elsewhere, or when that box cannot
// be shown, the title and the text go as one line to standard error.
enum class MessageBoxIcon { None, Information, Warning, Error };
PLATFORM_API void ShowMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon);

// Class registration: 0 with the last error set when the name is empty,
// there is no procedure or a class of that name exists already.
PLATFORM_API ATOM RegisterWindowClass(const WindowClass& windowClass);
PLATFORM_API bool UnregisterWindowClass(ATOM atom, HINSTANCE instance);

// Creates a window of a registered class on the calling thread; null with
// the last error set when the class is unknown or the backend fails.
PLATFORM_API HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& title, DWORD style,
                    int x, int y, int width, int height, HWND parent, HINSTANCE instance);
// The same with a child id. A window of style WS_CHILD with an existing
// parent is a child window: it lies at (x, y) of its parent's client area,
// above its older siblings, is shown only with WS_VISIBLE or ShowWindow and
// is destroyed with its parent. Child windows live in the layer only: the
// screen shows no child window, but pointer input over one goes to it
// (PostMouseInput). The class "STATIC" is built in: its windows paint
// nothing and answer as DefWindowProc does. The class "BUTTON" is built in: a left button pressed
// and released over such a window sends WM_COMMAND to its parent, with the
// child id in wParam's low half, BN_CLICKED in the high half and the button
// as lParam.
PLATFORM_API HWND CreateWindowEx(DWORD exStyle, const std::string& className, const std::string& title, DWORD style,
                    int x, int y, int width, int height, HWND parent, uintptr_t childId, HINSTANCE instance);
PLATFORM_API HWND GetParent(HWND window);
// Visible: shown, and so are all its parents.
PLATFORM_API bool IsWindowVisible(HWND window);
PLATFORM_API bool DestroyWindow(HWND window);
PLATFORM_API bool IsWindow(HWND window);
// Returns whether the window was visible before.
PLATFORM_API bool ShowWindow(HWND window, int showCmd);
// The window's title (UTF-8), shown in its frame on the screen. False with
// the last error set for an unknown window.
PLATFORM_API bool SetWindowText(HWND window, const std::string& text);
// The title; empty for an unknown window.
PLATFORM_API std::string GetWindowText(HWND window);
// Sends WM_PAINT at once when the update region is not empty.
PLATFORM_API bool UpdateWindow(HWND window);
// The style (GWL_STYLE only); SetWindowLong returns the previous one, 0
// for an unknown window.
PLATFORM_API int32_t SetWindowLong(HWND window, int index, int32_t value);
PLATFORM_API int32_t GetWindowLong(HWND window, int index);
// Pointer-sized window data: the procedure (GWLP_WNDPROC), the user data
// (GWLP_USERDATA, 0 at creation) and the child id (GWLP_ID). Set returns
// the previous value; both give 0 for an unknown window or index.
PLATFORM_API intptr_t SetWindowLongPtr(HWND window, int index, intptr_t value);
PLATFORM_API intptr_t GetWindowLongPtr(HWND window, int index);
// Calls a procedure kept from SetWindowLongPtr(GWLP_WNDPROC); 0 for none.
PLATFORM_API LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Moves (child windows: within the parent's client area), sizes (the
// desktop draws any decoration, so the outer size is the client size) and
// places the window in the z-order directly below after (HWND_TOP: above
// its siblings); SWP_NOMOVE, SWP_NOSIZE and SWP_NOZORDER leave that part
// alone. A new size sends WM_SIZE before it returns.
PLATFORM_API bool SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
PLATFORM_API bool GetClientRect(HWND window, RECT* rect);
// The window's rectangle: a top-level window's is where it was placed, a
// child window's is its place in its parent's rectangle.
PLATFORM_API bool GetWindowRect(HWND window, RECT* rect);
// Screen size (the desktop's), frame and caption metrics (0: the desktop
// draws decorations); SM_MOUSEPRESENT is 1, a pointer is always there to be
// moved.
PLATFORM_API int GetSystemMetrics(int index);
// Desktop full screen on or off; the display mode never changes.
PLATFORM_API bool SetWindowFullScreen(HWND window, bool on);
// What a real screen shows of the window's client area (32-bit pixels,
// blue, green, red, alpha); false on the memory backend.
PLATFORM_API bool ReadWindowFromScreen(HWND window, std::vector<uint8_t>& pixels, int& width, int& height);
PLATFORM_API bool GetWindowPlacement(HWND window, WindowPlacement* placement);
PLATFORM_API bool IsIconic(HWND window);
// The client size (from creation or the last resize).
PLATFORM_API bool GetClientSize(HWND window, int* width, int* height);

PLATFORM_API HWND GetForegroundWindow();
PLATFORM_API bool SetForegroundWindow(HWND window);
PLATFORM_API HWND SetActiveWindow(HWND window);
PLATFORM_API HWND GetFocus();
// Gives the window the keyboard focus; returns the previous holder (null
// for an unknown window, which changes nothing).
PLATFORM_API HWND SetFocus(HWND window);
// The id of the thread that created the window (0 for none).
PLATFORM_API uint32_t GetWindowThreadId(HWND window);
// Joins the input state of two threads; windows here share one input state,
// so this only checks the ids.
PLATFORM_API bool AttachThreadInput(uint32_t fromThread, uint32_t toThread, bool attach);
// Shows the standard arrow cursor over the program's windows.
PLATFORM_API void SetArrowCursor();

// The pointer. Capture: mouse messages keep going to the window while a
// button is held outside it (SetCapture returns the previous holder).
PLATFORM_API HWND SetCapture(HWND window);
PLATFORM_API bool ReleaseCapture();
PLATFORM_API HWND GetCapture();
// One WM_MOUSELEAVE to the window when the pointer next leaves its client
// area; false for an unknown window or without TME_LEAVE.
PLATFORM_API bool TrackMouseEvent(const TRACKMOUSEEVENT& request);
// The display counter of the pointer: shown while it is 0 or more; returns
// the new count. (SetCursor of platform/cursor.h picks the picture.)
PLATFORM_API int ShowCursor(bool show);

// Queues: a message posted to a window goes to its thread's queue; with no
// window it goes to the calling thread's own queue.
PLATFORM_API bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a key is held now, from the key messages posted to windows: the
// high bit (the result is negative) while it is down. VK_SHIFT, VK_CONTROL
// and VK_MENU are down while either side is; the sides (VK_LSHIFT ...
// VK_RMENU) come from the messages' lParam (see kKeyExtended). The low bit
// is the toggle of Caps Lock and Num Lock: flipped by each press that is
// not a repeat, or set as the screen reports it.
PLATFORM_API short GetKeyState(int virtualKey);
PLATFORM_API bool PostThreadMessage(uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Pointer input at (x, y) of a top-level window's client area, posted as
// the screen delivers it: to the window holding the capture, else to the
// topmost visible child window under the point, else to the window itself;
// the position in lParam is made relative to the receiver's client area.
// The SDL backend delivers its pointer messages through this; tests call it
// as the screen would.
PLATFORM_API bool PostMouseInput(HWND window, UINT message, WPARAM wParam, int x, int y);
PLATFORM_API void PostQuitMessage(int exitCode);
// The window under a point of the screen: the topmost visible top-level
// window that holds it, then the topmost visible child window under it at
// each level; null when no window of the program is there.
PLATFORM_API HWND WindowFromPoint(POINT point);
// A point of the screen in the window's client area; false for an unknown
// window.
PLATFORM_API bool ScreenToClient(HWND window, POINT* point);
// The desktop's work area: the screen without the desktop's panels (SDL's
// usable bounds of the first display, or the whole screen when they are
// empty), or the whole memory screen when no screen shows the windows.
// Asked before the first window, it chooses the backend as that window
// would, so that a window can be made at its place.
PLATFORM_API bool GetWorkArea(RECT* area);
// The screen area of the largest window that the process shows on the
// screen, where the screen has it (a window manager may have placed it
// elsewhere than it was made); false when the process shows none there or
// no screen shows the windows. Chooses the backend as GetWorkArea does.
PLATFORM_API bool GetProcessWindowArea(unsigned long processId, RECT* area);
// The variable in which the programs a process starts find where its main
// window stands on the screen: "left,top,right,bottom".
constexpr char kStarterWindowVariable[] = "CASINO_STARTER_WINDOW";
// The programs started from now on learn that the main window stands at
// area (SetStartedProcessVariable).
PLATFORM_API bool PassStarterWindow(const RECT& area);
// Where the window of the program that started this one stands, as it
// passed it; false when it passed none, or anything but four whole numbers
// of a screen's reach in that layout with right above left and bottom above
// top.
PLATFORM_API bool StarterWindow(RECT* area);
// Takes (PM_REMOVE) or looks at the next message of the calling thread's
// queue for the window (null: any) within [first, last] (both 0: any).
// Feeds the pending SDL events in first.
PLATFORM_API bool PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Nothing to translate: characters (one WM_CHAR per code point, Control+A
// to Z as 1 to 26) arrive as WM_CHAR already.
PLATFORM_API bool TranslateMessage(const MSG* message);
// Calls the procedure of the message's window; 0 for thread messages and
// windows that no longer exist.
PLATFORM_API LRESULT DispatchMessage(const MSG* message);
// Calls the window's procedure at once.
PLATFORM_API LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default answers: WM_ERASEBKGND erases with the class background and
// answers 1 when there is one; WM_CLOSE destroys the window; WM_SYSCOMMAND
// maximises, minimises or restores; everything else answers 0.
PLATFORM_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Windows of other processes of the user. A window opened to them gets a
// number (bit 31 set, unique among the user's running processes) and a
// socket of mode 0600 in the user's object folder (NamedObjectFolder) named
// after it; only processes of the same user may connect. The number, cast
// to HWND, is how every process names that window: IsWindow asks its
// socket, PostMessage posts to it, SendMessageTimeout sends to it. What
// other processes post arrives in the window's queue, what they send is
// handed to its procedure while its thread calls PeekMessage. Handles,
// wParam and lParam travel as 32 bits (platform/windowrecord.h).
// The window's number (the same on every call); 0 with the last error set
// when the socket cannot be made. Destroying the window closes it.
PLATFORM_API uint32_t OpenWindowToOtherProcesses(HWND window);

// WM_COPYDATA's lParam: dwData and the cbData bytes at lpData, which the
// receiver may read only during the call.
struct PLATFORM_API COPYDATASTRUCT {
    uintptr_t dwData = 0;
    DWORD cbData = 0;
    const void* lpData = nullptr;
};
constexpr UINT SMTO_NORMAL = 0x0, SMTO_ABORTIFHUNG = 0x2;
// Sends a message and waits at most timeoutMs (of the clock, and of real
// time) for the answer; a window of this process gets it at once. For a
// window of another process WM_COPYDATA's data travels with it (at most
// kMaxWindowRecordData bytes). False (last error ETIMEDOUT, ENOENT, ...)
// when no answer came; *result holds the answer otherwise.
PLATFORM_API bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                     UINT timeoutMs, uintptr_t* result);

// Number of messages waiting in the calling thread's queue.
PLATFORM_API size_t PendingMessageCount();

PLATFORM_API inline LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                                     (static_cast<uint32_t>(high) << 16)));
}

} // namespace platform
