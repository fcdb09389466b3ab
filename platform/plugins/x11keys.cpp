// Who has the keyboard on an X display, asked of Xlib: SDL does not tell.
// Apart from the rest of the plug-in, whose names Xlib's macros (None,
// Window) would spoil.
#include "platform/plugins/x11keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/plugins/x11query.h"
#include "platform/plugins/x11sdl.h"

namespace platform {
namespace detail {
namespace {

using x11::XWindowOf;

// Whether a window manager runs on the display: it names its own window on
// the root window and on that window itself.
bool WindowManagerRuns(Display* display, Window root) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    const auto named = [&](Window on, Window& found) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                                             &data) == Success &&
                          type == XA_WINDOW && format == 32 && count == 1 && data;
        if (read) found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return read;
    };
    Window manager = None, self = None;
    return named(root, manager) && named(manager, self) && self == manager;
}

}  // namespace

KeyboardFocus FindKeyboardFocus(SDL_Window* window) {
    KeyboardFocus found;
    Display* display = nullptr;
    Window xwindow = None;
    if (!XWindowOf(window, display, xwindow) || WindowManagerRuns(display, DefaultRootWindow(display))) return found;
    Window focus = None;
    int revert = RevertToNone;
    XGetInputFocus(display, &focus, &revert);
    found.read = true;
    found.window = focus;
    found.revert = revert;
    return found;
}

bool FocusIsOn(const KeyboardFocus& focus, SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = None;
    return focus.read && XWindowOf(window, display, xwindow) && focus.window == xwindow;
}

void TakeKeysIfNobodyHasThem(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = None;
    if (!XWindowOf(window, display, xwindow)) return;
    Window focus = None;
    int revert = RevertToNone;
    XGetInputFocus(display, &focus, &revert);
    if (focus != None || WindowManagerRuns(display, DefaultRootWindow(display))) return;
    SDL_SetWindowInputFocus(window);
}

bool GiveBackKeys(SDL_Window* window, const KeyboardFocus& found) {
    Display* display = nullptr;
    Window xwindow = None;
    if (!found.read || found.window == None || !XWindowOf(window, display, xwindow)) return false;
    Window focus = None;
    int revert = RevertToNone;
    XGetInputFocus(display, &focus, &revert);
    if (focus != xwindow || found.window == xwindow) return false;
    // A window found may have gone meanwhile: its error is not fatal here.
    XSync(display, False);
    {
        x11::QuietErrors quiet(display);
        XSetInputFocus(display, static_cast<Window>(found.window), found.revert, CurrentTime);
    }
    XGetInputFocus(display, &focus, &revert);
    return focus != xwindow;
}

void ForgetFocusNotices(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = None;
    if (!XWindowOf(window, display, xwindow)) return;
    XSync(display, False);
    XEvent event;
    while (XCheckTypedWindowEvent(display, xwindow, FocusIn, &event) ||
           XCheckTypedWindowEvent(display, xwindow, FocusOut, &event)) {}
}

}  // namespace detail
}  // namespace platform
