#include "basekit/video/yuvconvert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace video {
namespace {

inline unsigned char Clamp(int v) {
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

#if defined(__SSE2__)
// Eight pixels of the formula at once, in the same integer arithmetic: the
// products are summed in pairs into 32 bits (madd), shifted and clamped by
// the saturating packs. halfChroma: one chroma sample per two pixels (u and
// v hold four), else one per pixel (eight).
inline void ConvertEight(const unsigned char* y, const unsigned char* u, const unsigned char* v, bool halfChroma,
                         uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const auto chroma = [&](const unsigned char* p) {
        __m128i c;
        if (halfChroma) {
            int four;
            std::memcpy(&four, p, 4);
            c = _mm_cvtsi32_si128(four);
            c = _mm_unpacklo_epi8(c, c);
        } else {
            c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        }
        return _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), _mm_set1_epi16(128));
    };
    const __m128i luma =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero),
                      _mm_set1_epi16(16));
    const __m128i cb = chroma(u);
    const __m128i cr = chroma(v);
    const auto pairs = [](short a, short b) {
        return _mm_set_epi16(b, a, b, a, b, a, b, a);
    };
    const auto channel = [&](__m128i first, __m128i second, __m128i factors) {
        const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(first, second), factors), 8);
        const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(first, second), factors), 8);
        return _mm_packs_epi32(lo, hi);
    };
    const __m128i blue = channel(luma, cb, pairs(297, 516));
    const __m128i red = channel(luma, cr, pairs(297, 408));
    // Green has three terms: luma and Cb in one pair, Cr beside a zero.
    const __m128i yu = _mm_unpacklo_epi16(luma, cb);
    const __m128i yuHi = _mm_unpackhi_epi16(luma, cb);
    const __m128i v0 = _mm_unpacklo_epi16(cr, zero);
    const __m128i v0Hi = _mm_unpackhi_epi16(cr, zero);
    const __m128i gFactors = pairs(297, -100);
    const __m128i vFactors = pairs(-208, 0);
    const __m128i gLo =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu, gFactors), _mm_madd_epi16(v0, vFactors)), 8);
    const __m128i gHi =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yuHi, gFactors), _mm_madd_epi16(v0Hi, vFactors)), 8);
    const __m128i green = _mm_packs_epi32(gLo, gHi);
    const __m128i b8 = _mm_packus_epi16(blue, blue);
    const __m128i g8 = _mm_packus_epi16(green, green);
    const __m128i r8 = _mm_packus_epi16(red, red);
    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
    const __m128i ra = _mm_unpacklo_epi8(r8, _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, ra));
}
#endif

} // namespace

void YCbCrToBgra(int y, int cb, int cr, unsigned char out[4]) {
    const int luma = (y - 16) * 297;
    const int u = cb - 128;
    const int v = cr - 128;
    // Right shifts of negative values are arithmetic on every compiler we use.
    out[0] = Clamp((luma + u * 516) >> 8);
    out[1] = Clamp((luma - v * 208 - u * 100) >> 8);
    out[2] = Clamp((luma + v * 408) >> 8);
    out[3] = 255;
}

void ConvertYCbCrToBgra(const YCbCrPicture& picture, const FrameArea& area, uint32_t* target,
                        int targetWidth) {
    const YCbCrPlane& py = picture.planes[0];
    const YCbCrPlane& pu = picture.planes[1];
    const YCbCrPlane& pv = picture.planes[2];
    if (py.width <= 0 || py.height <= 0) return;
    // Chroma steps and offsets follow the plane's subsampling.
    const int stepX = pu.width * 16 / py.width;
    const int stepY = pu.height * 16 / py.height;
    const int chromaX = area.x * pu.width / py.width;
    const int chromaY = area.y * pu.height / py.height;

    uint32_t* out = target;
    for (int row = 0; row < area.height; ++row) {
        const unsigned char* yRow = py.data + static_cast<long>(area.y + row) * py.stride + area.x;
        const long chromaRow = chromaY + (row * stepY >> 4);
        const unsigned char* uRow = pu.data + chromaRow * pu.stride + chromaX;
        const unsigned char* vRow = pv.data + chromaRow * pv.stride + chromaX;
        int col = 0;
#if defined(__SSE2__)
        // Full and half horizontal chroma (4:4:4, 4:2:2, 4:2:0) eight pixels
        // at a time; the rest one by one.
        if (stepX == 16 || stepX == 8) {
            for (; col + 8 <= area.width; col += 8) {
                const int c = col * stepX >> 4;
                ConvertEight(yRow + col, uRow + c, vRow + c, stepX == 8, out + col);
            }
        }
#endif
        for (; col < area.width; ++col) {
            const int c = col * stepX >> 4;
            unsigned char px[4];
            YCbCrToBgra(yRow[col], uRow[c], vRow[c], px);
            std::memcpy(out + col, px, 4);
        }
        out += targetWidth;
    }
}

} // namespace video
