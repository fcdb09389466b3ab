#pragma once
// Conversion of one decoded Y'CbCr picture into 32-bit pixels (blue,
// green, red, alpha in memory), with the fixed-point formula of the video
// player. The chroma planes may be of any subsampling: their positions
// advance in 1/16 steps of the luma grid.
#include <cstdint>

#include "basekit/export.h"

namespace video {

struct BASEKIT_API YCbCrPlane {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next (may be negative)
    const unsigned char* data = nullptr;
};

// Planes 0 (Y'), 1 (Cb) and 2 (Cr).
struct BASEKIT_API YCbCrPicture {
    YCbCrPlane planes[3];
};

// The visible part of the picture: a rectangle inside the luma plane.
struct BASEKIT_API FrameArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Writes area.width x area.height pixels into target, one row after the
// other, each followed by (targetWidth - area.width) untouched pixels. The
// caller guarantees that the area lies inside the luma plane and that the
// target holds targetWidth x area.height pixels with targetWidth >= area.width.
BASEKIT_API void ConvertYCbCrToBgra(const YCbCrPicture& picture, const FrameArea& area, uint32_t* target,
                        int targetWidth);

// One pixel of the formula: Y', Cb, Cr to blue, green, red, alpha bytes.
BASEKIT_API void YCbCrToBgra(int y, int cb, int cr, unsigned char out[4]);

} // namespace video
