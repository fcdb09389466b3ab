// Sorting list rows by a column, as a header click does: the list's exchange
// sort beside std::stable_sort with the same comparator, for each of the
// four sort functions on 1000 and 5000 rows in a fixed shuffled order. The
// texts all parse, so the comparator is a strict weak order here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/listsort.h"

namespace {

struct Rows {
    std::deque<CControlBase> cells;
    std::vector<listsort::RowCells> rows;
};

// One cell per row, whose text and key fit all four sort functions.
Rows MakeRows(int count) {
    Rows r;
    std::mt19937 random(44);
    for (int i = 0; i < count; ++i) {
        const unsigned v = random() % 1000000;
        r.cells.emplace_back();
        r.cells.back().SetText(std::to_string(v / 100) + "," + std::to_string(v % 100 + 100) + "." +
                               std::to_string(v % 97));
        r.cells.back().SetUserStrData(std::to_string(20000000 + v));
        r.rows.push_back({&r.cells.back()});
    }
    return r;
}

ListSortFunction FunctionAt(int index) {
    const ListSortFunction functions[] = {StaticTextSort, StaticDateSort, StaticIntegerSort, StaticDecimalAmountSort};
    return functions[index];
}

// Sorts a fresh copy of the shuffled rows each iteration with `sort`.
template <class Sort>
void RunSort(benchmark::State& state, Sort sort) {
    Rows r = MakeRows(static_cast<int>(state.range(0)));
    const listsort::SortKey key{0, FunctionAt(static_cast<int>(state.range(1))), -1, nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<listsort::RowCells> rows = r.rows;
        state.ResumeTiming();
        sort(rows, key);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_ListExchangeSort(benchmark::State& state) {
    RunSort(state, [](std::vector<listsort::RowCells>& rows, const listsort::SortKey& key) {
        listsort::ExchangeSort(rows, 1, key, true,
                               [](const listsort::RowCells& c) -> const listsort::RowCells& { return c; });
    });
}

void BM_ListStableSort(benchmark::State& state) {
    RunSort(state, [](std::vector<listsort::RowCells>& rows, const listsort::SortKey& key) {
        std::stable_sort(rows.begin(), rows.end(), [&](const listsort::RowCells& a, const listsort::RowCells& b) {
            return listsort::CompareRows(a, b, 1, key) < 0;
        });
    });
}

// Arguments: rows, sort function (text, date, integer, amount).
void SortArgs(benchmark::internal::Benchmark* b) {
    for (int rows : {1000, 5000}) {
        for (int f = 0; f < 4; ++f) b->Args({rows, f});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ListExchangeSort)->Apply(SortArgs);
BENCHMARK(BM_ListStableSort)->Apply(SortArgs);

}  // namespace
