// QuickLZ block compression and expansion in MB/s, beside LZ4 at its
// fastest level, on the same 100 MB of mixed data (text, repeats, noise),
// cut into blocks as the compressed sockets send them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/quicklz.h"
#ifdef CASINO_HAVE_LZ4
#include <lz4.h>
#endif

namespace {

// Builds one data set in memory and times each codec over it block by block, in separate
// benchmarks for compressing and expanding. The expanding ones prepare their compressed blocks
// before the timed loop, so only decoding is measured. QuickLZ is handed one state buffer from
// block to block, while the LZ4 calls take each block on its own.
constexpr size_t kTotal = 100u << 20;
// Must divide kTotal: 104,857,600 / 16,384 gives exactly 6,400 blocks. The loops pass a full block
// each time, so a remainder would be read past the end of the data.
constexpr size_t kQuickBlock = 16384;

const std::string& MixedData() {
    static const std::string data = [] {
        static const char* words[] = {"<table id=\"", "seat", "chips=", "1000", "</table>", "\n",
                                      "Login = \"", "blackjack", "roulette", " "};
        // The fixed seed gives the same bytes on each run, which keeps results comparable.
        std::mt19937 rng(12345);
        std::string s;
        s.reserve(kTotal);
        while (s.size() < kTotal) {
            switch (rng() % 3) {
            case 0:
                for (int i = 0; i < 200; ++i) s += words[rng() % 10];
                break;
            case 1:
                s.append(2000, static_cast<char>('a' + rng() % 26));
                break;
            default:
                for (int i = 0; i < 2000; ++i) s.push_back(static_cast<char>(rng()));
            }
        }
        // The last piece can overshoot kTotal; the cut keeps the number of blocks whole.
        s.resize(kTotal);
        return s;
    }();
    return data;
}

void BM_QuickLZCompress(benchmark::State& state) {
    const std::string& data = MixedData();
    std::vector<char> st(static_cast<size_t>(qlz_get_setting(1)));
    // QuickLZ can need up to 400 bytes more than the input when a block does not shrink, as with
    // the random bytes.
    std::vector<char> out(kQuickBlock + 400);
    for (auto _ : state) {
        std::fill(st.begin(), st.end(), 0);
        for (size_t pos = 0; pos < data.size(); pos += kQuickBlock)
            benchmark::DoNotOptimize(qlz_compress(data.data() + pos, out.data(), kQuickBlock, st.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_QuickLZCompress)->Unit(benchmark::kMillisecond);

void BM_QuickLZDecompress(benchmark::State& state) {
    const std::string& data = MixedData();
    std::vector<char> st(static_cast<size_t>(qlz_get_setting(1)));
    std::vector<std::vector<char>> blocks;
    for (size_t pos = 0; pos < data.size(); pos += kQuickBlock) {
        std::vector<char> b(kQuickBlock + 400);
        // The buffer starts at worst-case size and is then cut to the length the call returns.
        b.resize(qlz_compress(data.data() + pos, b.data(), kQuickBlock, st.data()));
        blocks.push_back(std::move(b));
    }
    std::vector<char> out(kQuickBlock);
    for (auto _ : state) {
        // The blocks were compressed in this order from a zeroed state, so each pass begins
        // decoding from one too.
        std::fill(st.begin(), st.end(), 0);
        for (const auto& b : blocks) benchmark::DoNotOptimize(qlz_decompress(b.data(), out.data(), st.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_QuickLZDecompress)->Unit(benchmark::kMillisecond);

#ifdef CASINO_HAVE_LZ4
void BM_LZ4FastCompress(benchmark::State& state) {
    const std::string& data = MixedData();
    std::vector<char> out(static_cast<size_t>(LZ4_compressBound(kQuickBlock)));
    for (auto _ : state) {
        for (size_t pos = 0; pos < data.size(); pos += kQuickBlock)
            benchmark::DoNotOptimize(
                LZ4_compress_default(data.data() + pos, out.data(), kQuickBlock, static_cast<int>(out.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LZ4FastCompress)->Unit(benchmark::kMillisecond);

void BM_LZ4Decompress(benchmark::State& state) {
    const std::string& data = MixedData();
    std::vector<std::vector<char>> blocks;
    for (size_t pos = 0; pos < data.size(); pos += kQuickBlock) {
        std::vector<char> b(static_cast<size_t>(LZ4_compressBound(kQuickBlock)));
        // The exact length must be kept, because an LZ4 block does not record it and the decoder
        // takes it from b.size().
        b.resize(static_cast<size_t>(
            LZ4_compress_default(data.data() + pos, b.data(), kQuickBlock, static_cast<int>(b.size()))));
        blocks.push_back(std::move(b));
    }
    std::vector<char> out(kQuickBlock);
    for (auto _ : state) {
        for (const auto& b : blocks)
            benchmark::DoNotOptimize(
                LZ4_decompress_safe(b.data(), out.data(), static_cast<int>(b.size()), kQuickBlock));
    }
    // Counts expanded bytes, not compressed ones, so the rates of both directions and both codecs
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LZ4Decompress)->Unit(benchmark::kMillisecond);
#endif

} // namespace
