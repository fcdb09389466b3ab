// Text view costs: laying a 20 KB text out 400 pixels wide into the view's
// bitmap, and one scroll step (the visible rows blitted from another first
// row).
#include <benchmark/benchmark.h>

#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/app/appframe.h"
#include "basekit/gui/controls/textview.h"
#include "basekit/render/render.h"
#include "bench/headlessscreen.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace {

const char kTextViewFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A renderer on the memory backend, shut down with the object.
using bench::HeadlessScreen;

std::string Text20K() {
    std::string text;
    for (int i = 0; text.size() < 20 * 1024; ++i) {
        text += "Paragraph " + std::to_string(i) + ": the terms of play, the limits of each table and the rules "
                "of the cashier are set out here in full. ";
        if (i % 4 == 3) text += "\n";
    }
    return text;
}

// A view 400 pixels wide for text beside a 16-pixel slider.
void WithView(benchmark::State& state, void (*body)(benchmark::State&, TextView&, const std::string&)) {
    HeadlessScreen screen;
    TrueTypeFont font(14);
    if (!screen.ok || !font.Load(kTextViewFont, 0)) return state.SkipWithError("no screen or DejaVu Sans");
    {
        TextView view;
        view.Create(1, 0, 0, 420, 400, 16, 16, 0);
        view.SetFont(&font, nullptr);
        body(state, view, Text20K());
    }
    FontManager::Instance().DetachAll();
}

void BM_TextViewLayout20K(benchmark::State& state) {
    WithView(state, [](benchmark::State& s, TextView& view, const std::string& text) {
        bool alternate = false;
        for (auto _ : s) {
            // A changed text every time, so that each call lays it out.
            alternate = !alternate;
            benchmark::DoNotOptimize(view.SetText(alternate ? text : text + " "));
        }
    });
}
BENCHMARK(BM_TextViewLayout20K)->Unit(benchmark::kMillisecond);

void BM_TextViewScrollStep(benchmark::State& state) {
    WithView(state, [](benchmark::State& s, TextView& view, const std::string& text) {
        if (!view.SetText(text)) return s.SkipWithError("no layout");
        long row = 0;
        for (auto _ : s) {
            row = row == 0 ? 40 : 0;
            view.GetSlider()->SetValue(static_cast<double>(row));
            Render::Instance().InvalidateScreen();
            view.Draw(0, 0);
        }
    });
}
BENCHMARK(BM_TextViewScrollStep);

} // namespace
