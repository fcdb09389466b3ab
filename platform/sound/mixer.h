#pragma once
// The software mixer behind the digital driver: voices of 16-bit PCM at
// any rate, mixed with volume, pan, a volume ramp, a one-pole low-pass
// filter and the master level into 8- or 16-bit output. Not locked: the
// driver's callers hold its lock.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/export.h"

namespace platform {
namespace sound {

struct PLATFORM_API Voice {
    std::vector<int16_t> pcm;  // interleaved
    int channels = 1;
    uint32_t rate = 0;
    uint32_t frames = 0;
    uint64_t pos = 0;  // 32.32 fixed point, in source frames
    uint32_t status = 2;
    int32_t loopCount = 1;  // 0 endless
    int32_t loopsDone = 0;
    float volume = 1.0f, pan = 0.5f;
    // Volume ramp (a multiplier): level goes from rampFrom to rampTo over rampFrames.
    bool rampInstalled = false;
    float rampLevel = 1.0f, rampFrom = 1.0f, rampTo = 1.0f, rampTimeMs = 0.0f;
    uint64_t rampFrames = 0, rampDone = 0;
    float cutoff = 0.0f;  // Hz; 0 = off
    float lpState[2] = {0, 0};
    bool ended = false;  // reached its end in the last render (callback due)

    void Load(std::vector<int16_t> samples, int ch, uint32_t rate);
    uint32_t TotalMs() const;
    uint32_t CurrentMs() const;
    void SetMs(int32_t ms);
    // Fraction of the ramp still to go.
    float RampAt() const;
    void StartRamp(uint32_t outRate);
};

class PLATFORM_API Mixer {
public:
    Mixer(uint32_t rate, int bits, int channels) : rate_(rate), bits_(bits), channels_(channels) {}
    uint32_t Rate() const { return rate_; }
    int Bits() const { return bits_; }
    int Channels() const { return channels_; }
    int FrameBytes() const { return bits_ / 8 * channels_; }
    float master = 1.0f;

    // Something else that sounds: adds frames stereo frames to acc (16-bit scale).
    using Extra = std::function<void(int32_t* acc, uint32_t frames)>;
    // Mixes frames output frames of the voices (and the extra sound) into
    // out; voices that finished get ended set.
    void Render(const std::vector<Voice*>& voices, void* out, uint32_t frames, const Extra& extra = {});

private:
    void MixVoice(Voice& v, uint32_t frames);
    uint32_t rate_;
    int bits_;
    int channels_;
    std::vector<int32_t> acc_;
};

} // namespace sound
} // namespace platform
