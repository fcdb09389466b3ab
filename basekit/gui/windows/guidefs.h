#pragma once
// What windows, controls and the window manager share: the GUI message
// numbers, the answers of message handlers and hit tests, the window flags,
// the control states and the control flags (the numbers under which
// resource files give them), and the owner callback.
#include <cstdint>

#include "basekit/export.h"

// GUI messages: a number and four values (a, b, c, data).
enum : long {
    GUIMSG_KEY = 0,              // c = the KeyboardEvent*
    GUIMSG_PRESSED = 1,          // a = control id
    GUIMSG_CLICKED = 2,          // a = control id; from the manager (a = 0): a drag started
    GUIMSG_HIGHLIGHTED = 3,      // a = control id
    GUIMSG_CHECKED = 6,          // a = control id
    GUIMSG_UNCHECKED = 7,        // a = control id
    GUIMSG_MOUSE = 8,            // a = x, b = y, c = buttons; (-1, -1, 0): over another window
    GUIMSG_ACTIVATE = 11,        // a = window being activated, c = 1 when activating
    GUIMSG_VALUECHANGED = 14,    // a = control id
    GUIMSG_SELECTIONCHANGED = 15,
    GUIMSG_RESELECTED = 16,
    GUIMSG_FOCUS = 17,           // to a control: c = 1 gains, 0 loses the focus
    GUIMSG_TOFRONT = 18,
    GUIMSG_ENABLE = 19,          // a = window id, c = 1 to enable
    GUIMSG_HIGHLIGHTENDED = 20,
    GUIMSG_TEXTCHANGED = 21,
    GUIMSG_PASTE = 23,           // data = the text
    GUIMSG_ENTER = 24,
    GUIMSG_LEAVE = 25,
    GUIMSG_CLICKEDOUTSIDE = 28,  // a window: the left button alone went down outside it
    GUIMSG_WHEEL = 29,           // a = wheel movement
    GUIMSG_DOUBLECLICK = 30,
};

// The answer of every GuiMsgHandler: 0 taken (offered to nobody else), 1 not.
enum MSG_HANDLER_RESPONSE { MSG_HANDLED = 0, MSG_NOT_HANDLED = 1 };

// The answer of HitTest: on the window or a control, on a drag handle, outside.
enum HitTestResponse { HIT_CLIENT = 0, HIT_DRAGHANDLE = 1, HIT_NONE = 2 };

// The callback of a window's owner: (message, window id, a, b, data).
typedef void (*GUICallback)(long message, long windowId, long a, long b, void* data);

// Window flags. Flags are 32 bits; a long handed in is cut to them.
constexpr uint32_t XWIN_FRAME = 0;
constexpr uint32_t XWIN_CLOSE = 0x4;
constexpr uint32_t XWIN_MODAL = 0x8;
constexpr uint32_t XWIN_SIZE = 0x10;
constexpr uint32_t XWIN_DRAG = 0x20;
constexpr uint32_t XWIN_CENTER = 0x40;
constexpr uint32_t XWIN_POPUP = 0x80;
constexpr uint32_t XWIN_AUTORESIZE = 0x100;
constexpr uint32_t XWIN_BORDER = 0x200;
constexpr uint32_t XWIN_ALPHA = 0x400;
constexpr uint32_t XWIN_HIGHLIGHTIFINACTIVE = 0x800;
constexpr uint32_t XWIN_ZORDERFIRST = 0x2000;
constexpr uint32_t XWIN_ZORDERLAST = 0x4000;
constexpr uint32_t XWIN_ZORDER = 0x8000;
constexpr uint32_t XWIN_ALWAYSLAST = 0x10000;
constexpr uint32_t XWIN_ISSTATIC = 0x20000000;
constexpr uint32_t XWIN_ISHIDDEN = 0x40000000;
constexpr uint32_t XWIN_ISMOVING = 0x80000000;

// Control states.
enum : long {
    XGUI_PRESSED = 1,
    XGUI_RELEASED = 2,
    XGUI_HIGHLIGHT = 3,
    XGUI_DISABLED = 4,
    XGUI_HIDDEN = 5,
    XGUI_CHECKED = 6,
    XGUI_UNCHECKED = 7,
};
// The saved state that means "none".
constexpr long XGUI_NOSTATE = 22;

// Animation modes of the released, pressed and highlight states.
enum : long {
    ANIM_ONCE = 1,
    ANIM_LOOP = 2,
    ANIM_PINGPONG = 4,
    ANIM_REVERSE = 8,
    ANIM_LOOPREVERSE = 0x10,
    ANIM_STOP = 0x20,
};

// Control flags.
constexpr uint32_t CNTRL_NONE = 0;
constexpr uint32_t CNTRL_TRANSPARENT = 0;
constexpr uint32_t CNTRL_ALPHA = 0;
constexpr uint32_t CNTRL_BMTRANS = 0;
constexpr uint32_t CNTRL_HASBITMAP = 0x4;
constexpr uint32_t CNTRL_TILED = 0x8;
constexpr uint32_t CNTRL_BC_TRANSPARENT = 0x8;
constexpr uint32_t CNTRL_ANIMNORMAL = 0x10;
constexpr uint32_t CNTRL_ANIMPRESSED = 0x20;
constexpr uint32_t CNTRL_ANIMHIGHLIGHT = 0x40;
constexpr uint32_t CNTRL_NOPASTE = 0x100;
constexpr uint32_t CNTRL_CHECKED = 0x200;
constexpr uint32_t CNTRL_HSLIDER = 0x400;
constexpr uint32_t CNTRL_CENTERH = 0x800;
constexpr uint32_t CNTRL_CENTERV = 0x1000;
constexpr uint32_t CNTRL_MULTILINE = 0x2000;
constexpr uint32_t CNTRL_READONLY = 0x4000;
constexpr uint32_t CNTRL_TABSTOP = 0x8000;
constexpr uint32_t CNTRL_BUTTONBORDER = 0x10000;
constexpr uint32_t CNTRL_EDITVSLIDER = 0x20000;
constexpr uint32_t CNTRL_EDITHSLIDER = 0x40000;
constexpr uint32_t CNTRL_PASSWORD = 0x200000;
constexpr uint32_t CNTRL_NOWORDWRAP = 0x400000;
constexpr uint32_t CNTRL_BTNTRANSCLICK = 0x800000;
constexpr uint32_t CNTRL_INITIALCAPITAL = 0x1000000;
constexpr uint32_t CNTRL_UPPERCASE = 0x2000000;
constexpr uint32_t CNTRL_LOWERCASE = 0x4000000;
constexpr uint32_t CNTRL_NUMERIC = 0x8000000;
constexpr uint32_t CNTRL_TRIMLEFT = 0x10000000;
constexpr uint32_t CNTRL_TRIMRIGHT = 0x20000000;
constexpr uint32_t CNTRL_CLIPBYPARENT = 0x40000000;
constexpr uint32_t CNTRL_RIGHTJUSTIFIED = 0x80000000;

// A flag value handed in as a long, cut to the 32 flag bits.
BASEKIT_API inline uint32_t GuiFlags(long value) { return static_cast<uint32_t>(value); }
