// Filling 500 children under one item of a tree whose level sorts them by
// text, in sorted and in reverse order. Each insert re-sorts the children
// with the exchange sort; with one of the four ready-made sort functions,
// which give opposite signs for swapped arguments, the tree only moves the
// new child left; with any other function it runs the full passes (about
// n³/3 comparisons for the reverse order, n²/2 in order). The counter
// "comparisons" is what one fill costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <string>

#include "basekit/gui/controls/listsort.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/controls/treeview.h"
#include "bench/headlessscreen.h"

namespace {

constexpr int kChildren = 500;

long g_textReads = 0;

// A text cell that counts how often its text is read: every comparison of
// the text sort reads both texts once.
class CountedStatic : public CStatic {
public:
    std::string GetText() override {
        ++g_textReads;
        return CStatic::GetText();
    }
};

// The text sort behind a pointer the tree does not know.
int OpaqueTextSort(CControlBase* a, CControlBase* b) { return StaticTextSort(a, b); }

// range(0): 1 for the reverse order; range(1): 1 for StaticTextSort itself.
void BM_TreeFillSortedLevel(benchmark::State& state) {
    static bench::HeadlessGui gui;
    const bool reverse = state.range(0) == 1;
    const bool known = state.range(1) == 1;
    char text[16];
    long comparisons = 0;
    for (auto _ : state) {
        std::deque<CountedStatic> cells;
        TreeView tree;
        tree.Create(1, 0, 0, 300, 400, 20, 16, 16, 0);
        const TreeView::Level* top = tree.CreateLevel(nullptr, 0);
        tree.CreateColumn(top, 100);
        const TreeView::Level* deep = tree.CreateLevel(top, 10);
        tree.CreateColumn(deep, 100);
        tree.SetLevelSort(top, 0, known ? StaticTextSort : OpaqueTextSort, true);
        TreeView::Item* parent = tree.AddItem(nullptr, true, "parent", nullptr, 0);
        g_textReads = 0;
        for (int i = 0; i < kChildren; ++i) {
            std::snprintf(text, sizeof text, "%04d", reverse ? kChildren - 1 - i : i);
            cells.emplace_back();
            cells.back().Create(text, 0, 0, 100, 20, 0);
            tree.AddItem(parent, &cells.back(), true);
        }
        comparisons = g_textReads / 2;
        benchmark::DoNotOptimize(tree.GetNumChildItems(parent));
        tree.RemoveAllItems();
    }
    state.counters["comparisons"] = static_cast<double>(comparisons);
}
BENCHMARK(BM_TreeFillSortedLevel)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"reverse", "known"})
    ->Unit(benchmark::kMillisecond);

} // namespace
