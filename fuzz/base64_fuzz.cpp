// Decodes arbitrary text as Base64; whatever decodes must encode and decode
// back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/base64.h"

// Text that does not decode ends the run; otherwise the decoded bytes pass through Encode and a
// second Decode, and a different length or content aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<unsigned char> out(size);
    unsigned int len = static_cast<unsigned int>(out.size());
    // len goes in as the capacity of out and comes back as the number of bytes decoded.
    if (Base64::Decode(text, out.data(), len) != Base64::B64_OK) return 0;
    std::string again;
    Base64::Encode(out.data(), len, again);
    // The spare byte keeps the buffer non-empty when len is 0.
    std::vector<unsigned char> back(len + 1);
    unsigned int len2 = static_cast<unsigned int>(back.size());
    if (Base64::Decode(again, back.data(), len2) != Base64::B64_OK || len2 != len) std::abort();
    if (!std::equal(out.begin(), out.begin() + len, back.begin())) std::abort();
    return 0;
}
