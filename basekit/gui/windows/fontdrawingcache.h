#pragma once
// FontDrawingCache: a control's caption, laid out once into a bitmap of the
// text box and blitted on every repaint until the text, the text colour or
// the box size changes. With the overflow rule "ellipsis" a caption wider
// than the box is shortened with "..." first.
#include <string>

#include "basekit/foundation/containers/smartbuffer.h"
#include "basekit/render/color.h"
#include "basekit/export.h"

class Bitmap;
class CControlBase;
class CFont;

class BASEKIT_API FontDrawingCache {
public:
    // What the cache reads of a control.
    struct Style {
        CFont* font = nullptr;
        TRGBA colour;
        long overflow = 0;  // 1: ellipsis
        int ellipsisStart = 0;
        int ellipsisLength = -1;
    };

    FontDrawingCache();
    // Copies take the texts and the colour, not the bitmap: they lay the
    // text out again on their first draw.
    FontDrawingCache(const FontDrawingCache& other);
    FontDrawingCache& operator=(const FontDrawingCache& other);
    virtual ~FontDrawingCache();

    // x, y: screen position of the text box; flags: the font's text flags.
    void Draw(CControlBase* control, const int* text, long x, long y, long width, long height, long flags);
    void Draw(CControlBase* control, std::string text, long x, long y, long width, long height, long flags);
    // The control's own text.
    void Draw(CControlBase* control, long x, long y, long width, long height, long flags);

    // The core, for a zero-terminated code-point text.
    void Draw(const Style& style, const int* text, long x, long y, long width, long height, long flags);

    // The text as drawn (after shortening), zero-terminated.
    const int* GetDisplayedText() { return m_displayed.GetBuffer(1); }
    const Bitmap* GetBitmap() const { return m_bitmap; }

private:
    bool IsValid(const Style& style, const int* text, long width, long height);
    bool Layout(const Style& style, const int* text, long width, long height, long flags);
    void CopyText(const FontDrawingCache& other);

    SmartBuffer<int, 256> m_displayed;
    SmartBuffer<int, 256> m_cached;
    TRGBA m_colour{0, 0, 0, 255};
    Bitmap* m_bitmap = nullptr;
    bool m_missingFontLogged = false;
};
