/*
 * Builds the encoded copy in one pass over the bytes, so a multi-byte UTF-8 character gives
 * several escapes.
 */
#include "platform/percentencode.h"

#include <cstring>

namespace platform {

std::string PercentEncode(const std::string& text, const char* keep) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    // Unsigned, so that bytes from 0x80 up give table indexes 8 to 15, not negative ones.
    for (unsigned char c : text) {
        // strchr also finds the terminating zero, so without this test a zero byte would stay
        // unescaped.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           (c != 0 && std::strchr(keep, c));
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace platform
