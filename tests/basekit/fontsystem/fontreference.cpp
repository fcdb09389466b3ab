/*
 * Computes the expected text metrics and glyph bitmaps straight from a FreeType face, without the
 * font classes under test. The constructor opens and sizes the face, and the other methods load
 * one character at a time into its single glyph slot. Call Ok() first, since they use the face
 * without checking it.
 */
#include "tests/basekit/fontsystem/fontreference.h"

namespace testfont {

Reference::Reference(int size) {
    const std::string path = std::string(kFolder) + "/" + kFile;
    if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
        face_ = nullptr;
        return;
    }
    FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size));
}

Reference::~Reference() {
    // The face must go before library_, which is destroyed only after this body has run.
    if (face_) FT_Done_Face(face_);
}

FT_Pos Reference::Advance(int code) {
    FT_Load_Char(face_, static_cast<FT_ULong>(code), FT_LOAD_NO_HINTING);
    return face_->glyph->advance.x;
}

FT_BBox Reference::Box(int code) {
    FT_BBox box = {0, 0, 0, 0};
    FT_Glyph glyph = nullptr;
    if (FT_Load_Char(face_, static_cast<FT_ULong>(code), FT_LOAD_NO_HINTING) == 0 &&
        FT_Get_Glyph(face_->glyph, &glyph) == 0) {
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &box);
        FT_Done_Glyph(glyph);
    }
    return box;
}

// A previous of 0 marks the start of a line and gives no kerning.
FT_Pos Reference::Kerning(int previous, int code) {
    if (!previous || !FT_HAS_KERNING(face_)) return 0;
    FT_Vector delta = {0, 0};
    FT_Get_Kerning(face_, FT_Get_Char_Index(face_, static_cast<FT_ULong>(previous)),
                   FT_Get_Char_Index(face_, static_cast<FT_ULong>(code)), FT_KERNING_DEFAULT, &delta);
    return delta.x;
}

int Reference::TightWidth(const std::u32string& text) {
    FT_Pos width = 0;
    int previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<int>(text[i]);
        width += i + 1 == text.size() && c != ' ' ? Box(c).xMax : Advance(c);
        width += Kerning(previous, c);
        previous = c;
    }
    // Rounds 1/64 pixels up to whole ones: 640 gives 703 >> 6 = 10, and 641 gives 704 >> 6 = 11.
    return static_cast<int>((width + 63) >> 6);
}

Reference::Rendered Reference::Render(int code, int fraction) {
    Rendered out;
    FT_Glyph glyph = nullptr;
    if (FT_Load_Char(face_, static_cast<FT_ULong>(code), FT_LOAD_NO_HINTING) != 0 ||
        FT_Get_Glyph(face_->glyph, &glyph) != 0) {
        return out;
    }
    FT_Vector delta = {fraction, 0};
    FT_Glyph_Transform(glyph, nullptr, &delta);
    // The last argument lets FreeType free the outline and put the bitmap glyph in its place, so
    // the one FT_Done_Glyph below suits success and failure alike.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const FT_BitmapGlyph b = reinterpret_cast<FT_BitmapGlyph>(glyph);
        out.left = b->left;
        out.top = b->top;
        out.width = static_cast<int>(b->bitmap.width);
        out.rows = static_cast<int>(b->bitmap.rows);
        for (int y = 0; y < out.rows; ++y) {
            // Copied row by row, because pitch, the distance between rows, may differ from the
            // width.
            out.coverage.append(reinterpret_cast<const char*>(b->bitmap.buffer) + y * b->bitmap.pitch,
                                static_cast<size_t>(out.width));
        }
    }
    FT_Done_Glyph(glyph);
    return out;
}

} // namespace testfont
