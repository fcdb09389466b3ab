// The fast block copy against the C library's memcpy on one 800x600 screen
// of 32-bit pixels; the start-up routes large copies to the faster one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "basekit/foundation/containers/fastmem.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

constexpr size_t kScreenBytes = 800 * 600 * 4;

template <typename Copy>
void RunCopy(benchmark::State& state, Copy copy) {
    std::vector<unsigned char> from(kScreenBytes, 0x5A);
    std::vector<unsigned char> to(kScreenBytes);
    for (auto _ : state) {
        copy(to.data(), from.data(), kScreenBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kScreenBytes));
}

void BM_ScreenCopy_memcpySSE(benchmark::State& state) {
    RunCopy(state, [](void* t, const void* f, size_t n) {
        CFastMem::memcpySSE(t, f, static_cast<unsigned int>(n));
    });
}
BENCHMARK(BM_ScreenCopy_memcpySSE);

void BM_ScreenCopy_memcpy(benchmark::State& state) {
    RunCopy(state, [](void* t, const void* f, size_t n) { std::memcpy(t, f, n); });
}
BENCHMARK(BM_ScreenCopy_memcpy);

void BM_ScreenCopy_xMemcpy(benchmark::State& state) {
    RunCopy(state, [](void* t, const void* f, size_t n) { xMemcpy(t, f, n); });
}
BENCHMARK(BM_ScreenCopy_xMemcpy);

} // namespace
