#pragma once
// Who has the keyboard on an X display without a window manager.
#include <SDL.h>

namespace platform {
namespace detail {

// The X keyboard focus at one moment: None, PointerRoot (the keys go to the
// window under the pointer: Xvfb's and the X server's own start), the root
// window or a window.
struct KeyboardFocus {
    // Read on an X display without a window manager; elsewhere (another
    // video driver, a window manager) the focus is never touched.
    bool read = false;
    unsigned long window = 0;  // an X Window; 0 is None
    int revert = 0;
};

// The focus now, asked through the window's display.
KeyboardFocus FindKeyboardFocus(SDL_Window* window);

// Whether the focus read is the window itself.
bool FocusIsOn(const KeyboardFocus& focus, SDL_Window* window);

// Without a window manager nobody hands the keyboard on: when the window
// that had it goes (another program's too), the X server gives it to no
// window (None), and the keys typed then are lost. The window takes the
// keyboard then, and only then: with the focus at PointerRoot or the root
// window the keys already go to the window under the pointer, and a window
// that another program gave the focus keeps it.
void TakeKeysIfNobodyHasThem(SDL_Window* window);

// While the window has the keyboard, gives it back to the focus found,
// unless that was None (nobody else would have it). When the window found
// has gone since, the keyboard stays. True when it was given back.
bool GiveBackKeys(SDL_Window* window, const KeyboardFocus& found);

// Drops the window's focus notices that the X server sent so far: those of
// a focus taken and given back at once, which changed nothing.
void ForgetFocusNotices(SDL_Window* window);

}  // namespace detail
}  // namespace platform
