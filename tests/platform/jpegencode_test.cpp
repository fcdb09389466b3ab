/*
 * Checks the JPEG encoder by a round trip through the decoder, by the output size at two qualities
 * and by its refusal of bad pictures. TwoHalves builds the source pictures, which the tests use as
 * they are, overwrite with noise or spoil on purpose.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/image.h"

namespace {

// Left half red, right half blue (blue, green, red, alpha in memory).
platform::Image TwoHalves(int width, int height) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255;
            p[1] = 0;
            p[2] = left ? 255 : 0;
            p[3] = 0;  // alpha is dropped
        }
    }
    return image;
}

bool Near(const uint8_t* p, int blue, int green, int red) {
    // JPEG is lossy, so a channel may be off by up to 11 either way; alpha is not compared.
    return std::abs(p[0] - blue) < 12 && std::abs(p[1] - green) < 12 && std::abs(p[2] - red) < 12;
}

TEST(JpegEncodeTest, EncodesAPictureThatDecodesBackToItsColours) {
    const platform::Image source = TwoHalves(32, 16);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(platform::EncodeJpeg(source, 85, jpeg));
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

    platform::Image back;
    ASSERT_EQ(platform::DecodeImage(jpeg.data(), jpeg.size(), platform::IMAGE_JPG, back), platform::DecodeResult::Ok);
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 16);
    // Row 8 at columns 2 and 29: both samples lie far from the edge at column 16, where
    // compression may blend the two colours.
    EXPECT_TRUE(Near(&back.pixels[(8 * 32 + 2) * 4], 0, 0, 255));
    EXPECT_TRUE(Near(&back.pixels[(8 * 32 + 29) * 4], 255, 0, 0));
    EXPECT_EQ(back.pixels[3], 255);
}

TEST(JpegEncodeTest, QualityChangesTheSize) {
    platform::Image noise = TwoHalves(64, 64);
    uint32_t seed = 7;
    // A fixed seed gives the same noise on each run, and noise has much fine detail for a low
    // quality to drop.
    for (uint8_t& b : noise.pixels) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    std::vector<uint8_t> low, high;
    ASSERT_TRUE(platform::EncodeJpeg(noise, 10, low));
    ASSERT_TRUE(platform::EncodeJpeg(noise, 95, high));
    EXPECT_LT(low.size(), high.size());
}

TEST(JpegEncodeTest, RefusesPicturesItCannotEncode) {
    platform::Image empty;
    platform::Image wrongSize = TwoHalves(8, 8);
    wrongSize.pixels.resize(10);
    platform::Image tooWide = TwoHalves(1, 1);
    tooWide.width = platform::kMaxImageSide + 1;
    for (const platform::Image* image : {&empty, &wrongSize, &tooWide}) {
        // Filled beforehand, so that the check below proves a refused call clears old output.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(platform::EncodeJpeg(*image, 85, out));
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
