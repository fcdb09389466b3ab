/*
 * Clips a picture to its clip size and to the target, then copies what remains, in one block where
 * the rows allow it and row by row otherwise.
 */
#include "lobbykit/browser/paintcopy.h"

#include <algorithm>
#include <cstring>

namespace browser {

void CopyPicture(const uint8_t* picture, int width, int height, int x, int y, int clipWidth, int clipHeight,
                 uint8_t* target, int targetWidth, int targetHeight) {
    if (!picture || !target || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
    // The copied rectangle in target pixels, 64 bits wide so that no sum
    // of outside values overflows.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    // With x = -10, width 100, clipWidth 50 and targetWidth 30, left is 0 and right is 30, so
    // picture columns 10 to 39 are copied.
    const int64_t right = std::min<int64_t>(int64_t(x) + std::min(width, clipWidth), targetWidth);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + std::min(height, clipHeight), targetHeight);
    // Leaves before the differences below become unsigned sizes.
    if (left >= right || top >= bottom) return;

    const size_t sourcePitch = size_t(width) * 4;
    const size_t targetPitch = size_t(targetWidth) * 4;
    const size_t rowBytes = size_t(right - left) * 4;
    const uint8_t* from = picture + size_t(top - y) * sourcePitch + size_t(left - x) * 4;
    uint8_t* to = target + size_t(top) * targetPitch + size_t(left) * 4;
    // Without gaps between rows on either side, the rows form one continuous run.
    if (rowBytes == sourcePitch && rowBytes == targetPitch) {
        std::memcpy(to, from, rowBytes * size_t(bottom - top));
        return;
    }
    for (int64_t row = top; row < bottom; ++row, from += sourcePitch, to += targetPitch) std::memcpy(to, from, rowBytes);
}

} // namespace browser
