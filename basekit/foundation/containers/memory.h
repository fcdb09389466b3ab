#pragma once
// The foundation's allocator: memory allocated in one library can be
// released in another.

void* xAllocMem(unsigned long size);
void xFreeMem(void* block);
void* xReallocMem(void* block, unsigned long size);
