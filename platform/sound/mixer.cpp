/*
 * Mixes voices of any sample rate into one 32-bit stereo sum and writes it in the output format.
 * Render clears the sum, lets MixVoice add each voice, then the extra source, and clips only at
 * the end. A voice's position is a 64-bit number with the frame in the upper half and the fraction
 * in the lower.
 */
#include "platform/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace sound {

// ch must not be 0. Position, loop count so far and filter memory start afresh, while volume, pan
// and ramp settings are kept.
void Voice::Load(std::vector<int16_t> samples, int ch, uint32_t r) {
    pcm = std::move(samples);
    channels = ch;
    rate = r;
    frames = static_cast<uint32_t>(pcm.size() / static_cast<size_t>(ch));
    pos = 0;
    status = 2;
    loopsDone = 0;
    lpState[0] = lpState[1] = 0;
    ended = false;
}

uint32_t Voice::TotalMs() const { return rate ? static_cast<uint32_t>(uint64_t(frames) * 1000 / rate) : 0; }

uint32_t Voice::CurrentMs() const { return rate ? static_cast<uint32_t>((pos >> 32) * 1000 / rate) : 0; }

void Voice::SetMs(int32_t ms) {
    // Times before the start or past the end are pulled to the nearest end.
    uint64_t f = ms <= 0 ? 0 : uint64_t(ms) * rate / 1000;
    if (f > frames) f = frames;
    pos = f << 32;
}

// The share of the ramp still to go: 25 of 100 frames done gives 0.75, a finished or missing ramp
// 0.
float Voice::RampAt() const {
    if (!rampInstalled || rampDone >= rampFrames) return 0.0f;
    return 1.0f - static_cast<float>(rampDone) / static_cast<float>(rampFrames);
}

void Voice::StartRamp(uint32_t outRate) {
    rampFrom = rampLevel;
    rampFrames = static_cast<uint64_t>(std::max(0.0f, rampTimeMs) * static_cast<float>(outRate) / 1000.0f);
    rampDone = 0;
    // MixVoice moves the level only while frames remain, so a ramp of no length must jump to its
    // target here.
    if (rampFrames == 0) rampLevel = rampTo;
}

void Mixer::MixVoice(Voice& v, uint32_t frames) {
    if (v.status != 4 || v.frames == 0 || v.rate == 0) return;
    // Voice frames per output frame: 22050 Hz into 44100 Hz advances by half a frame, 0x80000000.
    const uint64_t step = (uint64_t(v.rate) << 32) / rate_;
    float lpA = 0.0f;
    if (v.cutoff > 0.0f && v.cutoff < static_cast<float>(v.rate) / 2)
        lpA = 1.0f - std::exp(-2.0f * 3.14159265f * v.cutoff / static_cast<float>(rate_));
    for (uint32_t i = 0; i < frames; ++i) {
        uint64_t idx = v.pos >> 32;
        if (idx >= v.frames) {
            ++v.loopsDone;
            if (v.loopCount == 0 || v.loopsDone < v.loopCount) {
                // Subtracting the length instead of setting 0 keeps the fraction, so the loop
                // stays in time.
                v.pos -= uint64_t(v.frames) << 32;
                idx = v.pos >> 32;
            } else {
                v.status = 2;
                v.pos = uint64_t(v.frames) << 32;
                v.ended = true;
                return;
            }
        }
        const uint32_t frac = static_cast<uint32_t>(v.pos);
        float s[2] = {0.0f, 0.0f};
        for (int c = 0; c < v.channels; ++c) {
            const float a = v.pcm[idx * v.channels + c];
            if (frac == 0) {
                s[c] = a;
            } else {
                const uint64_t nextIdx = idx + 1 < v.frames ? idx + 1 : idx;
                const float b = v.pcm[nextIdx * v.channels + c];
                s[c] = a + (b - a) * (static_cast<float>(frac) / 4294967296.0f);
            }
            if (lpA > 0.0f) {
                v.lpState[c] += lpA * (s[c] - v.lpState[c]);
                s[c] = v.lpState[c];
            }
        }
        if (v.channels == 1) s[1] = s[0];
        if (v.rampInstalled && v.rampDone < v.rampFrames) {
            ++v.rampDone;
            v.rampLevel = v.rampFrom + (v.rampTo - v.rampFrom) * static_cast<float>(v.rampDone) /
                                           static_cast<float>(v.rampFrames);
        }
        const float gain = v.volume * master * (v.rampInstalled ? v.rampLevel : 1.0f);
        // Both sides are at full gain in the centre, 0.5. At 0.25 the left stays at 1 and the
        // right falls to 0.5.
        const float left = gain * std::min(1.0f, 2.0f * (1.0f - v.pan));
        const float right = gain * std::min(1.0f, 2.0f * v.pan);
        acc_[2 * i] += static_cast<int32_t>(std::lround(s[0] * left));
        acc_[2 * i + 1] += static_cast<int32_t>(std::lround(s[1] * right));
        v.pos += step;
    }
}

void Mixer::Render(const std::vector<Voice*>& voices, void* out, uint32_t frames, const Extra& extra) {
    acc_.assign(size_t(frames) * 2, 0);
    for (Voice* v : voices) MixVoice(*v, frames);
    if (extra) extra(acc_.data(), frames);
    uint8_t* o8 = static_cast<uint8_t*>(out);
    int16_t* o16 = static_cast<int16_t*>(out);
    for (uint32_t i = 0; i < frames; ++i) {
        int32_t l = std::clamp(acc_[2 * i], -32768, 32767);
        int32_t r = std::clamp(acc_[2 * i + 1], -32768, 32767);
        if (channels_ == 1) l = r = (l + r) / 2;
        for (int c = 0; c < channels_; ++c) {
            const int32_t v = c == 0 ? l : r;
            // 8-bit output is unsigned: -32768 becomes 0, silence 128 and 32767 becomes 255.
            if (bits_ == 16)
                o16[i * channels_ + c] = static_cast<int16_t>(v);
            else
                o8[i * channels_ + c] = static_cast<uint8_t>((v >> 8) + 128);
        }
    }
}

} // namespace sound
} // namespace platform
