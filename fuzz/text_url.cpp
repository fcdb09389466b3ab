// URL-encoded text from outside: decoding in place never passes the
// terminator, and encoding then decoding gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> buffer(data, data + size);
    buffer.push_back('\0');
    size_t before = std::strlen(buffer.data());
    xURLDecode(buffer.data());
    if (std::strlen(buffer.data()) > before) std::abort();

    const std::string text(buffer.data());
    if (xURLDecode(xURLEncode(text)) != text) std::abort();
    xURLDecode(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
