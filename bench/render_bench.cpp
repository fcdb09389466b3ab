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

constexpr int kW = 800, kH = 600;

// A renderer on the memory backend at the given depth, shut down with the
// object.
struct Screen : bench::HeadlessScreen {
    explicit Screen(int bits) : HeadlessScreen(kW, kH, bits) {
        source = BitmapManager::Instance().Create(kW, kH);
        for (int i = 0; i < kW * kH; ++i) source->GetImage()[i] = Rgba(uint8_t(i), uint8_t(i >> 3), 90, uint8_t(i >> 5));
    }
    ~Screen() {
        BitmapManager::Instance().Destroy(source);
    }
    Bitmap* source = nullptr;
};

void BM_RenderCopy(benchmark::State& state) {
    Screen s(32);
    Render& r = Render::Instance();
    for (auto _ : state) {
        r.InvalidateScreen();
        r.Copy(s.source, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_RenderCopy);

void BM_RenderBlit128(benchmark::State& state) {
    Screen s(32);
    Render& r = Render::Instance();
    r.InvalidateScreen();
    for (auto _ : state) r.Blit(s.source, 0, 0, 128);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_RenderBlit128);

void BM_RenderFillRect(benchmark::State& state) {
    Screen s(32);
    Render& r = Render::Instance();
    for (auto _ : state) r.FillRect(0, 0, kW, kH, Rgba(10, 20, 30, 100));
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_RenderFillRect);

void BM_SdlBlendedBlit(benchmark::State& state) {
    std::vector<uint32_t> src(kW * kH, 0x80406080u), dst(kW * kH, 0xFF000000u);
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(dst.data(), kW, kH, 32, kW * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(from, 128);
    for (auto _ : state) SDL_BlitSurface(from, nullptr, to, nullptr);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_SdlBlendedBlit);

void BM_MemcpyLimit(benchmark::State& state) {
    std::vector<uint32_t> src(kW * kH, 1), dst(kW * kH);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_MemcpyLimit);

// The whole screen converted into the front buffer and presented to the
// memory backend.
void BM_FlipToDepth(benchmark::State& state) {
    Screen s(static_cast<int>(state.range(0)));
    Render& r = Render::Instance();
    for (auto _ : state) {
        r.InvalidateScreen();
        r.Flip();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_FlipToDepth)->Arg(16)->Arg(24);

void BM_SdlConvertPixels(benchmark::State& state) {
    const bool to16 = state.range(0) == 16;
    std::vector<uint32_t> src(kW * kH, 0xFF336699u);
    std::vector<uint8_t> dst(kW * kH * 4);
    const int pitch = to16 ? kW * 2 : ((kW * 3 + 3) & ~3);
    for (auto _ : state) {
        SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_ARGB8888, src.data(), kW * 4,
                          to16 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB24, dst.data(), pitch);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_SdlConvertPixels)->Arg(16)->Arg(24);

} // namespace
