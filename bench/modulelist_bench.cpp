// Reading and writing a module list of 2,000 files, beside the bare NDRX
// import and export of the same text, so the handler's own share shows.
#include <benchmark/benchmark.h>

#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "common/update/modulehandler.h"

namespace {

// 20 modules of 100 files each, in the full form.
const std::string& ListText() {
    // Built on the first call and kept, so both benchmarks work on the identical text. As that
    // call comes from inside a timed loop, the first iteration bears the building too.
    static const std::string text = [] {
        std::string t;
        for (int m = 0; m < 20; ++m) {
            const std::string name = "Game" + std::to_string(m);
            t += " \n{ = module, " + name + "\n Description = \"The game " + name + "\"\n Classname = " + name +
                 "\n Mode = Normal\n MustDownload = FALSE\n  \n";
            for (int f = 0; f < 100; ++f) {
                // File 7 of module Game3 becomes games/Game3/file7.dll, and its packed name below
                // adds .wpk, so no two entries share a path.
                const std::string file = "games/" + name + "/file" + std::to_string(f) + ".dll";
                t += " File = TRUE, " + file + ", TRUE, 4200735401, TRUE, 188416, TRUE, " + file +
                     ".wpk, TRUE, 678932189, TRUE, 74308\n";
            }
            t += "}\n";
        }
        t += "restartfile = db.dll, db.dll_, TRUE\n{ = FileFtps\n}\n{ = Delta\n}\n";
        return t;
    }();
    return text;
}

std::string Export(CNDRX& n) {
    long size = 0;
    // The size is asked for first, then the buffer gets one byte more, and that larger figure is
    // passed to Export as its room.
    n.ExportSize(&size);
    std::string out(static_cast<size_t>(size) + 1, '\0');
    n.Export(&out[0], size + 1, &size, false);
    return out;
}

void BM_ModuleListNdrxOnly(benchmark::State& state) {
    for (auto _ : state) {
        // A new object for each pass keeps the lists from adding up. Its import and export are the
        // baseline to subtract from the benchmark below.
        CNDRX n;
        if (!n.Import(ListText().c_str())) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(Export(n));
    }
}
BENCHMARK(BM_ModuleListNdrxOnly)->Unit(benchmark::kMillisecond);

void BM_ModuleListReadWrite(benchmark::State& state) {
    for (auto _ : state) {
        CNDRX in;
        if (!in.Import(ListText().c_str())) state.SkipWithError("import failed");
        // Sits between two NDRX objects: the text is imported into one, read into the handler,
        // written to the other and exported. Reading must come before writing, as a new handler
        // has no modules of its own to write.
        CFVModuleHandler handler;
        if (!handler.ReadModuleList(in, 1, 1)) state.SkipWithError("read failed");
        CNDRX out;
        if (!handler.WriteModuleList(out, 1)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(Export(out));
    }
}
BENCHMARK(BM_ModuleListReadWrite)->Unit(benchmark::kMillisecond);

} // namespace
