#pragma once
// The process-wide cache of FreeType faces. Each face is a counted Font
// shared through SmartPointer by the manager's list and by every user, so
// a font lives while anyone holds it; the list holds one font per name and
// size. Nothing here is locked: fonts are used by one thread at a time.
#include <list>
#include <string>

#include "basekit/fontsystem/freetype.h"
#include "basekit/foundation/containers/refcount.h"
#include "basekit/foundation/containers/smartpointer.h"

struct FT_FaceRec_;
struct FT_GlyphRec_;

class FontManager {
public:
    // One rendered character of a font, in whole pixels.
    struct Glyph {
        FT_GlyphRec_* glyph = nullptr;
        unsigned int index = 0;
        int advance = 0;
        int bearingX = 0;
        int bearingY = 0;
        int verticalBearingY = 0;
        int width = 0;
        int height = 0;
    };

    class Font : public RefCount {
    public:
        static constexpr unsigned long kGlyphSlots = 65535;  // character codes 0 to 65,534

        Font(FT_FaceRec_* face, const CFreeType& library);
        virtual ~Font();
        Font(const Font&) = delete;
        Font& operator=(const Font&) = delete;

        // Same name (letter case counts) and same size.
        bool operator==(const Font& other) const { return m_size == other.m_size && m_name == other.m_name; }

        void SetFontBuffer(char* buffer) { m_fontBuffer = buffer; }
        void UpdateBaseLine(int baseLine) {
            if (baseLine > m_baseLine) m_baseLine = baseLine;
        }
        operator FT_FaceRec_*() const { return m_face; }

        const std::string& GetName() const { return m_name; }
        int GetSize() const { return m_size; }
        int GetBaseLine() const { return m_baseLine; }

        // The glyph of a character code, loaded on first use; null for codes
        // above 65,534 and characters the face cannot load.
        const Glyph* LoadGlyph(unsigned long code);
        int GetGlyphAdvance(unsigned long code);
        int GetGlyphVerticalBearing(unsigned long code);
        int GetGlyphHotizontalBearingY(unsigned long code);
        // The distance from one line to the next.
        int GetVerticalAdvance() const;
        // The glyph's box relative to its origin; false without a glyph.
        bool GetBoundingBox(unsigned long code, int* xMin, int* yMin, int* xMax, int* yMax);
        // The kerning between two characters (0 when the face has none).
        int GetKerning(unsigned long left, unsigned long right);

    private:
        friend class FontManager;

        std::string m_name;
        int m_size = 0;
        FT_FaceRec_* m_face;
        CFreeType m_library;
        int m_baseLine = 0;
        Glyph** m_glyphs;
        char* m_fontBuffer = nullptr;
    };

    FontManager() = default;
    FontManager(const FontManager& other) = default;
    FontManager& operator=(const FontManager& other);
    // The manager's library reference goes first (the fields are destroyed
    // in reverse order), then its fonts from the first to the last; every
    // font holds its own library reference, so the library outlives them.
    virtual ~FontManager() = default;

    static FontManager& Instance();

    SmartPointer<Font> FindFont(const char* name, int size);
    // Loads a font file: as given, else by its name from the folders of
    // BASEKIT_FONT_DIRS (separated by ':') and then the system font folders.
    const SmartPointer<Font> LoadFont(const char* fileName, int size, int faceIndex = 0);
    // A font file held in memory (array new); the font takes the buffer
    // when it is made from it, else it stays the caller's.
    const SmartPointer<Font> LoadFont(char* buffer, long length, const char* name, int size, int faceIndex = 0);
    void Detach(const SmartPointer<Font>& font);
    void DetachAll();

    size_t GetFontCount() const { return m_fonts.size(); }

private:
    const SmartPointer<Font> Adopt(FT_FaceRec_* face, const char* name, int size, char* buffer);

    std::list<SmartPointer<Font>> m_fonts;
    CFreeType m_library;
};
