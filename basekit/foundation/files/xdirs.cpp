/*
 * Creates the folders leading to a file, from the outermost inwards, and splits file times into
 * two 32-bit halves.
 */
#include "basekit/foundation/files/xdirs.h"

#include "platform/fs.h"

bool xCreateDirsForFile(const std::string& path, uint32_t mode) {
    std::string normal = platform::NormalizePath(path);
    size_t slash = normal.rfind('/');
    if (slash == std::string::npos) return true;
    // Existing components are matched without regard to case.
    std::string folder = platform::ResolvePath(normal.substr(0, slash));
    if (folder.empty()) return true;

    // Starting after a leading slash avoids an empty first prefix: "/a/b" makes "/a", then "/a/b".
    // MakeDirectory is called for existing folders too, so it has to succeed for them.
    size_t pos = folder[0] == '/' ? 1 : 0;
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        if (next > pos) {
            std::string prefix = folder.substr(0, next);
            if (!platform::MakeDirectory(prefix, mode)) return false;
        }
        pos = next + 1;
    }
    return true;
}

long xFileGetLastWriteTime(const char* path, unsigned long& low, unsigned long& high) {
    if (!path) return 0;
    uint64_t fileTime = 0;
    if (!platform::FileLastWriteTime(path, fileTime)) return 0;
    // The outputs are written on success alone; the cast keeps the low 32 bits.
    low = static_cast<uint32_t>(fileTime);
    high = static_cast<uint32_t>(fileTime >> 32);
    return 1;
}
