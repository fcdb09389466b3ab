#include "basekit/fontsystem/freetype.h"

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "basekit/foundation/logging/log.h"

namespace {
ZR_MODULE_LOG(Logger, "font.freetype")

FT_Library g_library = nullptr;
uint16_t g_references = 0;
} // namespace

CFreeType::CFreeType() {
    if (g_references == 0) {
        FT_Error error = FT_Init_FreeType(&g_library);
        if (error) {
            g_library = nullptr;
            Logger().Error("CFreeType(): FT_Init_FreeType() returned an error! (%d)", error);
        }
    }
    ++g_references;
}

CFreeType::CFreeType(const CFreeType&) { ++g_references; }

CFreeType::~CFreeType() {
    if (--g_references == 0 && g_library) {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
}

CFreeType::operator FT_LibraryRec_*() const { return g_library; }

unsigned short CFreeType::ReferenceCount() { return g_references; }
