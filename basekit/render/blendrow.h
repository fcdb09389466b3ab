#pragma once
// One row of a per-pixel-alpha blit: every source pixel laid over its
// destination pixel by the renderer's blend rule (see Rgba::Blend), with the
// source alpha first scaled by the opacity ((alpha × opacity) >> 8 below
// 255). Alpha 0 leaves the destination, alpha 255 copies the colour with
// alpha 255. Vectorised with SSE2, or AVX2 where the processor has it; the
// result is the scalar rule's, bit for bit.
#include <cstddef>

#include "basekit/export.h"
#include "basekit/render/color.h"

namespace render {

// One pixel by the same rule.
BASEKIT_API inline void BlendPixel(Rgba& d, const Rgba& s, int opacity) {
    int alpha = s.alpha;
    if (opacity < 255) alpha = (alpha * opacity) >> 8;
    if (alpha == 0) return;
    if (alpha == 255) {
        d = s;
        d.alpha = 255;
        return;
    }
    d.Blend(s.red, s.green, s.blue, alpha);
}

BASEKIT_API void BlendRow(Rgba* dst, const Rgba* src, size_t count, int opacity);

// Each way alone, for the tails of rows and to check one against another;
// BlendRowAvx2 only where HasAvx2().
BASEKIT_API void BlendRowScalar(Rgba* dst, const Rgba* src, size_t count, int opacity);
BASEKIT_API void BlendRowSse2(Rgba* dst, const Rgba* src, size_t count, int opacity);
BASEKIT_API void BlendRowAvx2(Rgba* dst, const Rgba* src, size_t count, int opacity);
BASEKIT_API bool HasAvx2();

} // namespace render
