#pragma once
// Decoding image files from memory into 32-bit pixels, rotating pixels
// and encoding them as JPEG. Decoders: png (libpng), jpg (libjpeg-turbo),
// gif (giflib, the first image), bmp, tga and ico (SDL2_image). Sizes are
// checked from the file's header before anything is allocated for the
// pixels, and so is, where the format bounds it, whether the file can hold
// that many pixels at all. A png, jpg, gif, tga or uncompressed bmp file
// cut short fails to decode instead of giving a picture padded with zeros.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/export.h"

namespace platform {

// Format numbers of the image files.
enum ImageFormat : int {
    IMAGE_UNKNOWN = 0, IMAGE_BMP = 1, IMAGE_GIF = 2, IMAGE_JPG = 3, IMAGE_PNG = 4, IMAGE_ICO = 5,
    IMAGE_TIF = 6, IMAGE_TGA = 7, IMAGE_PCX = 8, IMAGE_WBMP = 9, IMAGE_WMF = 10, IMAGE_JP2 = 11,
    IMAGE_JPC = 12, IMAGE_PGX = 13, IMAGE_PNM = 14, IMAGE_RAS = 15,
};

// The largest image accepted: each side at most 16,384 pixels and at most
// 256 MiB of 32-bit pixels.
constexpr int kMaxImageSide = 16384;
constexpr uint64_t kMaxImageBytes = 256ull << 20;
// Within the caps in force (see SetImageLimits).
PLATFORM_API bool ImageSizeAllowed(int64_t width, int64_t height);
// Lowers the caps for the rest of the run (values above the constants
// count as the constants): for tools that decode many files from outside,
// such as fuzz targets, that must stay within a memory limit.
PLATFORM_API void SetImageLimits(int maxSide, uint64_t maxBytes);

// Pixels top-down in memory order blue, green, red, alpha.
struct PLATFORM_API Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // Where set, PNG and JPEG decode straight into the buffer this returns
    // for the picture's size (width × 4 bytes a row, rows top down; nullptr
    // fails the decode) and pixels stays empty; other formats fill pixels.
    // After a failure the buffer holds no picture.
    std::function<uint8_t*(int width, int height)> into;
};

enum class DecodeResult { Ok, Failed, TooLarge, Unsupported };

// Decodes the image in data. Alpha: a palette with per-entry alpha gives
// that alpha; a palette with one transparent index gives 0 there and 255
// elsewhere; other images use their alpha channel when they have one,
// else 255. With TooLarge, width and height hold the size the header
// gave.
PLATFORM_API DecodeResult DecodeImage(const uint8_t* data, size_t size, int format, Image& image);

// Turns the picture clockwise by degrees as seen on screen, bilinear; the
// result grows to hold the whole picture and what lies outside the source
// is transparent. Multiples of 90 degrees move pixels exactly. False for an
// empty source or a result over the size limits.
PLATFORM_API bool RotateImage(const uint8_t* pixels, int width, int height, double degrees, Image& out);

// Encodes the picture as a baseline JPEG (libjpeg-turbo) of the given
// quality, 1 to 100; alpha is dropped. False for an empty picture, one
// over the size limits or pixels that do not match its size.
PLATFORM_API bool EncodeJpeg(const Image& image, int quality, std::vector<uint8_t>& out);

} // namespace platform
