#include "platform/soundmem.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// The size of every live block, so that calls given only a block (a wave
// image) never read past its end.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::unordered_map<const void*, uint32_t>& Sizes() {
    static auto* sizes = new std::unordered_map<const void*, uint32_t>;
    return *sizes;
}

} // namespace

void* AIL_mem_alloc_lock(uint32_t size) {
    void* block = std::malloc(size ? size : 1);
    if (block) {
        std::lock_guard<std::mutex> g(Lock());
        Sizes()[block] = size;
    }
    return block;
}

void AIL_mem_free_lock(void* block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> g(Lock());
        Sizes().erase(block);
    }
    std::free(block);
}

bool AIL_mem_block_size(const void* block, uint32_t* size) {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Sizes().find(block);
    if (it == Sizes().end()) return false;
    *size = it->second;
    return true;
}

} // namespace platform
