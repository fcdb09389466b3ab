// Base64 encoding and decoding beside OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock on the same 16 MB of random bytes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/base64.h"
#include "bench/side_by_side.h"

namespace {

// Encodes and decodes one shared block of pseudo-random bytes with both libraries, handing each
// pair of operations to the side-by-side runner as two closures. Buffers and encoded texts are
// prepared before the runner starts. The size leaves a remainder of 1 when divided by 3, so the
// last group is padded, and the buffer sizes below allow for that.
constexpr size_t kSize = 16u << 20;

const std::vector<unsigned char>& Data() {
    static const std::vector<unsigned char> data = [] {
        // The fixed seed makes the input the same in every run.
        std::mt19937 rng(7);
        std::vector<unsigned char> d(kSize);
        for (auto& b : d) b = static_cast<unsigned char>(rng());
        return d;
    }();
    return data;
}

void BM_Base64EncodeVsOpenSsl(benchmark::State& state) {
    const auto& data = Data();
    std::string text;
    // 16777216 / 3 * 4 gives 22369620 characters for the whole groups; the 8 spare bytes take the
    // padded last group of 4 and the terminating zero that EVP_EncodeBlock writes.
    std::vector<unsigned char> peer(kSize / 3 * 4 + 8);
    bench::SideBySide(
        state, kSize, [&] { Base64::Encode(data.data(), kSize, text); },
        [&] { EVP_EncodeBlock(peer.data(), data.data(), static_cast<int>(kSize)); });
    benchmark::DoNotOptimize(text.data());
}
BENCHMARK(BM_Base64EncodeVsOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

// Both decode their own encoder's text: ours in lines of 76, OpenSSL's in
// one line.
void BM_Base64DecodeVsOpenSsl(benchmark::State& state) {
    const auto& data = Data();
    std::string text;
    Base64::Encode(data.data(), kSize, text);
    std::vector<unsigned char> peerText(kSize / 3 * 4 + 8);
    int peerLength = EVP_EncodeBlock(peerText.data(), data.data(), static_cast<int>(kSize));
    // EVP_DecodeBlock also writes bytes for the padding: 22369624 characters give 16777218 bytes,
    // 2 more than the data, hence the spare room.
    std::vector<unsigned char> out(kSize + 8);
    bench::SideBySide(
        state, kSize,
        [&] {
            unsigned int length = static_cast<unsigned int>(out.size());
            if (Base64::Decode(text, out.data(), length) != Base64::B64_OK) state.SkipWithError("decode failed");
        },
        [&] { EVP_DecodeBlock(out.data(), peerText.data(), peerLength); });
}
BENCHMARK(BM_Base64DecodeVsOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace
