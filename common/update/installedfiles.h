#pragma once
// The files of an installation: one walk of the working folder, giving
// every file's relative path (lower case, '/' between folders) and size
// (the low 32 bits). Entries are visited in name order; symbolic links are
// not followed and unreadable entries are skipped.
#include <map>
#include <string>

#include "common/export.h"

using InstalledFileSizes = std::map<std::string, unsigned long>;

COMMON_API void ScanInstalledFiles(const std::string& folder, InstalledFileSizes& files);

// The key of a list's file name ("Xrs\\Games.xrs" -> "xrs/games.xrs").
COMMON_API std::string InstalledFileKey(const std::string& name);
