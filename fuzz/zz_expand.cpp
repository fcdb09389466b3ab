// Expands arbitrary bytes as a block of the block-sorting compressor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/codecs/zzlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooks = (ZzSetAllocationHooks(xAllocMem, xReallocMem, xFreeMem), true);
    (void)hooks;
    // Room for 160 KB of data, as a caller with a known expected size gives.
    const size_t kRoom = 160 * 1024;
    const size_t room = size > kRoom ? size : kRoom;
    std::vector<uint8_t> buffer(room);
    std::memcpy(buffer.data(), data, size);
    long n = ZzUnCompressBufferBlock(buffer.data(), static_cast<unsigned long>(size),
                                     static_cast<unsigned long>(room));
    if (n >= 0) {
        // What expanded must pack and expand again to the same bytes.
        std::vector<uint8_t> again(buffer.begin(), buffer.begin() + n);
        again.resize(static_cast<size_t>(n) + 32);
        long block = ZzCompressBufferBlock(again.data(), static_cast<unsigned long>(n));
        if (block < 0) std::abort();
        again.resize(std::max<size_t>(again.size(), 1));
        long back = ZzUnCompressBufferBlock(again.data(), static_cast<unsigned long>(block),
                                            static_cast<unsigned long>(again.size()));
        if (back != n || std::memcmp(again.data(), buffer.data(), static_cast<size_t>(n)) != 0) std::abort();
    }
    return 0;
}
