// The fixed-point Y'CbCr conversion: single pixels and subsampled planes
// read from an offset.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "basekit/video/yuvconvert.h"

namespace {

// Input values first, then the expected bytes in the order they lie in memory: blue, green, red.
struct PixelCase {
    int y, cb, cr;
    unsigned char b, g, r;
};

TEST(YuvConvert, PixelFormula) {
    // The results are compared exactly, so a change in constants or rounding shows: white is 254,
    // not 255. The last row stays clear of both limits in each channel, where clamping could hide
    // an error.
    const PixelCase cases[] = {
        {16, 128, 128, 0, 0, 0},        // black
        {235, 128, 128, 254, 254, 254},  // white
        {255, 128, 128, 255, 255, 255},  // clamped above
        {0, 128, 128, 0, 0, 0},          // clamped below
        {81, 90, 240, 0, 0, 253},        // red: negative sums shift to below zero
        {145, 54, 34, 0, 254, 0},        // green
        {41, 240, 110, 254, 0, 0},       // blue
        {100, 140, 120, 121, 99, 84},
    };
    for (const PixelCase& c : cases) {
        unsigned char px[4];
        video::YCbCrToBgra(c.y, c.cb, c.cr, px);
        EXPECT_EQ(px[0], c.b) << c.y << "," << c.cb << "," << c.cr;
        EXPECT_EQ(px[1], c.g) << c.y << "," << c.cb << "," << c.cr;
        EXPECT_EQ(px[2], c.r) << c.y << "," << c.cb << "," << c.cr;
        EXPECT_EQ(px[3], 255);
    }
}

// Planes whose every sample is distinct, so a wrong chroma position shows.
struct Planes {
    // The picture holds pointers into these vectors. A copy of this struct would still point at
    // the buffers of the original.
    std::vector<unsigned char> data[3];
    video::YCbCrPicture pic;
    Planes(int w, int h, int cw, int ch) {
        const int sizes[3][2] = {{w, h}, {cw, ch}, {cw, ch}};
        for (int p = 0; p < 3; ++p) {
            const int pw = sizes[p][0], ph = sizes[p][1];
            data[p].resize(static_cast<size_t>(pw) * ph);
            // Steps of 3 over at most 48 samples span 141, less than 256, so values within a plane
            // stay distinct even where they wrap: the last Cr sample of 4:4:4 is 160 + 141 = 301,
            // stored as 45.
            for (int i = 0; i < pw * ph; ++i) data[p][i] = static_cast<unsigned char>(40 + p * 60 + i * 3);
            pic.planes[p] = {pw, ph, pw, data[p].data()};
        }
    }
    unsigned char At(int p, int x, int y) const { return data[p][static_cast<size_t>(y) * pic.planes[p].width + x]; }
};

TEST(YuvConvert, SubsampledPlanesFromAnOffset) {
    struct Case {
        const char* name;
        int cw, ch;  // chroma size for 8 x 6 luma
    } cases[] = {{"4:2:0", 4, 3}, {"4:2:2", 4, 6}, {"4:4:4", 8, 6}};
    for (const Case& c : cases) {
        Planes planes(8, 6, c.cw, c.ch);
        // Covers luma columns 2 to 5 and rows 2 to 4. The start is even, so it falls on the
        // beginning of a chroma sample.
        const video::FrameArea area{2, 2, 4, 3};
        const int targetWidth = 6;  // two pixels of skip after each row
        std::vector<uint32_t> target(static_cast<size_t>(targetWidth) * 3, 0xdeadbeef);
        video::ConvertYCbCrToBgra(planes.pic, area, target.data(), targetWidth);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 4; ++col) {
                // The chroma sample that covers the luma position.
                const int lx = area.x + col, ly = area.y + row;
                // For 4:2:0 the luma position (5, 4) gives 5 * 4 / 8 = 2 and 4 * 3 / 6 = 2.
                const int cx = lx * c.cw / 8, cy = ly * c.ch / 6;
                unsigned char expect[4];
                video::YCbCrToBgra(planes.At(0, lx, ly), planes.At(1, cx, cy), planes.At(2, cx, cy), expect);
                uint32_t want;
                std::memcpy(&want, expect, 4);
                EXPECT_EQ(target[row * targetWidth + col], want) << c.name << " at " << col << "," << row;
            }
            // The two columns beyond the area must keep the fill value, or the converter writes
            // past its row.
            EXPECT_EQ(target[row * targetWidth + 4], 0xdeadbeefu) << c.name;
            EXPECT_EQ(target[row * targetWidth + 5], 0xdeadbeefu) << c.name;
        }
    }
}

} // namespace

// The eight-at-a-time path against the formula: every Cb and Cr pair (with
// Y' running through all values), full and half chroma, rows longer than a
// multiple of eight and an odd start.
TEST(YuvConvert, WideRowsMatchTheFormulaForEverySample) {
    // The widths leave a rest after the groups of eight: 259 = 32 * 8 + 3, 515 = 64 * 8 + 3 and
    // 509 = 63 * 8 + 5, so the end of the row is tested as well.
    struct Case {
        const char* name;
        int width, height, cw, ch;
        video::FrameArea area;
    } cases[] = {{"4:4:4", 259, 256, 259, 256, {0, 0, 259, 256}},
                 {"4:2:0", 516, 512, 258, 256, {1, 1, 515, 511}},
                 {"4:2:2", 516, 256, 258, 256, {3, 0, 509, 256}}};
    for (const Case& c : cases) {
        std::vector<unsigned char> data[3];
        video::YCbCrPicture pic;
        const int sizes[3][2] = {{c.width, c.height}, {c.cw, c.ch}, {c.cw, c.ch}};
        for (int p = 0; p < 3; ++p) {
            data[p].resize(static_cast<size_t>(sizes[p][0]) * sizes[p][1]);
            for (int y = 0; y < sizes[p][1]; ++y) {
                for (int x = 0; x < sizes[p][0]; ++x) {
                    // Cb is the column and Cr the row of the chroma plane, which is at least 256 x
                    // 256, so each pair occurs. Luma steps by 7, an odd number, and so takes all
                    // 256 values within 256 columns.
                    const int value = p == 0 ? x * 7 + y * 13 : (p == 1 ? x : y);
                    data[p][static_cast<size_t>(y) * sizes[p][0] + x] = static_cast<unsigned char>(value);
                }
            }
            pic.planes[p] = {sizes[p][0], sizes[p][1], sizes[p][0], data[p].data()};
        }
        std::vector<uint32_t> target(static_cast<size_t>(c.area.width) * c.area.height);
        video::ConvertYCbCrToBgra(pic, c.area, target.data(), c.area.width);
        // Stops a case after five wrong pixels, since a broken conversion would otherwise report
        // hundreds of thousands.
        int wrong = 0;
        for (int row = 0; row < c.area.height && wrong < 5; ++row) {
            for (int col = 0; col < c.area.width && wrong < 5; ++col) {
                const int lx = c.area.x + col, ly = c.area.y + row;
                // Chroma steps are counted from the start of the area, not from the luma position.
                // For 4:2:0 the start is 1 * 258 / 516 = 0 and the step 258 * 16 / 516 = 8
                // sixteenths, so columns 0 and 1 share sample 0 and column 2 takes sample 1. With
                // an odd start this differs from halving the luma column: column 1 is luma 2, yet
                // it uses sample 0.
                const int cx = c.area.x * c.cw / c.width + col * (c.cw * 16 / c.width) / 16;
                // Rows follow the same rule: in 4:2:0 rows 0 and 1 of the area share chroma row 0,
                // although they are luma rows 1 and 2.
                const int cy = c.area.y * c.ch / c.height + (row * (c.ch * 16 / c.height) >> 4);
                const auto at = [&](int p, int x, int y) { return data[p][static_cast<size_t>(y) * sizes[p][0] + x]; };
                unsigned char expect[4];
                video::YCbCrToBgra(at(0, lx, ly), at(1, cx, cy), at(2, cx, cy), expect);
                uint32_t want;
                std::memcpy(&want, expect, 4);
                if (target[static_cast<size_t>(row) * c.area.width + col] != want) {
                    ++wrong;
                    ADD_FAILURE() << c.name << " at " << col << "," << row;
                }
            }
        }
    }
}
