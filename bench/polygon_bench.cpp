// A 200 x 300 playing card turned slightly in perspective, drawn in
// software into an 800 x 600 bitmap, directly and smoothed by 2 x 2
// averaging (argument: the polygon mode), in card pixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "basekit/render/bitmapmanager.h"
#include "basekit/render/screenbase.h"
#include "tests/support/threadrecord.h"

namespace {

constexpr int kCardW = 200, kCardH = 300;

void BM_CardPolygon(benchmark::State& state) {
    EnsureThreadRecord();
    BitmapManager& bm = BitmapManager::Instance();
    Bitmap* card = bm.Create(kCardW, kCardH);
    Bitmap* target = bm.Create(800, 600);
    for (int i = 0; i < kCardW * kCardH; ++i) card->GetImage()[i] = Rgba(uint8_t(i), uint8_t(i >> 4), 200, 255);
    CScreenBase screen;
    screen.SetTexture(card);
    screen.SetTextureCoords(0, 0, kCardW << 16, 0, kCardW << 16, kCardH << 16, 0, kCardH << 16);
    screen.SetPolygonMode(0, state.range(0));
    for (auto _ : state) {
        // Corners in half pixels, set again each time: drawing moves them.
        screen.SetPolygon(420, 300, 0, 830, 320, 0, 810, 910, 0, 400, 890, 0);
        CRect* extent = nullptr;
        benchmark::DoNotOptimize(screen.DrawPolygonBitmap(target, extent));
    }
    state.SetItemsProcessed(state.iterations() * kCardW * kCardH);
    bm.Destroy(card);
    bm.Destroy(target);
}
BENCHMARK(BM_CardPolygon)->Arg(0)->Arg(1);

}  // namespace
