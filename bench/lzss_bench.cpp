// LZSS compression and expansion in MB/s on a 10 MB XML text, beside zlib
// at level 1 (gzip -1).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#ifdef CASINO_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

const std::string& Xml() {
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\"?>\n<catalogue>\n";
        for (int i = 0; s.size() < (10u << 20); ++i) {
            s += " <game id=\"" + std::to_string(i) + "\" name=\"Table " + std::to_string(i % 97) +
                 "\" type=\"" + std::to_string(i % 5) + "\" minbet=\"0." + std::to_string(i % 100) +
                 "\" file=\"games/g" + std::to_string(i % 311) + ".zpk\"/>\n";
        }
        return s + "</catalogue>\n";
    }();
    return text;
}

void BM_LzssCompress(benchmark::State& state) {
    const std::string& xml = Xml();
    std::vector<unsigned char> out(xml.size() * 9 / 8 + 16);
    LZSS coder;
    for (auto _ : state) {
        unsigned long size = xml.size();
        coder.CompressBuf(reinterpret_cast<const unsigned char*>(xml.data()), size, out.data(), out.size(), true);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_LzssCompress)->Unit(benchmark::kMillisecond);

void BM_LzssExpand(benchmark::State& state) {
    const std::string& xml = Xml();
    std::vector<unsigned char> packed(xml.size() * 9 / 8 + 16);
    LZSS coder;
    unsigned long size = xml.size();
    coder.CompressBuf(reinterpret_cast<const unsigned char*>(xml.data()), size, packed.data(), packed.size(), true);
    std::vector<unsigned char> out(xml.size());
    for (auto _ : state) {
        unsigned long cap = out.size();
        coder.ExpandBuffer(packed.data(), size, out.data(), cap, true);
        benchmark::DoNotOptimize(cap);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_LzssExpand)->Unit(benchmark::kMillisecond);

#ifdef CASINO_HAVE_ZLIB
void BM_ZlibLevel1(benchmark::State& state) {
    const std::string& xml = Xml();
    std::vector<unsigned char> out(compressBound(xml.size()));
    for (auto _ : state) {
        uLongf size = out.size();
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(xml.data()), xml.size(), 1);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ZlibLevel1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
