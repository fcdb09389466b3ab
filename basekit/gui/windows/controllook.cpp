// The state bitmap index, the caption flags and the plain arrow shared by
// the controls.
#include "basekit/gui/windows/controllook.h"

#include <algorithm>

#include "basekit/fontsystem/font.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/render.h"

// Translates a control's state and flags into the numbers that drawing needs, and builds a
// triangle from one-pixel-thick rectangles. The three functions are independent of each other and
// keep no state between calls.
int StateBitmapIndex(long state) {
    switch (state) {
    case XGUI_RELEASED: return 0;
    case XGUI_PRESSED: return 1;
    case XGUI_HIGHLIGHT: return 2;
    case XGUI_DISABLED: return 3;
    default: return -1;
    }
}

long CaptionFlags(uint32_t controlFlags, uint32_t passed) {
    const uint32_t flags = controlFlags & passed;
    long text = 0;
    // Control flags and text flags are separate sets of numbers, so each bit is translated by
    // itself rather than passed through.
    if (flags & CNTRL_CENTERH) text |= TEXT_CENTERH;
    if (flags & CNTRL_CENTERV) text |= TEXT_CENTERV;
    if (flags & CNTRL_RIGHTJUSTIFIED) text |= TEXT_RIGHTJUSTIFY;
    if (flags & CNTRL_NOWORDWRAP) text |= TEXT_NOWORDWRAP;
    return text;
}

void DrawPlainArrow(int x, int y, int w, int h, ArrowDirection direction, const Rgba& colour) {
    // The depth of the triangle is a quarter of the shorter side, at least 2. A 16 by 16 box gives
    // 4, with lines of 8, 6, 4 and 2 pixels.
    const int half = std::max(2, std::min(w, h) / 4);
    Render& render = Render::Instance();
    // Row by row (or column by column) from the base to the point.
    for (int i = 0; i < half; ++i) {
        const int length = 2 * (half - i);
        switch (direction) {
        case ArrowDirection::Down:
            render.FillRect(x + w / 2 - half + i, y + (h - half) / 2 + i, length, 1, colour);
            break;
        case ArrowDirection::Up:
            // The -1 keeps Up on the same rows as Down: in a 16 by 16 box both cover rows 6 to 9,
            // here starting from 9.
            render.FillRect(x + w / 2 - half + i, y + (h + half) / 2 - 1 - i, length, 1, colour);
            break;
        case ArrowDirection::Right:
            render.FillRect(x + (w - half) / 2 + i, y + h / 2 - half + i, 1, length, colour);
            break;
        case ArrowDirection::Left:
            render.FillRect(x + (w + half) / 2 - 1 - i, y + h / 2 - half + i, 1, length, colour);
            break;
        }
    }
}
