/*
 * Loads fonts for define names and shares them. A definition first looks for an entry of the same
 * file and size and otherwise loads a new font, which goes into both maps; finding a font reads
 * the define names alone. The table is created at its first use and holds its fonts until it is
 * emptied.
 */
#include "basekit/fontsystem/sharedfonts.h"

#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

bool IsTrueTypeFile(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const char* extension = fileName.c_str() + dot + 1;
    return !xStricmp(extension, "ttf") || !xStricmp(extension, "tbf");
}

} // namespace

SharedFonts& xGetSharedFonts() {
    static SharedFonts fonts;
    return fonts;
}

SmartPointer<CFont> xLoadSharedFont(const std::string& defineName, const std::string& fileName, long size) {
    SharedFonts& table = xGetSharedFonts();
    const bool fresh = glb && glb->languageTool && glb->languageTool->IsDialogShow();
    if (!fresh) {
        auto range = table.byFile.equal_range(fileName);
        for (auto it = range.first; it != range.second; ++it) {
            // The size is compared as requested, so 0 and 8 make two entries although both load at
            // 8.
            if (it->second.size != size) continue;
            table.byDefine[defineName] = it->second;
            return it->second.font;
        }
    }
    if (!IsTrueTypeFile(fileName)) return SmartPointer<CFont>();
    SharedFonts::Entry entry;
    entry.font = new TrueTypeFont(size < 1 ? 8 : size);
    entry.size = size;
    // Nothing is entered before the load succeeds, so a failing file leaves an earlier definition
    // of the name in place.
    if (!entry.font->Load(fileName.c_str(), 0)) return SmartPointer<CFont>();
    table.byFile.emplace(fileName, entry);
    table.byDefine[defineName] = entry;
    return entry.font;
}

SmartPointer<CFont> xFindSharedFont(const std::string& defineName) {
    SharedFonts& table = xGetSharedFonts();
    auto found = table.byDefine.find(defineName);
    return found == table.byDefine.end() ? SmartPointer<CFont>() : found->second.font;
}

void xFreeSharedFonts() {
    SharedFonts& table = xGetSharedFonts();
    table.byDefine.clear();
    table.byFile.clear();
}
