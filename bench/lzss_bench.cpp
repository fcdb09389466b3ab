// LZSS compression and expansion beside zlib (level 1, and uncompress) on
// 10 MB of XML text, of shared-library code and of random bytes, each pair
// measured in the same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "bench/side_by_side.h"
#ifdef CASINO_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Measures both directions of the codec on three inputs of equal size, chosen by the benchmark
// argument. Data builds the inputs once and hands out references, so their generation stays
// outside the timed lambdas. The compression benchmark also reports how far each side shrank the
// input. The expansion benchmark packs the input with both coders first and then times only the
// unpacking.
constexpr size_t kLzssSize = 10u << 20;

enum Input { kXml, kLibrary, kRandom };
// The benchmark argument indexes this array and the vector in Data directly, so the two orders
// must agree, and DenseRange(0, 2) must cover both.
const char* const kInputNames[] = {"xml", "library", "random"};

std::string Xml() {
    std::string s = "<?xml version=\"1.0\"?>\n<catalogue>\n";
    for (int i = 0; s.size() < kLzssSize; ++i) {
        s += " <game id=\"" + std::to_string(i) + "\" name=\"Table " + std::to_string(i % 97) + "\" type=\"" +
             std::to_string(i % 5) + "\" minbet=\"0." + std::to_string(i % 100) + "\" file=\"games/g" +
             std::to_string(i % 311) + ".zpk\"/>\n";
    }
    // The last element usually runs past the limit, so the text is cut to the exact size, possibly
    // in the middle of a tag.
    s.resize(kLzssSize);
    return s;
}

// Machine code and tables of the shared libraries this program runs on.
std::string Library() {
    std::string s;
    for (const char* path : {"/proc/self/exe", "/usr/lib/x86_64-linux-gnu/libcrypto.so.3",
                             "/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/lib/x86_64-linux-gnu/libc.so.6"}) {
        // A path that cannot be opened adds nothing, because its stream iterator is at the end at
        // once; the next path is then tried. If all of them together stay short, the loop below
        // repeats the start of the data: 4 MB grows to 8 MB and then to 10 MB.
        std::ifstream f(path, std::ios::binary);
        s.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        if (s.size() >= kLzssSize) break;
    }
    while (s.size() < kLzssSize) s += s.substr(0, kLzssSize - s.size());
    s.resize(kLzssSize);
    return s;
}

std::string Random() {
    // The fixed seed gives the same bytes in every run, so results can be compared.
    std::mt19937 rng(3);
    std::string s(kLzssSize, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

const std::string& Data(int which) {
    // All three inputs are built on the first call, whichever one is asked for, and live until the
    // program exits, which keeps the returned references valid.
    static const std::vector<std::string> inputs = {Xml(), Library(), Random()};
    return inputs[static_cast<size_t>(which)];
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

#ifdef CASINO_HAVE_ZLIB
void BM_LzssCompressVsZlib1(benchmark::State& state) {
    const std::string& data = Data(static_cast<int>(state.range(0)));
    // An eighth more than the input plus 16 bytes, 11,796,496 here, leaves room for input that
    // grows when packed, as random bytes do.
    std::vector<unsigned char> out(data.size() * 9 / 8 + 16);
    std::vector<unsigned char> peer(compressBound(data.size()));
    LZSS coder;
    unsigned long size = 0;
    uLongf peerSize = 0;
    bench::SideBySide(
        state, data.size(),
        [&] {
            // CompressBuf takes the input length in size and leaves the packed length there.
            // Without this reset the second pass would compress only as many bytes as the first
            // one produced.
            size = data.size();
            coder.CompressBuf(Bytes(data), size, out.data(), out.size(), true);
        },
        [&] {
            // compress2 reads the buffer's capacity from peerSize and overwrites it with the
            // packed length, so it too is set anew for each pass.
            peerSize = peer.size();
            compress2(peer.data(), &peerSize, Bytes(data), data.size(), 1);
        });
    state.counters["packed"] = static_cast<double>(size) / static_cast<double>(data.size());
    state.counters["peer_packed"] = static_cast<double>(peerSize) / static_cast<double>(data.size());
    state.SetLabel(kInputNames[state.range(0)]);
}
BENCHMARK(BM_LzssCompressVsZlib1)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LzssExpandVsZlib(benchmark::State& state) {
    const std::string& data = Data(static_cast<int>(state.range(0)));
    std::vector<unsigned char> packed(data.size() * 9 / 8 + 16);
    LZSS coder;
    // Holds the input length going into CompressBuf and the packed length afterwards, which is
    // what ExpandBuffer needs below.
    unsigned long size = data.size();
    coder.CompressBuf(Bytes(data), size, packed.data(), packed.size(), true);
    std::vector<unsigned char> peerPacked(compressBound(data.size()));
    uLongf peerSize = peerPacked.size();
    compress2(peerPacked.data(), &peerSize, Bytes(data), data.size(), 1);
    std::vector<unsigned char> out(data.size());
    bench::SideBySide(
        state, data.size(),
        [&] {
            // Goes in as the room in out and comes back as the expanded length. Comparing it with
            // the input size keeps a short expansion from being timed as a success.
            unsigned long capacity = out.size();
            if (!coder.ExpandBuffer(packed.data(), size, out.data(), capacity, true) || capacity != data.size())
                state.SkipWithError("expansion failed");
        },
        [&] {
            uLongf length = out.size();
            uncompress(out.data(), &length, peerPacked.data(), peerSize);
        });
    state.SetLabel(kInputNames[state.range(0)]);
}
BENCHMARK(BM_LzssExpandVsZlib)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
#endif

} // namespace
