#pragma once
// What the drawing of several controls shares: the bitmap of the current
// state and the text flags of a caption.
#include <cstdint>

#include "basekit/export.h"

class BitmapClip;

// The index of a state's bitmap and overlay (released 0, pressed 1,
// highlight 2, disabled 3); -1 for the other states.
BASEKIT_API int StateBitmapIndex(long state);

// The font's text flags for a caption: of CNTRL_CENTERH, CNTRL_CENTERV,
// CNTRL_RIGHTJUSTIFIED and CNTRL_NOWORDWRAP those in both controlFlags and
// passed.
BASEKIT_API long CaptionFlags(uint32_t controlFlags, uint32_t passed);
