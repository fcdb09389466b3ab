/*
 * Lists the regular files below a folder with their sizes, keyed by relative path.
 * ScanInstalledFiles empties the map and starts Walk, which calls itself for each subfolder.
 * InstalledFileKey normalizes and lowercases the path, so lookups must build their keys with it
 * too.
 */
#include "common/update/installedfiles.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"

namespace {

// folder is where to read and prefix is what the key shows: from "game", the subfolder "xrs" is
// read at "game/xrs" with prefix "xrs/". A folder that cannot be listed adds nothing.
void Walk(const std::string& folder, const std::string& prefix, InstalledFileSizes& files) {
    std::vector<std::string> names;
    if (!platform::ListDirectory(folder.empty() ? "." : folder, names)) return;
    // Names differing just in case share a key and the last one wins; sorting makes that the same
    // on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        platform::FileStatus status;
        // Skipping links keeps the walk inside the folder and out of loops.
        if (!platform::StatPath(path, status, false) || status.symlink) continue;
        if (status.directory) {
            Walk(path, prefix + name + "/", files);
        } else if (status.regular) {
            // Keeps the low 32 bits, so a size of 4294967301 is stored as 5.
            files[InstalledFileKey(prefix + name)] = static_cast<unsigned long>(status.size & 0xFFFFFFFFu);
        }
    }
}

}  // namespace

void ScanInstalledFiles(const std::string& folder, InstalledFileSizes& files) {
    files.clear();
    Walk(folder, "", files);
}

std::string InstalledFileKey(const std::string& name) {
    std::string key = platform::NormalizePath(name);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}
