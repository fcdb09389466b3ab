#pragma once
// FreeType alone, as the reference of the text tests: metrics and rendered
// glyphs of DejaVu Sans at a pixel size, unhinted.
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "basekit/fontsystem/freetype.h"

namespace testfont {

constexpr const char* kFolder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kFile = "DejaVuSans.ttf";

class Reference {
public:
    explicit Reference(int size);
    ~Reference();
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    bool Ok() const { return face_ != nullptr; }
    FT_Pos Advance(int code);
    FT_BBox Box(int code);  // unscaled control box, 26.6
    FT_Pos Kerning(int previous, int code);
    // The tight width in pixels of a one-line text: advances and kerning,
    // the last glyph by its ink unless it is a blank, rounded up.
    int TightWidth(const std::u32string& text);

    // The coverage bitmap of a glyph moved right by fraction (1/64 pixel).
    struct Rendered {
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        std::string coverage;  // rows x width bytes
    };
    Rendered Render(int code, int fraction);

private:
    CFreeType library_;
    FT_Face face_ = nullptr;
};

} // namespace testfont
