// FontDrawingCache: the forms that draw for a control, reading its font,
// text colour, overflow rule and ellipsis part.
#include <string>
#include <vector>

#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"

namespace {

// Leads the control-based calls to the core Draw. The string form converts to code points and the
// own-text form fetches the control's text; both then go through the code-point form, which
// gathers the Style.
ZR_MODULE_LOG(Logger, "gui.control.controlbase")

} // namespace

void FontDrawingCache::Draw(CControlBase* control, const int* text, long x, long y, long width, long height,
                            long flags) {
    if (!control) {
        Logger().Error("ctrl != NULL");
        return;
    }
    // Filled anew on every call, so the cache holds no pointer to the control.
    Style style;
    style.font = control->GetFont();
    style.colour = control->GetTextColor();
    style.overflow = control->GetTextOverflow();
    control->GetEllipsisPart(style.ellipsisStart, style.ellipsisLength);
    Draw(style, text, x, y, width, height, flags);
}

void FontDrawingCache::Draw(CControlBase* control, std::string text, long x, long y, long width, long height,
                            long flags) {
    // UTF-8 needs at least one byte per code point, so the byte count plus one is enough room for
    // the text and a closing zero: a two-byte letter gets 3 slots.
    std::vector<int> codes(text.size() + 1, 0);
    ConvertUFT8StringToUCS4(text, codes.data(), static_cast<int>(codes.size()));
    Draw(control, codes.data(), x, y, width, height, flags);
}

void FontDrawingCache::Draw(CControlBase* control, long x, long y, long width, long height, long flags) {
    // Checked here as well, because GetText is called on the control before the next form can test
    // it.
    if (!control) {
        Logger().Error("ctrl != NULL");
        return;
    }
    Draw(control, control->GetText(), x, y, width, height, flags);
}
