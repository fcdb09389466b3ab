/*
 * Turns an untrusted name into a path below a folder, or refuses it before the folder is joined
 * on.
 */
#include "basekit/foundation/files/containedpath.h"

#include "basekit/foundation/files/fileutil.h"
#include "platform/fs.h"

bool xContainedPath(const char* folder, const std::string& name, std::string& target) {
    if (name.find('\0') != std::string::npos || name.find(':') != std::string::npos) return false;
    // Comes before the checks so that "a\..\b" is also split into components.
    std::string relative = platform::NormalizePath(name);
    if (platform::IsAbsolutePath(relative)) return false;
    for (size_t start = 0; start <= relative.size();) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        // Compares whole components: "a/../b" is refused, "a..b" passes.
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    if (!folder || !*folder) {
        target = relative;
        return true;
    }
    char* joined = String_MergeDirectoryAndFile(folder, relative.c_str());
    if (!joined) return false;
    target = joined;
    String_Free(joined);
    return true;
}
