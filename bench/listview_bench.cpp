// List view costs: filling a list in a window with 5000 rows of four text
// cells, once with every row placing the slider and the cells (the list's
// plain behaviour, quadratic in the rows) and once between
// EnableUpdateSlider(false) and (true), which places them once.
#include <benchmark/benchmark.h>

#include <string>

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/bitmapmanager.h"
#include "bench/headlessscreen.h"

namespace {

constexpr int kColumns = 4;

// A window with one list of four columns, 500 × 400 with rows of 20.
struct ListDesk : bench::HeadlessGui {
    ListDesk() {
        window.Create("", 1, 0, 0, 600, 500, 0);
        glb->winCtrl->AddWindow(&window, nullptr, nullptr);
        header = BitmapManager::Instance().Create(120, 20);
        const BitmapClip* b = header->ToBitmapClip();
        list.Create(10, 10, 10, 500, 400, 20, 16, 16, 20, 0);
        window.AddCntrl(&list, 0);
        TRGBA colour(255, 255, 255, 0);
        for (int i = 0; i < kColumns; ++i) {
            list.AddColumn(("Column " + std::to_string(i)).c_str(), 120, 2, 2, 116, 16, colour, b, b, b, b, b, b, b, b,
                           b, 0, nullptr, nullptr);
        }
    }
    ~ListDesk() {
        window.RemoveCntrl(&list);
        list.Clear();
        glb->winCtrl->RemoveAll();
        window.Destroy();
        BitmapManager::Instance().Destroy(header);
    }

    CWindow window;
    ListView list;
    Bitmap* header = nullptr;
};

void Fill(ListView& list, int rows) {
    for (int r = 0; r < rows; ++r) {
        const std::string number = std::to_string(r);
        const int index = list.AddItem(("Player " + number).c_str(), nullptr, CNTRL_CENTERV);
        list.SetSubItem(index, 1, number.c_str());
        list.SetSubItem(index, 2, (number + ".50").c_str());
        list.SetSubItem(index, 3, "2026-12-14");
    }
}

// range(0): rows; range(1): 1 to fill between EnableUpdateSlider(false)
// and (true).
void BM_ListViewFill(benchmark::State& state) {
    ListDesk desk;
    if (!desk.ok) return state.SkipWithError("no headless screen");
    const int rows = static_cast<int>(state.range(0));
    const bool batched = state.range(1) != 0;
    for (auto _ : state) {
        if (batched) desk.list.EnableUpdateSlider(false);
        Fill(desk.list, rows);
        if (batched) desk.list.EnableUpdateSlider(true);
        state.PauseTiming();
        desk.list.RemoveAllItems();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
}
BENCHMARK(BM_ListViewFill)
    ->ArgsProduct({{5000}, {0, 1}})
    ->ArgNames({"rows", "batched"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
