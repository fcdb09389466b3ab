#pragma once
// Folder creation for file paths and file last-write times.
#include <cstdint>
#include <string>

#include "basekit/export.h"

// Creates every missing folder of a file path (the file itself is not
// created). A path starting with '/' or '\' stays absolute; others are
// built below the current folder. Folders get the given mode under the
// umask (by default the system's default permissions).
BASEKIT_API bool xCreateDirsForFile(const std::string& path, uint32_t mode = 0777);

// The file's last-write time as the two 32-bit halves of a file time
// (100 ns units since 1601). 1 on success, 0 when the file cannot be read.
BASEKIT_API long xFileGetLastWriteTime(const char* path, unsigned long& low, unsigned long& high);
