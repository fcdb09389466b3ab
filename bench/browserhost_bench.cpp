// The browser host's copy of one 800 x 600 page picture into its bitmap,
// as every frame of a page does, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/side_by_side.h"
#include "lobbykit/browser/paintcopy.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

void BM_BrowserPaintCopy(benchmark::State& state) {
    std::vector<uint8_t> picture(kBytes, 0x5A), bitmap(kBytes), peer(kBytes);
    bench::SideBySide(
        state, kBytes,
        [&] {
            browser::CopyPicture(picture.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, bitmap.data(), kWidth,
                                 kHeight);
            benchmark::ClobberMemory();
        },
        [&] {
            std::memcpy(peer.data(), picture.data(), kBytes);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_BrowserPaintCopy);

} // namespace
