// Control drawing costs: a caption drawn through the caption cache when it
// is cached (one blit) beside a draw that lays it out again (the colour
// changes every time), and the pie redraw of a 44 x 44 time-out graphic.
#include <benchmark/benchmark.h>

#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/app/appframe.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/gui/controls/timeout.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "bench/headlessscreen.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace {

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A renderer on the memory backend, shut down with the object.
using Screen = bench::HeadlessScreen;

std::vector<int> Caption() {
    const char text[] = "Place your bets";
    return std::vector<int>(text, text + sizeof text);  // with the terminator
}

void CaptionDraw(benchmark::State& state, bool changeColour) {
    Screen screen;
    TrueTypeFont font(16);
    if (!screen.ok || !font.Load(kFont, 0)) return state.SkipWithError("no screen or DejaVu Sans Mono");
    FontDrawingCache cache;
    FontDrawingCache::Style style;
    style.font = &font;
    style.colour = TRGBA(255, 255, 255, 255);
    const std::vector<int> text = Caption();
    unsigned char red = 0;
    for (auto _ : state) {
        if (changeColour) style.colour.red = ++red;
        Render::Instance().InvalidateScreen();
        cache.Draw(style, text.data(), 100, 100, 200, 24, TEXT_CENTERH | TEXT_CENTERV);
    }
    FontManager::Instance().DetachAll();
}

void BM_CaptionCached(benchmark::State& state) { CaptionDraw(state, false); }
BENCHMARK(BM_CaptionCached);

void BM_CaptionLaidOut(benchmark::State& state) { CaptionDraw(state, true); }
BENCHMARK(BM_CaptionLaidOut);

// Values alternate between 20 and 70 of 100: every call draws the pie
// again, every second one over the restored background.
void BM_TimeoutPie44(benchmark::State& state) {
    Screen screen;
    CTimeout pie;
    if (!screen.ok || !pie.Create(1, 0, 0, 40, 40, 22, 22, 20, 0)) return state.SkipWithError("no screen");
    Bitmap* background = BitmapManager::Instance().Create(44, 44);
    pie.SetBitmap(background->ToBitmapClip(), nullptr, nullptr, nullptr);
    pie.SetRange(0, 100);
    long value = 20;
    for (auto _ : state) {
        value = value == 20 ? 70 : 20;
        pie.SetValue(value);
    }
    pie.Destroy();
    BitmapManager::Instance().Destroy(background);
}
BENCHMARK(BM_TimeoutPie44);

} // namespace
