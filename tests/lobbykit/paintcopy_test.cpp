// Pictures copied into a page's bitmap: every source pixel distinct, so
// that a wrong row stride or offset shows.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "lobbykit/browser/paintcopy.h"

namespace {

// A picture whose pixel (x, y) holds 1000 + y * 100 + x.
std::vector<uint32_t> Source(int width, int height) {
    // The cast widens before the multiplication, so the size is not computed in int; the row
    // offsets below do the same.
    std::vector<uint32_t> p(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[size_t(y) * width + x] = 1000 + y * 100 + x;
    return p;
}

// Both overloads view the vector's own memory as bytes, so writing through the second one changes
// the target that the test reads back.
const uint8_t* PixelBytes(const std::vector<uint32_t>& p) { return reinterpret_cast<const uint8_t*>(p.data()); }
uint8_t* PixelBytes(std::vector<uint32_t>& p) { return reinterpret_cast<uint8_t*>(p.data()); }

TEST(PaintCopyTest, TheOverlapIsCopiedRowByRowAtEveryEdge) {
    const std::vector<uint32_t> source = Source(5, 3);
    struct Case {
        int x, y, clipWidth, clipHeight;
    };
    for (const Case& k : {Case{0, 0, 5, 3}, Case{2, 1, 3, 3}, Case{-2, -1, 5, 3}, Case{3, 2, 9, 9}, Case{1, 1, 2, 1},
                          Case{4, 4, 5, 3}, Case{-5, 0, 5, 3}, Case{0, 0, 0, 3}, Case{0, 0, -1, 3},
                          Case{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, Case{INT_MIN, INT_MIN, INT_MAX, INT_MAX}}) {
        // The fill value 7 marks untouched pixels: source values start at 1000, so no copied pixel
        // can pass for one left alone.
        std::vector<uint32_t> target(4 * 4, 7);
        browser::CopyPicture(PixelBytes(source), 5, 3, k.x, k.y, k.clipWidth, k.clipHeight, PixelBytes(target), 4, 4);
        for (int ty = 0; ty < 4; ++ty) {
            for (int tx = 0; tx < 4; ++tx) {
                // Widened to 64 bits because 0 - INT_MIN does not fit an int.
                const int64_t sx = int64_t(tx) - k.x, sy = int64_t(ty) - k.y;
                // The clip is measured from the picture's own corner. Placed at -2,-1, target 0,0
                // takes source 2,1, which is 1102; placed at 1,1 with clip 2 by 1, only targets
                // 1,1 and 2,1 change.
                const bool copied = sx >= 0 && sy >= 0 && sx < 5 && sy < 3 && sx < k.clipWidth && sy < k.clipHeight;
                EXPECT_EQ(target[size_t(ty) * 4 + tx], copied ? uint32_t(1000 + sy * 100 + sx) : 7u)
                    << "at " << tx << "," << ty << " placed at " << k.x << "," << k.y;
            }
        }
    }
}

TEST(PaintCopyTest, NothingForEmptyPicturesOrTargets) {
    std::vector<uint32_t> source = Source(2, 2), target(4, 7);
    browser::CopyPicture(nullptr, 2, 2, 0, 0, 2, 2, PixelBytes(target), 2, 2);
    browser::CopyPicture(PixelBytes(source), 0, 2, 0, 0, 2, 2, PixelBytes(target), 2, 2);
    browser::CopyPicture(PixelBytes(source), 2, -1, 0, 0, 2, 2, PixelBytes(target), 2, 2);
    browser::CopyPicture(PixelBytes(source), 2, 2, 0, 0, 2, 2, PixelBytes(target), 0, 2);
    browser::CopyPicture(PixelBytes(source), 2, 2, 0, 0, 2, 2, nullptr, 2, 2);
    // One check after five calls is enough, since a write by any of them would leave a value other
    // than 7.
    EXPECT_EQ(target, std::vector<uint32_t>(4, 7));
}

} // namespace
