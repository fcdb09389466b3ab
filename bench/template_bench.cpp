// Building an 800 x 600 bitmap from a nine-part template of 10 x 10
// corners and 1-pixel edges.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "basekit/render/bitmapmanager.h"
#include "basekit/render/templatemanager.h"
#include "bench/frametemplate.h"

namespace {

void BM_Template800x600(benchmark::State& state) {
    const std::string image = (std::filesystem::temp_directory_path() / "template_bench_frame.bmp").string();
    if (!bench::AddFrameTemplate("bench-frame", image)) return state.SkipWithError("cannot make the template");
    TemplateManager& templates = TemplateManager::Instance();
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
