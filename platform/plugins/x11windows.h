#pragma once
// What the window plug-in asks of the X server itself, where SDL has no
// call for it: where another process's window stands, and a window mapped
// with its first picture already in place.
#include <SDL.h>

#include <cstdint>

#include "platform/rect.h"

namespace platform {
namespace detail {

// The screen area of the largest viewable window of the X display (a
// top-level one, or one a window manager framed) whose _NET_WM_PID names
// the process; false on another video driver or when there is none.
bool X11ProcessWindowArea(unsigned long processId, RECT& area);

// Makes the picture (32 bits, blue green red, top-down, width x height) the
// window's background, which the X server paints the moment the window
// maps: no empty window shows before the first picture is put into it.
// False on another video driver or a screen of another pixel layout.
bool X11SetFirstPicture(SDL_Window* window, const uint8_t* pixels, int width, int height);
// The window paints no background of its own again (its pictures cover it).
void X11ClearBackground(SDL_Window* window);

}  // namespace detail
}  // namespace platform
