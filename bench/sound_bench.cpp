// The sound library: mixing ten voices per second of output beside SDL's
// own mixing routine and the memcpy limit; MP3 decoding beside mpg123 alone.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/sound/ailtest.h"

using namespace platform;

namespace {

// Rate of the voices and of the driver alike, and so also the number of frames in one second.
constexpr uint32_t kMixRate = 44100;

// Builds a complete 16-bit PCM WAV file in memory. The samples are copied as they lie in memory,
// so the host must be little-endian.
std::string Wave(const std::vector<int16_t>& s, int channels) {
    // Writes the low n bytes of v, lowest first: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
    auto le = [](uint32_t v, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r.push_back(static_cast<char>(v >> (8 * i)));
        return r;
    };
    std::string data(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    std::string fmt =
        le(1, 2) + le(channels, 2) + le(kMixRate, 4) + le(kMixRate * 2 * channels, 4) + le(2 * channels, 2) + le(16, 2);
    // The RIFF size leaves out its own 8-byte header: one second of stereo is 176400 data bytes,
    // the body is 176436 and the whole file 176444.
    std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

// The same sine goes to left and right, with the pitch rising by voice: about 70 Hz for voice 0
// and 702 Hz for voice 9. At a peak of 3000, ten voices at full level add up to at most 30000,
// below the 16-bit limit of 32767.
std::vector<int16_t> Tone(int voice, size_t frames) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(3000 * std::sin(0.01 * (voice + 1) * static_cast<double>(i)));
    return s;
}

// One second of output from ten endless stereo voices at different levels.
void BM_MixTenVoices(benchmark::State& state) {
    // Switched on before the driver opens, and off again at the end because later benchmarks run
    // in the same process.
    ail_test::SetOffline(true);
    HDIGDRIVER dig = AIL_open_digital_driver(kMixRate, 16, 2, 0);
    std::vector<void*> images;
    for (int v = 0; v < 10; ++v) {
        const std::string w = Wave(Tone(v, kMixRate), 2);
        void* img = AIL_mem_alloc_lock(static_cast<uint32_t>(w.size()));
        std::memcpy(img, w.data(), w.size());
        images.push_back(img);
        HSAMPLE s = AIL_allocate_sample_handle(dig);
        AIL_set_sample_file(s, img, 0);
        // A count of 0 loops without end. Each voice holds just one second, so without it the
        // second iteration would have nothing left to mix.
        AIL_set_sample_loop_count(s, 0);
        // Levels run from 0.1 to 1.0 and pans from 0.0 to 0.9 across the ten voices.
        AIL_set_sample_volume_pan(s, 0.1f * (v + 1), 0.1f * v);
        AIL_start_sample(s);
    }
    std::vector<int16_t> out(kMixRate * 2);
    for (auto _ : state) {
        // The length is in frames: 44100 frames fill the 88200 samples of out.
        ail_test::Render(dig, out.data(), kMixRate);
        benchmark::DoNotOptimize(out.data());
    }
    // The driver closes before the images are freed, so they stay in place for as long as it could
    // read them.
    AIL_close_digital_driver(dig);
    for (void* i : images) AIL_mem_free_lock(i);
    ail_test::SetOffline(false);
}
BENCHMARK(BM_MixTenVoices)->Unit(benchmark::kMillisecond);

// SDL's mixing routine adding the same ten voices (no pan or resampling).
void BM_SdlMixTenVoices(benchmark::State& state) {
    std::vector<std::vector<int16_t>> voices;
    for (int v = 0; v < 10; ++v) voices.push_back(Tone(v, kMixRate));
    std::vector<int16_t> out(kMixRate * 2);
    for (auto _ : state) {
        // SDL adds into the destination, so without clearing it each iteration would pile onto the
        // last until the samples saturate.
        std::memset(out.data(), 0, out.size() * 2);
        // The volume is out of 128, so steps of 13 come close to tenths: voice 4 gets 65, about
        // 0.51.
        for (int v = 0; v < 10; ++v)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(voices[v].data()),
                               AUDIO_S16SYS, static_cast<Uint32>(out.size() * 2), 13 * (v + 1));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SdlMixTenVoices)->Unit(benchmark::kMillisecond);

// The floor: copying ten voices' worth of bytes.
void BM_MemcpyTenVoices(benchmark::State& state) {
    std::vector<int16_t> in(kMixRate * 2, 1), out(kMixRate * 2);
    for (auto _ : state) {
        // Ten copies of 176400 bytes, 1764000 per iteration.
        for (int v = 0; v < 10; ++v) std::memcpy(out.data(), in.data(), in.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MemcpyTenVoices)->Unit(benchmark::kMillisecond);

// The path starts at the source folder, so the working folder does not matter. A file that cannot
// be opened gives an empty string.
std::string Mp3() {
    std::ifstream f(std::string(CASINO_SOURCE_DIR) + "/tests/platform/sound/fixtures/sine440.mp3", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void BM_Mp3Decode(benchmark::State& state) {
    const std::string mp3 = Mp3();
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t size = 0;
        AIL_decompress_ASI(mp3.data(), static_cast<uint32_t>(mp3.size()), ".mp3", &out, &size, nullptr);
        // The decoder allocates the output, so each iteration frees it, and that is measured too.
        AIL_mem_free_lock(out);
    }
}
BENCHMARK(BM_Mp3Decode)->Unit(benchmark::kMicrosecond);

void BM_Mpg123Alone(benchmark::State& state) {
    const std::string mp3 = Mp3();
    // Library set-up is done once, outside the timing; creating and deleting the handle is inside
    // it.
    mpg123_init();
    std::vector<unsigned char> buf(1 << 16);
    for (auto _ : state) {
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_open_feed(mh);
        // The whole file is fed at once, so the loop below needs no further input.
        mpg123_feed(mh, reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size());
        size_t done = 0;
        int r;
        // The first read reports the new format rather than an end, so it must not stop the loop.
        // Once the fed data is used up, mpg123 asks for more and the loop ends. Each read
        // overwrites buf, so the decoded sound is not kept.
        do {
            r = mpg123_read(mh, buf.data(), buf.size(), &done);
        } while (r == MPG123_OK || r == MPG123_NEW_FORMAT);
        mpg123_delete(mh);
    }
}
BENCHMARK(BM_Mpg123Alone)->Unit(benchmark::kMicrosecond);

} // namespace
