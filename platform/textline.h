#pragma once
// One line of text drawn in a font file (TrueType or OpenType), for a
// program that shows a few words without the kit's font system (the
// updater's sign). FreeType is opened on first use (platform/systemlib.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

struct PLATFORM_API TextLine {
    int width = 0;     // the pen's advance over the text, in pixels
    int height = 0;    // the font's ascent and descent
    int baseline = 0;  // the rows above the baseline
    // width x height, top-down: how much of each pixel the glyphs cover
    // (0 none, 255 all); ink beyond the line's box is cut.
    std::vector<uint8_t> coverage;
};

// The largest em and line width DrawTextLine draws, in pixels.
constexpr int kMaxTextLinePixelSize = 1024;
constexpr int kMaxTextLineWidth = 16384;

// Draws the UTF-8 text (a byte that starts no character stands for
// U+FFFD) in the font file, its em pixelSize pixels, unhinted, the glyphs
// placed at fractions of a pixel and kerned where the font says. A
// character the font lacks draws its missing glyph. False, the last error
// set, when FreeType cannot be opened (ENOENT), the file is missing or
// cannot be read (its error), is no font (EINVAL), or the size or the
// line's width is beyond the limits (EINVAL).
PLATFORM_API bool DrawTextLine(const std::string& fontFile, int pixelSize, const std::string& text, TextLine& line);

}  // namespace platform
