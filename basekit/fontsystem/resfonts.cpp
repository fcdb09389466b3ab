// The "Fonts" chunk: fonts defined by name in the shared font table.
#include <cstring>

#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"

using resdata::Logger;

namespace {

// Font files measured in pixels: the size is given with them.
bool IsTrueType(const char* file) {
    const char* dot = std::strrchr(file, '.');
    return dot && (!xStricmp(dot + 1, "ttf") || !xStricmp(dot + 1, "tbf"));
}

} // namespace

long CResData::LoadFonts() {
    if (!FindRootChunk("Fonts") || !EnterChunk()) return 1;
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* name = GetKeyword();
        if (std::strlen(name) > kMaxDefineName) return Logger().Error("Bitmap define name to big : \"%s\"", name);
        const char* file = GetString(0);
        if (!file || !*file) return Logger().Error("Font file not specified for : \"%s\"", name);
        long size = 0;
        if (IsTrueType(file) && !GetLong(1, &size)) {
            size = 8;
            if (!GetString(1)) Logger().Error("Size not specified for TTF \"%s\"", name);
        }
        // The table keeps the font; a file that does not load defines none.
        xLoadSharedFont(name, file, size);
    }
    ExitChunk();
    return 1;
}

CFont* CResData::GetFont(long valueIndex) {
    const char* name = GetString(valueIndex);
    return name ? GetFont(name) : nullptr;
}

CFont* CResData::GetFont(const char* name) {
    if (!name) return nullptr;
    CFont* font = xFindSharedFont(name).Get();
    if (!font) Logger().Error("The \"%s\" font hasn't been preloaded in the res file", name);
    return font;
}
