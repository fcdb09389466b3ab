#pragma once
// The X display and window behind an SDL window, for the parts of the
// window plug-in that ask Xlib what SDL does not tell.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {
namespace x11 {

// The window's display and X window; false on another video driver.
inline bool XWindowOf(SDL_Window* window, Display*& display, Window& xwindow) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr;
}

}  // namespace x11
}  // namespace platform
