// Expands arbitrary bytes as an LZSS stream (bounded by its length), then
// checks that the input survives a compress-and-expand round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LZSS rx;
    unsigned long counted = 0;
    if (size > 0) rx.ExpandBuffer(data, size, nullptr, counted, true);
    std::vector<unsigned char> out(4096);
    unsigned long cap = out.size();
    if (size > 0) rx.ExpandBuffer(data, size, out.data(), cap, true);

    if (size == 0 || size > 65536) return 0;
    LZSS tx, back;
    unsigned long packedSize = size;
    std::vector<unsigned char> packed(size * 2 + 16);
    if (!tx.CompressBuf(data, packedSize, packed.data(), packed.size(), true)) std::abort();
    std::vector<unsigned char> plain(size);
    unsigned long plainSize = size;
    if (!back.ExpandBuffer(packed.data(), packedSize, plain.data(), plainSize, true) || plainSize != size) std::abort();
    if (std::memcmp(plain.data(), data, size) != 0) std::abort();
    return 0;
}
