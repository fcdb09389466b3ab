#pragma once
// Pixel checks of drawn pictures. A failed comparison writes the actual
// and the expected picture as PNG files into the test output folder
// (test-output/ beside the test program) and names them in the message.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class Bitmap;

namespace testenv {

// Pixels in memory order blue, green, red, alpha, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    uint32_t At(int x, int y) const;  // 0xAARRGGBB
    void Set(int x, int y, uint32_t argb);
};

Picture PictureOf(const Bitmap* bitmap);
Picture PictureOf(const uint8_t* pixels, int width, int height, int stride);

// Writes a PNG with alpha (true on success).
bool WritePng(const std::string& path, const Picture& picture);
// Reads a PNG of any layout into the picture (false when it cannot).
bool ReadPng(const std::string& path, Picture& picture);
// Writes a baseline JPEG of the opaque colours at the given quality.
bool WriteJpeg(const std::string& path, const Picture& picture, int quality);

// The folder for pictures of the running test, created on demand.
std::string TestOutputDir();

// Compares pixel for pixel; on a difference saves both pictures and
// reports the first differing pixels and the file names.
::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected, const std::string& name);

// Whether two pixels differ in no channel by more than tolerance.
bool Close(uint32_t a, uint32_t b, int tolerance);

// The pixels of a that differ from b's in a channel by more than tolerance;
// -1 when the sizes differ.
int DifferingPixels(const Picture& a, const Picture& b, int tolerance);

// Whether the dotted focus mark (black and white dots only) stands around
// the area of the picture: its rows two pixels above and below.
bool FocusMarked(const Picture& p, int x, int y, int width, int height);

// Compares with the reference PNG at path, each channel of each pixel
// within tolerance (0: exact). On a difference saves the expected, the got
// and a difference picture (differing pixels red over the expected one,
// faded) named after the reference and reports them. With the environment
// variable CASINO_REWRITE_REFERENCES set to 1 the picture is written as the
// new reference instead, and the check passes (unless mayRewrite is false:
// a copy of the picture shown elsewhere is never the reference).
::testing::AssertionResult MatchesReference(const Picture& got, const std::string& path, int tolerance = 0,
                                            bool mayRewrite = true);

} // namespace testenv
