/*
 * Opens FreeType faces, shares them by name and size, and caches what FreeType computes for them.
 * Both LoadFont methods search the list first and otherwise open a face, which Adopt wraps in a
 * Font and lists. Entry loads a character once; the metric getters and Render build on it. An
 * entry keeps the size the face had at loading, so the face must be sized before its first
 * character is asked for; only the kerning cache notices a later change.
 */
#include "basekit/fontsystem/fontmanager.h"

#include <vector>

#include "basekit/fontsystem/freetypelib.h"
#include "basekit/foundation/logging/log.h"
#include "platform/fontfiles.h"
#include "platform/fs.h"

namespace {
ZR_MODULE_LOG(Logger, "font.fontmanager")

FT_Face OpenFace(FT_Library library, const std::string& path, int faceIndex) {
    if (!library || path.empty() || !platform::PathExists(path)) return nullptr;
    FT_Face face = nullptr;
    if (fontsystem::FreeType().FT_New_Face(library, path.c_str(), faceIndex, &face) != 0) return nullptr;
    return face;
}
}  // namespace

FontManager::Font::Font(FT_Face face, const CFreeType& library)
    : m_face(face), m_library(library), m_glyphs(new Glyph*[kGlyphSlots]()) {}

// Glyphs go first, then the face, then the buffer, because FreeType reads a memory face from that
// buffer for as long as the face is open. The library reference is a field, so it is released only
// after this body.
FontManager::Font::~Font() {
    for (int i = 0; i < kGlyphSlots; ++i) {
        if (Glyph* g = m_glyphs[i]) {
            if (g->glyph) fontsystem::FreeType().FT_Done_Glyph(g->glyph);
            delete g;
        }
    }
    delete[] m_glyphs;
    if (m_face) fontsystem::FreeType().FT_Done_Face(m_face);
    delete[] m_fontBuffer;
}

const FontManager::Font::Glyph* FontManager::Font::Entry(int code) {
    if (code < 0 || code >= kGlyphSlots || !m_face) return nullptr;
    Glyph*& entry = m_glyphs[code];
    // The entry stays without a glyph when a step below fails; the next call then tries again,
    // since only a set glyph marks it as loaded.
    if (!entry) entry = new Glyph;
    if (entry->glyph) return entry;
    const FT_UInt index = fontsystem::FreeType().FT_Get_Char_Index(m_face, static_cast<FT_ULong>(code));
    if (fontsystem::FreeType().FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING) != 0) return nullptr;
    FT_Glyph glyph = nullptr;
    // FT_Get_Glyph copies the glyph out of the face's slot, which the next load overwrites; the
    // copy belongs to the entry until the destructor frees it.
    if (fontsystem::FreeType().FT_Get_Glyph(m_face->glyph, &glyph) != 0) return nullptr;
    fontsystem::FreeType().FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &entry->box);
    const FT_Glyph_Metrics& metrics = m_face->glyph->metrics;
    entry->glyph = glyph;
    // Taken from the slot, where it is 26.6 fixed point (640 is 10 pixels); the advance inside an
    // FT_Glyph is 16.16.
    entry->advance = m_face->glyph->advance.x;
    entry->verticalBearing = metrics.vertBearingY ? metrics.vertBearingY : entry->box.yMax;
    entry->horizontalBearingY = metrics.horiBearingY ? metrics.horiBearingY : entry->box.yMax;
    return entry;
}

FT_Glyph FontManager::Font::LoadGlyph(int code) {
    const Glyph* g = Entry(code);
    return g ? g->glyph : nullptr;
}

// Asks the character map without loading anything; it can be true for codes from kGlyphSlots on,
// for which LoadGlyph gives null.
bool FontManager::Font::HasGlyph(int code) const {
    return code >= 0 && m_face && fontsystem::FreeType().FT_Get_Char_Index(m_face, static_cast<FT_ULong>(code)) != 0;
}

int FontManager::Font::GetGlyphAdvance(int code) {
    const Glyph* g = Entry(code);
    return g ? static_cast<int>(g->advance) : 0;
}

int FontManager::Font::GetGlyphVerticalBearing(int code) {
    const Glyph* g = Entry(code);
    return g ? static_cast<int>(g->verticalBearing) : 0;
}

int FontManager::Font::GetGlyphHotizontalBearingY(int code) {
    const Glyph* g = Entry(code);
    return g ? static_cast<int>(g->horizontalBearingY) : 0;
}

FT_BBox FontManager::Font::GetBoundingBox(int code) {
    const Glyph* g = Entry(code);
    return g ? g->box : FT_BBox{0, 0, 0, 0};
}

int FontManager::Font::GetKerning(int code, int previousCode) {
    if (previousCode == 0 || !m_face || !FT_HAS_KERNING(m_face)) return 0;
    // The cache key has 16 bits for each code, and its values belong to a size; codes out of range
    // or a face without a size go straight to FreeType.
    if (code < 0 || code >= kGlyphSlots || previousCode < 0 || previousCode >= kGlyphSlots || !m_face->size)
        return LookUpKerning(code, previousCode);
    // FreeType scales and rounds the kerning for the face's current size.
    const FT_Size_Metrics& size = m_face->size->metrics;
    // Kept values are scaled for one size, so a change of scale or ppem empties all 4,096 slots.
    if (m_kerning.empty() || size.x_scale != m_kerningScale || size.x_ppem != m_kerningPpem) {
        m_kerning.assign(size_t{1} << kKerningBits, KerningSlot{});
        m_kerningScale = size.x_scale;
        m_kerningPpem = size.x_ppem;
    }
    const uint32_t pair = static_cast<uint32_t>(code) << 16 | static_cast<uint32_t>(previousCode);
    // Code 86 after 65 makes the pair 5636161. The top 12 bits of the 32-bit product pick the
    // slot; a pair landing on a taken slot replaces it, and comparing the whole pair keeps one
    // pair's value from serving another.
    KerningSlot& slot = m_kerning[(pair * 0x9E3779B1u) >> (32 - kKerningBits)];
    if (slot.pair != pair) {
        slot.pair = pair;
        slot.kerning = LookUpKerning(code, previousCode);
    }
    return slot.kerning;
}

int FontManager::Font::LookUpKerning(int code, int previousCode) {
    const FT_UInt left = fontsystem::FreeType().FT_Get_Char_Index(m_face, static_cast<FT_ULong>(previousCode));
    const FT_UInt right = fontsystem::FreeType().FT_Get_Char_Index(m_face, static_cast<FT_ULong>(code));
    if (left == 0 || right == 0) return 0;
    FT_Vector delta;
    if (fontsystem::FreeType().FT_Get_Kerning(m_face, left, right, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    // FT_KERNING_DEFAULT gives 26.6 values rounded to whole pixels: −64 brings the pair one pixel
    // closer.
    return static_cast<int>(delta.x);
}

const FontManager::Font::RenderedGlyph* FontManager::Font::Render(int code, int fraction, bool mono,
                                                                  long maxSide) {
    FT_Glyph outline = LoadGlyph(code);
    if (!outline) return nullptr;
    // Code 65 at fraction 32 gives 8384, or 8385 in one-bit mode. LoadGlyph has already refused
    // codes from 65,535 on, so 23 bits are enough.
    const uint32_t key = static_cast<uint32_t>(code) << 7 | static_cast<uint32_t>(fraction & 63) << 1 | (mono ? 1 : 0);
    if (const auto found = m_renderedIndex.find(key); found != m_renderedIndex.end()) {
        // Marks the entry as most recent; splice keeps list iterators valid, so the index needs no
        // update.
        m_rendered.splice(m_rendered.begin(), m_rendered, found->second);
        return &found->second->second;
    }
    FT_Glyph glyph = nullptr;
    // Shifting and rendering change the glyph, so they work on a copy and the cached outline stays
    // fit for other fractions.
    if (fontsystem::FreeType().FT_Glyph_Copy(outline, &glyph) != 0) return nullptr;
    FT_Vector offset = {fraction & 63, 0};
    fontsystem::FreeType().FT_Glyph_Transform(glyph, nullptr, &offset);
    RenderedGlyph rendered;
    FT_BBox box;
    // Measured after the shift, which can add a pixel column, and before rendering, so an
    // oversized glyph never gets a bitmap.
    fontsystem::FreeType().FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    const bool drawable = box.xMax - box.xMin <= maxSide && box.yMax - box.yMin <= maxSide;
    // The final 1 lets FreeType free the outline copy and put the bitmap in its place; on failure
    // glyph is still the copy. Either way the FT_Done_Glyph below frees what glyph points to.
    if (drawable && fontsystem::FreeType().FT_Glyph_To_Bitmap(
                        &glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const FT_Bitmap& source = bitmapGlyph->bitmap;
        if (source.buffer && source.pitch > 0 && source.width > 0 && source.rows > 0) {
            if (source.pixel_mode == (mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY)) {
                // The pixels are copied because the glyph that owns them is freed before the
                // return.
                rendered.pixels.assign(source.buffer, source.buffer + static_cast<size_t>(source.pitch) * source.rows);
                rendered.bitmap = source;
                rendered.bitmap.buffer = rendered.pixels.data();
            } else if (!mono && source.pixel_mode == FT_PIXEL_MODE_MONO) {
                // A face of one-bit cells (a bitmap font) gives its cells as
                // they are: each bit becomes full coverage or none.
                rendered.pixels.resize(static_cast<size_t>(source.width) * source.rows);
                for (unsigned row = 0; row < source.rows; ++row) {
                    const unsigned char* bits = source.buffer + static_cast<size_t>(source.pitch) * row;
                    for (unsigned x = 0; x < source.width; ++x) {
                        rendered.pixels[static_cast<size_t>(row) * source.width + x] =
                            bits[x >> 3] & (0x80 >> (x & 7)) ? 255 : 0;
                    }
                }
                rendered.bitmap = source;
                rendered.bitmap.pitch = static_cast<int>(source.width);
                rendered.bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
                rendered.bitmap.num_grays = 256;
                rendered.bitmap.buffer = rendered.pixels.data();
            }
            // Any other layout (colour, two or four bits a pixel) draws
            // nothing rather than being read as what it is not.
        }
        rendered.left = bitmapGlyph->left;
        rendered.top = bitmapGlyph->top;
    }
    fontsystem::FreeType().FT_Done_Glyph(glyph);
    // Each entry counts its pixels and a fixed share for its bookkeeping.
    const auto cost = [](const RenderedGlyph& g) { return g.pixels.size() + sizeof(RenderedGlyph) + 64; };
    m_renderedBytes += cost(rendered);
    // This must be a move: the vector keeps its storage, so bitmap.buffer still points at its
    // bytes. The cost is counted before it, while pixels still has its size.
    m_rendered.emplace_front(key, std::move(rendered));
    m_renderedIndex[key] = m_rendered.begin();
    // The newest entry stays even if it alone exceeds the limit, because its address is returned.
    while (m_renderedBytes > kRenderedBytes && m_rendered.size() > 1) {
        m_renderedBytes -= cost(m_rendered.back().second);
        m_renderedIndex.erase(m_rendered.back().first);
        m_rendered.pop_back();
    }
    return &m_rendered.front().second;
}

FontManager& FontManager::operator=(const FontManager& other) {
    // Without this test DetachAll would empty the source too. m_library is not assigned: this
    // manager keeps its own reference, and the fonts bring theirs.
    if (this == &other) return *this;
    DetachAll();
    std::list<SmartPointer<Font>> copy(other.m_fonts);  // all or nothing
    m_fonts.splice(m_fonts.end(), copy);
    return *this;
}

FontManager& FontManager::Instance() {
    static FontManager manager;
    return manager;
}

// Only the list's references go: a font someone still holds lives on, but FindFont no longer sees
// it and the next LoadFont makes a new one.
void FontManager::DetachAll() {
    // The list is empty before the first font is released.
    std::list<SmartPointer<Font>> detached;
    detached.swap(m_fonts);
    while (!detached.empty()) detached.pop_front();
}

// Names are compared as they were given to LoadFont, not as the path found, so two spellings of
// one file make two fonts.
SmartPointer<FontManager::Font> FontManager::FindFont(const char* name, int size) {
    std::string key = name ? name : "";
    for (const SmartPointer<Font>& font : m_fonts) {
        if (font->m_size == size && font->m_name == key) return font;
    }
    return SmartPointer<Font>();
}

// The face is sized by the renderer; the size is the key's second part.
const SmartPointer<FontManager::Font> FontManager::Adopt(FT_Face face, const char* name, int size, char* buffer) {
    SmartPointer<Font> font(new Font(face, m_library));
    font->m_name = name;
    font->m_size = size;
    font->m_fontBuffer = buffer;
    m_fonts.push_back(font);
    return font;
}

const SmartPointer<FontManager::Font> FontManager::LoadFont(const char* fileName, int size, int faceIndex) {
    if (!fileName) return SmartPointer<Font>();
    SmartPointer<Font> found = FindFont(fileName, size);
    if (found) return found;

    FT_Library library = m_library;
    FT_Face face = nullptr;
    platform::FindFontFile(fileName, [&](const std::string& path) {
        face = OpenFace(library, path, faceIndex);
        return face != nullptr;
    });
    if (!face) {
        const platform::FontFolders folders = platform::GetFontFolders();
        if (folders.own.empty() && folders.system.empty()) {
            Logger().Error("FontManager::LoadFont(): Failed to get path to windows font's folder.");
        } else {
            Logger().Error("FontManager::LoadFont(): Failed to load font!");
        }
        return SmartPointer<Font>();
    }
    return Adopt(face, fileName, size, nullptr);
}

const SmartPointer<FontManager::Font> FontManager::LoadFont(char* buffer, int length, const char* name, int size,
                                                            int faceIndex) {
    if (!name) name = "";
    SmartPointer<Font> found = FindFont(name, size);
    if (found) return found;
    FT_Library library = m_library;
    FT_Face face = nullptr;
    if (!library || !buffer || length <= 0 ||
        fontsystem::FreeType().FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(buffer), length, faceIndex,
                                                  &face) != 0) {
        Logger().Error("FontManager::LoadFont(): Failed to load font!");
        return SmartPointer<Font>();
    }
    // From here the Font owns the buffer and frees it with delete[]; the returns above did not
    // take it.
    return Adopt(face, name, size, buffer);
}

void FontManager::Detach(const SmartPointer<Font>& font) {
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
        if (*it == font) {
            // The loop must end here, as erase makes the iterator invalid. A font that is not
            // listed changes nothing.
            m_fonts.erase(it);
            return;
        }
    }
}
