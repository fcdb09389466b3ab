/*
 * Converts text between UTF-8, UTF-16 and zero-ended arrays of int code points, and resolves
 * numeric HTML references. A single decoder checks lead bytes, continuation bytes and shortest
 * form, and a single encoder writes all UTF-8. The decoder advances the caller's position, and its
 * callers here loop until it yields less than 1, which ends the text alike at an error, the end of
 * input or code point 0. UTF-16 passes through a temporary UTF-8 string to share that decoding and
 * its truncation.
 */
#include "basekit/foundation/formats/unicode.h"

#include <cstdint>

namespace {

constexpr uint32_t kLimit = 0x110000;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Does no range check: callers must pass values below kLimit. For example 0xE9 takes two bytes,
// 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUTF8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

int ConvertUTF8toUSC4Char(const std::string& s, int& pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= s.size()) return -1;
    unsigned char lead = static_cast<unsigned char>(s[static_cast<size_t>(pos++)]);
    if (lead < 0x80) return lead;
    int follow;
    uint32_t value;
    // The smallest value that needs this many bytes. Anything lower is an overlong form: C0 80
    // decodes to 0, below 0x80, and yields -1.
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        follow = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        follow = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        follow = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return -1;
    }
    for (int i = 0; i < follow; ++i) {
        if (static_cast<size_t>(pos) >= s.size()) return -1;
        unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(pos++)]);
        if (!IsContinuation(c)) return -1;
        value = (value << 6) | (c & 0x3F);
    }
    return value < minimum ? -1 : static_cast<int>(value);
}

int ConvertUFT8StringToUCS4(const std::string& s, int* out, int max) {
    // With no room even for the terminator, out is left untouched.
    if (max < 1) return 0;
    int pos = 0;
    int count = 0;
    while (count < max) {
        int cp = ConvertUTF8toUSC4Char(s, pos);
        if (cp < 1) {
            if (out) out[count] = 0;
            return count;
        }
        if (out) out[count] = cp;
        ++count;
    }
    // Full: the last code point makes room for the terminator.
    if (out) out[max - 1] = 0;
    // With max 4, "abcd" fills all four slots, then the last becomes 0 and 3 is returned; "abc"
    // ends inside the loop with the same result.
    return max - 1;
}

int GetStringUTF8Length(const std::string& s) {
    int pos = 0;
    int count = 0;
    while (ConvertUTF8toUSC4Char(s, pos) > 0) ++count;
    return count;
}

bool ConvertUSC4CharToUTF8(int codePoint, std::string& out) {
    // As unsigned, a negative code point becomes huge and fails the limit test.
    uint32_t cp = static_cast<uint32_t>(codePoint);
    if (cp >= kLimit) return false;
    AppendUTF8(cp, out);
    return true;
}

bool ConvertUCS2StringToUTF8(const int* s, std::string& out) {
    if (!s) return true;
    for (; *s; ++s) {
        // Code points appended before the bad one stay in out.
        if (!ConvertUSC4CharToUTF8(*s, out)) return false;
    }
    return true;
}

int ConvertUFT16StringToUCS4(const char16_t* s, int n, int* out, int max) {
    std::string utf8;
    for (int i = 0; s && i < n; ++i) {
        uint32_t unit = s[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            uint32_t low = s[++i];
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low unit was consumed
            // by the ++i above.
            AppendUTF8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), utf8);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUTF8(0xFFFD, utf8);
        } else {
            AppendUTF8(unit, utf8);
        }
    }
    // A zero unit among the n became a zero byte, so the result ends there. A null s gives an
    // empty result.
    return ConvertUFT8StringToUCS4(utf8, out, max);
}

int GetStringLength(const int* s) {
    int n = 0;
    while (s && s[n]) ++n;
    return n;
}

bool IsStringEqual(const int* a, const int* b) {
    // Two nulls are equal, but null differs from an empty string.
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        // Tested before the end check, so a shorter string fails here when its 0 meets the other's
        // next code point.
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

std::string ConvertHTMLAnsiToUTF8(const std::string& s) {
    std::string out;
    const size_t length = s.size();
    size_t i = 0;
    while (i < length) {
        if (i + 3 < length && s[i] == '&' && s[i + 1] == '#') {
            size_t end = s.find(';', i + 2);
            if (end == std::string::npos) {
                i += 3;
                continue;
            }
            // The number as atoi reads it, without overflow: blanks, a sign,
            // then digits up to the first other character.
            size_t p = i + 2;
            while (p < end && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
            bool negative = false;
            if (p < end && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
            uint32_t value = 0;
            bool digits = false;
            while (p < end && s[p] >= '0' && s[p] <= '9') {
                digits = true;
                value = value * 10 + static_cast<uint32_t>(s[p++] - '0');
                // Stopping at the limit keeps the next multiplication by ten within 32 bits,
                // however many digits follow.
                if (value >= kLimit) break;
            }
            bool usable = digits && !(negative && value != 0) && value < kLimit &&
                          !(value >= 0xD800 && value <= 0xDFFF);
            if (!usable) return out;
            AppendUTF8(value, out);
            // Resumes behind the semicolon, dropping whatever stood between it and the digits:
            // "&#65x;" gives "A".
            i = end + 1;
        } else {
            out += s[i++];
        }
    }
    return out;
}
