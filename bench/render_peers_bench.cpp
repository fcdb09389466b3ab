// The renderer's per-pixel-alpha blit, its tiling and the image loads, each
// beside its peer in the same process: pixman's OVER on premultiplied
// a8r8g8b8 (with a solid mask for an opacity), and libpng's simplified API /
// libjpeg-turbo decoding the same file to BGRA in a fresh buffer. Rounds of
// ours and the peer alternate (bench::SideBySide); "time_ratio" is our
// median time over the peer's (at or below 1: as fast).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "bench/imagefiles.h"
#include "bench/side_by_side.h"
#include "tests/support/threadrecord.h"

namespace {

namespace fs = std::filesystem;

// A screen-sized picture whose alpha runs through every value (no run of
// opaque or clear pixels to skip), over an opaque-ish backdrop.
constexpr int kPictureW = 1920, kPictureH = 1080;

Rgba SourcePixel(int i) {
    return Rgba(uint8_t(i * 7), uint8_t(i >> 3), uint8_t(90 + i), uint8_t(i * 13 + (i >> 11)));
}
Rgba BackPixel(int i) { return Rgba(uint8_t(i >> 2), 200, uint8_t(i * 3), uint8_t(160 + (i & 63))); }

uint32_t Premultiplied(Rgba p) {
    auto m = [&](uint8_t c) { return uint32_t((c * p.alpha + 127) / 255); };
    return uint32_t(p.alpha) << 24 | m(p.red) << 16 | m(p.green) << 8 | m(p.blue);
}

void BM_BlitBesidePixman(benchmark::State& state) {
    EnsureThreadRecord();
    const int opacity = static_cast<int>(state.range(0));
    BitmapManager& bm = BitmapManager::Instance();
    Bitmap* src = bm.Create(kPictureW, kPictureH);
    Bitmap* dst = bm.Create(kPictureW, kPictureH);
    std::vector<uint32_t> peerSrc(kPictureW * kPictureH), peerDst(kPictureW * kPictureH);
    for (int i = 0; i < kPictureW * kPictureH; ++i) {
        src->GetImage()[i] = SourcePixel(i);
        dst->GetImage()[i] = BackPixel(i);
        peerSrc[i] = Premultiplied(SourcePixel(i));
        peerDst[i] = Premultiplied(BackPixel(i));
    }
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPictureW, kPictureH, peerSrc.data(), kPictureW * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, kPictureW, kPictureH, peerDst.data(), kPictureW * 4);
    pixman_color_t maskColour = {0, 0, 0, uint16_t(opacity * 257)};
    pixman_image_t* mask = opacity < 255 ? pixman_image_create_solid_fill(&maskColour) : nullptr;
    Render& r = Render::Instance();
    bench::SideBySide(
        state, size_t(kPictureW) * kPictureH * 4, [&] { r.Blit(src, dst, 0, 0, opacity); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, mask, pd, 0, 0, 0, 0, 0, 0, kPictureW, kPictureH); });
    benchmark::DoNotOptimize(dst->GetImage());
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    bm.Destroy(src);
    bm.Destroy(dst);
}
BENCHMARK(BM_BlitBesidePixman)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 x 1 tile asked over 16000 x 16000 into a 10 x 10 bitmap, beside the
// same tile asked over just the bitmap: the cost follows the destination.
void BM_CopyTiledHugeRequest(benchmark::State& state) {
    EnsureThreadRecord();
    BitmapManager& bm = BitmapManager::Instance();
    Bitmap* tile = bm.Create(1, 1);
    tile->GetImage()[0] = Rgba(1, 2, 3, 255);
    BitmapClip* clip = bm.CreateClip(tile);
    Bitmap* dst = bm.Create(10, 10);
    Render& r = Render::Instance();
    bench::SideBySide(
        state, 400, [&] { r.CopyTiled(clip, dst, 0, 0, 0, 0, 16000, 16000); },
        [&] { r.CopyTiled(clip, dst, 0, 0, 0, 0, 10, 10); });
    bm.DestroyClip(clip);
    bm.Destroy(tile);
    bm.Destroy(dst);
}
BENCHMARK(BM_CopyTiledHugeRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 4000 x 3000 photograph-like picture (smooth gradients with grain and an
// alpha ramp), written once as PNG and as JPEG at quality 90.
constexpr int kImageW = 4000, kImageH = 3000;

std::vector<uint8_t> ImagePixels() {
    std::vector<uint8_t> pixels(size_t(kImageW) * kImageH * 4);
    uint32_t seed = 1;
    for (int y = 0; y < kImageH; ++y) {
        for (int x = 0; x < kImageW; ++x) {
            uint8_t* q = &pixels[(size_t(y) * kImageW + x) * 4];
            seed = seed * 1103515245u + 12345u;
            const int grain = int(seed >> 29);
            q[0] = uint8_t(x / 16 + grain);
            q[1] = uint8_t(y / 12 + grain);
            q[2] = uint8_t((x + y) / 28);
            q[3] = uint8_t(255 - x / 16);
        }
    }
    return pixels;
}

const std::string& ImageFolder() {
    static const std::string folder = bench::WriteImageFiles("render-peers-bench", ImagePixels(), kImageW, kImageH);
    return folder;
}

using bench::ReadAll;

void LoadOurs(benchmark::State& state, const std::string& path) {
    Bitmap* b = BitmapManager::Instance().Load(path, true);
    if (!b) state.SkipWithError("load failed");
    BitmapManager::Instance().Destroy(b);
}

void BM_LoadPngBesideLibpng(benchmark::State& state) {
    EnsureThreadRecord();
    const std::string path = ImageFolder() + "/bench.png";
    bench::SideBySide(
        state, size_t(kImageW) * kImageH * 4, [&] { LoadOurs(state, path); },
        [&] {
            std::vector<unsigned char> data = ReadAll(path);
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            png_image_begin_read_from_memory(&image, data.data(), data.size());
            image.format = PNG_FORMAT_BGRA;
            std::unique_ptr<uint8_t[]> out(new uint8_t[PNG_IMAGE_SIZE(image)]);
            png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
            benchmark::DoNotOptimize(out.get());
        });
}
BENCHMARK(BM_LoadPngBesideLibpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

void BM_LoadJpegBesideLibjpeg(benchmark::State& state) {
    EnsureThreadRecord();
    const std::string path = ImageFolder() + "/bench.jpg";
    bench::SideBySide(
        state, size_t(kImageW) * kImageH * 4, [&] { LoadOurs(state, path); },
        [&] {
            std::vector<unsigned char> data = ReadAll(path);
            jpeg_decompress_struct cinfo;
            jpeg_error_mgr error;
            cinfo.err = jpeg_std_error(&error);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, data.data(), data.size());
            jpeg_read_header(&cinfo, TRUE);
            cinfo.out_color_space = JCS_EXT_BGRA;
            jpeg_start_decompress(&cinfo);
            std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(cinfo.output_width) * cinfo.output_height * 4]);
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = &out[size_t(cinfo.output_scanline) * cinfo.output_width * 4];
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
            benchmark::DoNotOptimize(out.get());
        });
}
BENCHMARK(BM_LoadJpegBesideLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace
