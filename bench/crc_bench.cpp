// CRC-32/BZIP2 speed: the foundation's file CRC beside Boost.CRC with the
// same parameters over a 200 MB file, and its buffer CRC beside zlib.
#include <benchmark/benchmark.h>
#include <boost/crc.hpp>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "basekit/foundation/files/fileutil.h"
#include "bench/side_by_side.h"
#ifdef CASINO_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// This is 209,715,200 bytes, a whole multiple of the 1 MiB block written below, so 200 writes fill
// the file exactly.
constexpr size_t kCrcFileSize = 200u * 1024u * 1024u;
// At this size the file divides into 1,024 full reads. The buffer benchmarks use multiples of it:
// 80 pieces are 16,384,000 bytes and 16 pieces are 3,276,800.
constexpr size_t kPiece = 204800;

using BoostCrc32Bzip2 = boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false, false>;

// One 200 MB file of pseudo-random bytes for the whole run.
const std::string& TestFile() {
    // Made on the first call and reused after that. Both file benchmarks call this before their
    // loops, so writing the file is never timed.
    static std::string path = [] {
        char templ[] = "/tmp/casino-crc-bench-XXXXXX";
        int fd = mkstemp(templ);
        if (fd < 0) return std::string();
        std::vector<unsigned char> block(1 << 20);
        // The seed must not be zero, because shifts and xors of zero give only zero. Being fixed,
        // it yields the same bytes in every run.
        uint32_t x = 2463534242u;
        for (auto& b : block) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<unsigned char>(x);
        }
        // The one random block is written again and again, so the generator has to fill only 1
        // MiB.
        for (size_t done = 0; done < kCrcFileSize; done += block.size()) {
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
        }
        close(fd);
        std::string made = templ;
        std::atexit([] { std::remove(TestFile().c_str()); });
        return made;
    }();
    return path;
}

void BM_xCalcFileCrc(benchmark::State& state) {
    const std::string& path = TestFile();
    unsigned long crc = 0;
    for (auto _ : state) {
        if (!xCalcFileCrc(path.c_str(), crc, kCrc32Polynomial)) state.SkipWithError("xCalcFileCrc failed");
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCrcFileSize));
}
BENCHMARK(BM_xCalcFileCrc)->Unit(benchmark::kMillisecond);

void BM_BoostCrcFile(benchmark::State& state) {
    const std::string& path = TestFile();
    // Allocated once outside the loop to keep the allocation out of the figures.
    std::vector<unsigned char> piece(kPiece);
    for (auto _ : state) {
        // A fresh object starts from the initial remainder; reusing one would carry the previous
        // pass into the next checksum.
        BoostCrc32Bzip2 crc;
        // Opening and closing belong to the timed work here, since xCalcFileCrc is likewise given
        // only a path.
        int fd = open(path.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = read(fd, piece.data(), piece.size())) > 0) crc.process_bytes(piece.data(), static_cast<size_t>(n));
        close(fd);
        benchmark::DoNotOptimize(crc.checksum());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCrcFileSize));
}
BENCHMARK(BM_BoostCrcFile)->Unit(benchmark::kMillisecond);

// The same over a buffer in memory, beside zlib's CRC-32 (another
// polynomial, the same work) and Boost.CRC with our parameters.
#ifdef CASINO_HAVE_ZLIB
void BM_CrcBufferVsZlib(benchmark::State& state) {
    std::vector<unsigned char> data(kPiece * 80);
    // Cheap bytes that vary: the product is shifted down by 13 and its low eight bits are kept, so
    // index 0 gives 0, index 1 gives 187 and index 2 gives 119.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    unsigned long ours = 0;
    uLong peer = 0;
    bench::SideBySide(
        state, data.size(), [&] { xCalcCRC(data.data(), data.size(), ours, 1, kCrc32Polynomial); },
        [&] { peer = crc32(0, data.data(), static_cast<uInt>(data.size())); });
    benchmark::DoNotOptimize(ours);
    benchmark::DoNotOptimize(peer);
}
BENCHMARK(BM_CrcBufferVsZlib)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
#endif

void BM_BoostCrc_Buffer(benchmark::State& state) {
    // One repeated byte value is enough, as the CRC handles every byte with the same steps
    // whatever its value.
    std::vector<unsigned char> data(kPiece * 16, 0x5A);
    for (auto _ : state) {
        BoostCrc32Bzip2 crc;
        crc.process_bytes(data.data(), data.size());
        benchmark::DoNotOptimize(crc.checksum());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_BoostCrc_Buffer);

} // namespace
