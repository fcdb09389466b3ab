// Unpacks arbitrary bytes as run-length packed values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basekit/foundation/formats/bitstream.h"

// The first three bytes give the two Init arguments and a value count; the rest is unpacked twice
// by one CRle, into bytes and into doubles.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    CRle rle;
    // Remainders keep these within 0..32 and 0..16, so 40 becomes 7 in the first.
    rle.Init(data[0] % 33, data[1] % 17);
    const long count = data[2];
    std::vector<uint8_t> source(data + 3, data + size);
    std::vector<uint8_t> target(512);
    long n = rle.Unpack(source.data(), target.data(), static_cast<long>(source.size()),
                        static_cast<unsigned long>(target.size()));
    if (n < 0 || n > static_cast<long>(target.size())) __builtin_trap();
    // The extra element keeps the buffer non-empty when count is 0.
    std::vector<double> values(static_cast<size_t>(count) + 1);
    rle.UnpackDoubles(values.data(), reinterpret_cast<char*>(source.data()), static_cast<long>(source.size()), count);
    return 0;
}
