// 10,000 values sent to a progress bar, from empty to full: the composed
// bitmap is rebuilt only when the bar's pixel width changes, so a bar of
// 400 pixels is rebuilt 400 times and the other calls cost a comparison.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "basekit/gui/controls/progressex.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "bench/frametemplate.h"
#include "bench/headlessscreen.h"

namespace {

constexpr int kCalls = 10000;

// One sweep from 0 to 1; the number of calls that redrew the bar.
int Sweep(CProgressEx& bar, bool count) {
    int rebuilds = 0;
    for (int i = 1; i <= kCalls; ++i) {
        if (count) Render::Instance().GetClipRegion().Clear();
        bar.SetValue(static_cast<double>(i) / kCalls);
        if (count && Render::Instance().IsInvalidated()) ++rebuilds;
    }
    bar.SetValue(0.0);
    return rebuilds;
}

void BM_ProgressSetValue(benchmark::State& state) {
    const int barWidth = static_cast<int>(state.range(0));
    bench::HeadlessScreen screen;
    if (!screen.ok) return state.SkipWithError("no headless screen");
    const std::string image = (std::filesystem::temp_directory_path() / "progress_bench_bar.bmp").string();
    if (!bench::AddFrameTemplate("bench-progress-bar", image)) return state.SkipWithError("cannot make the template");
    Bitmap* held = BitmapManager::Instance().LoadShared(image);
    {
        CProgressEx bar;
        bar.Create(1, 0, 0, barWidth + 20, 40, CNTRL_HASBITMAP);
        bar.SetBarBitmap("bench-progress-bar", 0);
        bar.Init(10, 10, barWidth, 20);
        state.counters["rebuilds"] = Sweep(bar, true);
        for (auto _ : state) benchmark::DoNotOptimize(Sweep(bar, false));
        state.SetItemsProcessed(state.iterations() * kCalls);
    }
    BitmapManager::Instance().Destroy(held);
    std::filesystem::remove(image);
}
BENCHMARK(BM_ProgressSetValue)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace
