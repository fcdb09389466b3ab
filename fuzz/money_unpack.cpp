// Unpacks arbitrary bytes as a packed money array: the first byte is the
// number of amounts asked for, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basekit/foundation/formats/moneypacker.h"
#include "basekit/foundation/formats/xmoney.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const long count = data[0];
    std::vector<xmoney> out(static_cast<size_t>(count) + 1);
    const std::vector<uint8_t> stream(data + 1, data + size);  // exactly the stream's bytes
    long n = UnpackMoney(stream.data(), static_cast<long>(stream.size()), out.data(), count);
    if (n < -1 || n > count) __builtin_trap();
    for (long i = 0; i < n; ++i) {
        // Every amount is valid, not negative and below 2^32.
        if (!out[static_cast<size_t>(i)].IsValid() || out[static_cast<size_t>(i)] < 0 ||
            out[static_cast<size_t>(i)] >= xmoney("4294967296")) {
            __builtin_trap();
        }
    }
    return 0;
}
