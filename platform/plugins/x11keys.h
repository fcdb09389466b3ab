#pragma once
// Who has the keyboard on an X display without a window manager.
#include <SDL.h>

namespace platform {
namespace detail {

// Without a window manager nobody hands the keyboard on: when the window
// that had it goes (another program's too), the X server gives it to no
// window, and the keys typed then are lost. The window takes the keyboard
// when no window has it and no window manager runs; elsewhere (another
// video driver, a window manager) it does nothing.
void TakeKeysIfNobodyHasThem(SDL_Window* window);

}  // namespace detail
}  // namespace platform
