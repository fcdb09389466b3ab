#pragma once
// The process-wide table of fonts that resource files define by name: fonts
// are shared by file name and size, and a define name points to the font of
// its last definition.
#include <map>
#include <string>

#include "basekit/fontsystem/font.h"
#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/export.h"

class BASEKIT_API SharedFonts {
public:
    struct Entry {
        SmartPointer<CFont> font;
        long size = 0;
    };
    // By font file name (exact); a file may have several sizes.
    std::multimap<std::string, Entry> byFile;
    // By define name (exact).
    std::map<std::string, Entry> byDefine;
};

BASEKIT_API SharedFonts& xGetSharedFonts();
// The font of fileName at size (below 1: 8) under defineName: the one the
// table holds, else a new TrueType font ("ttf" and "tbf" files only). An
// empty pointer when there is none. While the translator's dialog shows,
// every definition gets a new font.
BASEKIT_API SmartPointer<CFont> xLoadSharedFont(const std::string& defineName, const std::string& fileName, long size);
BASEKIT_API SmartPointer<CFont> xFindSharedFont(const std::string& defineName);
// Empties the table (the application's exit).
BASEKIT_API void xFreeSharedFonts();
