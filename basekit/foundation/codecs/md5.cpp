#include "basekit/foundation/codecs/md5.h"
#include "basekit/foundation/formats/byteorder.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/codecs/uucode.h"
#include "platform/fs.h"

namespace {

const zr::log::Log& Logger() {
    static const zr::log::Log log("crypt.md5");
    return log;
}

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t Rotl(uint32_t x, int n) { return x << n | x >> (32 - n); }



} // namespace

CMD5::CMD5() { Init(); }

void CMD5::Init() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    count_[0] = count_[1] = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void CMD5::Transform(const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int g;
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        uint32_t next = b + Rotl(a + f + kT[i] + x[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void CMD5::Update(const unsigned char* data, unsigned long length) {
    uint32_t index = (count_[0] >> 3) & 0x3F;
    uint64_t bits = static_cast<uint64_t>(length) << 3;
    uint32_t low = count_[0] + static_cast<uint32_t>(bits);
    if (low < count_[0]) ++count_[1];
    count_[0] = low;
    count_[1] += static_cast<uint32_t>(bits >> 32);

    unsigned long i = 0;
    uint32_t part = 64 - index;
    if (length >= part) {
        std::memcpy(buffer_ + index, data, part);
        Transform(buffer_);
        for (i = part; i + 63 < length; i += 64) Transform(data + i);
        index = 0;
    }
    if (length > i) std::memcpy(buffer_ + index, data + i, length - i);
}

void CMD5::Final(unsigned char digest[16]) {
    unsigned char bits[8];
    StoreLE32(bits, count_[0]);
    StoreLE32(bits + 4, count_[1]);
    static const unsigned char kPadding[64] = {0x80};
    uint32_t index = (count_[0] >> 3) & 0x3F;
    uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    Update(kPadding, padLen);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) StoreLE32(digest + 4 * i, state_[i]);
    std::memset(state_, 0, sizeof state_);
    std::memset(count_, 0, sizeof count_);
    std::memset(buffer_, 0, sizeof buffer_);
}

void CMD5::ToHex(char* out, const unsigned char digest[16]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    out[32] = '\0';
}

void CMD5::DigestBinary(unsigned char* out, const unsigned char* data, unsigned long length) {
    Init();
    if (length) Update(data, length);
    Final(out);
}

void CMD5::DigestBase16(char* out, const unsigned char* data, unsigned long length) {
    unsigned char digest[16];
    DigestBinary(digest, data, length);
    ToHex(out, digest);
}

int CMD5::DigestFile16(char* out, const char* path) {
    FILE* f = path ? platform::OpenFile(path, "rb") : nullptr;
    if (!f) {
        Logger().Error("CMD5::DigestFile16: Count not open: %s", path ? path : "(null)");
        return 0;
    }
    Init();
    unsigned char piece[4096];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) Update(piece, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        Logger().Error("CMD5::DigestFile16: Error reading: %s", path);
        Init();
        return 0;
    }
    unsigned char digest[16];
    Final(digest);
    ToHex(out, digest);
    return 1;
}

char* CMD5::DigestUUEncode(const unsigned char* data, unsigned long length) {
    unsigned char digest[16];
    DigestBinary(digest, data, length);
    char* text = new (std::nothrow) char[32];
    if (!text) return nullptr;
    std::memset(text, 0, 32);
    // 16 bytes give a count character, 24 characters and a line feed.
    unsigned long n = UUEncode(reinterpret_cast<const char*>(digest), text, sizeof digest);
    text[n < 31 ? n : 31] = '\0';
    return text;
}
