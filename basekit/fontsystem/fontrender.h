#pragma once
// FontRender: draws glyphs of a FontManager font into a 32-bit bitmap. The
// pen moves in 26.6 fixed point (pixels x 64); a glyph's coverage becomes
// the alpha of the pixels it covers (no blending: that happens when the
// bitmap is composed).
#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/freetype.h"
#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/render/rect.h"
#include "basekit/export.h"

class Bitmap;

// One pixel in the memory order of the bitmaps.
struct BASEKIT_API Pixel {
    unsigned char blue = 0;
    unsigned char green = 0;
    unsigned char red = 0;
    unsigned char alpha = 0;
};

class BASEKIT_API FontRender {
public:
    // Render modes: anti-aliased (0 copies the coverage as alpha, 1 scales
    // the colour's alpha by it) and one bit per pixel.
    static constexpr long kModeCoverage = 0;
    static constexpr long kModeScaledAlpha = 1;
    static constexpr long kModeMono = 2;
    // Glyph bitmaps beyond this many pixels wide or high are not drawn.
    static constexpr long kMaxGlyphSide = 4096;

    // A control character below 0x20 that the face has no glyph for, other
    // than the tab and the line breaks (9, 10, 13), whose handling the
    // layout fixes: it takes no room, draws nothing (no missing-glyph box)
    // and leaves the kerning of the code points around it as if it were
    // not there. A control character that the face serves is a character
    // like any other.
    static bool IsUnserved(FontManager::Font& font, int code);

    explicit FontRender(const CFreeType& library);
    FontRender(const FontRender&) = default;
    FontRender& operator=(const FontRender&) = default;
    virtual ~FontRender() = default;

    // Sizes the face in pixels and empties the clip.
    void SetCharacterSize(SmartPointer<FontManager::Font> font, int width, int height, int, int);
    void SetCursor(int x, int y) {
        m_penX = x;
        m_penY = y;
    }
    int GetCursorX() const { return m_penX; }
    int GetCursorY() const { return m_penY; }
    void SetCharHeight(int height) { m_charHeight = height; }
    void SetMode(long mode) { m_mode = mode; }

    // The box of count code points (all when count is 0): left 0, top and
    // bottom the lowest and highest glyph extent (upward y), right the
    // widest line rounded up to pixels. Tight: the last glyph counts with
    // its ink (xMax) instead of its advance unless it is a blank. An empty
    // text gives (0, 255, 0, -255).
    void GetStringBoundingBox(const SmartPointer<FontManager::Font>& font, const int* text, CRect& box, int count,
                              bool tight);

    // Draws count code points (all when count is 0) from the pen, clipped to
    // the bitmap and the clip (unless that is empty); the pen is restored
    // afterwards. The right form draws from the last code point backwards,
    // ending at the pen.
    void RenderString(const SmartPointer<FontManager::Font>& font, const int* text, Bitmap* bitmap,
                      const Pixel& pixel, const CRect& clip, int count);
    void RightRenderString(const SmartPointer<FontManager::Font>& font, const int* text, Bitmap* bitmap,
                           const Pixel& pixel, const CRect& clip, int count);
    void RenderCharacter(const SmartPointer<FontManager::Font>& font, int code, int previousCode, Bitmap* bitmap,
                         const Pixel& pixel);
    void ReverseRenderCharacter(const SmartPointer<FontManager::Font>& font, int code, int previousCode,
                                Bitmap* bitmap, const Pixel& pixel);

    static int GetVerticalBearing(const CRect& box) { return -box.top; }

protected:
    void RenderToSysBm(Bitmap* bitmap, const FT_Bitmap& glyph, int left, int top, const Pixel& pixel);

private:
    // Draws the glyph of code at the pen (after the kerning moved it).
    void DrawGlyph(const SmartPointer<FontManager::Font>& font, int code, int kerning, Bitmap* bitmap,
                   const Pixel& pixel);
    void BeginString(Bitmap* bitmap, const CRect& clip);

    CFreeType m_library;
    int m_penX = 0;
    int m_penY = 0;
    int m_width = 0;
    int m_height = 0;
    int m_charHeight = 0;
    // The drawing area in bitmap coordinates, right and bottom exclusive;
    // empty outside RenderString.
    int m_clipLeft = 0;
    int m_clipTop = 0;
    int m_clipRight = 0;
    int m_clipBottom = 0;
    long m_mode = kModeCoverage;
};
