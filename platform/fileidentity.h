#pragma once
// Replacing a file by another under its name, and telling whether a name
// still names a file one has open (it may have been replaced meanwhile).
#include <string>

#include "platform/export.h"

namespace platform {

// Renames from to to, replacing to at once. false (last error set) on failure.
PLATFORM_API bool RenameOver(const std::string& from, const std::string& to);
// True when path names the very file open on fd; false when it names
// another file or none (last error set then).
PLATFORM_API bool PathNamesOpenFile(const std::string& path, int fd);
// Removes a file; false (last error set) on failure.
PLATFORM_API bool RemoveFile(const std::string& path);

} // namespace platform
