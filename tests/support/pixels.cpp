/*
 * Copies, stores and compares pictures, all held as rows of four bytes per pixel (blue, green,
 * red, alpha) without padding. PictureOf brings foreign memory into that layout, and the PNG and
 * JPEG functions hand it to their libraries as it is. The comparisons read pixels through At as
 * 0xAARRGGBB numbers. When SamePicture or MatchesReference fails, it writes the pictures into the
 * folder from TestOutputDir and names them in the failure text.
 */
#include "tests/support/pixels.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <jpeglib.h>

#include "basekit/render/bitmap.h"

namespace testenv {

// Puts the number together byte by byte, so the result does not depend on the machine's byte
// order: 10 20 30 FF in memory gives 0xFF302010. Alpha is widened first because shifting it by 24
// would overflow an int. Nothing checks the range: x equal to width reads the first pixel of the
// next row.
uint32_t Picture::At(int x, int y) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The reverse of At, lowest byte first, with the same unchecked range.
void Picture::Set(int x, int y, uint32_t argb) {
    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(argb >> (8 * i));
}

Picture PictureOf(const uint8_t* pixels, int width, int height, int stride) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    // Row by row, because the source's stride may be larger than its pixels: with width 3 and
    // stride 16, 12 bytes are copied and 4 skipped.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&picture.pixels[static_cast<size_t>(y) * width * 4], pixels + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    }
    return picture;
}

Picture PictureOf(const Bitmap* bitmap) {
    // A null bitmap gives a default Picture, so a comparison can report it instead of crashing
    // here.
    if (!bitmap) return Picture();
    return PictureOf(reinterpret_cast<const uint8_t*>(bitmap->GetImage()), bitmap->GetWidth(), bitmap->GetHeight(),
                     bitmap->GetPitch());
}

bool WritePng(const std::string& path, const Picture& picture) {
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_BGRA;
    // The row stride 0 tells libpng that the rows follow each other without gaps, as they do in a
    // Picture.
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// When the header cannot be read, picture stays as it was. When the pixels fail later, it already
// has the new size and its contents must not be used.
bool ReadPng(const std::string& path, Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asks libpng to convert whatever the file holds, such as a palette or greys, to the Picture
    // layout. Must come before PNG_IMAGE_SIZE, which counts the bytes from this format.
    image.format = PNG_FORMAT_BGRA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WriteJpeg(const std::string& path, const Picture& picture, int quality) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = 4;
    // An extension of libjpeg-turbo that takes the four bytes as they lie; alpha is dropped, as
    // JPEG has none. Has to be set before jpeg_set_defaults, which derives the file's colour space
    // from it.
    cinfo.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg wants a pointer to writable samples although compressing only reads them.
        // jpeg_write_scanlines moves next_scanline on, which ends the loop.
        JSAMPROW row = const_cast<uint8_t*>(&picture.pixels[static_cast<size_t>(cinfo.next_scanline) * picture.width * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered bytes may reach the disk only now, so a failed close means an incomplete file.
    return std::fclose(out) == 0;
}

// The folder lies beside the executable, so it does not depend on the working folder; the
// temporary folder stands in when the link cannot be read. A failure to create it is ignored, and
// the path is returned all the same.
std::string TestOutputDir() {
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the length n.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::filesystem::path base = n > 0 ? std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path()
                                       : std::filesystem::temp_directory_path();
    std::string test = "unknown";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        test = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterised tests contain slashes, which would make nested folders: "All/Gui"
        // and "Draws/3" become "All_Gui.Draws_3".
        for (char& c : test) {
            if (c == '/') c = '_';
        }
    }
    std::filesystem::path dir = base / "test-output" / test;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir.string();
}

::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected, const std::string& name) {
    std::ostringstream why;
    if (actual.width != expected.width || actual.height != expected.height) {
        why << name << ": size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
            << expected.height;
    } else {
        std::string lines;
        // All differing pixels are counted, but only the first five are listed, to keep the
        // failure text short.
        int differing = 0;
        for (int y = 0; y < actual.height; ++y) {
            for (int x = 0; x < actual.width; ++x) {
                if (actual.At(x, y) == expected.At(x, y)) continue;
                if (++differing <= 5) {
                    char line[96];
                    std::snprintf(line, sizeof line, "\n  (%d, %d): %08X, expected %08X", x, y, actual.At(x, y),
                                  expected.At(x, y));
                    lines += line;
                }
            }
        }
        if (differing == 0) return ::testing::AssertionSuccess();
        why << name << ": " << differing << " pixels differ" << lines;
    }
    std::string dir = TestOutputDir();
    std::string actualPath = dir + "/" + name + "-actual.png", expectedPath = dir + "/" + name + "-expected.png";
    if (actual.width > 0 && actual.height > 0) WritePng(actualPath, actual);
    if (expected.width > 0 && expected.height > 0) WritePng(expectedPath, expected);
    why << "\n  pictures: " << actualPath << " and " << expectedPath;
    return ::testing::AssertionFailure() << why.str();
}

// Compares the four channels one by one, alpha included, as signed differences. With tolerance 2,
// 0xFF102030 is close to 0xFF122030 but not to 0xFF132030; tolerance 0 asks for equality.
bool Close(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

int DifferingPixels(const Picture& a, const Picture& b, int tolerance) {
    // Different sizes give -1, not a count. A caller that accepts "at most n" pixels has to rule
    // out negative results.
    if (a.width != b.width || a.height != b.height) return -1;
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) differing += Close(a.At(x, y), b.At(x, y), tolerance) ? 0 : 1;
    }
    return differing;
}

// Looks at two lines only, one above and one below the rectangle, each reaching two pixels past
// both sides; the left and right edges are not examined. For (10, 10) of 20 x 5 these are rows 8
// and 16, columns 8 to 31, so the picture must be at least 32 x 17. Every pixel there has to be
// black or white in any mix, whatever its alpha.
bool FocusMarked(const Picture& p, int x, int y, int width, int height) {
    if (x < 2 || y < 2 || p.width < x + width + 2 || p.height < y + height + 2) return false;
    for (int column = x - 2; column <= x + width + 1; ++column) {
        for (const int row : {y - 2, y + height + 1}) {
            const uint32_t colour = p.At(column, row) & 0xFFFFFF;
            if (colour != 0 && colour != 0xFFFFFF) return false;
        }
    }
    return true;
}

::testing::AssertionResult MatchesReference(const Picture& got, const std::string& path, int tolerance,
                                            bool mayRewrite) {
    const std::string name = std::filesystem::path(path).stem().string();
    const char* rewrite = std::getenv("CASINO_REWRITE_REFERENCES");
    // Rewriting passes without comparing, so the new reference has to be looked at by a person. It
    // needs both the caller's consent and the value "1" exactly.
    if (mayRewrite && rewrite && std::string(rewrite) == "1") {
        if (!WritePng(path, got)) return ::testing::AssertionFailure() << "cannot write the reference " << path;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    Picture expected;
    std::ostringstream why;
    // Stays 0 when the reference is missing or has another size; the code below then leaves out
    // the difference picture, which needs two pictures of one size.
    int differing = 0;
    if (!ReadPng(path, expected)) {
        why << name << ": no reference " << path << " (CASINO_REWRITE_REFERENCES=1 writes it)";
    } else if (got.width != expected.width || got.height != expected.height) {
        why << name << ": size " << got.width << "x" << got.height << ", the reference's " << expected.width << "x"
            << expected.height;
    } else {
        for (int y = 0; y < got.height; ++y) {
            for (int x = 0; x < got.width; ++x) {
                if (Close(got.At(x, y), expected.At(x, y), tolerance)) continue;
                if (++differing <= 5) {
                    char line[96];
                    std::snprintf(line, sizeof line, "\n  (%d, %d): %08X, expected %08X", x, y, got.At(x, y),
                                  expected.At(x, y));
                    why << line;
                }
            }
        }
        if (differing == 0) return ::testing::AssertionSuccess();
    }
    const std::string dir = TestOutputDir();
    const std::string gotPath = dir + "/" + name + "-got.png";
    // Written even without a reference, so that the drawn picture can be inspected.
    if (got.width > 0 && got.height > 0) WritePng(gotPath, got);
    std::string pictures = "\n  got: " + gotPath;
    if (differing > 0) {
        // The difference: red where a pixel differs, elsewhere the expected
        // picture's grey, faded to a third.
        Picture difference = expected;
        for (int y = 0; y < got.height; ++y) {
            for (int x = 0; x < got.width; ++x) {
                const uint32_t e = expected.At(x, y);
                if (!Close(got.At(x, y), e, tolerance)) {
                    difference.Set(x, y, 0xFFFF0000u);
                    continue;
                }
                // The sum of three channels over 9 is a third of their average, and 170 lifts it
                // into the light range: black gives 170, 0x808080 gives 384 / 9 + 170 = 212, white
                // gives 85 + 170 = 255. The result always fits in a byte, as the shifts below
                // need.
                const uint32_t grey = (((e >> 16) & 0xFF) + ((e >> 8) & 0xFF) + (e & 0xFF)) / 9 + 170;
                difference.Set(x, y, 0xFF000000u | (grey << 16) | (grey << 8) | grey);
            }
        }
        const std::string expectedPath = dir + "/" + name + "-expected.png";
        const std::string differencePath = dir + "/" + name + "-difference.png";
        WritePng(expectedPath, expected);
        WritePng(differencePath, difference);
        pictures += "\n  expected: " + expectedPath + "\n  difference: " + differencePath;
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than "
                                             << tolerance << why.str() << pictures;
    }
    return ::testing::AssertionFailure() << why.str() << pictures;
}

} // namespace testenv
