// Speed and ratio of the block-sorting compressor on 20 MB inputs, beside
// bzip2 -9 on the same data.
#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "bench/side_by_side.h"

namespace {

using ZzBytes = std::vector<uint8_t>;

enum ZzInput { kTextInput, kExecutableInput, kRandomInput, kZerosInput, kPeriodicInput, kInputCount };
const char* const kZzInputNames[] = {"text", "executable", "random", "zeros", "periodic"};

const ZzBytes& ZzData(int which) {
    static std::vector<ZzBytes> inputs = [] {
        const size_t n = ZZ_MAX_DATA_SIZE;
        std::vector<ZzBytes> all(kInputCount, ZzBytes(n));
        static const char text[] =
            "The Dealer shuffles the cards before every Round, and then the Players place their bets.\n"
            "  When a player has a pair, he may split it into two hands and play both of them.\n"
            "Insurance is offered when the Dealer shows an Ace; it pays two to one.\n";
        uint64_t x = 88172645463325252ull;
        auto rnd = [&x] {  // xorshift: no period inside 20 MB
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return static_cast<unsigned>(x >> 32);
        };
        // Text: sentences in a varying order with numbers, so it is not one period.
        std::string s;
        while (s.size() < n) {
            s.append(text + (rnd() % 3) * 30, 60);
            s += std::to_string(rnd() % 1000) + " chips\n";
        }
        std::memcpy(all[kTextInput].data(), s.data(), n);
        for (size_t i = 0; i < n; ++i) {
            unsigned r = rnd();
            all[kExecutableInput][i] = (i % 24 == 0) ? 0xE8 : (i % 24 == 3 || i % 24 == 4) ? 0 : uint8_t(r & 0x8F);
            all[kRandomInput][i] = uint8_t(r);
            all[kPeriodicInput][i] = "ab"[i & 1];
        }
        return all;
    }();
    return inputs[which];
}

void BM_ZzCompressVsBzip2(benchmark::State& state) {
    CZZip zip;
    const ZzBytes& data = ZzData(static_cast<int>(state.range(0)));
    ZzBytes buffer(data.size() + 32);
    long block = 0;
    std::vector<char> out(data.size() + data.size() / 100 + 600);
    unsigned int outLength = 0;
    bench::SideBySide(
        state, data.size(),
        [&] {
            std::memcpy(buffer.data(), data.data(), data.size());
            block = ZzCompressBufferBlock(buffer.data(), static_cast<unsigned long>(data.size()));
            if (block < 0) state.SkipWithError("compression failed");
        },
        [&] {
            outLength = static_cast<unsigned int>(out.size());
            if (BZ2_bzBuffToBuffCompress(out.data(), &outLength,
                                         const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                         static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
                state.SkipWithError("bzip2 failed");
        });
    state.counters["packed"] = static_cast<double>(block) / static_cast<double>(data.size());
    state.counters["peer_packed"] = static_cast<double>(outLength) / static_cast<double>(data.size());
    state.SetLabel(kZzInputNames[state.range(0)]);
}

// Expansion beside bzip2's on the same data cut to 1, 4 and 16 MB (and the
// largest block), so the cost per MB shows across block sizes.
void BM_ZzExpandVsBzip2(benchmark::State& state) {
    CZZip zip;
    const ZzBytes& all = ZzData(static_cast<int>(state.range(0)));
    const size_t size = std::min<size_t>(all.size(), static_cast<size_t>(state.range(1)) << 20);
    ZzBytes block(size + 32);
    std::memcpy(block.data(), all.data(), size);
    long length = ZzCompressBufferBlock(block.data(), static_cast<unsigned long>(size));
    std::vector<char> packed(size + size / 100 + 600);
    unsigned int packedLength = static_cast<unsigned int>(packed.size());
    BZ2_bzBuffToBuffCompress(packed.data(), &packedLength, const_cast<char*>(reinterpret_cast<const char*>(all.data())),
                             static_cast<unsigned int>(size), 9, 0, 0);
    ZzBytes buffer(size + 32);
    std::vector<char> out(size);
    bench::SideBySide(
        state, size,
        [&] {
            std::memcpy(buffer.data(), block.data(), static_cast<size_t>(length));
            if (ZzUnCompressBufferBlock(buffer.data(), static_cast<unsigned long>(length),
                                        static_cast<unsigned long>(buffer.size())) != static_cast<long>(size))
                state.SkipWithError("expansion failed");
        },
        [&] {
            unsigned int outLength = static_cast<unsigned int>(out.size());
            if (BZ2_bzBuffToBuffDecompress(out.data(), &outLength, packed.data(), packedLength, 0, 0) != BZ_OK)
                state.SkipWithError("bzip2 failed");
        });
    state.SetLabel(std::string(kZzInputNames[state.range(0)]) + " " + std::to_string(state.range(1)) + " MB");
}

// The payload a person installs: the program's libraries beside this
// benchmark (what the demo casino's main module ships), each file one
// block, expanded one after the other beside bzip2 expanding each file
// packed with -9.
void BM_ZzExpandLibrariesVsBzip2(benchmark::State& state) {
    CZZip zip;
    namespace fs = std::filesystem;
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    struct File {
        size_t size;
        ZzBytes block;
        std::vector<char> packed;
    };
    std::vector<File> files;
    size_t total = 0;
    for (const auto& item : fs::directory_iterator(folder)) {
        if (item.path().extension() != ".so" || !item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        ZzBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty() || data.size() > ZZ_MAX_DATA_SIZE) continue;
        File file{data.size(), data, std::vector<char>(data.size() + data.size() / 100 + 600)};
        file.block.resize(data.size() + 32);
        const long length = ZzCompressBufferBlock(file.block.data(), static_cast<unsigned long>(data.size()));
        if (length < 0) return state.SkipWithError("compression failed");
        file.block.resize(static_cast<size_t>(length));
        unsigned int packedLength = static_cast<unsigned int>(file.packed.size());
        BZ2_bzBuffToBuffCompress(file.packed.data(), &packedLength, reinterpret_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0);
        file.packed.resize(packedLength);
        total += data.size();
        files.push_back(std::move(file));
    }
    if (files.empty()) return state.SkipWithError("no libraries beside the benchmark");
    ZzBytes buffer;
    std::vector<char> out;
    bench::SideBySide(
        state, total,
        [&] {
            for (const File& file : files) {
                buffer.assign(file.block.begin(), file.block.end());
                buffer.resize(std::max(file.block.size(), file.size) + 32);
                if (ZzUnCompressBufferBlock(buffer.data(), static_cast<unsigned long>(file.block.size()),
                                            static_cast<unsigned long>(buffer.size())) != static_cast<long>(file.size))
                    state.SkipWithError("expansion failed");
            }
        },
        [&] {
            for (const File& file : files) {
                out.resize(file.size);
                unsigned int outLength = static_cast<unsigned int>(out.size());
                if (BZ2_bzBuffToBuffDecompress(out.data(), &outLength, const_cast<char*>(file.packed.data()),
                                               static_cast<unsigned int>(file.packed.size()), 0, 0) != BZ_OK)
                    state.SkipWithError("bzip2 failed");
            }
        });
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_ZzExpandLibrariesVsBzip2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

BENCHMARK(BM_ZzCompressVsBzip2)
    ->DenseRange(0, kInputCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_ZzExpandVsBzip2)
    ->ArgsProduct({{kTextInput, kExecutableInput, kRandomInput}, {1, 4, 16, 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
