// Image loads through the bitmap manager beside the decoders alone on the
// same files (a 512 x 512 PNG with alpha and a JPEG at quality 90), and
// clip-region bookkeeping per frame (union of n rectangles, then the
// rectangle list) beside pixman alone.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "basekit/render/bitmapmanager.h"
#include "basekit/render/clipregion.h"
#include "bench/imagefiles.h"
#include "tests/support/threadrecord.h"

namespace {

namespace fs = std::filesystem;
// Measures two kinds of rendering work against the libraries alone. For images, a generated
// picture is written once as PNG and JPEG; the manager loads it by path in every iteration, while
// the bare decoders work from bytes read before their loops, so file access counts for the manager
// only. For clipping, both versions add the same sequence of rectangles and then fetch the
// resulting list. The side length is used for the generated picture, the output buffers and the
// reported pixel counts, so these must agree.
constexpr int kSide = 512;

std::vector<uint8_t> Pixels() {
    std::vector<uint8_t> p(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Sums wrap at 256, and alpha stays within 128 to 255. For x = 100, y = 50 the bytes
            // are 94 (350 - 256), 86, 250 and 228.
            uint8_t* q = &p[(y * kSide + x) * 4];
            q[0] = static_cast<uint8_t>(x * 3 + y);
            q[1] = static_cast<uint8_t>(x ^ y);
            q[2] = static_cast<uint8_t>(y * 5);
            q[3] = static_cast<uint8_t>(128 + (x & 127));
        }
    }
    return p;
}

// The folder with "bench.png" and "bench.jpg", made once.
const std::string& BitmapFolder() {
    static const std::string folder = bench::WriteImageFiles("bitmap-bench", Pixels(), kSide, kSide);
    return folder;
}

using bench::ReadAll;

void BM_LoadThroughManager(benchmark::State& state, const char* name) {
    // The thread's record is set up before the first use of the manager.
    EnsureThreadRecord();
    std::string path = BitmapFolder() + "/" + name;
    for (auto _ : state) {
        Bitmap* b = BitmapManager::Instance().Load(path, true);
        if (!b) state.SkipWithError("load failed");
        // Destroyed in the same iteration, so the time covers release as well as loading, and
        // bitmaps do not pile up.
        BitmapManager::Instance().Destroy(b);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK_CAPTURE(BM_LoadThroughManager, png, "bench.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadThroughManager, jpeg, "bench.jpg")->Unit(benchmark::kMillisecond);

void BM_LibpngAlone(benchmark::State& state) {
    std::vector<unsigned char> data = ReadAll(BitmapFolder() + "/bench.png");
    std::vector<uint8_t> out(kSide * kSide * 4);
    for (auto _ : state) {
        png_image image;
        // The simplified libpng interface needs a cleared structure with its version set before
        // reading begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, data.data(), data.size());
        // Set after the header is read, because that step fills in the file's own format; the new
        // value makes the final step convert to four bytes per pixel. The row stride of 0 passed
        // there means tightly packed rows, here 2048 bytes.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);

void BM_LibjpegAlone(benchmark::State& state) {
    std::vector<unsigned char> data = ReadAll(BitmapFolder() + "/bench.jpg");
    std::vector<uint8_t> out(kSide * kSide * 4);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), data.size());
        jpeg_read_header(&cinfo, TRUE);
        // This must stand between reading the header, which sets a default colour space, and
        // starting decompression, which fixes the output format.
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew
            // each time: scanline 3 starts at byte 3 * 512 * 4 = 6144.
            JSAMPROW row = &out[cinfo.output_scanline * kSide * 4];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        // Valid only once all scanlines have been read, which the loop above ensures.
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);

// n scattered, partly overlapping dirty rectangles on an 800 x 600 screen.
render::Rectangle<int> Dirty(int i) { return render::Rectangle<int>((i * 97) % 760, (i * 53) % 560, 40, 30); }

void BM_ClipRegionFrame(benchmark::State& state) {
    ClipRegion region;
    region.Create(800, 600);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The region is created once and emptied for each frame, so its creation is not timed.
        region.Clear();
        for (int i = 0; i < n; ++i) region.Union(Dirty(i));
        int count = 0;
        benchmark::DoNotOptimize(region.GetRects(count).data());
    }
}
BENCHMARK(BM_ClipRegionFrame)->Arg(1)->Arg(10)->Arg(50)->Arg(200);

void BM_PixmanFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    pixman_region32_t region, bounds;
    pixman_region32_init_rect(&bounds, 0, 0, 800, 600);
    for (auto _ : state) {
        pixman_region32_init(&region);
        for (int i = 0; i < n; ++i) {
            render::Rectangle<int> r = Dirty(i);
            pixman_region32_union_rect(&region, &region, r.x, r.y, r.width, r.height);
            // Dirty keeps x below 760 and y below 560, so its 40 x 30 rectangles end within 800 x
            // 600. The intersection therefore cuts nothing off, but its cost is measured.
            pixman_region32_intersect(&region, &region, &bounds);
        }
        int count = 0;
        // The returned list belongs to the region, so it has to be used before
        // pixman_region32_fini releases it.
        benchmark::DoNotOptimize(pixman_region32_rectangles(&region, &count));
        pixman_region32_fini(&region);
    }
    pixman_region32_fini(&bounds);
}
BENCHMARK(BM_PixmanFrame)->Arg(1)->Arg(10)->Arg(50)->Arg(200);

} // namespace
