#include "basekit/video/yuvconvert.h"

#include <cstring>

namespace video {
namespace {

inline unsigned char Clamp(int v) {
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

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
        for (int col = 0; col < area.width; ++col) {
            const int c = col * stepX >> 4;
            unsigned char px[4];
            YCbCrToBgra(yRow[col], uRow[c], vRow[c], px);
            std::memcpy(out + col, px, 4);
        }
        out += targetWidth;
    }
}

} // namespace video
