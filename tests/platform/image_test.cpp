// Image files from outside that lack their pixels: cut short or with a
// header far larger than the file. They fail to decode, and they cost no
// more memory than their size allows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>

#include "platform/image.h"

// Under a sanitizer its allocator tells of every allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IMAGE_TEST_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define IMAGE_TEST_HOOKS 1
#endif
#endif
#ifdef IMAGE_TEST_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using platform::DecodeResult;

void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutBig32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void PngChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

// A PNG head for an 8192 x 8192 true-colour picture with alpha, then the
// start of its rows: a stored deflate block of zeros. 109 bytes, no end.
Bytes PngHeadOnly() {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBig32(header, 8192);
    PutBig32(header, 8192);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    Bytes rows = {0x78, 0x01, 0x00, 57, 0, static_cast<uint8_t>(~57), 0xFF};
    rows.resize(64, 0);
    PngChunk(png, "IDAT", rows);
    return png;
}

// A TGA header of 8192 x 8192 pixels of 32 bits, raw (type 2) or
// run-length coded (type 10), with nothing behind it.
Bytes TgaHeadOnly(uint8_t type) {
    return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 32, 0x28};
}

// A GIF head with one 16384 x 4096 picture of 2 colours, and the first
// byte of its pixel data.
Bytes GifHeadOnly() {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(gif, 16384);
    Put16(gif, 4096);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C});
    Put32(gif, 0);
    Put16(gif, 16384);
    Put16(gif, 4096);
    gif.insert(gif.end(), {0, 2, 10});
    return gif;
}

// Pixels that do not compress to nothing (blue, green, red, alpha).
Bytes Noise(int width, int height) {
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    uint32_t state = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1103515245u + 12345u;
        pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(state >> 16);
    }
    return pixels;
}

Bytes Jpeg(int width, int height, bool progressive) {
    const Bytes pixels = Noise(width, height);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&pixels[static_cast<size_t>(cinfo.next_scanline) * width * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A baseline JPEG whose frame header claims 8192 x 8192 pixels, cut to 629
// bytes: its tables and the first bytes of its data.
Bytes JpegHeadOnly() {
    Bytes jpeg = Jpeg(64, 64, false);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0x20;  // height and width, big-endian
            jpeg[i + 6] = jpeg[i + 8] = 0x00;
            break;
        }
    }
    jpeg.resize(629);
    return jpeg;
}

// An uncompressed 24-bit BMP, bottom-up, rows padded to 4 bytes.
Bytes Bmp(int width, int height) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    Bytes bmp = {'B', 'M'};
    Put32(bmp, 54 + stride * height);
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, width);
    Put32(bmp, height);
    Put16(bmp, 1);
    Put16(bmp, 24);
    for (int i = 0; i < 6; ++i) Put32(bmp, 0);
    const Bytes pixels = Noise(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bmp.insert(bmp.end(), &pixels[(static_cast<size_t>(y) * width + x) * 4],
                       &pixels[(static_cast<size_t>(y) * width + x) * 4 + 3]);
        }
        bmp.resize(bmp.size() + stride - width * 3, 0);
    }
    return bmp;
}

// A 32-bit TGA, top-down: raw, or run-length coded with runs of 3 pixels
// and single literal pixels taking turns.
Bytes Tga(int width, int height, bool runLength) {
    Bytes tga = {0, 0, static_cast<uint8_t>(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(tga, width);
    Put16(tga, height);
    tga.insert(tga.end(), {32, 0x28});
    const Bytes pixels = Noise(width, height);
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count;) {
        const uint8_t* p = &pixels[i * 4];
        if (!runLength) {
            tga.insert(tga.end(), p, p + 4);
            ++i;
        } else if (i % 4 == 0 && count - i >= 3) {
            tga.push_back(0x80 | 2);
            tga.insert(tga.end(), p, p + 4);
            i += 3;
        } else {
            tga.push_back(0);
            tga.insert(tga.end(), p, p + 4);
            ++i;
        }
    }
    return tga;
}

Bytes Png(int width, int height) {
    const Bytes pixels = Noise(width, height);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    png_image_free(&image);
    return out;
}

// The same noise as an Adam7-interlaced PNG, through libpng's writer.
Bytes InterlacedPng(int width, int height) {
    const Bytes pixels = Noise(width, height);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* sink = static_cast<Bytes*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(png);
    png_write_info(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(&pixels[static_cast<size_t>(y) * width * 4]);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(key), key) == 0) return std::stol(line.substr(std::strlen(key)));
    }
    return -1;
}

// How far the resident memory of the process rose above where it stood
// while work ran, in KiB (the kernel's peak mark is reset first).
long PeakGrowthKb(const std::function<void()>& work) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const long before = StatusKb("VmHWM:");
    work();
    return StatusKb("VmHWM:") - before;
}

TEST(ImageDecodeTest, HeadersWithoutTheirPixelsFailWithinTheFilesSize) {
    const Bytes gif = GifHeadOnly();
    const struct {
        const char* name;
        Bytes file;
        int format;
        Bytes small;  // decoded first, so that loading the library does not count
    } cases[] = {
        {"18-byte TGA", TgaHeadOnly(2), platform::IMAGE_TGA, Tga(2, 2, false)},
        {"18-byte run-length TGA", TgaHeadOnly(10), platform::IMAGE_TGA, Tga(2, 2, true)},
        {"109-byte PNG", PngHeadOnly(), platform::IMAGE_PNG, Png(2, 2)},
        {"629-byte JPEG", JpegHeadOnly(), platform::IMAGE_JPG, Jpeg(8, 8, false)},
        {"GIF head", gif, platform::IMAGE_GIF, Bytes(gif.begin(), gif.begin() + 13)},
    };
    ASSERT_EQ(cases[0].file.size(), 18u);
    ASSERT_EQ(cases[2].file.size(), 109u);
    ASSERT_EQ(cases[3].file.size(), 629u);
    for (const auto& c : cases) {
        platform::Image image;
        platform::DecodeImage(c.small.data(), c.small.size(), c.format, image);
        DecodeResult result = DecodeResult::Ok;
        const long grown =
            PeakGrowthKb([&] { result = platform::DecodeImage(c.file.data(), c.file.size(), c.format, image); });
        EXPECT_EQ(result, DecodeResult::Failed) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_GE(grown, 0) << c.name;
        EXPECT_LT(grown, 16 * 1024) << c.name << ": the header asks for up to 256 MiB";
    }
}

TEST(ImageDecodeTest, FilesCutShortFailAndWholeOnesDecode) {
    const struct {
        const char* name;
        Bytes file;
        int format;
    } cases[] = {
        {"png", Png(48, 40), platform::IMAGE_PNG},
        {"baseline jpeg", Jpeg(48, 40, false), platform::IMAGE_JPG},
        {"progressive jpeg", Jpeg(48, 40, true), platform::IMAGE_JPG},
        {"bmp", Bmp(48, 40), platform::IMAGE_BMP},
        {"raw tga", Tga(48, 40, false), platform::IMAGE_TGA},
        {"run-length tga", Tga(48, 40, true), platform::IMAGE_TGA},
    };
    for (const auto& c : cases) {
        platform::Image image;
        ASSERT_EQ(platform::DecodeImage(c.file.data(), c.file.size(), c.format, image), DecodeResult::Ok) << c.name;
        EXPECT_EQ(image.width, 48) << c.name;
        EXPECT_EQ(image.height, 40) << c.name;
        EXPECT_EQ(image.pixels.size(), 48u * 40 * 4) << c.name;
        // Two thirds of the file, and all but its last byte (for a JPEG the
        // end marker; for the others the last pixel).
        for (size_t kept : {c.file.size() * 2 / 3, c.file.size() - 1}) {
            EXPECT_EQ(platform::DecodeImage(c.file.data(), kept, c.format, image), DecodeResult::Failed)
                << c.name << " cut to " << kept << " of " << c.file.size() << " bytes";
            EXPECT_TRUE(image.pixels.empty()) << c.name;
        }
    }
}

// The largest single allocation that work makes, where the sanitizer's
// allocator tells of them; else 0.
std::atomic<bool> watching{false};
std::atomic<size_t> largestAllocation{0};
size_t LargestAllocation(const std::function<void()>& work) {
#ifdef IMAGE_TEST_HOOKS
    static const int installed = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t size) {
            if (!watching) return;
            size_t seen = largestAllocation;
            while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
            }
        },
        [](const volatile void*) {});
    EXPECT_NE(installed, 0);
#endif
    largestAllocation = 0;
    watching = true;
    work();
    watching = false;
    return largestAllocation;
}

// A 2 x 2 PNG whose text chunk declares two thousand million bytes fails
// without asking for the memory it declares: whether nine bytes of text and
// an end chunk follow, or the file ends two bytes after the chunk's type.
TEST(ImageDecodeTest, AChunkLongerThanItsFileFailsBeforeItIsAllocated) {
    const Bytes whole = Png(2, 2);
    Bytes declared(whole.begin(), whole.begin() + 33);  // the signature and the header chunk
    PutBig32(declared, 2000000000);
    const char type[] = "tEXt";
    declared.insert(declared.end(), type, type + 4);
    Bytes text = declared;
    const char comment[] = "Comment\0x";
    text.insert(text.end(), comment, comment + sizeof comment - 1);
    PngChunk(text, "IEND", {});
    ASSERT_EQ(text.size(), 33u + 8 + 9 + 12);
    Bytes ended = declared;
    ended.insert(ended.end(), {'d', 'd'});
    for (const Bytes& png : {text, ended}) {
        platform::Image image;
        DecodeResult result = DecodeResult::Ok;
        const size_t largest = LargestAllocation(
            [&] { result = platform::DecodeImage(png.data(), png.size(), platform::IMAGE_PNG, image); });
        EXPECT_EQ(result, DecodeResult::Failed) << png.size() << " bytes";
        EXPECT_LT(largest, 1u << 20) << png.size() << " bytes";
    }
    // The same chunk whole decodes.
    Bytes fits(whole.begin(), whole.begin() + 33);
    PngChunk(fits, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
    fits.insert(fits.end(), whole.begin() + 33, whole.end());
    platform::Image image;
    EXPECT_EQ(platform::DecodeImage(fits.data(), fits.size(), platform::IMAGE_PNG, image), DecodeResult::Ok);
    EXPECT_EQ(image.width, 2);
}

TEST(ImageDecodeTest, LoweredCapsRefuseLargerPicturesFromTheirHeader) {
    const Bytes png = Png(48, 40);
    platform::Image image;
    platform::SetImageLimits(47, platform::kMaxImageBytes);
    EXPECT_EQ(platform::DecodeImage(png.data(), png.size(), platform::IMAGE_PNG, image), DecodeResult::TooLarge);
    EXPECT_EQ(image.width, 48);
    platform::SetImageLimits(48, 48 * 40 * 4 - 1);
    EXPECT_EQ(platform::DecodeImage(png.data(), png.size(), platform::IMAGE_PNG, image), DecodeResult::TooLarge);
    // Never above the built-in caps.
    platform::SetImageLimits(1 << 30, 1ull << 40);
    EXPECT_FALSE(platform::ImageSizeAllowed(platform::kMaxImageSide + 1, 1));
    EXPECT_EQ(platform::DecodeImage(png.data(), png.size(), platform::IMAGE_PNG, image), DecodeResult::Ok);
}

// A caller's own buffer gets exactly the pixels the decoder would return;
// a file damaged part-way, or no buffer to be had, fails the decode.
TEST(ImageDecodeTest, RowsGoStraightIntoTheCallersBuffer) {
    const struct {
        const char* name;
        Bytes file;
        int format;
        bool direct;  // decoded into the buffer, else into pixels as before
    } cases[] = {
        {"png", Png(37, 23), platform::IMAGE_PNG, true},
        {"interlaced png", InterlacedPng(37, 23), platform::IMAGE_PNG, true},
        {"baseline jpeg", Jpeg(37, 23, false), platform::IMAGE_JPG, true},
        {"progressive jpeg", Jpeg(37, 23, true), platform::IMAGE_JPG, true},
        {"tga", Tga(37, 23, false), platform::IMAGE_TGA, false},
    };
    for (const auto& c : cases) {
        platform::Image plain;
        ASSERT_EQ(platform::DecodeImage(c.file.data(), c.file.size(), c.format, plain), DecodeResult::Ok) << c.name;
        ASSERT_EQ(plain.pixels.size(), 37u * 23 * 4) << c.name;

        Bytes buffer;
        int asked = 0;
        platform::Image image;
        image.into = [&](int width, int height) {
            ++asked;
            EXPECT_EQ(width, 37) << c.name;
            EXPECT_EQ(height, 23) << c.name;
            buffer.assign(static_cast<size_t>(width) * height * 4, 0xCD);  // not what any pixel decodes to
            return buffer.data();
        };
        ASSERT_EQ(platform::DecodeImage(c.file.data(), c.file.size(), c.format, image), DecodeResult::Ok) << c.name;
        EXPECT_EQ(image.width, 37) << c.name;
        EXPECT_EQ(image.height, 23) << c.name;
        if (c.direct) {
            EXPECT_EQ(asked, 1) << c.name;
            EXPECT_TRUE(image.pixels.empty()) << c.name;
            EXPECT_TRUE(buffer == plain.pixels) << c.name;
        } else {
            EXPECT_EQ(asked, 0) << c.name;
            EXPECT_TRUE(image.pixels == plain.pixels) << c.name;
        }

        // Cut in the middle of its pixel data, with the buffer given.
        asked = 0;
        EXPECT_EQ(platform::DecodeImage(c.file.data(), c.file.size() * 2 / 3, c.format, image), DecodeResult::Failed)
            << c.name;
        EXPECT_LE(asked, 1) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;

        platform::Image refused;
        refused.into = [](int, int) -> uint8_t* { return nullptr; };
        EXPECT_EQ(platform::DecodeImage(c.file.data(), c.file.size(), c.format, refused),
                  c.direct ? DecodeResult::Failed : DecodeResult::Ok)
            << c.name;
    }
}

} // namespace

#undef IMAGE_TEST_HOOKS
