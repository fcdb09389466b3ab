#include "basekit/foundation/codecs/base64.h"

#include <cstdint>

namespace Base64 {
namespace {
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

B64_RETCODE Encode(const unsigned char* data, unsigned int length, std::string& text) {
    text.clear();
    if (!data || length == 0) return B64_OK;
    text.reserve((length + 2) / 3 * 4 + length / 57 + 1);
    unsigned groups = 0;
    for (unsigned int i = 0; i < length; i += 3) {
        unsigned left = length - i;
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (left > 1) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (left > 2) v |= data[i + 2];
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[v & 63] : '=';
        if (++groups == 19) {
            text += '\n';
            groups = 0;
        }
    }
    return B64_OK;
}

B64_RETCODE Decode(const std::string& text, unsigned char* out, unsigned int& length) {
    const unsigned int capacity = length;
    unsigned int written = 0;
    uint32_t group = 0;
    int digits = 0;
    auto put = [&](uint32_t byte) {
        if (written >= capacity) return false;
        out[written++] = static_cast<unsigned char>(byte);
        return true;
    };
    for (unsigned char c : text) {
        if (c == '=') break;
        int d = DigitOf(c);
        if (d < 0) {
            if (IsSpace(c)) continue;
            length = 0;
            return B64_BAD_CHARACTER;
        }
        group = group << 6 | static_cast<uint32_t>(d);
        if (++digits == 4) {
            if (!put(group >> 16) || !put(group >> 8) || !put(group)) {
                length = 0;
                return B64_BUFFER_TOO_SMALL;
            }
            group = 0;
            digits = 0;
        }
    }
    if (digits >= 2) {
        group <<= 6 * (4 - digits);
        bool ok = put(group >> 16) && (digits < 3 || put(group >> 8));
        if (!ok) {
            length = 0;
            return B64_BUFFER_TOO_SMALL;
        }
    }
    length = written;
    return B64_OK;
}

} // namespace Base64
