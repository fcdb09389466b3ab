// Who has the keyboard on an X display, asked of Xlib: SDL does not tell.
// Apart from the rest of the plug-in, whose names Xlib's macros (None,
// Window) would spoil.
#include "platform/plugins/x11keys.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {
namespace detail {
namespace {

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

void TakeKeysIfNobodyHasThem(SDL_Window* window) {
    if (!window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    if (focus == info.info.x11.window || (focus != None && focus != PointerRoot && focus != root)) return;
    if (WindowManagerRuns(display, root)) return;
    SDL_SetWindowInputFocus(window);
}

}  // namespace detail
}  // namespace platform
