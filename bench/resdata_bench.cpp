// Loading a resource set: a main file whose "Defines" and "Strings" chunks
// include 40 files of 100 entries each (about 300 KB after expansion).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "basekit/resources/stringlist.h"
#include "basekit/resources/resdata.h"

namespace {

// Writes a set of small resource files into a scratch folder, then times loading the main file
// into a fresh CResData in each iteration. The file names are relative, so ResourceSet makes its
// folder the working directory and must live as long as the loads run. The shared string list is
// cleared once after the loop, not between loads.
constexpr int kResourceFiles = 40;
constexpr int kResourceEntries = 100;

void WriteResourceFile(const std::string& name, const std::string& content) {
    FILE* f = std::fopen(name.c_str(), "wb");
    // A failed open stops the test before f is used. The close is checked too, because buffered
    // bytes may fail to reach the disk only then.
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) {
        std::abort();
    }
}

// A scratch folder holding the set, entered for the benchmark's run.
class ResourceSet {
public:
    ResourceSet() {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char templ[] = "/tmp/resdata-bench-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        dir_ = templ;
        char cwd[4096];
        old_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
        if (chdir(dir_.c_str()) != 0) std::abort();
        std::string defineIncludes;
        std::string stringIncludes;
        for (int f = 0; f < kResourceFiles; ++f) {
            const std::string n = std::to_string(f);
            std::string defines;
            std::string strings;
            for (int e = 0; e < kResourceEntries; ++e) {
                // Numbers run on across files, so none repeats: file 3, entry 7 gives 307, and the
                // last is 3999.
                const std::string id = std::to_string(f * kResourceEntries + e);
                defines += " IDC_CONTROL_" + id + " = " + id + "\n";
                strings += " TXT_KEY_" + id + " = " + id + ", \"The text number " + id + " of the set\"\n";
            }
            WriteResourceFile("defines" + n + ".xrs", defines);
            WriteResourceFile("strings" + n + ".xrs", strings);
            defineIncludes += "#INCLUDE[defines" + n + ".xrs]\n";
            stringIncludes += "#INCLUDE[strings" + n + ".xrs]\n";
        }
        const std::string main = "{ = Defines\n" + defineIncludes + "}\n{ = Strings\n" + stringIncludes + "}\n";
        WriteResourceFile("main.xrs", main);
    }
    ~ResourceSet() {
        // Leaves the folder before deleting it.
        if (chdir(old_.c_str()) != 0) std::abort();
        std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
    std::string old_;
};

void BM_ResourceSetLoad(benchmark::State& state) {
    ResourceSet set;
    for (auto _ : state) {
        CResData resources;
        if (!resources.Load("main.xrs")) state.SkipWithError("the set did not load");
        // 100 is the number of the first entry in strings1.xrs, the second included file.
        benchmark::DoNotOptimize(resources.GetResString(kResourceEntries));
    }
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    // The 2 counts a define and a string per entry: 8,000 items a load.
    state.SetItemsProcessed(state.iterations() * kResourceFiles * kResourceEntries * 2);
}
BENCHMARK(BM_ResourceSetLoad)->Unit(benchmark::kMillisecond);

} // namespace
