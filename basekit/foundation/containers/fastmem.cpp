#include "basekit/foundation/containers/fastmem.h"

#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#include <xmmintrin.h>
#define CASINO_HAVE_X86 1
#else
#define CASINO_HAVE_X86 0
#endif

#include "basekit/foundation/logging/log.h"

int CCPUInfo::ms_bHaveMMX = 0;
int CCPUInfo::ms_bHaveSSE = 0;
CFastMem::CopyFunc CFastMem::memcpy = &std::memcpy;

namespace {

// One log for both feature lines: the logging switch is read once at start.
ZR_MODULE_LOG(Logger, "system.cpuinfo")

constexpr unsigned kBlock = 64;
constexpr unsigned kChunkBlocks = 64;  // 4 KiB per chunk
// Measured on an 800x600 screen of 32-bit pixels.
constexpr bool kBlockCopyIsFaster = false;

// Feature word (register D) of identification leaf 1; 0 without it.
unsigned FeatureWord() {
#if CASINO_HAVE_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return d;
#else
    return 0;
#endif
}

// Keeps loaded data alive so that cache warm-ups are not optimised away.
volatile uint64_t g_sink;

uint64_t Touch(const unsigned char* block) {
    uint64_t value;
    std::memcpy(&value, block, sizeof value);
    return value;
}

// CFastMem::memcpySSE with the C library's signature, for counts beyond
// 32 bits too.
void* CopySSE(void* to, const void* from, size_t count) {
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    while (count > UINT_MAX) {
        size_t part = UINT_MAX - UINT_MAX % kBlock;
        CFastMem::memcpySSE(d, s, static_cast<unsigned int>(part));
        d += part;
        s += part;
        count -= part;
    }
    CFastMem::memcpySSE(d, s, static_cast<unsigned int>(count));
    return to;
}

// The processor features are known before any other code of the library
// runs.
struct Startup {
    Startup() {
        CCPUInfo::ms_bHaveMMX = CCPUInfo::DetectMMX();
        CCPUInfo::ms_bHaveSSE = CCPUInfo::DetectSSE();
        // The C library's copy on x86-64 uses the widest vector stores the
        // processor has and beats the 64-byte block copy on a whole screen
        // (bench/fastmem_bench.cpp), so large copies go to it even with SSE.
        CFastMem::memcpy = kBlockCopyIsFaster && CCPUInfo::ms_bHaveSSE ? &CopySSE : &std::memcpy;
    }
} g_startup;

} // namespace

int CCPUInfo::HasCPUID() {
    // Every x86-64 processor has the identification instruction; the flag
    // test of older processors is the compiler's.
#if CASINO_HAVE_X86
    return __get_cpuid_max(0, nullptr) != 0 ? 1 : 0;
#else
    return 0;
#endif
}

int CCPUInfo::DetectMMX() {
    if (!HasCPUID()) return 0;
    if (!(FeatureWord() & (1u << 23))) return 0;
    Logger().Info("CCPUInfo: MMX detected\n");
    return 1;
}

int CCPUInfo::DetectSSE() {
    if (!HasCPUID()) return 0;
    if (!(FeatureWord() & (1u << 25))) return 0;
    // The operating system saves the SSE registers on every system this
    // runs on, so the instruction cannot fault.
    Logger().Info("CCPUInfo: SSE detected\n");
    return 1;
}

void* CFastMem::memcpySSE(void* to, const void* from, unsigned int count) {
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    unsigned blocks = count / kBlock;
    unsigned rest = count % kBlock;
#if CASINO_HAVE_X86
    uint64_t warm = 0;
    while (blocks > 0) {
        unsigned chunk = blocks < kChunkBlocks ? blocks : kChunkBlocks;
        for (unsigned i = 0; i < chunk; ++i) {
            const unsigned char* block = s + i * kBlock;
            _mm_prefetch(reinterpret_cast<const char*>(block + 64), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char*>(block + 96), _MM_HINT_NTA);
            warm ^= Touch(block);
        }
        const bool aligned = (reinterpret_cast<uintptr_t>(d) & 15u) == 0;
        for (unsigned i = 0; i < chunk; ++i) {
            const __m128i* src = reinterpret_cast<const __m128i*>(s);
            __m128i a = _mm_loadu_si128(src);
            __m128i b = _mm_loadu_si128(src + 1);
            __m128i c = _mm_loadu_si128(src + 2);
            __m128i e = _mm_loadu_si128(src + 3);
            __m128i* dst = reinterpret_cast<__m128i*>(d);
            if (aligned) {
                _mm_stream_si128(dst, a);
                _mm_stream_si128(dst + 1, b);
                _mm_stream_si128(dst + 2, c);
                _mm_stream_si128(dst + 3, e);
            } else {
                _mm_storeu_si128(dst, a);
                _mm_storeu_si128(dst + 1, b);
                _mm_storeu_si128(dst + 2, c);
                _mm_storeu_si128(dst + 3, e);
            }
            s += kBlock;
            d += kBlock;
        }
        blocks -= chunk;
    }
    _mm_sfence();  // the streamed stores are visible before the rest
    g_sink = warm;
#else
    std::memcpy(d, s, static_cast<size_t>(blocks) * kBlock);
    d += static_cast<size_t>(blocks) * kBlock;
    s += static_cast<size_t>(blocks) * kBlock;
#endif
    while (rest-- > 0) *d++ = *s++;
    return to;
}

void CFastMem::PrecacheSSE(const void* address, unsigned long count) {
    const unsigned char* p = static_cast<const unsigned char*>(address);
    uint64_t warm = 0;
    for (unsigned long blocks = count / kBlock; blocks > 0; --blocks, p += kBlock) {
#if CASINO_HAVE_X86
        _mm_prefetch(reinterpret_cast<const char*>(p + 64), _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<const char*>(p + 96), _MM_HINT_NTA);
#endif
        warm ^= Touch(p);
    }
    g_sink = warm;
}

void CFastMem::PrecacheMMX(const void* address, unsigned long count) {
    const unsigned char* p = static_cast<const unsigned char*>(address);
    uint64_t warm = 0;
    for (unsigned long blocks = count / kBlock; blocks > 0; --blocks, p += kBlock) warm ^= Touch(p);
    g_sink = warm;
}

void CFastMem::Precache(const void* address, unsigned long count) {
    if (CCPUInfo::ms_bHaveSSE) {
        PrecacheSSE(address, count);
    } else if (CCPUInfo::ms_bHaveMMX) {
        PrecacheMMX(address, count);
    }
}
