// Unpacking of packed archives in MB/s of unpacked data: whole-archive
// extraction to disk and single files through the search table, for stored
// entries, LZSS (".zpk") and the block-sorting compressor (".wpk"). Each
// archive holds 32 files of 256 KB of varied text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "basekit/foundation/files/archive.h"

namespace {

namespace fs = std::filesystem;

// Builds three archives from the same generated text files, then times two ways of reading them
// back. The first benchmark to ask for the folder pays for creating it, outside its timed loop,
// and later ones reuse it. The benchmark argument is a Kind, which also indexes the name table, so
// the two must keep the same order. Both benchmarks report bytes from the fixed file count and
// size, 32 * 256 KB = 8 MB per iteration, which holds only because every source file is cut to
// exactly that size.
constexpr int kFiles = 32;
constexpr size_t kFileSize = 256 * 1024;

enum Kind { kStored, kLzss, kBlockSort };
const char* const kArchiveNames[] = {"stored.zpk", "lzss.zpk", "blocksort.wpk"};

// The folder with the three archives, made once and removed at exit.
const std::string& Folder() {
    // The string is allocated and never deleted, so it is still valid when the exit handler calls
    // Folder() for the path to remove.
    static const std::string* folder = [] {
        std::string templ = (fs::temp_directory_path() / "archive-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so templ holds the real folder name from
        // here on.
        if (!mkdtemp(templ.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        // A fixed seed gives the same text in every run, which keeps results comparable. It must
        // not be zero, because the xorshift step below would then yield zero for ever.
        uint32_t x = 2463534242u;
        for (int i = 0; i < kFiles; ++i) {
            std::string text;
            while (text.size() < kFileSize) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                text += "<bet table=\"" + std::to_string(x % 400) + "\" stake=\"" + std::to_string(x % 977) +
                        ".50\" player=\"p" + std::to_string(x % 10007) + "\"/>\n";
            }
            // The loop overshoots by part of a line; cutting it may split the last element but
            // gives the exact size that the byte rates rely on.
            text.resize(kFileSize);
            FILE* f = std::fopen((templ + "/file" + std::to_string(i) + ".xml").c_str(), "wb");
            // The result of fclose matters as well, since buffered bytes may fail to reach the
            // disk only then.
            if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
                std::abort();
        }
        for (int kind : {kStored, kLzss, kBlockSort}) {
            CArchive archive;
            if (!archive.OpenNew((templ + "/" + kArchiveNames[kind]).c_str())) std::abort();
            for (int i = 0; i < kFiles; ++i) {
                std::string source = templ + "/file" + std::to_string(i) + ".xml";
                std::string name = "data/file" + std::to_string(i) + ".xml";
                if (!archive.AddFile(source.c_str(), name.c_str(), kind != kStored, 0)) std::abort();
            }
        }
        return new std::string(templ);
    }();
    return *folder;
}

void BM_ExtractArchive(benchmark::State& state) {
    const std::string archive = Folder() + "/" + kArchiveNames[state.range(0)];
    const std::string target = Folder() + "/out";
    for (auto _ : state) {
        // A new extractor for each iteration, so its construction and destruction are timed too.
        // From the second iteration on, the target folder already holds the files.
        CArchive extractor;
        if (!extractor.ExtractArchive(archive.c_str(), target.c_str(), 0, 0, 0)) state.SkipWithError("failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
    state.SetLabel(kArchiveNames[state.range(0)]);
}
BENCHMARK(BM_ExtractArchive)->DenseRange(kStored, kBlockSort)->Unit(benchmark::kMillisecond);

void BM_GetFile(benchmark::State& state) {
    const std::string path = Folder() + "/" + kArchiveNames[state.range(0)];
    CArchive archive;
    // The table is built once before the loop, so only the lookups and the unpacking are timed.
    if (!archive.CreateSearchTable(path.c_str())) std::abort();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            // The entries were added in lower case ("data/file0.xml") and are asked for in upper
            // case, so the benchmark succeeds only if the search ignores case.
            std::string name = "DATA/FILE" + std::to_string(i) + ".XML";
            char* buffer = nullptr;
            long size = 0;
            if (!archive.GetFile(name.c_str(), &buffer, &size, false)) state.SkipWithError("failed");
            benchmark::DoNotOptimize(buffer);
            // The buffer belongs to the caller and is released with delete[]; this release is part
            // of the timed work.
            delete[] buffer;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
    state.SetLabel(kArchiveNames[state.range(0)]);
}
BENCHMARK(BM_GetFile)->DenseRange(kStored, kBlockSort)->Unit(benchmark::kMillisecond);

} // namespace
