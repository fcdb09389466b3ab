#pragma once
// A software synthesiser (a FluidSynth instance) that renders into the
// mixer: MIDI channel messages in, stereo sound out at the driver's rate.
// Instruments come from SoundFont or DLS files. Not locked: the driver's
// callers hold its lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/export.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace platform {
namespace sound {

class PLATFORM_API Synth {
public:
    // Null (with error) when FluidSynth cannot be loaded or started.
    static std::unique_ptr<Synth> Create(uint32_t rate, std::string& error);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // A SoundFont or DLS file; its id, or -1 with error.
    int LoadInstruments(const std::string& path, std::string& error);
    void UnloadInstruments(int id);
    // One channel message (status 0x80..0xEF).
    void Send(uint8_t status, uint8_t data1, uint8_t data2);
    void AllNotesOff();
    // Adds frames stereo frames, times gain, to acc (16-bit scale).
    void Mix(int32_t* acc, uint32_t frames, float gain);

private:
    Synth() = default;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    std::vector<float> left_, right_;
};

// The General MIDI SoundFont of the system, empty when none is installed.
PLATFORM_API std::string GeneralMidiSoundFont();

}  // namespace sound
}  // namespace platform
