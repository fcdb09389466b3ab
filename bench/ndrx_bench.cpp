// Throughput of the NDRX text form on a generated 10 MB resource file, and
// FindItem over a chunk of 10,000 items.
#include <benchmark/benchmark.h>

#include <string>

#include "basekit/foundation/formats/ndrx.h"

namespace {

// A resource file of about 10 MB: chunks of items with names, numbers,
// quoted texts, arrays, comments and blank lines.
const std::string& NdrxResourceText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(10'600'000);
        for (long chunk = 0; t.size() < 10'000'000; ++chunk) {
            t += "{ = Dialog" + std::to_string(chunk) + "\n";
            t += " ; controls of the dialog\n";
            for (int i = 0; i < 40; ++i) {
                const std::string n = std::to_string(i);
                t += " BUTTON_" + n + " = ID_BUTTON_" + n + ", 120, 48, 200, 32, TRUE\n";
                t += " TEXT_" + n + " = \"Welcome to the lobby, player " + n + "!\\n\"\t\t; shown first\n";
                t += " RECT_" + n + " = { 10, 20, 310, 220}, 0.75\n";
            }
            t += "\n}\n";
        }
        return t;
    }();
    return text;
}

void BM_NdrxImport(benchmark::State& state) {
    const std::string& text = NdrxResourceText();
    for (auto _ : state) {
        CNDRX n;
        if (!n.Import(text.c_str())) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(n.ItemExists());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// The first pass meets a cold heap; the minimum time measures the steady state.
BENCHMARK(BM_NdrxImport)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NdrxExport(benchmark::State& state) {
    CNDRX n;
    n.Import(NdrxResourceText().c_str());
    long size = 0;
    n.ExportSize(&size);
    std::string out(static_cast<size_t>(size) + 1, '\0');
    for (auto _ : state) {
        long written = 0;
        if (!n.Export(&out[0], size + 1, &written, false)) state.SkipWithError("export failed");
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_NdrxExport)->Unit(benchmark::kMillisecond);

void BM_NdrxFindItem(benchmark::State& state) {
    CNDRX n;
    for (long i = 0; i < 10000; ++i) n.NewItem(("Item" + std::to_string(i)).c_str(), KLONG, i, KEND);
    // Keywords spread over the chunk, each search starting where the last one ended.
    std::string keys[16];
    for (int k = 0; k < 16; ++k) keys[k] = "item" + std::to_string((k * 7919) % 10000);
    long k = 0;
    for (auto _ : state) {
        if (!n.FindItem(keys[k++ & 15].c_str())) state.SkipWithError("not found");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_NdrxFindItem);

} // namespace
