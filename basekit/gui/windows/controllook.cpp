// The state bitmap index and the caption flags shared by the controls.
#include "basekit/gui/windows/controllook.h"

#include "basekit/fontsystem/font.h"
#include "basekit/gui/windows/guidefs.h"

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
    if (flags & CNTRL_CENTERH) text |= TEXT_CENTERH;
    if (flags & CNTRL_CENTERV) text |= TEXT_CENTERV;
    if (flags & CNTRL_RIGHTJUSTIFIED) text |= TEXT_RIGHTJUSTIFY;
    if (flags & CNTRL_NOWORDWRAP) text |= TEXT_NOWORDWRAP;
    return text;
}
