// Blowfish single-block encryption beside OpenSSL's Blowfish on the same
// 16 MB, block by block with the same 16-byte key.
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstring>
#include <vector>

#include "basekit/foundation/codecs/blowfish.h"
#include "bench/side_by_side.h"

namespace {

constexpr size_t kBlowfishSize = 16u << 20;
constexpr unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void BM_BlowfishEncryptVsOpenSsl(benchmark::State& state) {
    std::vector<uint32_t> ours(kBlowfishSize / 4, 0x01234567u);
    std::vector<BF_LONG> peer(kBlowfishSize / 4, 0x01234567u);
    CBlowfish cipher;
    cipher.Init(kKey, sizeof kKey);
    BF_KEY key;
    // OpenSSL 3 marks its low-level Blowfish calls deprecated; they are the
    // peer measured here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BF_set_key(&key, sizeof kKey, kKey);
#pragma GCC diagnostic pop
    bench::SideBySide(
        state, kBlowfishSize,
        [&] {
            for (size_t i = 0; i < ours.size(); i += 2) cipher.Encrypt(&ours[i], &ours[i + 1]);
        },
        [&] {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            for (size_t i = 0; i < peer.size(); i += 2) BF_encrypt(&peer[i], &key);
#pragma GCC diagnostic pop
        });
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(peer.data());
}
BENCHMARK(BM_BlowfishEncryptVsOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
