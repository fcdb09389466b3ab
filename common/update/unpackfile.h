#pragma once
// Turns a downloaded packed file back into the installed file, by its
// extension: "wpk" (block-sorting compressed), "zpk" (LZSS), "rpk" (the
// file itself, copied) or "bsd" (a delta patch against the installed file
// oldName). Names are relative to their folders and may use '\'; names
// that could leave their folder are refused.
#include <string>

#include "common/export.h"

// packedFile is relative to srcDir (e.g. "download\\xml.dll.wpk");
// unpackedName is the target relative to dstDir, or empty for the packed
// name without its extension; on success it holds the target's name. 1 on
// success (for "rpk" the copy's result), else 0.
COMMON_API long Callback_UnpackFile(char* srcDir, char* dstDir, char* packedFile, std::string& unpackedName,
                                    char const* oldName);
// The same for a file whose size the module list gives (expectedSize): a
// delta patch that declares another size is refused before it is applied.
COMMON_API long UnpackFileOfSize(char* srcDir, char* dstDir, char* packedFile, std::string& unpackedName,
                                 char const* oldName, long long expectedSize);
