#pragma once
// The file format of "modstatus.lst": an NDRX text container whose main
// chunk holds one item per module, the module name and its status
// ("modstatus = Poker, 1").
#include <cstdint>
#include <map>
#include <string>

#include "common/export.h"

// A status that could not be read from the file.
constexpr int32_t kUnreadableModStatus = -1;

using ModStatusTable = std::map<std::string, int32_t>;

// Sets an entry for every item of the main chunk, whatever its keyword
// (items without a name are skipped; a status that is not a number is
// kUnreadableModStatus). false, with the table unchanged, when the file is
// missing or cannot be read as a container.
COMMON_API bool ReadModStatusFile(const char* path, ModStatusTable& statuses);
// Writes the table in its order beside the list and renames it over the
// list (CNDRX::Save), so that a save that fails or is interrupted keeps the
// last list whole.
COMMON_API bool WriteModStatusFile(const char* path, const ModStatusTable& statuses);
