/*
 * Breaks text into lines, measures it and has a FontRender draw it. Byte strings are converted
 * first, so the layout works on zero-terminated arrays of code points. Fit decides how many of
 * them go on one line, and the wrapped measuring, the wrapped drawing and DoLineBreak walk through
 * the text by its results. Load comes before the other calls: it sets the font and measures the
 * character height by which lines are placed.
 */
#include "basekit/fontsystem/truetypefont.h"

#include <algorithm>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/containers/smartbuffer.h"
#include "basekit/resources/charconvert.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"

namespace {

ZR_MODULE_LOG(Logger, "font.truetypefont")

bool IsBlank(int c) { return c == ' ' || c == '\t'; }

// Division rounded towards minus infinity.
int FloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// A UTF-8 text as code points, in a buffer of the call's own.
class CodePoints {
public:
    // UTF-8 has at least one byte per code point, so the byte count plus one for the terminator is
    // room enough. A null text counts as empty.
    explicit CodePoints(const char* text) {
        const std::string s = text ? text : "";
        const int max = static_cast<int>(s.size()) + 1;
        int* out = m_buffer.GetBuffer(max);
        ConvertUFT8StringToUCS4(s, out, max);
    }
    // The array belongs to this object, which therefore has to outlive every use of the pointer.
    const int* Get() { return m_buffer.GetBuffer(1); }

private:
    SmartBuffer<int, 256> m_buffer;
};

} // namespace

// The temporary starts the library if nobody holds it yet; the renderer takes its copy before the
// temporary goes, so the count does not drop to 0 in between.
TrueTypeFont::TrueTypeFont(long size) : m_fontSize(size), m_colour(255, 255, 255, 255), m_render(CFreeType()) {
    m_size = static_cast<short>(size);
    m_lineHeight = static_cast<short>(size);
}

long TrueTypeFont::Load(const char* fileName, short) {
    if (!SetFont(fileName)) return Logger().Error("TrueTypeFont::Load(\"%s\") failed", fileName ? fileName : "");
    m_render.SetCharacterSize(m_font, static_cast<int>(m_fontSize), static_cast<int>(m_fontSize), 0, 0);
    // The capital A stands for the whole font: its box gives the character width and the height
    // that later sets the vertical position of each line.
    const int letter[] = {'A', 0};
    const CRect box = GetTextBoundingBox(letter);
    m_charWidth = static_cast<short>(box.right - box.left);
    m_charHeight = static_cast<short>(box.bottom - box.top);
    return 1;
}

bool TrueTypeFont::SetFont(const char* fileName) {
    if (!fileName || m_fontSize < 1) return false;
    m_font = FontManager::Instance().LoadFont(fileName, static_cast<int>(m_fontSize), 0);
    return !m_font.IsNull();
}

// The alpha passed in is dropped. Text is drawn in the coverage mode, where fully covered pixels
// take the colour's alpha, so 255 fits in with the partly covered ones.
void TrueTypeFont::SetColor(const TRGBA& colour) { m_colour = TRGBA(colour.red, colour.green, colour.blue, 255); }

long TrueTypeFont::CreateColor(TRGBA colour) {
    SetColor(colour);
    return 1;
}

CRect TrueTypeFont::Box(const int* text, int count) {
    CRect box;
    // The renderer takes a count of 0 as the whole text, so an empty run has to be answered here,
    // with the limits it would give for an empty text.
    if (count <= 0) {
        box.top = 255;
        box.bottom = -255;
        return box;
    }
    m_render.GetStringBoundingBox(m_font, text, box, count, true);
    return box;
}

CRect TrueTypeFont::GetTextBoundingBox(const int* text) { return Box(text, text ? GetStringLength(text) : 0); }

CRect TrueTypeFont::GetTextBoundingBox(const char* text) {
    CodePoints points(text);
    return GetTextBoundingBox(points.Get());
}

namespace {

// The tight widths in pixels of the prefixes of a run, as the string box
// measures them, from one pass over the run: a line break at its start
// measures nothing, the kerning starts anew after it.
class PrefixWidths {
public:
    // The run may hold a line break only in first place; Fit cuts it at later ones beforehand.
    // Entry k covers the first k code points: two glyphs of advance 640 and xMax 500 without
    // kerning give sums of 640 and 1280 but ends of 500 and 1140, so the widths are 8 and 18
    // pixels.
    PrefixWidths(FontManager::Font& font, const int* text, int length) : sums_(length + 1, 0), ends_(length + 1, 0) {
        start_ = length > 0 && (text[0] == 10 || text[0] == 13) ? 1 : 0;
        int previous = 0;
        for (int i = start_; i < length; ++i) {
            if (FontRender::IsUnserved(font, text[i])) {
                // A skipped code point repeats the entries before it, so a prefix ending here is
                // as wide as the one without it.
                sums_[i + 1] = sums_[i];
                ends_[i + 1] = ends_[i];
                continue;
            }
            const int c = CharacterConvert::Instance().Convert2USC4(text[i]);
            const FT_Pos kerning = previous ? font.GetKerning(c, previous) : 0;
            const FT_Pos advance = font.GetGlyphAdvance(c);
            ends_[i + 1] = sums_[i] + (c == ' ' ? advance : font.GetBoundingBox(c).xMax) + kerning;
            sums_[i + 1] = sums_[i] + advance + kerning;
            previous = c;
        }
    }
    // The width of the first n code points.
    long Width(int n) const { return n <= start_ ? 0 : std::max<long>(0, static_cast<long>((ends_[n] + 63) >> 6)); }

private:
    int start_ = 0;
    std::vector<FT_Pos> sums_;  // advances and kerning of the first k
    std::vector<FT_Pos> ends_;  // the same with the k-th by its ink
};

} // namespace

// checkLineBreak over the first length code points.
int TrueTypeFont::Fit(const int* text, int length, short maxWidth, CRect& lineBox) {
    lineBox = CRect();
    // The search starts at 1, so a break in first place stays part of the run. The inner call sees
    // only the text before the break and so meets no other one. If all of that fits, the break is
    // taken along: "ab\ncd" with enough room gives p = 2 and a result of 3.
    for (int p = 1; p < length; ++p) {
        if (text[p] != 10 && text[p] != 13) continue;
        const int n = Fit(text, p, maxWidth, lineBox);
        return n == p ? p + 1 : n;
    }
    // Without a font the box is 0 wide, so the whole run fits any width from 0 up.
    if (!m_font) return Box(text, length).right <= maxWidth ? length : 0;
    const PrefixWidths widths(*m_font, text, length);
    int chosen = 0;
    if (widths.Width(length) <= maxWidth) {
        chosen = length;
    } else {
        // Going backwards finds the last blank before which the text still fits. The blank itself
        // is not counted: "ab cd" with room for "ab" only gives 2.
        for (int p = length - 1; p > 0 && !chosen; --p) {
            if (IsBlank(text[p]) && widths.Width(p) <= maxWidth) chosen = p;
        }
        // No blank helped, so the first word is cut where the width ends: "abcdef" with room for
        // four gives 4. Starting at 1 makes sure that at least one code point is tried, even after
        // a leading blank. If that one is too wide as well, the result stays 0.
        int word = 1;
        while (word < length && !IsBlank(text[word])) ++word;
        for (int n = word; n > 0 && !chosen; --n) {
            if (widths.Width(n) <= maxWidth) chosen = n;
        }
    }
    if (chosen > 0) lineBox = Box(text, chosen);
    return chosen;
}

int TrueTypeFont::checkLineBreak(const int* text, short maxWidth, CRect& lineBox) {
    return Fit(text, text ? GetStringLength(text) : 0, maxWidth, lineBox);
}

CRect TrueTypeFont::getWordWrapBB(const int* text, short maxWidth, int& lines) {
    lines = 0;
    if (!text || !text[0]) return CRect();
    // A width of -1 means no limit: the text is measured as it stands and gets the height of a
    // single line.
    if (maxWidth == -1) {
        const CRect box = GetTextBoundingBox(text);
        return CRect(box.left, 0, box.right, m_singleLineHeight);
    }
    const int length = GetStringLength(text);
    int i = 0;
    int right = 0;
    int bottom = 0;
    int n = 0;
    do {
        // A break at the start of a line stands for an empty line. In "a\n\nb" Fit takes "a\n" as
        // one line, the second break is met here, and the text comes to three lines.
        if (text[i] == 10) {
            bottom += m_lineHeight;
            ++lines;
            ++i;
        }
        ++lines;
        CRect line;
        n = Fit(text + i, length - i, maxWidth, line);
        right = std::max<int>(right, line.right);
        i += n;
        // One space at the wrap is dropped, so that the next line does not begin with it.
        if (text[i] == ' ') ++i;
        // A result of 0 adds no height and ends the loop, since i would no longer move.
        if (n > 0) bottom += m_lineHeight;
    } while (i < length && n > 0);
    // A final break opens one more line, empty but with its own height.
    if (i > 0 && text[i - 1] == 10) bottom += m_lineHeight;
    return CRect(0, 0, right, bottom);
}

short TrueTypeFont::GetTextWidth(const int* text, short maxWidth, short, long) {
    int lines = 0;
    const CRect box = getWordWrapBB(text, maxWidth, lines);
    return static_cast<short>(box.right - box.left);
}

short TrueTypeFont::GetTextWidth(const char* text, short maxWidth, short unused1, long unused2) {
    CodePoints points(text);
    return GetTextWidth(points.Get(), maxWidth, unused1, unused2);
}

short TrueTypeFont::GetTextHeight(const int* text, short maxWidth, short, long) {
    int lines = 0;
    getWordWrapBB(text, maxWidth, lines);
    // The last line counts with its character height only: three lines with a line height of 20
    // and a character height of 14 give 2 * 20 + 14 = 54.
    return static_cast<short>((lines - 1) * m_lineHeight + m_charHeight);
}

short TrueTypeFont::GetTextHeight(const char* text, short maxWidth, short unused1, long unused2) {
    CodePoints points(text);
    return GetTextHeight(points.Get(), maxWidth, unused1, unused2);
}

unsigned long TrueTypeFont::Text(Bitmap* bitmap, const int* text, short x, short y, short width, short height,
                                 TRGBA* colour, TTextInfo* info, long flags) {
    if (!bitmap || !text) return 0;
    // A colour passed in replaces the font's own and stays for later calls.
    if (colour) SetColor(*colour);
    if (glb && glb->languageTool) glb->languageTool->DrawBoundingRect(bitmap, width, height, this);
    const CRect box = GetTextBoundingBox(text);
    // Both render methods take x and y by reference and move them, so info later reports the
    // position the layout arrived at, not the one asked for.
    if (flags & TEXT_NOWORDWRAP) renderTextNoWordWrapped(text, box, bitmap, x, y, width, height, flags);
    else renderTextWordWrapped(text, bitmap, x, y, width, height, flags);
    const uint32_t boxWidth = static_cast<uint32_t>(box.right - box.left);
    const uint32_t boxHeight = static_cast<uint32_t>(box.bottom - box.top);
    if (info) {
        info->x = x;
        info->y = y;
        info->width = static_cast<short>(boxWidth);
        info->height = static_cast<short>(boxHeight);
        info->boxWidth = static_cast<short>(boxWidth);
    }
    // The height goes into the upper 16 bits and the width into the lower: 100 wide and 20 high
    // gives 20 * 65536 + 100 = 1310820.
    return static_cast<uint32_t>(boxHeight << 16) | (boxWidth & 0xFFFF);
}

unsigned long TrueTypeFont::Text(Bitmap* bitmap, const char* text, short x, short y, short width, short height,
                                 TRGBA* colour, TTextInfo* info, long flags) {
    CodePoints points(text);
    return Text(bitmap, points.Get(), x, y, width, height, colour, info, flags);
}

void TrueTypeFont::renderTextNoWordWrapped(const int* text, const CRect& box, Bitmap* bitmap, short& x, short& y,
                                           short width, short height, long flags) {
    // A text taller than the field gives a negative difference, and FloorHalf rounds it downwards:
    // -3 becomes -2, where plain division would give -1.
    if ((flags & TEXT_CENTERV) && height != -1) y = static_cast<short>(y + FloorHalf(height - m_charHeight));
    else y = static_cast<short>(y + m_lineHeight - m_charHeight);
    // Limiting the text width to the field keeps the offset from going negative, so a text that is
    // too wide starts at the left edge.
    if (flags & TEXT_CENTERH) x = static_cast<short>(x + (width - std::min<int>(box.right - box.left, width)) / 2);
    RenderText(text, bitmap, x, y, (flags & TEXT_RIGHTJUSTIFY) != 0, 0,
               CRect(0, 0, bitmap->GetWidth(), bitmap->GetHeight()));
}

void TrueTypeFont::renderTextWordWrapped(const int* text, Bitmap* bitmap, short& x, short& y, short width,
                                         short height, long flags) {
    int lines = 0;
    const CRect layout = getWordWrapBB(text, width, lines);
    const int total = (lines - 1) * m_lineHeight + m_charHeight;
    const int startX = x;
    const int startY = y;
    const CRect clip(startX, startY, startX + width, startY + height);
    // Only a block that fits the height is centred; a taller one starts at the top, so the clip
    // cuts its end and not its first lines.
    int lineY = (flags & TEXT_CENTERV) && height != -1 && layout.bottom - layout.top <= height
                    ? startY + FloorHalf(height - total)
                    : startY + m_lineHeight - m_charHeight;
    int lineX = startX;
    const int length = GetStringLength(text);
    int i = 0;
    while (i < length) {
        // These steps have to stay the same as in getWordWrapBB, or the lines drawn would no
        // longer match the height used for centring.
        if (text[i] == 10) {
            lineY += m_lineHeight;
            ++i;
        }
        CRect line;
        const int n = Fit(text + i, length - i, width, line);
        const int lineWidth = std::min<int>(Box(text + i, n).right, width);
        lineX = (flags & TEXT_CENTERH) ? startX + (width - lineWidth) / 2 : startX;
        RenderText(text + i, bitmap, lineX, lineY, (flags & TEXT_RIGHTJUSTIFY) != 0, n, clip);
        i += n;
        if (text[i] == ' ') ++i;
        if (!text[i]) {
            lineY += m_lineHeight;
            break;
        }
        // Nothing fits the width, so i would stay where it is and the loop would not end.
        if (n == 0) break;
        lineY += m_lineHeight;
    }
    x = static_cast<short>(lineX);
    y = static_cast<short>(lineY);
}

void TrueTypeFont::RenderText(const int* text, Bitmap* bitmap, int x, int y, bool rightJustify, int count,
                              const CRect& clip) {
    if (!m_font) return;
    m_render.SetCharacterSize(m_font, static_cast<int>(m_fontSize), static_cast<int>(m_fontSize), 0, 0);
    m_render.SetCharHeight(m_charHeight);
    m_render.SetMode(FontRender::kModeCoverage);
    Pixel pixel;
    pixel.blue = m_colour.blue;
    pixel.green = m_colour.green;
    pixel.red = m_colour.red;
    pixel.alpha = m_colour.alpha;
    if (rightJustify) {
        // The cursor is in 26.6, hence the factor 64. Right-justified text starts at the right
        // edge and runs backwards: x = 10 with a clip 100 wide puts the pen at 110 * 64 = 7040.
        m_render.SetCursor((x + (clip.right - clip.left)) * 64, y * 64);
        m_render.RightRenderString(m_font, text, bitmap, pixel, clip, count);
    } else {
        m_render.SetCursor(x * 64, y * 64);
        m_render.RenderString(m_font, text, bitmap, pixel, clip, count);
    }
}

int TrueTypeFont::DoLineBreak(std::string& text, std::vector<std::string>& lines, short maxWidth) {
    CodePoints points(text.c_str());
    const int* codes = points.Get();
    const int length = GetStringLength(codes);
    int i = 0;
    while (i < length) {
        if (codes[i] == 10) {
            // A break at the start of a piece yields an empty line. Results are appended, so lines
            // already in the vector stay.
            lines.emplace_back();
            ++i;
        }
        CRect line;
        const int n = Fit(codes + i, length - i, maxWidth, line);
        // A break that Fit counted in stays at the end of its piece: "ab\ncd" gives "ab\n" and
        // "cd".
        std::vector<int> part(codes + i, codes + i + n);
        // The converter is given no length, so the piece needs its own terminating zero.
        part.push_back(0);
        std::string utf8;
        ConvertUCS2StringToUTF8(part.data(), utf8);
        lines.push_back(utf8);
        i += n;
        if (i < length && codes[i] == ' ') ++i;
        if (n == 0) break;
    }
    return 1;
}
