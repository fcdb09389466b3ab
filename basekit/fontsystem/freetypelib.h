#pragma once
// The FreeType functions the font system calls. The library is opened by the
// first CFreeType, so programs that draw no text start without it; every
// face and glyph comes from it, so code holding one may use Functions().
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "platform/systemlib.h"

#define FREETYPE_FUNCTIONS(X)                                                                                          \
    X(FT_Init_FreeType)                                                                                                \
    X(FT_Done_FreeType) X(FT_New_Face) X(FT_New_Memory_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes)                     \
        X(FT_Get_Char_Index) X(FT_Load_Glyph) X(FT_Get_Kerning) X(FT_Get_Glyph) X(FT_Glyph_Copy) X(FT_Glyph_Transform) \
            X(FT_Glyph_Get_CBox) X(FT_Glyph_To_Bitmap) X(FT_Done_Glyph)
PLATFORM_SYSTEM_LIBRARY(FreeTypeLibrary, "libfreetype.so.6", FREETYPE_FUNCTIONS)

namespace fontsystem {

// The loaded library; only valid where a library, face or glyph exists.
inline const FreeTypeLibrary& FreeType() { return *FreeTypeLibrary::Get(); }

}  // namespace fontsystem
