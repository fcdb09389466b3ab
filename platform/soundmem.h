#pragma once
// The sound system's memory: blocks that file loaders fill and the sound
// code takes over. A block from AIL_mem_alloc_lock is released only with
// AIL_mem_free_lock.
#include <cstdint>

#include "platform/export.h"

namespace platform {

// A block of size bytes (a zero size gives a block too); null when memory
// runs out.
PLATFORM_API void* AIL_mem_alloc_lock(uint32_t size);
// Releases a block of AIL_mem_alloc_lock; null is ignored.
PLATFORM_API void AIL_mem_free_lock(void* block);
// The size of a live block of AIL_mem_alloc_lock; false for any other pointer.
PLATFORM_API bool AIL_mem_block_size(const void* block, uint32_t* size);

} // namespace platform
