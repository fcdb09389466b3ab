#pragma once
// CFont: the counted font interface through which controls measure and draw
// their texts. Texts are zero-terminated arrays of Unicode code points; each
// operation also takes UTF-8. A control character below 0x20 that the face
// has no glyph for (other than the tab and the line breaks, 9, 10 and 13,
// which the layout handles) takes no room and draws nothing. Fonts are held
// by SmartPointer<CFont>.
#include <string>
#include <vector>

#include "basekit/render/color.h"
#include "basekit/export.h"

class Bitmap;

// Text flags.
enum : long {
    TEXT_NOWORDWRAP = 1,    // one line
    TEXT_CENTERH = 2,       // each line centred in the width
    TEXT_CENTERV = 4,       // centred in the height (unless it is -1)
    TEXT_RIGHTJUSTIFY = 8,
};

// Filled by Text: where the layout ended (one line: where it was drawn;
// wrapped: the x of the last line and the y below it), the size of the
// text's tight box, and its width again.
struct BASEKIT_API TTextInfo {
    short x = 0;
    short y = 0;
    short width = 0;
    short height = 0;
    short boxWidth = 0;
};

class BASEKIT_API CFont {
public:
    CFont() = default;
    CFont(const CFont&) = default;
    CFont& operator=(const CFont&) = default;
    virtual ~CFont() = default;

    virtual long Load(const char* fileName, short unused) = 0;
    virtual long CreateColor(TRGBA colour) = 0;
    // Draws the text; returns its tight box as (height << 16) | width.
    virtual unsigned long Text(Bitmap* bitmap, const int* text, short x, short y, short width, short height,
                               TRGBA* colour, TTextInfo* info, long flags) = 0;
    virtual unsigned long Text(Bitmap* bitmap, const char* text, short x, short y, short width, short height,
                               TRGBA* colour, TTextInfo* info, long flags) = 0;
    // The UTF-8 text broken into the lines of a box maxWidth wide.
    virtual int DoLineBreak(std::string& text, std::vector<std::string>& lines, short maxWidth) = 0;
    virtual short GetTextWidth(const int* text, short maxWidth, short unused1, long unused2) = 0;
    virtual short GetTextWidth(const char* text, short maxWidth, short unused1, long unused2) = 0;
    virtual short GetTextHeight(const int* text, short maxWidth, short unused1, long unused2) = 0;
    virtual short GetTextHeight(const char* text, short maxWidth, short unused1, long unused2) = 0;
    virtual long QueryFlag() = 0;

    short GetSize() const { return m_size; }
    short GetCharWidth() const { return m_charWidth; }
    short GetCharHeight() const { return m_charHeight; }
    short GetLineHeight() const { return m_lineHeight; }
    short GetSingleLineHeight() const { return m_singleLineHeight; }
    void SetLineHeight(short height) { m_lineHeight = height; }
    void SetSingleLineHeight(short height) { m_singleLineHeight = height; }

    // The count of SmartPointer<CFont>.
    long _Increment() { return ++m_counter; }
    long _Decrement() { return --m_counter; }
    long _GetCounter() const { return m_counter; }

protected:
    short m_size = 0;
    short m_charWidth = 0;       // of the letter "A"
    short m_charHeight = 0;      // of the letter "A"
    short m_reserved = 0;
    short m_lineHeight = 0;      // from the top of one line to the next
    short m_singleLineHeight = 0;
    short m_reserved255 = 255;
    long m_counter = 0;
};
