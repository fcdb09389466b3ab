// Expands arbitrary bytes as a stream of QuickLZ blocks, then checks that
// the input survives a compress-and-expand round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/quicklz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t stateSize = static_cast<size_t>(qlz_get_setting(1));
    std::vector<char> rx(stateSize, 0);
    std::vector<char> out(1 << 18);
    size_t pos = 0;
    while (pos < size) {
        const char* block = reinterpret_cast<const char*>(data + pos);
        size_t left = size - pos;
        if (qlz_decompress_bounded(block, left, out.data(), out.size(), rx.data()) == 0) break;
        pos += qlz_size_compressed(block);
    }

    if (size == 0) return 0;
    std::vector<char> tx(stateSize, 0), back(stateSize, 0);
    std::vector<char> packed(size + 400);
    std::vector<char> plain(size);
    // Twice through the same stream, so the second block uses the history.
    for (int round = 0; round < 2; ++round) {
        unsigned n = qlz_compress(data, packed.data(), static_cast<unsigned>(size), tx.data());
        if (n != qlz_size_compressed(packed.data()) || n > size + 400) std::abort();
        if (qlz_decompress(packed.data(), plain.data(), back.data()) != size) std::abort();
        if (std::memcmp(plain.data(), data, size) != 0) std::abort();
    }
    return 0;
}
