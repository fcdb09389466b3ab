#pragma once
// Drives are mount points: free space and the mount points themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

// Bytes free for the caller on the file system that holds path (or its
// nearest existing folder). False (last error set) when nothing can be asked.
PLATFORM_API bool FreeDiskBytes(const std::string& path, uint64_t& bytes);

struct PLATFORM_API MountPoint {
    std::string folder;  // where it is mounted
    std::string label;   // the volume name; empty when it has none
    bool removable;
    bool remote;
    bool optical;
};
// The mount points of real file systems (no kernel or virtual ones), in
// the order of the mount table, read from mountsFile.
PLATFORM_API std::vector<MountPoint> ListMountPoints(const std::string& mountsFile = "/proc/self/mounts");

} // namespace platform
