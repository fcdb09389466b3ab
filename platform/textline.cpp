/*
 * Turns a string into a coverage bitmap in two passes over the same glyphs. DrawTextLine checks
 * the size and the file, opens the font, then walks the code points from CodePoints to measure
 * where each glyph goes, which fixes the width before the bitmap is allocated. The second pass
 * renders each glyph at its stored place and merges it in. The FreeType library and face live for
 * one call, and the caller's line is written only on success.
 */
#include "platform/textline.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/systemlib.h"

namespace platform {
namespace {

// The FreeType functions below are called through this list, so a new call needs its name here.
// FT_HAS_KERNING is a macro that reads the face and needs no entry.
#define TEXT_LINE_FREETYPE_FUNCTIONS(X) \
    X(FT_Init_FreeType)                 \
    X(FT_Done_FreeType)                 \
    X(FT_New_Face)                      \
    X(FT_Done_Face) X(FT_Set_Pixel_Sizes) X(FT_Get_Char_Index) X(FT_Load_Glyph) X(FT_Get_Kerning) X(FT_Set_Transform)
PLATFORM_SYSTEM_LIBRARY(TextLineFreeType, "libfreetype.so.6", TEXT_LINE_FREETYPE_FUNCTIONS)

// The code points of UTF-8 text; a byte that starts no well-formed
// character stands for U+FFFD.
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Leads 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0xF5 upwards would
        // pass U+10FFFF, so they get length 0 like a stray continuation byte.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool formed = length != 0 && i + length <= text.size();
        for (size_t k = 1; formed && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            formed = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 << 6 | 0x29 gives
            // 0xE9.
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF.
        formed = formed && !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
                 !(code >= 0xD800 && code <= 0xDFFF);
        codes.push_back(formed ? code : 0xFFFD);
        // A malformed sequence costs one byte only, so a good character right behind a broken lead
        // is still read.
        i += formed ? length : 1;
    }
    return codes;
}

struct LibraryCloser {
    const TextLineFreeType* freeType;
    void operator()(FT_Library library) const { freeType->FT_Done_FreeType(library); }
};
struct FaceCloser {
    const TextLineFreeType* freeType;
    void operator()(FT_Face face) const { freeType->FT_Done_Face(face); }
};

bool Fail(int error) {
    SetLastError(error);
    return false;
}

}  // namespace

bool DrawTextLine(const std::string& fontFile, int pixelSize, const std::string& text, TextLine& line) {
    if (pixelSize < 1 || pixelSize > kMaxTextLinePixelSize) return Fail(EINVAL);
    const std::string path = ResolvePath(fontFile);
    FileStatus status;
    // The error of the failed look-up stands here, so a missing file is told apart from one that
    // is no font.
    if (!StatPath(path, status)) return false;
    if (!status.regular) return Fail(EINVAL);
    const TextLineFreeType* freeType = TextLineFreeType::Get();
    if (!freeType) return Fail(ENOENT);
    FT_Library rawLibrary = nullptr;
    if (freeType->FT_Init_FreeType(&rawLibrary) != 0) return Fail(ENOMEM);
    const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary, LibraryCloser{freeType});
    FT_Face rawFace = nullptr;
    if (freeType->FT_New_Face(library.get(), path.c_str(), 0, &rawFace) != 0) return Fail(EINVAL);
    // Declared after library so that it is destroyed first: closing the library also frees its
    // faces, and FT_Done_Face would then get a dead one.
    const std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace, FaceCloser{freeType});
    if (freeType->FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize)) != 0 || !face->size) {
        return Fail(EINVAL);
    }

    // The glyphs' places along the line, in 26.6 fixed point.
    const std::vector<uint32_t> codes = CodePoints(text);
    std::vector<FT_UInt> glyphs;
    std::vector<FT_Pos> places;
    FT_Pos pen = 0;
    for (uint32_t code : codes) {
        const FT_UInt glyph = freeType->FT_Get_Char_Index(face.get(), code);
        FT_Vector kerning{0, 0};
        if (!glyphs.empty() && FT_HAS_KERNING(face.get()) &&
            freeType->FT_Get_Kerning(face.get(), glyphs.back(), glyph, FT_KERNING_UNFITTED, &kerning) == 0) {
            pen += kerning.x;
        }
        if (freeType->FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_HINTING) != 0) continue;
        glyphs.push_back(glyph);
        places.push_back(pen);
        pen += face->glyph->advance.x;
        // Checked inside the loop, so an overlong text stops early and the bitmap's size stays
        // bounded.
        if (pen > static_cast<FT_Pos>(kMaxTextLineWidth) * 64) return Fail(EINVAL);
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    TextLine drawn;
    // Rounded up to whole pixels: a pen of 65 gives 2. Empty text gives width 0 and no coverage,
    // yet succeeds with the font's height.
    drawn.width = static_cast<int>((std::max<FT_Pos>(pen, 0) + 63) / 64);
    drawn.baseline = static_cast<int>((std::max<FT_Pos>(metrics.ascender, 0) + 63) / 64);
    // The descender is negative below the baseline, hence the sign. Both parts are rounded up
    // separately, so the baseline falls between whole rows.
    drawn.height = drawn.baseline + static_cast<int>((std::max<FT_Pos>(-metrics.descender, 0) + 63) / 64);
    drawn.coverage.assign(static_cast<size_t>(drawn.width) * drawn.height, 0);

    for (size_t i = 0; i < glyphs.size(); ++i) {
        // The glyph moved by the fraction of its place, then drawn at the
        // whole pixels.
        FT_Vector fraction{places[i] & 63, 0};
        freeType->FT_Set_Transform(face.get(), nullptr, &fraction);
        if (freeType->FT_Load_Glyph(face.get(), glyphs[i], FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (!bitmap.buffer || bitmap.pitch <= 0) continue;
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        // A place of 100 is pixel 1 and fraction 36. A negative one works too: -10 is pixel -1 and
        // fraction 54.
        const int left = static_cast<int>(places[i] >> 6) + slot->bitmap_left;
        const int top = drawn.baseline - slot->bitmap_top;
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
            const int y = top + row;
            if (y < 0 || y >= drawn.height) continue;
            const unsigned char* source = bitmap.buffer + static_cast<size_t>(bitmap.pitch) * row;
            for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
                const int x = left + column;
                if (x < 0 || x >= drawn.width) continue;
                // Mono bitmaps hold eight pixels a byte, the highest bit first: column 10 is bit
                // 0x20 of byte 1.
                const uint8_t value = mono ? (source[column >> 3] & (0x80 >> (column & 7)) ? 255 : 0) : source[column];
                uint8_t& target = drawn.coverage[static_cast<size_t>(y) * drawn.width + x];
                // Where neighbouring glyphs overlap, the stronger coverage wins; a sum could wrap
                // past 255.
                target = std::max(target, value);
            }
        }
    }
    freeType->FT_Set_Transform(face.get(), nullptr, nullptr);
    line = std::move(drawn);
    return true;
}

}  // namespace platform
