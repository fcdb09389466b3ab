#pragma once
// The foundation's allocator: memory allocated in one library can be
// released in another.

#include "basekit/export.h"

BASEKIT_API void* xAllocMem(unsigned long size);
BASEKIT_API void xFreeMem(void* block);
BASEKIT_API void* xReallocMem(void* block, unsigned long size);
