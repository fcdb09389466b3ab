// Blowfish single-block encryption beside OpenSSL's Blowfish on the same
// 16 MB, block by block with the same 16-byte key.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/blowfish.h"
#include "bench/side_by_side.h"

namespace {

constexpr size_t kSize = 16u << 20;
constexpr unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void BM_BlowfishEncryptVsOpenSsl(benchmark::State& state) {
    std::vector<uint32_t> ours(kSize / 4, 0x01234567u);
    std::vector<BF_LONG> peer(kSize / 4, 0x01234567u);
    CBlowfish cipher;
    cipher.Init(kKey, sizeof kKey);
    BF_KEY key;
    BF_set_key(&key, sizeof kKey, kKey);
    bench::SideBySide(
        state, kSize,
        [&] {
            for (size_t i = 0; i < ours.size(); i += 2) cipher.Encrypt(&ours[i], &ours[i + 1]);
        },
        [&] {
            for (size_t i = 0; i < peer.size(); i += 2) BF_encrypt(&peer[i], &key);
        });
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(peer.data());
}
BENCHMARK(BM_BlowfishEncryptVsOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
