// The installation log's "Shell Link: " lines and the old long name taken
// from the links they name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "patchrun/shelllinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string log(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = patchrun::FindShellLinkPaths(log);
    for (const std::string& path : paths) {
        if (path.size() > 4096 || log.find(path) == std::string::npos) std::abort();
    }
    std::string name;
    if (patchrun::FindOldProductName(paths, name) && name.empty()) std::abort();
    return 0;
}
