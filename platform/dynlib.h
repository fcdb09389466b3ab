#pragma once
// Libraries loaded at run time. A library named "x.dll" is the file
// "libx.so", or else "x.so", in the program's own folder, opened by its
// absolute path: the search path is never used for the system's plug-ins.
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

// The folder of the running program ("." when it cannot be told).
PLATFORM_API std::string ProgramFolder();

// The absolute file names tried for a library name, in order. A name with
// folders is taken below the program folder unless it is absolute.
PLATFORM_API std::vector<std::string> LibraryFileNames(const std::string& name);

// Loads the first of LibraryFileNames that loads. Null on failure, with
// the last error set: ENOENT when no file exists, ELIBBAD when a file
// exists but cannot be loaded.
PLATFORM_API void* LoadLibrary(const std::string& name);
// False (last error EINVAL) when the library cannot be released.
PLATFORM_API bool FreeLibrary(void* handle);
// Null (last error ENOSYS) when the library does not export the name.
PLATFORM_API void* GetProcAddress(void* handle, const char* name);

} // namespace platform
