#include "basekit/render/blendrow.h"

#include <immintrin.h>

#include <cstdint>

namespace render {

namespace {

// The rule on 16-bit lanes, four pixels at a time (two per 64 bits after
// widening). Per pixel: a = source alpha scaled by the opacity, keep =
// (255 − a) × destination alpha; colour = ((d × keep) >> 16) + ((c × a) >> 8)
// and alpha = (keep >> 8) + a, each to its low 8 bits. keep, d × keep's high
// half and c × a all fit 16 unsigned bits, so mulhi_epu16 and mullo_epi16
// give them exactly.
inline __m128i Blend4(__m128i d, __m128i s, __m128i opacity, bool scale) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    __m128i a = _mm_srli_epi32(s, 24);
    if (scale) a = _mm_srli_epi32(_mm_mullo_epi16(a, opacity), 8);
    const __m128i keep = _mm_mullo_epi16(_mm_sub_epi32(c255, a), _mm_srli_epi32(d, 24));
    // Each 32-bit value copied into both of its 16-bit halves, then widened
    // to the four channels of its pixel.
    const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i keep2 = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
    const __m128i lowMask = _mm_set1_epi16(0xFF);
    auto half = [&](__m128i dw, __m128i sw, __m128i aw, __m128i kw) {
        __m128i v = _mm_add_epi16(_mm_mulhi_epu16(dw, kw), _mm_srli_epi16(_mm_mullo_epi16(sw, aw), 8));
        return _mm_and_si128(v, lowMask);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi32(a2, a2),
                            _mm_unpacklo_epi32(keep2, keep2));
    const __m128i hi = half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi32(a2, a2),
                            _mm_unpackhi_epi32(keep2, keep2));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i alphaOut = _mm_slli_epi32(_mm_add_epi32(_mm_srli_epi32(keep, 8), a), 24);
    __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), colourMask), alphaOut);
    // Alpha 255: the source colour, opaque; alpha 0: the destination.
    const __m128i opaque = _mm_cmpeq_epi32(a, c255);
    const __m128i clear = _mm_cmpeq_epi32(a, zero);
    const __m128i sOpaque = _mm_or_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    out = _mm_or_si128(_mm_and_si128(opaque, sOpaque), _mm_andnot_si128(opaque, out));
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
}

} // namespace

void BlendRowSse2(Rgba* dst, const Rgba* src, size_t count, int opacity) {
    const bool scale = opacity < 255;
    const __m128i op = _mm_set1_epi32(opacity);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Whole runs of opaque or clear source pixels skip the arithmetic.
        const int alphas = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(s, 24), _mm_setzero_si128()));
        if (alphas == 0xFFFF) continue;  // all four alpha 0
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        if (!scale && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), alphaBits)) == 0xFFFF) {
            _mm_storeu_si128(out, s);  // all four opaque
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        _mm_storeu_si128(out, scale ? Blend4(d, s, op, true) : Blend4(d, s, op, false));
    }
    BlendRowScalar(dst + i, src + i, count - i, opacity);
}

namespace {

__attribute__((target("avx2"))) inline __m256i Half8(__m256i d, __m256i s, __m256i a, __m256i keep) {
    const __m256i v = _mm256_add_epi16(_mm256_mulhi_epu16(d, keep), _mm256_srli_epi16(_mm256_mullo_epi16(s, a), 8));
    return _mm256_and_si256(v, _mm256_set1_epi16(0xFF));
}

// The same rule on 256 bits: every step works within 128-bit halves, so the
// four-pixel arithmetic runs twice side by side.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i d, __m256i s, __m256i opacity, bool scale) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi32(255);
    __m256i a = _mm256_srli_epi32(s, 24);
    if (scale) a = _mm256_srli_epi32(_mm256_mullo_epi16(a, opacity), 8);
    const __m256i keep = _mm256_mullo_epi16(_mm256_sub_epi32(c255, a), _mm256_srli_epi32(d, 24));
    const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i keep2 = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
    const __m256i lo = Half8(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero),
                            _mm256_unpacklo_epi32(a2, a2), _mm256_unpacklo_epi32(keep2, keep2));
    const __m256i hi = Half8(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero),
                            _mm256_unpackhi_epi32(a2, a2), _mm256_unpackhi_epi32(keep2, keep2));
    const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaOut = _mm256_slli_epi32(_mm256_add_epi32(_mm256_srli_epi32(keep, 8), a), 24);
    __m256i out = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(lo, hi), colourMask), alphaOut);
    const __m256i opaque = _mm256_cmpeq_epi32(a, c255);
    const __m256i clear = _mm256_cmpeq_epi32(a, zero);
    const __m256i sOpaque = _mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    out = _mm256_blendv_epi8(out, sOpaque, opaque);
    return _mm256_blendv_epi8(out, d, clear);
}

} // namespace

__attribute__((target("avx2"))) void BlendRowAvx2(Rgba* dst, const Rgba* src, size_t count, int opacity) {
    const bool scale = opacity < 255;
    const __m256i op = _mm256_set1_epi32(opacity);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i a = _mm256_srli_epi32(s, 24);
        if (_mm256_testz_si256(a, a)) continue;  // all eight alpha 0
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        if (!scale && _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(255))) == -1) {
            _mm256_storeu_si256(out, s);  // all eight opaque
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        _mm256_storeu_si256(out, scale ? Blend8(d, s, op, true) : Blend8(d, s, op, false));
    }
    BlendRowSse2(dst + i, src + i, count - i, opacity);
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void BlendRowScalar(Rgba* dst, const Rgba* src, size_t count, int opacity) {
    for (size_t i = 0; i < count; ++i) BlendPixel(dst[i], src[i], opacity);
}

void BlendRow(Rgba* dst, const Rgba* src, size_t count, int opacity) {
    using RowFunction = void (*)(Rgba*, const Rgba*, size_t, int);
    static const RowFunction row = HasAvx2() ? BlendRowAvx2 : BlendRowSse2;
    row(dst, src, count, opacity);
}

} // namespace render
