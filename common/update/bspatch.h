#pragma once
// Delta patches in the BSDIFF40 format: an old file plus a patch give the
// new file. The patch is a 32-byte header ("BSDIFF40", the lengths of the
// compressed control and diff blocks, the new size) and three bzip2
// streams: control triples (x, y, z), diff bytes added to the old file and
// extra bytes copied as they are.
//
// One process-wide text holds the result of the last call ("ok" after a
// success), so patches must not be applied on two threads at once.

#include "common/export.h"

// Writes newFile from oldFile and the patch; 1 on success, 0 on failure.
// errorText, when not null, receives the process-wide result text. The new
// file is written only at the end, in one piece: a failed call leaves an
// existing new file as it was. With expectedNewSize 0 or more, a patch
// whose header declares another new size is refused before anything is
// allocated.
COMMON_API long ApplyBsdiffPatch(char const* oldFile, char const* newFile, char const* patchFile, char const** errorText,
                                 long long expectedNewSize = -1);
// The new size a patch file declares in its header; false (with the
// process-wide result text) for a file that is not a readable patch.
COMMON_API bool ReadBsdiffNewSize(char const* patchFile, unsigned long long& newSize);

// The largest new file a patch may ask for (the new file is held in memory
// whole); larger ones are refused before anything is allocated. 1 GiB
// unless set otherwise. Below it, memory is taken as the patch's data
// arrives, not as its header claims.
constexpr unsigned long long kDefaultBsdiffMaxNewSize = 1ull << 30;
COMMON_API void SetBsdiffMaxNewSize(unsigned long long bytes);
COMMON_API unsigned long long GetBsdiffMaxNewSize();
