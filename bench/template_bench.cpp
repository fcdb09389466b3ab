// Building an 800 x 600 bitmap from a nine-part template of 10 x 10
// corners and 1-pixel edges.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/render/bitmapmanager.h"
#include "basekit/render/templatemanager.h"

namespace {

// A 21 x 21 24-bit BMP: corners 10 x 10 around 1-pixel edges.
bool WriteFrameImage(const std::string& path) {
    constexpr int kSide = 21;
    constexpr int kRow = (kSide * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + kRow * kSide, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* pixel = &file[54 + static_cast<size_t>(y) * kRow + x * 3];
            pixel[0] = static_cast<uint8_t>(x * 12);
            pixel[1] = static_cast<uint8_t>(y * 12);
            pixel[2] = 0x80;
        }
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

void BM_Template800x600(benchmark::State& state) {
    const std::string image = (std::filesystem::temp_directory_path() / "template_bench_frame.bmp").string();
    if (!WriteFrameImage(image)) return state.SkipWithError("cannot write the template image");
    CompositeTemplate frame;
    frame.name = "bench-frame";
    const long at[3] = {0, 10, 11};
    const long size[3] = {10, 1, 10};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            frame.SetPart(row * 3 + column, image, at[column], at[row], size[column], size[row]);
        }
    }
    TemplateManager& templates = TemplateManager::Instance();
    templates.AddTemplate(frame);
    // The image stays loaded, as while a resource file that uses it is open.
    Bitmap* held = BitmapManager::Instance().LoadShared(image);
    if (!held) return state.SkipWithError("cannot load the template image");
    for (auto _ : state) {
        Bitmap* built = templates.CreateBitmap("bench-frame", 800, 600);
        benchmark::DoNotOptimize(built);
        BitmapManager::Instance().Destroy(built);
    }
    state.SetItemsProcessed(state.iterations() * 800 * 600);
    BitmapManager::Instance().Destroy(held);
    std::filesystem::remove(image);
}
BENCHMARK(BM_Template800x600);

} // namespace
