/*
 * Draws runs of code points into a bitmap and measures them. A string call sets the drawing area
 * through BeginString and hands each drawable code point, with its neighbour, to a character
 * method; that one asks the font for the glyph, and RenderToSysBm copies the visible part of its
 * bitmap. Pen, drawing area, mode and character height are members shared by these steps, so
 * cursor, height and mode have to be set before a string is drawn. Measuring uses none of them and
 * reads only the metrics of the font.
 */
#include "basekit/fontsystem/fontrender.h"

#include <algorithm>

#include "basekit/fontsystem/freetypelib.h"
#include "basekit/resources/charconvert.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"

namespace {

ZR_MODULE_LOG(Logger, "font.fontrender")

int Unicode(int code) { return CharacterConvert::Instance().Convert2USC4(code); }

// 26.6 to whole pixels, rounded down and up.
long Floor(FT_Pos value) { return static_cast<long>(value >> 6); }
// Adding 63 lifts any fraction to the next pixel: 65 gives 128 >> 6 = 2, while an exact 64 gives
// 127 >> 6 = 1.
long Ceil(FT_Pos value) { return static_cast<long>((value + 63) >> 6); }

// Copies count coverage bytes into 32-bit pixels: 0 leaves a pixel, 255
// writes the colour, anything between the colour with that alpha (mode 0)
// or with its alpha scaled by it (mode 1).
void PixelCopyOpacity(unsigned char* destination, const unsigned char* source, int count, const Pixel& pixel,
                      long mode) {
    for (int i = 0; i < count; ++i, destination += 4) {
        const unsigned s = source[i];
        // Uncovered pixels are left alone, so the box of one glyph does not wipe out ink that a
        // neighbour has already put there.
        if (s == 0) continue;
        destination[0] = pixel.blue;
        destination[1] = pixel.green;
        destination[2] = pixel.red;
        // Full coverage has its own branch because the division by 256 would lose a step: 255 *
        // 255 / 256 is 254. In mode 1 a half covered pixel of an opaque colour gets 255 * 128 /
        // 256 = 127.
        if (s == 255)
            destination[3] = pixel.alpha;
        else
            destination[3] = static_cast<unsigned char>(mode == FontRender::kModeCoverage ? s : pixel.alpha * s / 256);
    }
}

// Copies count bits, most significant first from bit startBit of source:
// each set bit writes the colour.
void PixelCopyBit(unsigned char* destination, const unsigned char* source, int startBit, int count,
                  const Pixel& pixel) {
    for (int i = 0; i < count; ++i, destination += 4) {
        const int bit = startBit + i;
        // Bit 10 lies in byte 10 >> 3 = 1 under the mask 0x80 >> 2 = 0x20, so a run may start in
        // the middle of a byte, as it does when the clip cuts off the left of a glyph.
        if (!(source[bit >> 3] & (0x80 >> (bit & 7)))) continue;
        destination[0] = pixel.blue;
        destination[1] = pixel.green;
        destination[2] = pixel.red;
        destination[3] = pixel.alpha;
    }
}

}  // namespace

// The member is a copy and counts as a holder of its own, which keeps the library open for as long
// as the renderer lives.
FontRender::FontRender(const CFreeType& library) : m_library(library) {}

// Expects the raw code: the range is tested before the conversion, and the face is asked last,
// only for the control codes in question. Negative codes count as served.
bool FontRender::IsUnserved(FontManager::Font& font, int code) {
    return code >= 0 && code < 0x20 && code != 9 && code != 10 && code != 13 && !font.HasGlyph(Unicode(code));
}

void FontRender::SetCharacterSize(SmartPointer<FontManager::Font> font, int width, int height, int, int) {
    // A failure is only logged; the sizes are stored and the clip is emptied all the same.
    // Negative sizes are passed on as 0.
    if (!font || fontsystem::FreeType().FT_Set_Pixel_Sizes(*font, static_cast<FT_UInt>(std::max(width, 0)),
                                                           static_cast<FT_UInt>(std::max(height, 0))) != 0) {
        Logger().Error("CFreeType(): FT_Set_Pixel_Sizes() failed.");
    }
    m_width = width;
    m_height = height;
    m_clipLeft = m_clipTop = m_clipRight = m_clipBottom = 0;
}

void FontRender::GetStringBoundingBox(const SmartPointer<FontManager::Font>& font, const int* text, CRect& box,
                                      int count, bool tight) {
    // A count other than 0 must lie within the text, because the measuring loop does not stop at a
    // terminating zero.
    const int n = count ? count : (text ? GetStringLength(text) : 0);
    // The limits start crossed so that ordinary glyph extents replace both; a run of nothing but
    // line breaks keeps them.
    long top = 255;
    long bottom = -255;
    FT_Pos width = 0;
    long widest = 0;
    int previous = 0;
    // The last code point that counts: the tight box ends with its ink.
    int last = n - 1;
    while (text && font && last >= 0 && IsUnserved(*font, text[last])) --last;
    for (int i = 0; i < n && text && font; ++i) {
        if (IsUnserved(*font, text[i])) continue;
        const int c = Unicode(text[i]);
        if (c == 13 || c == 10) {
            widest = std::max(widest, Ceil(width));
            width = 0;
            continue;
        }
        const FT_BBox glyph = font->GetBoundingBox(c);
        top = std::min(top, Floor(glyph.yMin));
        bottom = std::max(bottom, Ceil(glyph.yMax));
        // The sum stays in 26.6 and is rounded once per line. With two glyphs of advance 640 and
        // xMax 500 and no kerning, the tight width is 640 + 500 = 1140, or 18 pixels, against
        // 1280, or 20 pixels, otherwise. A space has no ink to measure, so it keeps its advance.
        width += tight && i == last && c != ' ' ? glyph.xMax : font->GetGlyphAdvance(c);
        if (previous) width += font->GetKerning(c, previous);
        previous = c;
    }
    box.left = 0;
    box.top = static_cast<int32_t>(top);
    // The last line has no break after it to enter it into the maximum, so it is compared here.
    box.right = static_cast<int32_t>(std::max(widest, Ceil(width)));
    box.bottom = static_cast<int32_t>(bottom);
}

void FontRender::BeginString(Bitmap* bitmap, const CRect& clip) {
    m_clipLeft = 0;
    m_clipTop = 0;
    m_clipRight = bitmap->GetWidth();
    m_clipBottom = bitmap->GetHeight();
    // Only a clip empty in both directions means no clip. One with no width but some height still
    // leaves nothing to draw.
    if (clip.left == clip.right && clip.top == clip.bottom) return;
    m_clipLeft = std::max<int>(m_clipLeft, clip.left);
    m_clipTop = std::max<int>(m_clipTop, clip.top);
    m_clipRight = std::min<int>(m_clipRight, clip.right);
    m_clipBottom = std::min<int>(m_clipBottom, clip.bottom);
}

void FontRender::RenderString(const SmartPointer<FontManager::Font>& font, const int* text, Bitmap* bitmap,
                              const Pixel& pixel, const CRect& clip, int count) {
    if (!text || !bitmap || !font) return;
    BeginString(bitmap, clip);
    const int penX = m_penX;
    const int penY = m_penY;
    const int n = count ? count : GetStringLength(text);
    int previous = 0;
    // A zero in the text ends the run even if count asks for more.
    for (int i = 0; i < n && text[i]; ++i) {
        const int c = text[i];
        if (IsUnserved(*font, c)) continue;
        // Breaks and tabs do not move the pen; they only cut the kerning. Placing the next line is
        // up to the caller, through the cursor.
        if (c == 10 || c == 13 || c == 9) {
            previous = 0;
            continue;
        }
        RenderCharacter(font, c, previous, bitmap, pixel);
        // The raw code is kept, since RenderCharacter converts both codes itself.
        previous = c;
    }
    m_clipLeft = m_clipTop = m_clipRight = m_clipBottom = 0;
    m_penX = penX;
    m_penY = penY;
}

void FontRender::RightRenderString(const SmartPointer<FontManager::Font>& font, const int* text, Bitmap* bitmap,
                                   const Pixel& pixel, const CRect& clip, int count) {
    if (!text || !bitmap || !font) return;
    BeginString(bitmap, clip);
    const int penX = m_penX;
    const int penY = m_penY;
    int n = count ? count : GetStringLength(text);
    // Drawing starts at the last code point, so the true end has to be known first; lowering n to
    // the first zero also ends this loop.
    for (int i = 0; i < n; ++i) {
        if (!text[i]) n = i;
    }
    int previous = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int c = text[i];
        if (IsUnserved(*font, c)) continue;
        if (c == 10 || c == 13 || c == 9) {
            previous = 0;
            continue;
        }
        ReverseRenderCharacter(font, c, previous, bitmap, pixel);
        previous = c;
    }
    m_clipLeft = m_clipTop = m_clipRight = m_clipBottom = 0;
    m_penX = penX;
    m_penY = penY;
}

void FontRender::RenderCharacter(const SmartPointer<FontManager::Font>& font, int code, int previousCode,
                                 Bitmap* bitmap, const Pixel& pixel) {
    if (m_mode < kModeCoverage || m_mode > kModeMono || !font) return;
    code = Unicode(code);
    previousCode = Unicode(previousCode);
    DrawGlyph(font, code, font->GetKerning(code, previousCode), bitmap, pixel);
    // The advance is added even if the glyph could not be rendered, so the following ones keep
    // their places.
    m_penX += font->GetGlyphAdvance(code);
}

void FontRender::ReverseRenderCharacter(const SmartPointer<FontManager::Font>& font, int code, int previousCode,
                                        Bitmap* bitmap, const Pixel& pixel) {
    if (m_mode < kModeCoverage || m_mode > kModeMono || !font) return;
    code = Unicode(code);
    previousCode = Unicode(previousCode);
    const int kerning = font->GetKerning(code, previousCode);
    // The pen marks the right edge here and has to move before the glyph is drawn. From 1280, an
    // advance of 640 and a kerning of -32 lead to 1280 - 608 = 672. The kerning is then used up,
    // hence the 0 for DrawGlyph.
    m_penX -= font->GetGlyphAdvance(code) + kerning;
    DrawGlyph(font, code, 0, bitmap, pixel);
}

void FontRender::DrawGlyph(const SmartPointer<FontManager::Font>& font, int code, int kerning, Bitmap* bitmap,
                           const Pixel& pixel) {
    // A glyph too large to be text (a damaged or hostile font) renders empty.
    const FontManager::Font::RenderedGlyph* glyph = font->Render(code, m_penX & 63, m_mode == kModeMono,
                                                                 kMaxGlyphSide);
    m_penX += kerning;
    if (!glyph) {
        Logger().Error("FontRender::RenderCharacter(): Could not render specified character.");
        return;
    }
    // The top of a glyph counts upwards from the baseline, while rows count downwards: with a
    // character height of 12 and a top of 9 the bitmap starts 12 - 9 + 1 = 4 rows below the pen. A
    // glyph without a buffer has no ink and is no error.
    if (glyph->bitmap.buffer) RenderToSysBm(bitmap, glyph->bitmap, glyph->left, m_charHeight - glyph->top + 1, pixel);
}

void FontRender::RenderToSysBm(Bitmap* bitmap, const FT_Bitmap& glyph, int left, int top, const Pixel& pixel) {
    const int width = static_cast<int>(glyph.width);
    const int rows = static_cast<int>(glyph.rows);
    if (!bitmap || !glyph.buffer || width <= 0 || rows <= 0 || glyph.pitch <= 0) return;
    // A glyph that would start left of or above the bitmap is moved to its
    // edge.
    const int originX = std::max((m_penX >> 6) + left, 0);
    const int originY = std::max((m_penY >> 6) + top, 0);
    // The glyph's rectangle is cut down to the drawing area. A glyph 8 wide at column 10 with a
    // clip from 12 to 15 gives x0 = 12 and x1 = 15: three pixels, read from glyph column 2 on.
    const int x0 = std::max(originX, m_clipLeft);
    const int y0 = std::max(originY, m_clipTop);
    const int x1 = std::min(originX + width, m_clipRight);
    const int y1 = std::min(originY + rows, m_clipBottom);
    if (x0 >= x1 || y0 >= y1) return;
    unsigned char* image = reinterpret_cast<unsigned char*>(bitmap->GetImage());
    const int pitch = bitmap->GetPitch();
    for (int y = y0; y < y1; ++y) {
        // Rows and columns of the glyph are counted from its origin, not from the clipped corner,
        // so clipping cuts the glyph instead of shifting it.
        const unsigned char* row = glyph.buffer + static_cast<long>(y - originY) * glyph.pitch;
        unsigned char* target = image + static_cast<long>(y) * pitch + static_cast<long>(x0) * 4;
        if (m_mode == kModeMono)
            PixelCopyBit(target, row, x0 - originX, x1 - x0, pixel);
        else
            PixelCopyOpacity(target, row + (x0 - originX), x1 - x0, pixel, m_mode);
    }
}
