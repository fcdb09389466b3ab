/*
 * Keeps one FreeType handle for the process in file-level variables, so a CFreeType object carries
 * no state and works only by being counted when it is made, copied and destroyed.
 */
#include "basekit/fontsystem/freetype.h"

#include <cstdint>

#include "basekit/fontsystem/freetypelib.h"
#include "basekit/foundation/logging/log.h"

namespace {
ZR_MODULE_LOG(Logger, "font.freetype")

FT_Library g_library = nullptr;
uint16_t g_references = 0;
}  // namespace

CFreeType::CFreeType() {
    if (g_references == 0) {
        const FreeTypeLibrary* freetype = FreeTypeLibrary::Get();
        FT_Error error = freetype ? freetype->FT_Init_FreeType(&g_library) : 0;
        if (!freetype) {
            g_library = nullptr;
            Logger().Error("CFreeType(): cannot load FreeType: %s", FreeTypeLibrary::Error().c_str());
        } else if (error) {
            g_library = nullptr;
            Logger().Error("CFreeType(): FT_Init_FreeType() returned an error! (%d)", error);
        }
    }
    // A failed start is counted too, so that the destructor's decrement matches. The handle then
    // stays null until the count is back at 0 and a new holder tries again.
    ++g_references;
}

CFreeType::CFreeType(const CFreeType&) { ++g_references; }

CFreeType::~CFreeType() {
    if (--g_references == 0 && g_library) {
        fontsystem::FreeType().FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
}

CFreeType::operator FT_LibraryRec_*() const { return g_library; }

unsigned short CFreeType::ReferenceCount() { return g_references; }
