#include "platform/image.h"

#include <dlfcn.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// After jpeglib.h (through jpeglibrary.h), which it needs.
#include <jerror.h>

#include "platform/jpeglibrary.h"
#include "platform/systemlib.h"

namespace platform {

namespace {

std::atomic<int> g_maxSide{kMaxImageSide};
std::atomic<uint64_t> g_maxBytes{kMaxImageBytes};

}  // namespace

bool ImageSizeAllowed(int64_t width, int64_t height) {
    const int64_t side = g_maxSide.load(std::memory_order_relaxed);
    return width > 0 && height > 0 && width <= side && height <= side &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= g_maxBytes.load(std::memory_order_relaxed);
}

void SetImageLimits(int maxSide, uint64_t maxBytes) {
    g_maxSide.store(std::clamp(maxSide, 0, kMaxImageSide), std::memory_order_relaxed);
    g_maxBytes.store(std::min(maxBytes, kMaxImageBytes), std::memory_order_relaxed);
}

namespace {

DecodeResult CheckSize(int64_t width, int64_t height, Image& image) {
    image.width = static_cast<int>(width < 0 ? 0 : width > INT32_MAX ? INT32_MAX : width);
    image.height = static_cast<int>(height < 0 ? 0 : height > INT32_MAX ? INT32_MAX : height);
    if (width <= 0 || height <= 0) return DecodeResult::Failed;
    return ImageSizeAllowed(width, height) ? DecodeResult::Ok : DecodeResult::TooLarge;
}

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Whether rows of uncompressed pixels starting at start fit in the file:
// each row padded to a multiple of align bytes, the last one possibly not.
// Widths are within the caps here.
bool RowsFit(uint64_t start, uint64_t width, uint64_t rows, uint32_t bitsPerPixel, uint32_t align, uint64_t size) {
    if (start > size) return false;
    if (rows == 0) return true;
    const uint64_t row = (width * bitsPerPixel + 7) / 8;
    const uint64_t stride = (row + align - 1) / align * align;
    const uint64_t room = size - start;
    return room >= row && (stride == 0 || (room - row) / stride >= rows - 1);
}

// The decoders' libraries are opened with the first image of their kind, so
// programs that show no pictures start without them.
#define PNG_FUNCTIONS(X)                                                                                            \
    X(png_sig_cmp)                                                                                                  \
    X(png_create_read_struct)                                                                                       \
    X(png_create_info_struct) X(png_destroy_read_struct) X(png_set_longjmp_fn) X(png_longjmp) X(png_error)          \
        X(png_get_io_ptr) X(png_set_read_fn) X(png_set_user_limits) X(png_set_chunk_malloc_max) X(png_read_info)    \
            X(png_get_image_width) X(png_get_image_height) X(png_get_color_type) X(png_set_palette_to_rgb)          \
                X(png_get_valid) X(png_set_tRNS_to_alpha) X(png_get_bit_depth) X(png_set_expand_gray_1_2_4_to_8)    \
                    X(png_set_strip_16) X(png_set_gray_to_rgb) X(png_set_bgr) X(png_set_filler)                     \
                        X(png_set_interlace_handling) X(png_read_update_info) X(png_get_rowbytes) X(png_read_image) \
                            X(png_read_row) X(png_read_end) X(png_get_channels)
PLATFORM_SYSTEM_LIBRARY(PngLibrary, "libpng16.so.16", PNG_FUNCTIONS)

#define GIF_FUNCTIONS(X)                                                                                       \
    X(DGifOpen)                                                                                                \
    X(DGifCloseFile)                                                                                           \
    X(DGifGetRecordType) X(DGifGetExtension) X(DGifGetExtensionNext) X(DGifExtensionToGCB) X(DGifGetImageDesc) \
        X(DGifGetLine)
PLATFORM_SYSTEM_LIBRARY(GifLibrary, "libgif.so.7", GIF_FUNCTIONS)

// Only valid once the decoder has found its library.
const PngLibrary& Png() { return *PngLibrary::Get(); }
const GifLibrary& Gif() { return *GifLibrary::Get(); }

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(Png().png_get_io_ptr(png));
    if (n > s->size - s->at) Png().png_error(png, "truncated");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

void PngError(png_structp png, png_const_charp) { Png().png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Deflate codes at best 258 bytes in two bits: a file of n bytes holds no
// more than 1032 n bytes of rows.
constexpr uint64_t kDeflateBestRatio = 1032;

// Whether every chunk up to the end chunk has its data and check sum within
// the file. libpng takes a chunk's length as written and allocates a text
// chunk (and others it keeps) whole before reading it; a file that declares
// more than it holds fails at that read anyway. A chunk counts once its
// length and type are in the file (libpng reads them first), and bytes too
// few for those fail when libpng reads them.
bool PngChunksFit(const uint8_t* data, size_t size) {
    for (size_t at = 8; size - at >= 8;) {
        const uint32_t length = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                                uint32_t{data[at + 2]} << 8 | uint32_t{data[at + 3]};
        if (size - at < 12 || length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + size_t{length};
    }
    return true;
}

DecodeResult DecodePng(const uint8_t* data, size_t size, Image& image) {
    if (size < 8 || !PngLibrary::Get()) return DecodeResult::Failed;
    if (Png().png_sig_cmp(data, 0, 8) != 0 || !PngChunksFit(data, size)) return DecodeResult::Failed;
    png_structp png = Png().png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return DecodeResult::Failed;
    png_infop info = Png().png_create_info_struct(png);
    if (!info) {
        Png().png_destroy_read_struct(&png, nullptr, nullptr);
        return DecodeResult::Failed;
    }
    PngSource source{data, size, 0};
    // Declared before setjmp: it must survive the jump unchanged.
    std::vector<png_bytep> rows;
    if (setjmp(*Png().png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
        Png().png_destroy_read_struct(&png, &info, nullptr);
        image.pixels.clear();
        return DecodeResult::Failed;
    }
    Png().png_set_read_fn(png, &source, PngRead);
    Png().png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // the caps below report the size first
    Png().png_set_chunk_malloc_max(png, 8u << 20);
    Png().png_read_info(png, info);
    png_uint_32 width = Png().png_get_image_width(png, info);
    png_uint_32 height = Png().png_get_image_height(png, info);
    const DecodeResult sized = CheckSize(width, height, image);
    // The rows as stored: a filter byte each and the packed samples.
    const uint64_t bits = static_cast<uint64_t>(width) * height * Png().png_get_channels(png, info) *
                          Png().png_get_bit_depth(png, info);
    if (sized != DecodeResult::Ok || (bits + 7) / 8 + height > size * kDeflateBestRatio) {
        Png().png_destroy_read_struct(&png, &info, nullptr);
        return sized == DecodeResult::Ok ? DecodeResult::Failed : sized;
    }
    int colorType = Png().png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        Png().png_set_palette_to_rgb(png);
        // Per-entry alpha of the palette; without it every entry is opaque.
        if (Png().png_get_valid(png, info, PNG_INFO_tRNS)) Png().png_set_tRNS_to_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && Png().png_get_bit_depth(png, info) < 8)
        Png().png_set_expand_gray_1_2_4_to_8(png);
    Png().png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) Png().png_set_gray_to_rgb(png);
    Png().png_set_bgr(png);
    Png().png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha
    const int passes = Png().png_set_interlace_handling(png);
    Png().png_read_update_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 4;
    if (Png().png_get_rowbytes(png, info) != stride) Png().png_error(png, "layout");
    uint8_t* out = nullptr;
    if (image.into) {
        out = image.into(static_cast<int>(width), static_cast<int>(height));
        if (!out) Png().png_error(png, "memory");
    } else if (passes > 1) {
        // Every pass adds pixels to rows all over the picture.
        image.pixels.assign(stride * height, 0);
        out = image.pixels.data();
    }
    if (passes > 1) {
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = out + y * stride;
        Png().png_read_image(png, rows.data());
    } else {
        // Row by row: a file cut short fails at its first missing row, and
        // the rows after it are never touched.
        if (!out) image.pixels.reserve(stride * height);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!out) image.pixels.resize(image.pixels.size() + stride);
            Png().png_read_row(png, (out ? out : image.pixels.data()) + y * stride, nullptr);
        }
    }
    Png().png_read_end(png, nullptr);
    Png().png_destroy_read_struct(&png, &info, nullptr);
    return DecodeResult::Ok;
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void JpegExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// Warnings go unheard, but for the end of the data coming early: a file cut
// short fails instead of showing grey where its pixels are missing.
void JpegMessage(j_common_ptr cinfo, int level) {
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) JpegExit(cinfo);
}

// Sequential Huffman coding spends at least two bits on every block (its DC
// difference and the end of block): the first scan's blocks must fit into
// the file, else the data ends before the scan does.
bool FirstScanFits(const jpeg_decompress_struct& cinfo, size_t size) {
    if (cinfo.progressive_mode || cinfo.arith_code) return true;
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        const jpeg_component_info* c = cinfo.cur_comp_info[i];
        blocks += static_cast<uint64_t>(c->width_in_blocks) * c->height_in_blocks;
    }
    return blocks * 2 <= static_cast<uint64_t>(size) * 8;
}

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, Image& image) {
    if (size < 4 || size > 0xFFFFFFFFu || !JpegLibrary::Get()) return DecodeResult::Failed;
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = Jpeg().jpeg_std_error(&error.base);
    error.base.error_exit = JpegExit;
    error.base.emit_message = JpegMessage;
    if (setjmp(error.jump)) {
        Jpeg().jpeg_destroy_decompress(&cinfo);
        image.pixels.clear();
        return DecodeResult::Failed;
    }
    Jpeg().jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    Jpeg().jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    Jpeg().jpeg_read_header(&cinfo, TRUE);
    const DecodeResult sized = CheckSize(cinfo.image_width, cinfo.image_height, image);
    if (sized != DecodeResult::Ok || !FirstScanFits(cinfo, size) || cinfo.jpeg_color_space == JCS_CMYK ||
        cinfo.jpeg_color_space == JCS_YCCK) {
        Jpeg().jpeg_destroy_decompress(&cinfo);
        return sized == DecodeResult::Ok ? DecodeResult::Failed : sized;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    Jpeg().jpeg_start_decompress(&cinfo);
    // Row by row: a file cut short fails at its first missing row, and the
    // rows after it are never touched.
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 4;
    uint8_t* out = nullptr;
    if (image.into) {
        out = image.into(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
        if (!out) JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    } else {
        image.pixels.reserve(stride * cinfo.output_height);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        if (!out) image.pixels.resize(image.pixels.size() + stride);
        JSAMPROW row = (out ? out : image.pixels.data()) + size_t(cinfo.output_scanline) * stride;
        if (Jpeg().jpeg_read_scanlines(&cinfo, &row, 1) != 1) JpegExit(reinterpret_cast<j_common_ptr>(&cinfo));
    }
    // jpeg fills the fourth byte with 255.
    Jpeg().jpeg_finish_decompress(&cinfo);
    Jpeg().jpeg_destroy_decompress(&cinfo);
    return DecodeResult::Ok;
}

// ---- GIF ----

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    size_t take = n < 0 ? 0 : static_cast<size_t>(n);
    if (take > s->size - s->at) take = s->size - s->at;
    std::memcpy(out, s->data + s->at, take);
    s->at += take;
    return static_cast<int>(take);
}

// LZW codes are at most 12 bits and stand for fewer bytes than the table
// has entries (at most 4096): no more than 4096 bytes in 12 bits.
constexpr uint64_t kLzwBestRatio = 4096 * 8 / 12 + 1;

DecodeResult DecodeGif(const uint8_t* data, size_t size, Image& image) {
    if (!GifLibrary::Get()) return DecodeResult::Failed;
    GifSource source{data, size, 0};
    int error = 0;
    GifFileType* gif = Gif().DGifOpen(&source, GifRead, &error);
    if (!gif) return DecodeResult::Failed;
    DecodeResult result = DecodeResult::Failed;
    int transparent = -1;
    GifRecordType type;
    bool done = false;
    while (!done && Gif().DGifGetRecordType(gif, &type) == GIF_OK) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (Gif().DGifGetExtension(gif, &code, &block) != GIF_OK) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (Gif().DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (block) {
                if (Gif().DGifGetExtensionNext(gif, &block) != GIF_OK) {
                    block = nullptr;
                    done = true;
                }
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (Gif().DGifGetImageDesc(gif) != GIF_OK) break;
            const GifImageDesc& desc = gif->Image;
            result = CheckSize(desc.Width, desc.Height, image);
            if (result != DecodeResult::Ok) break;
            result = DecodeResult::Failed;
            if (static_cast<uint64_t>(desc.Width) * desc.Height > size * kLzwBestRatio) break;
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!map) break;
            const int w = desc.Width, h = desc.Height;
            std::vector<GifPixelType> indices(static_cast<size_t>(w) * h);
            bool ok = true;
            if (desc.Interlace) {
                static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4 && ok; ++pass) {
                    for (int y = kStart[pass]; y < h && ok; y += kStep[pass]) {
                        ok = Gif().DGifGetLine(gif, indices.data() + static_cast<size_t>(y) * w, w) == GIF_OK;
                    }
                }
            } else {
                for (int y = 0; y < h && ok; ++y) {
                    ok = Gif().DGifGetLine(gif, indices.data() + static_cast<size_t>(y) * w, w) == GIF_OK;
                }
            }
            if (!ok) break;
            image.pixels.resize(indices.size() * 4);
            for (size_t i = 0; i < indices.size(); ++i) {
                int index = indices[i];
                uint8_t* p = &image.pixels[i * 4];
                if (index < map->ColorCount) {
                    p[0] = map->Colors[index].Blue;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Red;
                } else {
                    p[0] = p[1] = p[2] = 0;
                }
                p[3] = index == transparent ? 0 : 255;
            }
            result = DecodeResult::Ok;
            done = true;
        } else {
            break;  // the end, before any image
        }
    }
    Gif().DGifCloseFile(gif, &error);
    if (result != DecodeResult::Ok && result != DecodeResult::TooLarge) image.pixels.clear();
    return result;
}

// ---- BMP, TGA, ICO through SDL2_image ----

// Whether a bitmap header at h (with room bytes behind it) that is not
// compressed has all its rows, in 4-byte units, from start on. Compressed
// ones are left to the decoder: they may end early on purpose.
bool BitmapRowsThere(const uint8_t* h, size_t room, uint64_t start, uint64_t width, uint64_t rows, size_t size) {
    const uint32_t headerSize = Le32(h);
    uint32_t bits = 0;
    if (headerSize == 12 && room >= 12) {
        bits = Le16(h + 10);
    } else if (headerSize >= 40 && headerSize <= 124 && room >= 20) {
        const uint32_t compression = Le32(h + 16);
        // Plain colours (0) and bit fields (3, 6) are stored as they are.
        if (compression != 0 && compression != 3 && compression != 6) return true;
        bits = Le16(h + 14);
    }
    return bits == 0 || bits > 32 || RowsFit(start, width, rows, bits, 4, size);
}

// Whether a TGA file holds every pixel its header promises: raw, or as
// packets of runs and literal pixels.
bool TgaPixelsThere(const uint8_t* d, size_t size, uint64_t width, uint64_t height) {
    const uint32_t type = d[2], bytes = (d[16] + 7u) / 8;
    const uint64_t mapBytes = d[1] ? static_cast<uint64_t>(Le16(d + 5)) * ((d[7] + 7u) / 8) : 0;
    const uint64_t start = 18 + d[0] + mapBytes;
    const uint64_t pixels = width * height;
    if (type >= 1 && type <= 3) return RowsFit(start, pixels, 1, bytes * 8, 1, size);
    if (type < 9 || type > 11) return true;  // no image or kinds the decoder refuses
    uint64_t at = start, got = 0;
    while (got < pixels) {
        if (at >= size) return false;
        const uint8_t packet = d[at++];
        const uint64_t count = (packet & 0x7Fu) + 1;
        at += packet & 0x80 ? bytes : count * bytes;
        got += count;
    }
    return at <= size;
}

// The size from the file's header, checked before SDL reads the pixels,
// and whether the file holds them.
DecodeResult CheckSdlHeader(const uint8_t* d, size_t size, int format, Image& image) {
    if (format == IMAGE_BMP) {
        if (size < 26 || d[0] != 'B' || d[1] != 'M') return DecodeResult::Failed;
        uint32_t headerSize = Le32(d + 14);
        int64_t width, height;
        if (headerSize == 12) {
            width = Le16(d + 18);
            height = Le16(d + 20);
        } else {
            width = static_cast<int32_t>(Le32(d + 18));
            height = static_cast<int32_t>(Le32(d + 22));
            if (height < 0) height = -height;
        }
        DecodeResult result = CheckSize(width, height, image);
        if (result == DecodeResult::Ok && !BitmapRowsThere(d + 14, size - 14, Le32(d + 10), width, height, size)) {
            return DecodeResult::Failed;
        }
        return result;
    }
    if (format == IMAGE_TGA) {
        if (size < 18) return DecodeResult::Failed;
        DecodeResult result = CheckSize(Le16(d + 12), Le16(d + 14), image);
        if (result == DecodeResult::Ok && !TgaPixelsThere(d, size, Le16(d + 12), Le16(d + 14))) {
            return DecodeResult::Failed;
        }
        return result;
    }
    // ICO: every entry's embedded header.
    if (size < 6 || Le16(d) != 0 || (Le16(d + 2) != 1 && Le16(d + 2) != 2)) return DecodeResult::Failed;
    uint32_t count = Le16(d + 4);
    if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) return DecodeResult::Failed;
    DecodeResult result = DecodeResult::Failed;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + i * 16;
        uint32_t offset = Le32(e + 12);
        if (offset > size || size - offset < 12) return DecodeResult::Failed;
        int64_t w = static_cast<int32_t>(Le32(d + offset + 4));
        int64_t h = static_cast<int32_t>(Le32(d + offset + 8));
        if (h < 0) h = -h;
        const int64_t rows = h / 2 > 0 ? h / 2 : h;  // the colours, then the mask
        result = CheckSize(w, rows, image);
        if (result != DecodeResult::Ok) return result;
        if (!BitmapRowsThere(d + offset, size - offset, offset + static_cast<uint64_t>(Le32(d + offset)), w, rows,
                             size)) {
            return DecodeResult::Failed;
        }
    }
    return result;
}

// SDL takes the transparency of icons from their mask only: a 32-bit
// icon's own alpha bytes are laid over it here (when any is not 0).
void ApplyIconAlpha(const uint8_t* d, size_t size, Image& image) {
    uint32_t count = Le16(d + 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = Le32(d + 6 + i * 16 + 12);
        if (offset > size || size - offset < 40) continue;
        const uint8_t* h = d + offset;
        int64_t w = static_cast<int32_t>(Le32(h + 4)), ht = static_cast<int32_t>(Le32(h + 8)) / 2;
        if (Le32(h) < 40 || Le16(h + 14) != 32 || Le32(h + 16) != 0 || w != image.width || ht != image.height) continue;
        size_t start = offset + Le32(h), bytes = static_cast<size_t>(w) * ht * 4;
        if (start > size || size - start < bytes) continue;
        const uint8_t* bits = d + start;
        bool any = false;
        for (size_t k = 3; k < bytes && !any; k += 4) any = bits[k] != 0;
        if (!any) return;
        for (int64_t y = 0; y < ht; ++y) {
            const uint8_t* row = bits + static_cast<size_t>(ht - 1 - y) * w * 4;  // bottom-up
            uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * w * 4;
            for (int64_t x = 0; x < w; ++x) {
                if (out[x * 4 + 3] != 0) out[x * 4 + 3] = row[x * 4 + 3];
            }
        }
        return;
    }
}

// The SDL2_image plug-in, loaded once from the folder of this library.
struct SdlImagePlugin {
    using Decode = int (*)(const uint8_t*, size_t, const char*, int*, int*, uint8_t**);
    using Free = void (*)(uint8_t*);
    Decode decode = nullptr;
    Free release = nullptr;
};

const SdlImagePlugin& Plugin() {
    static const SdlImagePlugin plugin = [] {
        SdlImagePlugin p;
        Dl_info info{};
        std::string folder = ".";
        if (dladdr(reinterpret_cast<void*>(&DecodeImage), &info) && info.dli_fname) {
            std::string path = info.dli_fname;
            std::string::size_type slash = path.rfind('/');
            if (slash != std::string::npos) folder = path.substr(0, slash);
        }
        // Kept loaded: SDL cannot be unloaded safely.
        void* handle = dlopen((folder + "/libplatformimage.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return p;
        p.decode = reinterpret_cast<SdlImagePlugin::Decode>(dlsym(handle, "CasinoDecodeImageWithSdl"));
        p.release = reinterpret_cast<SdlImagePlugin::Free>(dlsym(handle, "CasinoFreeImagePixels"));
        if (!p.decode || !p.release) p = SdlImagePlugin();
        return p;
    }();
    return plugin;
}

DecodeResult DecodeWithSdl(const uint8_t* data, size_t size, int format, Image& image) {
    if (size > static_cast<size_t>(INT32_MAX)) return DecodeResult::Failed;
    DecodeResult checked = CheckSdlHeader(data, size, format, image);
    if (checked != DecodeResult::Ok) return checked;
    const SdlImagePlugin& plugin = Plugin();
    if (!plugin.decode) return DecodeResult::Failed;
    const char* type = format == IMAGE_BMP ? "BMP" : format == IMAGE_TGA ? "TGA" : "ICO";
    int width = 0, height = 0;
    uint8_t* pixels = nullptr;
    if (!plugin.decode(data, size, type, &width, &height, &pixels)) return DecodeResult::Failed;
    DecodeResult result = CheckSize(width, height, image);
    if (result == DecodeResult::Ok) image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
    plugin.release(pixels);
    if (result == DecodeResult::Ok && format == IMAGE_ICO) ApplyIconAlpha(data, size, image);
    return result;
}

}  // namespace

DecodeResult DecodeImage(const uint8_t* data, size_t size, int format, Image& image) {
    // Everything but where the caller wants the pixels.
    std::function<uint8_t*(int, int)> into = std::move(image.into);
    image = Image();
    image.into = std::move(into);
    if (!data) return DecodeResult::Failed;
    switch (format) {
    case IMAGE_PNG: return DecodePng(data, size, image);
    case IMAGE_JPG: return DecodeJpeg(data, size, image);
    case IMAGE_GIF: return DecodeGif(data, size, image);
    case IMAGE_BMP:
    case IMAGE_TGA:
    case IMAGE_ICO: return DecodeWithSdl(data, size, format, image);
    default: return DecodeResult::Unsupported;
    }
}

// ---- Rotation ----

namespace {

void RotateRightAngle(const uint8_t* src, int w, int h, int quarter, Image& out) {
    out.width = quarter % 2 ? h : w;
    out.height = quarter % 2 ? w : h;
    out.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx, sy;
            switch (quarter) {
            case 1:
                sx = y;
                sy = h - 1 - x;
                break;  // clockwise
            case 2:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 3:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                sx = x;
                sy = y;
                break;
            }
            std::memcpy(&out.pixels[(static_cast<size_t>(y) * out.width + x) * 4],
                        src + (static_cast<size_t>(sy) * w + sx) * 4, 4);
        }
    }
}

}  // namespace

bool RotateImage(const uint8_t* src, int w, int h, double degrees, Image& out) {
    out = Image();
    if (!src || w < 1 || h < 1 || !std::isfinite(degrees)) return false;
    double turned = std::fmod(degrees, 360.0);
    if (turned < 0) turned += 360.0;
    if (std::fmod(turned, 90.0) == 0.0) {
        RotateRightAngle(src, w, h, static_cast<int>(turned / 90.0) % 4, out);
        return true;
    }
    const double a = turned * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double fw = std::fabs(w * c) + std::fabs(h * s), fh = std::fabs(w * s) + std::fabs(h * c);
    const int64_t nw = static_cast<int64_t>(std::ceil(fw - 1e-6)), nh = static_cast<int64_t>(std::ceil(fh - 1e-6));
    if (!ImageSizeAllowed(nw, nh)) return false;
    out.width = static_cast<int>(nw);
    out.height = static_cast<int>(nh);
    out.pixels.assign(static_cast<size_t>(nw) * nh * 4, 0);
    const double scx = w / 2.0, scy = h / 2.0, dcx = nw / 2.0, dcy = nh / 2.0;
    auto at = [&](int x, int y, int channel) -> double {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0;
        return src[(static_cast<size_t>(y) * w + x) * 4 + channel];
    };
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            // The source point that turns onto this pixel's centre.
            const double dx = x + 0.5 - dcx, dy = y + 0.5 - dcy;
            const double sx = c * dx + s * dy + scx - 0.5, sy = -s * dx + c * dy + scy - 0.5;
            if (sx <= -1.0 || sy <= -1.0 || sx >= w || sy >= h) continue;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const double weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const int px[4] = {x0, x0 + 1, x0, x0 + 1}, py[4] = {y0, y0, y0 + 1, y0 + 1};
            // Colours are weighted by their alpha, so transparent
            // neighbours do not darken the edges.
            double alpha = 0, colour[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                double wa = weight[k] * at(px[k], py[k], 3);
                alpha += wa;
                for (int ch = 0; ch < 3; ++ch) colour[ch] += wa * at(px[k], py[k], ch);
            }
            uint8_t* d = &out.pixels[(static_cast<size_t>(y) * nw + x) * 4];
            if (alpha <= 0) continue;
            for (int ch = 0; ch < 3; ++ch)
                d[ch] = static_cast<uint8_t>(std::lround(std::min(255.0, colour[ch] / alpha)));
            d[3] = static_cast<uint8_t>(std::lround(std::min(255.0, alpha)));
        }
    }
    return true;
}

}  // namespace platform
