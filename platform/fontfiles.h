#pragma once
// Where font files are found by name, in place of the Windows font folder:
// the folders of BASEKIT_FONT_DIRS, then the system's font folders.
#include <functional>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

struct PLATFORM_API FontFolders {
    // The folders of BASEKIT_FONT_DIRS (separated by ':'), in its order: a
    // font's name, a path that may hold folders, is taken in each as given
    // (resolved without regard to case).
    std::vector<std::string> own;
    // The system's font folders that exist: /usr/share/fonts,
    // /usr/local/share/fonts, $XDG_DATA_HOME/fonts (else
    // ~/.local/share/fonts) and ~/.fonts; a font is looked for below them
    // by its file name.
    std::vector<std::string> system;
};
PLATFORM_API FontFolders GetFontFolders();

// The first regular file (in path order) in folder or at most eight
// folders below it whose name equals name without regard to ASCII case;
// empty when there is none.
PLATFORM_API std::string FindFileBelow(const std::string& folder, const std::string& name);

// The font file of that name as the kit looks for it: the name as given
// (resolved), in the folders of BASEKIT_FONT_DIRS, then by its file name
// below the system's font folders (the first file of that name below
// each); the first candidate that accept takes (without one, the first
// regular file). Empty when none is taken.
PLATFORM_API std::string FindFontFile(const std::string& name,
                                      const std::function<bool(const std::string& path)>& accept = nullptr);

}  // namespace platform
