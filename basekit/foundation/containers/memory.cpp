/*
 * Thin forwarding to the C library's heap, so a null return means failure.
 */
#include "basekit/foundation/containers/memory.h"

#include <cstdlib>

void* xAllocMem(unsigned long size) { return std::malloc(size); }

void xFreeMem(void* block) { std::free(block); }

void* xReallocMem(void* block, unsigned long size) { return std::realloc(block, size); }
