#pragma once
// RIFF WAVE images: parsing with every size checked against the buffer,
// IMA ADPCM decoding and writing of 16-bit PCM images.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {
namespace sound {

// Decoded PCM is capped at this many bytes.
constexpr uint64_t kMaxPcmBytes = 256ull << 20;
constexpr uint32_t kMinRate = 4000;
constexpr uint32_t kMaxRate = 192000;

struct PLATFORM_API WaveInfo {
    int format = 0;  // 1 PCM, 17 IMA ADPCM
    int channels = 0;
    uint32_t rate = 0;
    int bits = 0;
    uint32_t blockAlign = 0;
    const uint8_t* data = nullptr;
    uint32_t dataLen = 0;
    uint32_t frames = 0;
};

// False with the reason in error for anything but a sound PCM (8 or 16
// bits) or IMA ADPCM wave of 1 or 2 channels at 4,000 to 192,000 Hz.
PLATFORM_API bool ParseWave(const uint8_t* image, uint32_t size, WaveInfo& info, std::string& error);

// The format tag of the "fmt " chunk, or -1 when the image is not a wave.
PLATFORM_API int WaveFormatTag(const uint8_t* image, uint32_t size);

// Frames of one ADPCM block of that size and channel count (0 when invalid).
PLATFORM_API uint32_t AdpcmFramesPerBlock(uint32_t blockAlign, int channels);
PLATFORM_API bool DecodeImaAdpcm(const WaveInfo& info, std::vector<int16_t>& pcm, std::string& error);

// A 16-bit PCM wave image in a block of AIL_mem_alloc_lock; null when out of memory.
PLATFORM_API void* MakeWaveImage(const int16_t* pcm, uint32_t frames, int channels, uint32_t rate, uint32_t* size);

} // namespace sound
} // namespace platform
