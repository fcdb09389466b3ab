#include "platform/soundmem.h"

#include <cstdlib>

namespace platform {

// The sound system only needs the block to stay put; nothing pins it.
void* AIL_mem_alloc_lock(uint32_t size) { return std::malloc(size ? size : 1); }

void AIL_mem_free_lock(void* block) { std::free(block); }

} // namespace platform
