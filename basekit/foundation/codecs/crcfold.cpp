#include "basekit/foundation/codecs/crcfold.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define CASINO_CRC_FOLD 1
#endif

namespace {

// x^k mod P, P with its x^32 term implied.
uint64_t PowerMod(unsigned k, uint32_t polynomial) {
    uint32_t r = 1;
    for (unsigned i = 0; i < k; ++i) r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
    return r;
}

} // namespace

CrcFoldConstants MakeCrcFoldConstants(uint32_t polynomial) {
    return {PowerMod(128, polynomial), PowerMod(192, polynomial), PowerMod(512, polynomial),
            PowerMod(576, polynomial)};
}

#ifdef CASINO_CRC_FOLD

// Asks the processor itself (feature word C of leaf 1: PCLMULQDQ bit 1,
// SSSE3 bit 9): the compiler's feature test would add a constructor that
// probes every feature at library load.
bool CrcFoldAvailable() {
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const unsigned needed = (1u << 1) | (1u << 9);
        return (c & needed) == needed;
    }();
    return available;
}

namespace {

// The message is a polynomial with the first byte's top bit highest: each
// block is loaded byte-reversed so that the register holds that value.
__attribute__((target("pclmul,ssse3"))) inline __m128i Load(const unsigned char* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// a * x^s mod-equivalent in 96 bits: high half times x^(s+64), low half times x^s.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i a, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

} // namespace

__attribute__((target("pclmul,ssse3"))) size_t CrcFoldBlocks(const CrcFoldConstants& k, uint32_t crc,
                                                              const unsigned char* data, size_t n,
                                                              unsigned char remainder[16]) {
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(k.k192), static_cast<long long>(k.k128));
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(k.k576), static_cast<long long>(k.k512));
    const unsigned char* p = data;
    // The running value joins the message as its first 32 bits.
    __m128i a0 = _mm_xor_si128(Load(p), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    __m128i a1 = Load(p + 16);
    __m128i a2 = Load(p + 32);
    __m128i a3 = Load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        a0 = _mm_xor_si128(Fold(a0, k512), Load(p));
        a1 = _mm_xor_si128(Fold(a1, k512), Load(p + 16));
        a2 = _mm_xor_si128(Fold(a2, k512), Load(p + 32));
        a3 = _mm_xor_si128(Fold(a3, k512), Load(p + 48));
        p += 64;
        n -= 64;
    }
    __m128i a = _mm_xor_si128(Fold(a0, k128), a1);
    a = _mm_xor_si128(Fold(a, k128), a2);
    a = _mm_xor_si128(Fold(a, k128), a3);
    while (n >= 16) {
        a = _mm_xor_si128(Fold(a, k128), Load(p));
        p += 16;
        n -= 16;
    }
    // Back to message byte order.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), _mm_shuffle_epi8(a, reverse));
    return static_cast<size_t>(p - data);
}

#else

bool CrcFoldAvailable() { return false; }

size_t CrcFoldBlocks(const CrcFoldConstants&, uint32_t, const unsigned char*, size_t, unsigned char*) { return 0; }

#endif
