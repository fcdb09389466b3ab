// Speed of the configuration store: reading a file of 2,000 chunks with
// ten items each (about 400 KB), and looking items up in a chunk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "wirekit/config/config.h"

namespace {

// A working folder of its own holding "bench.cfg".
void Prepare() {
    // The initialiser of a local static runs once per process, so both benchmarks share one file
    // and later calls return at once. The working directory stays changed afterwards.
    static bool done = [] {
        if (!glb) {
            glb = new SGlobals;
            sglb = new SSysGlobals;
            xThreadLocalData_GlobalInit();
            xThreadLocalData_LocalInit();
        }
        char dir[] = "/tmp/config-bench-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so dir has to be a writable array. After
        // chdir the relative name "bench.cfg" lands in the new folder.
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        std::string text = "%{ = Defaults\ntimeout = 30\nretries = 3\n}\n";
        for (int i = 0; i < 2000; ++i) {
            text += "{ = Server" + std::to_string(i) + ", <--Defaults-->\n";
            text += "\thost = \"host" + std::to_string(i) + ".example.org\" ; the address\n";
            // Ports follow the index: Server0 gets 1000 and Server1999 gets 2999.
            text += "\tport = " + std::to_string(1000 + i) + "\n\tweight = 0.5\n\tlimits = {1, 2, {3, 4}}\n";
            text += "\tenabled = yes\n\tname = server, " + std::to_string(i) + "\n\tmoney = 12.50\n\tq = 1\n}\n";
        }
        FILE* f = std::fopen("bench.cfg", "wb");
        if (!f) std::abort();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return true;
    }();
    (void)done;
}

void BM_ConfigLoad(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        // A new object for each pass puts construction, loading and destruction all into the
        // measured time.
        zr2::config::CConfigFile file;
        file.Load("bench");
        benchmark::DoNotOptimize(file.GetMainChunk());
    }
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond);

void BM_ConfigLookup(benchmark::State& state) {
    Prepare();
    zr2::config::CConfigFile file;
    file.Load("bench");
    // The last chunk written is fetched once, before the loop, so finding it is not timed.
    zr2::config::IChunk* server = file.GetMainChunk()->GetChunk("Server1999");
    for (auto _ : state) {
        std::string host;
        server->GetString(host, "host", 0);
        // No chunk in the file has an item "missing", so each pass times one lookup that finds its
        // item and one that does not.
        benchmark::DoNotOptimize(server->GetLong("port", 0) + server->GetULong("missing", 0, 1));
        benchmark::DoNotOptimize(host);
    }
}
BENCHMARK(BM_ConfigLookup);

} // namespace
