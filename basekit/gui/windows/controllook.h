#pragma once
// What the drawing of several controls shares: the bitmap of the current
// state, the text flags of a caption and the plain arrow of scroll bars and
// drop buttons that their look gives no picture.
#include <cstdint>

#include "basekit/export.h"

class BitmapClip;
struct Rgba;

// The index of a state's bitmap and overlay (released 0, pressed 1,
// highlight 2, disabled 3); -1 for the other states.
BASEKIT_API int StateBitmapIndex(long state);

// The font's text flags for a caption: of CNTRL_CENTERH, CNTRL_CENTERV,
// CNTRL_RIGHTJUSTIFIED and CNTRL_NOWORDWRAP those in both controlFlags and
// passed.
BASEKIT_API long CaptionFlags(uint32_t controlFlags, uint32_t passed);

enum class ArrowDirection { Up, Down, Left, Right };

// A filled triangle pointing that way in the middle of the rectangle.
BASEKIT_API void DrawPlainArrow(int x, int y, int w, int h, ArrowDirection direction, const Rgba& colour);
