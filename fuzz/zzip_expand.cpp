// Blocks of the block-sorting compressor from outside, through the buffer
// and the file expander: the first byte picks the expected size the caller
// gives, the rest is the packed data. Whatever expands must pack and expand
// again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/containers/memory.h"

namespace {

std::string ReadAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CZZip zip;
    const unsigned long expected = static_cast<unsigned long>(data[0]) * 1024;
    unsigned long length = static_cast<unsigned long>(size - 1);
    auto* buffer = static_cast<unsigned char*>(xAllocMem(length ? length : 1));
    std::memcpy(buffer, data + 1, length);
    if (zip.ExpandBuffer(&buffer, &length, expected)) {
        const std::string plain(reinterpret_cast<const char*>(buffer), length);
        unsigned long packedSize = length;
        if (!zip.CompressBuffer(&buffer, &packedSize, 0, 1)) std::abort();
        if (!zip.ExpandBuffer(&buffer, &packedSize, length) || packedSize != length ||
            std::memcmp(buffer, plain.data(), length) != 0) {
            std::abort();
        }
    }
    xFreeMem(buffer);

    std::ofstream("fuzz.zz", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (zip.ExpandFile("fuzz.zz", "fuzz.out")) {
        const std::string plain = ReadAll("fuzz.out");
        if (!zip.CompressFile("fuzz.out", "fuzz.again") || !zip.ExpandFile("fuzz.again", "fuzz.back") ||
            ReadAll("fuzz.back") != plain) {
            std::abort();
        }
    }
    return 0;
}
