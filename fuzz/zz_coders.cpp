// Decodes arbitrary bytes with the primary and secondary coders of the
// block-sorting compressor.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basekit/foundation/codecs/zzcoder.h"

// Reads a four-byte header that picks the coder and its limits, then decodes the rest and traps
// when an accepted result breaks a bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool secondary = data[0] & 1;
    const unsigned maxIndex = data[1] ? data[1] : 1;
    // Bytes 2 and 3 are a big-endian count: 1 and 2 ask for 258 symbols.
    const size_t count = size_t(data[2]) << 8 | data[3];
    // The extra last byte is a guard, checked at the end even when decoding fails.
    std::vector<uint8_t> out(count + 1, 0xEE);
    if (secondary) {
        if (zz::DecodeSecondary(data + 4, size - 4, maxIndex, out.data(), count)) {
            for (size_t i = 0; i < count; ++i) {
                // Traps on 255 alone, since 254 + 2 is still 256.
                if (out[i] + 2u > 256u) __builtin_trap();
            }
        }
    } else if (zz::DecodePrimary(data + 4, size - 4, out.data(), count)) {
        for (size_t i = 0; i < count; ++i) {
            if (out[i] > 2) __builtin_trap();
        }
    }
    if (out[count] != 0xEE) __builtin_trap();
    return 0;
}
