// Renderer throughput on an 800 x 600 screen, in pixels per second: Copy,
// Blit at opacity 128 and FillRect into the back buffer beside SDL's
// blended surface blit on the same buffers and the memcpy limit; the whole
// dirty-screen Flip into a 16- and 24-bit front buffer beside
// SDL_ConvertPixels of the same picture.
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <cstring>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "bench/headlessscreen.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace {

// Each benchmark handles one whole screen per iteration and reports 480,000 items for it, so the
// rates compare directly. The renderer's benchmarks first build a RenderScreen, whose base class
// sets up the screen, and then draw through the Render singleton. The SDL and memcpy ones work on
// plain vectors and need no renderer. Only the flip and its SDL counterpart vary the depth,
// through the benchmark argument.
constexpr int kScreenW = 800, kScreenH = 600;

// A renderer on the memory backend at the given depth, shut down with the
// object.
struct RenderScreen : bench::HeadlessScreen {
    explicit RenderScreen(int bits) : HeadlessScreen(kScreenW, kScreenH, bits) {
        source = BitmapManager::Instance().Create(kScreenW, kScreenH);
        // Alpha rises by one every 32 pixels and wraps after 8,192, so the picture holds every
        // alpha value in short runs: pixels 4096 to 4127 get 128.
        for (int i = 0; i < kScreenW * kScreenH; ++i)
            source->GetImage()[i] = Rgba(uint8_t(i), uint8_t(i >> 3), 90, uint8_t(i >> 5));
    }
    ~RenderScreen() {
        // This destructor runs before the base's, so the bitmap is given back while the screen
        // still exists.
        BitmapManager::Instance().Destroy(source);
    }
    Bitmap* source = nullptr;
};

void BM_RenderCopy(benchmark::State& state) {
    RenderScreen s(32);
    Render& r = Render::Instance();
    for (auto _ : state) {
        r.InvalidateScreen();
        r.Copy(s.source, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_RenderCopy);

void BM_RenderBlit128(benchmark::State& state) {
    RenderScreen s(32);
    Render& r = Render::Instance();
    // Done once here, not in the loop as for the copy, so that only the blit is timed.
    r.InvalidateScreen();
    for (auto _ : state) r.Blit(s.source, 0, 0, 128);
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_RenderBlit128);

void BM_RenderFillRect(benchmark::State& state) {
    RenderScreen s(32);
    Render& r = Render::Instance();
    for (auto _ : state) r.FillRect(0, 0, kScreenW, kScreenH, Rgba(10, 20, 30, 100));
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_RenderFillRect);

void BM_SdlBlendedBlit(benchmark::State& state) {
    std::vector<uint32_t> src(kScreenW * kScreenH, 0x80406080u), dst(kScreenW * kScreenH, 0xFF000000u);
    SDL_Surface* from =
        SDL_CreateRGBSurfaceWithFormatFrom(src.data(), kScreenW, kScreenH, 32, kScreenW * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to =
        SDL_CreateRGBSurfaceWithFormatFrom(dst.data(), kScreenW, kScreenH, 32, kScreenW * 4, SDL_PIXELFORMAT_ARGB8888);
    // The two alphas multiply: each source pixel has 0x80 (128) and the surface adds 128, giving
    // about 128 * 128 / 255 = 64, a quarter opacity. No pixel is opaque or clear, so each one
    // needs real blending.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(from, 128);
    for (auto _ : state) SDL_BlitSurface(from, nullptr, to, nullptr);
    // The surfaces only borrow the vectors' memory, so freeing them leaves the pixels alone; the
    // vectors must outlive them.
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_SdlBlendedBlit);

void BM_MemcpyLimit(benchmark::State& state) {
    std::vector<uint32_t> src(kScreenW * kScreenH, 1), dst(kScreenW * kScreenH);
    for (auto _ : state) {
        // The vector counts pixels and memcpy wants bytes: 480,000 * 4 = 1,920,000.
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_MemcpyLimit);

// The whole screen converted into the front buffer and presented to the
// memory backend.
void BM_FlipToDepth(benchmark::State& state) {
    RenderScreen s(static_cast<int>(state.range(0)));
    Render& r = Render::Instance();
    for (auto _ : state) {
        // Repeated before every flip, since a flip is meant to convert the whole dirty screen each
        // time.
        r.InvalidateScreen();
        r.Flip();
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_FlipToDepth)->Arg(16)->Arg(24);

void BM_SdlConvertPixels(benchmark::State& state) {
    const bool to16 = state.range(0) == 16;
    std::vector<uint32_t> src(kScreenW * kScreenH, 0xFF336699u);
    std::vector<uint8_t> dst(kScreenW * kScreenH * 4);
    // Bytes per row: 1,600 for 16 bits; for 24 bits 2,400, rounded up to a multiple of 4. That
    // changes nothing at this width, but 801 pixels would go from 2,403 to 2,404. The buffer's
    // four bytes per pixel leave room for either layout.
    const int pitch = to16 ? kScreenW * 2 : ((kScreenW * 3 + 3) & ~3);
    for (auto _ : state) {
        SDL_ConvertPixels(kScreenW, kScreenH, SDL_PIXELFORMAT_ARGB8888, src.data(), kScreenW * 4,
                          to16 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB24, dst.data(), pitch);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kScreenW * kScreenH);
}
BENCHMARK(BM_SdlConvertPixels)->Arg(16)->Arg(24);

} // namespace
