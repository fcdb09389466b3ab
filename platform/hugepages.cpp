/*
 * Narrows the caller's block to the 2 MiB-aligned range inside it and gives madvise only that, so
 * memory next to the block gets no advice.
 */
#include "platform/hugepages.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>

#include "platform/error.h"

namespace platform {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

} // namespace

bool PreferHugePages(void* block, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    if (!block || size > UINTPTR_MAX - begin - kHugePage) {
        SetLastError(EINVAL);
        return false;
    }
    // The start rounds up and the end down: 4 MiB at address 3 MiB becomes 4 to 6 MiB, one huge
    // page.
    const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (begin + size) & ~(kHugePage - 1);
    // Within a single huge page last falls below first, and last - first would wrap to a huge
    // length.
    if (last <= first) {
        SetLastError(EINVAL);
        return false;
    }
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0) {
        SaveErrno();
        return false;
    }
    return true;
}

} // namespace platform
