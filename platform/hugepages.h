#pragma once
// Large working blocks backed by huge pages where the kernel offers them:
// one page fault and one address-translation entry per 2 MiB instead of
// one per 4 KiB, which counts for blocks read in random order.
#include <cstddef>

#include "platform/export.h"

namespace platform {

// Asks the kernel to back the whole huge pages inside [block, block + size)
// with huge pages; best called before the block is first written. Only
// advice: the block's contents and use are the same either way. false (last
// error set) when the kernel refuses it, or (EINVAL) when the block holds no
// whole huge page.
PLATFORM_API bool PreferHugePages(void* block, size_t size);

} // namespace platform
