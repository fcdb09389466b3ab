/*
 * Converts bytes to Base64 text and back with lookup tables worked out at compile time, so calls
 * share no changing state. Encode sizes the string first, then fills it through a pointer, with
 * two lookups for each group of three bytes. Decode has a fast loop for four plain digits and a
 * step that takes one character; both advance the same read position and write count, and control
 * returns to the fast loop whenever no group is half read.
 */
#include "basekit/foundation/codecs/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace Base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned kGroupsPerLine = 19;  // 76 characters

// What each character means to the decoder: a digit 0..63, or one of these.
constexpr uint8_t kSpace = 0x40;
constexpr uint8_t kEnd = 0x80;  // '=' ends the text
// Has both flag bits, so the decoder compares whole values: a bit test for kSpace would match this
// too.
constexpr uint8_t kBad = 0xC0;
constexpr uint8_t kNotDigit = 0xC0;  // any of the three flags

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> t{};
    // Everything starts as bad, because a zero left by the initialiser would read as the digit
    // 'A'.
    for (auto& v : t) v = kBad;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    for (char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t[static_cast<uint8_t>(c)] = kSpace;
    t['='] = kEnd;
    return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// Two characters for each 12 bits, so a group takes two lookups.
struct PairTable {
    char pair[4096][2];
};
constexpr PairTable MakePairTable() {
    PairTable t{};
    for (unsigned v = 0; v < 4096; ++v) {
        t.pair[v][0] = kAlphabet[v >> 6];
        t.pair[v][1] = kAlphabet[v & 63];
    }
    return t;
}
constexpr PairTable kPairs = MakePairTable();

inline void EncodeGroup(const unsigned char* in, char* out) {
    // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give "Fu".
    uint32_t v = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
    std::memcpy(out, kPairs.pair[v >> 12], 2);
    std::memcpy(out + 2, kPairs.pair[v & 0xFFF], 2);
}

// Each digit of a group already shifted to its place; a character that is
// no digit sets kFlagged, so one test covers four characters.
constexpr uint32_t kFlagged = 0x80000000u;
struct ShiftedTables {
    uint32_t at[4][256];
};
constexpr ShiftedTables MakeShiftedTables() {
    ShiftedTables t{};
    for (int place = 0; place < 4; ++place) {
        for (int c = 0; c < 256; ++c) {
            uint8_t d = kDecode[static_cast<size_t>(c)];
            // Places 0 to 3 shift by 18, 12, 6 and 0, so the digits fill at most 24 bits and never
            // reach the flag in bit 31.
            t.at[place][c] = d & kNotDigit ? kFlagged : static_cast<uint32_t>(d) << (18 - 6 * place);
        }
    }
    return t;
}
constexpr ShiftedTables kShifted = MakeShiftedTables();

} // namespace

B64_RETCODE Encode(const unsigned char* data, unsigned int length, std::string& text) {
    text.clear();
    if (!data || length == 0) return B64_OK;
    const unsigned groups = (length + 2) / 3;
    // Must equal what is written below: 58 bytes make 20 groups, so 80 characters and one newline.
    text.resize(groups * 4 + groups / kGroupsPerLine);
    char* out = &text[0];
    const unsigned whole = length / 3;
    unsigned done = 0;
    while (done < whole) {
        unsigned line = whole - done < kGroupsPerLine ? whole - done : kGroupsPerLine;
        const unsigned char* in = data + done * 3;
        for (unsigned g = 0; g < line; ++g, in += 3, out += 4) EncodeGroup(in, out);
        done += line;
        if (line == kGroupsPerLine) *out++ = '\n';
    }
    if (unsigned left = length - whole * 3) {
        // One or two bytes remain; zeros fill the group, and the second byte is read only if it
        // exists. A lone 0x4D gives "TQ==".
        unsigned char last[3] = {data[whole * 3], left > 1 ? data[whole * 3 + 1] : uint8_t{0}, 0};
        EncodeGroup(last, out);
        out[3] = '=';
        if (left == 1) out[2] = '=';
        out += 4;
        // A padded group can complete a line too: 56 bytes are 18 whole groups plus this one, the
        // 19th.
        if (groups % kGroupsPerLine == 0) *out++ = '\n';
    }
    return B64_OK;
}

B64_RETCODE Decode(const std::string& text, unsigned char* out, unsigned int& length) {
    const unsigned int capacity = length;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t pos = 0;
    unsigned int written = 0;
    uint32_t group = 0;
    int digits = 0;
    length = 0;
    for (;;) {
        // Whole groups of four digits while they fit; anything else (white
        // space, the end, a bad character, a full buffer) goes one by one.
        if (digits == 0) {
            // written never exceeds capacity, so the unsigned difference cannot wrap.
            while (pos + 4 <= n && capacity - written >= 3) {
                uint32_t v = kShifted.at[0][s[pos]] | kShifted.at[1][s[pos + 1]] | kShifted.at[2][s[pos + 2]] |
                             kShifted.at[3][s[pos + 3]];
                if (v & kFlagged) break;
                out[written] = static_cast<unsigned char>(v >> 16);
                out[written + 1] = static_cast<unsigned char>(v >> 8);
                out[written + 2] = static_cast<unsigned char>(v);
                written += 3;
                pos += 4;
            }
        }
        if (pos >= n) break;
        uint8_t d = kDecode[s[pos++]];
        if (d == kSpace) continue;
        if (d == kEnd) break;
        if (d == kBad) return B64_BAD_CHARACTER;
        group = group << 6 | d;
        if (++digits == 4) {
            if (capacity - written < 3) return B64_BUFFER_TOO_SMALL;
            out[written] = static_cast<unsigned char>(group >> 16);
            out[written + 1] = static_cast<unsigned char>(group >> 8);
            out[written + 2] = static_cast<unsigned char>(group);
            written += 3;
            group = 0;
            digits = 0;
        }
    }
    if (digits >= 2) {
        // Two digits carry 12 bits and yield one byte, three carry 18 and yield two. "TQ" is
        // 0x4D0, shifted to 0x4D0000, whose top byte is 0x4D.
        unsigned tail = digits == 2 ? 1 : 2;
        if (capacity - written < tail) return B64_BUFFER_TOO_SMALL;
        group <<= 6 * (4 - digits);
        out[written++] = static_cast<unsigned char>(group >> 16);
        if (tail == 2) out[written++] = static_cast<unsigned char>(group >> 8);
    }
    length = written;
    return B64_OK;
}

} // namespace Base64
