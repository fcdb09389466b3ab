#pragma once
// The process-wide store of FreeType faces. Each face is a counted Font
// shared through SmartPointer by the manager's list and by every user, so a
// font lives while anyone holds it; the list holds one font per name and
// size. Each font caches the outline and metrics of every character it was
// asked for, the coverage of the glyphs it drew lately (bounded, least
// recently used first out) and the kerning of recent pairs (bounded).
// Nothing here is locked: fonts are used on the main thread.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "basekit/fontsystem/freetype.h"
#include "basekit/foundation/containers/refcount.h"
#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/export.h"

class BASEKIT_API FontManager {
public:
    class Font : public RefCount {
    public:
        // Character codes 0 to 65,534 have a cache entry.
        static constexpr int kGlyphSlots = 65535;
        // Bytes of rendered coverage a font keeps.
        static constexpr size_t kRenderedBytes = size_t{1} << 20;

        // A glyph rendered at a sub-pixel pen offset: the bitmap (in
        // FreeType's layout; zero sized when there is nothing to draw) and
        // its offset from the pen, right and up.
        struct RenderedGlyph {
            FT_Bitmap bitmap{};
            int left = 0;
            int top = 0;
            std::vector<unsigned char> pixels;
        };

        Font(FT_Face face, const CFreeType& library);
        virtual ~Font();
        Font(const Font&) = delete;
        Font& operator=(const Font&) = delete;

        void UpdateBaseLine(int y) {
            if (y > m_baseLine) m_baseLine = y;
        }
        operator FT_Face() const { return m_face; }

        const std::string& GetName() const { return m_name; }
        int GetSize() const { return m_size; }
        int GetBaseLine() const { return m_baseLine; }

        // The unhinted outline of a character, loaded on first use; null for
        // codes outside 0 .. 65,534 and characters the face cannot load.
        // Metrics are 26.6 fixed point; 0 without a glyph.
        FT_Glyph LoadGlyph(int code);
        // Whether the face has a glyph of its own for the character (the
        // others load its missing-glyph box).
        bool HasGlyph(int code) const;
        int GetGlyphAdvance(int code);
        int GetGlyphVerticalBearing(int code);
        int GetGlyphHotizontalBearingY(int code);
        // The unscaled control box; all zero without a glyph.
        FT_BBox GetBoundingBox(int code);
        // The horizontal kerning from previousCode to code; 0 when
        // previousCode is 0, the face has no kerning or a code no glyph.
        // Pairs of codes below kGlyphSlots are kept for the face's size.
        int GetKerning(int code, int previousCode);
        // The outline of code rendered at fraction (0 .. 63, 1/64 pixel) to
        // the right, anti-aliased or one bit per pixel; null where the
        // character has no outline or FreeType fails. A glyph larger than
        // maxSide pixels either way renders empty. The one-bit cells of a
        // bitmap face render anti-aliased as full coverage or none; other
        // pixel layouts (colour, 2 or 4 bits) render empty. Valid until the
        // next call.
        const RenderedGlyph* Render(int code, int fraction, bool mono, long maxSide);
        size_t GetRenderedBytes() const { return m_renderedBytes; }

    private:
        friend class FontManager;
        struct Glyph {
            FT_Glyph glyph = nullptr;
            FT_BBox box = {0, 0, 0, 0};
            FT_Pos advance = 0;
            FT_Pos verticalBearing = 0;
            FT_Pos horizontalBearingY = 0;
        };
        // The loaded entry of a code; null without a glyph.
        const Glyph* Entry(int code);
        // The kerning as FreeType gives it, uncached.
        int LookUpKerning(int code, int previousCode);

        std::string m_name;
        int m_size = 0;
        FT_Face m_face;
        CFreeType m_library;
        int m_baseLine = 0;
        Glyph** m_glyphs;
        char* m_fontBuffer = nullptr;
        // Rendered glyphs by code, fraction and mode, most recent first.
        using RenderedList = std::list<std::pair<uint32_t, RenderedGlyph>>;
        RenderedList m_rendered;
        std::unordered_map<uint32_t, RenderedList::iterator> m_renderedIndex;
        size_t m_renderedBytes = 0;
        // Kerning of recent pairs (code << 16 | previous code), one pair a
        // slot chosen by a hash of the pair, for the face's size at the
        // time; empty until the first pair.
        static constexpr int kKerningBits = 12;
        struct KerningSlot {
            uint32_t pair = UINT32_MAX;  // no pair of codes below kGlyphSlots
            int kerning = 0;
        };
        std::vector<KerningSlot> m_kerning;
        FT_Fixed m_kerningScale = 0;
        FT_UShort m_kerningPpem = 0;
    };

    FontManager() = default;
    // Copies share the fonts of the list.
    FontManager(const FontManager& other) = default;
    FontManager& operator=(const FontManager& other);
    // The manager's library reference goes first (the fields are destroyed
    // in reverse order), then its fonts; every font holds its own library
    // reference, so the library outlives them.
    virtual ~FontManager() = default;

    static FontManager& Instance();

    SmartPointer<Font> FindFont(const char* name, int size);
    // Loads a font file: as given, else by its name from the folders of
    // BASEKIT_FONT_DIRS (separated by ':') and then the system font folders.
    const SmartPointer<Font> LoadFont(const char* fileName, int size, int faceIndex = 0);
    // A font file held in memory (array new); the font takes the buffer
    // when it is made from it, else it stays the caller's.
    const SmartPointer<Font> LoadFont(char* buffer, int bufferSize, const char* name, int size, int faceIndex = 0);
    void Detach(const SmartPointer<Font>& font);
    // Empties the list (the application's exit).
    void DetachAll();

    size_t GetFontCount() const { return m_fonts.size(); }

private:
    const SmartPointer<Font> Adopt(FT_Face face, const char* name, int size, char* buffer);

    std::list<SmartPointer<Font>> m_fonts;
    CFreeType m_library;
};
