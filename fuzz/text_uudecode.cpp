// uuencoded text from outside: decoding stays inside the output it is
// given, and encoded data decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/uucode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    unsigned long outSize = size > 0 ? data[0] * 3ul : 0;
    std::vector<char> out(outSize);
    unsigned long n = UUDecode(text, out.data(), size, outSize);
    if (n > outSize) std::abort();

    std::vector<char> encoded(size * 2 + 64);
    unsigned long chars = UUEncode(text, encoded.data(), size);
    std::vector<char> decoded(size + 64);
    unsigned long back = UUDecode(encoded.data(), decoded.data(), chars, decoded.size());
    if (back != size || (size > 0 && std::memcmp(decoded.data(), data, size) != 0)) std::abort();
    return 0;
}
