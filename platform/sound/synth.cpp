/*
 * Wraps one FluidSynth instance, calling it through the function table from LoadFluid. Create
 * builds the settings and then the synthesiser from them, Send translates raw MIDI bytes into
 * calls, and Mix renders the sound and adds it to the caller's buffer. Rendering advances the
 * synthesiser's time, so messages must be sent before the frames they should affect.
 */
#include "platform/sound/synth.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/sound/fluid.h"

namespace platform {
namespace sound {

std::string GeneralMidiSoundFont() {
    // The first readable file wins, so the order is the preference.
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
        if (access(path, R_OK) == 0) return path;
    return {};
}

std::unique_ptr<Synth> Synth::Create(uint32_t rate, std::string& error) {
    const FluidApi* f = LoadFluid();
    if (!f) {
        error = "midi: FluidSynth cannot be loaded";
        return nullptr;
    }
    // Owned from the start, so the early returns below free whatever was already made.
    std::unique_ptr<Synth> s(new Synth);
    s->settings_ = f->NewSettings();
    if (!s->settings_) {
        error = "midi: no synthesiser settings";
        return nullptr;
    }
    f->SetNum(s->settings_, "synth.sample-rate", rate);
    f->SetNum(s->settings_, "synth.gain", 0.5);
    // Plain, repeatable output: no effects, no threads of its own.
    f->SetInt(s->settings_, "synth.reverb.active", 0);
    f->SetInt(s->settings_, "synth.chorus.active", 0);
    f->SetInt(s->settings_, "synth.cpu-cores", 1);
    s->synth_ = f->NewSynth(s->settings_);
    if (!s->synth_) {
        error = "midi: the synthesiser does not start";
        return nullptr;
    }
    return s;
}

Synth::~Synth() {
    const FluidApi* f = LoadFluid();
    // The synthesiser was made from the settings and must go before them.
    if (synth_) f->DeleteSynth(synth_);
    if (settings_) f->DeleteSettings(settings_);
}

int Synth::LoadInstruments(const std::string& path, std::string& error) {
    const int id = LoadFluid()->SfLoad(synth_, path.c_str(), 1);
    if (id < 0) error = "midi: cannot load the instruments of " + path;
    return id < 0 ? -1 : id;
}

void Synth::UnloadInstruments(int id) { LoadFluid()->SfUnload(synth_, id, 1); }

void Synth::Send(uint8_t status, uint8_t data1, uint8_t data2) {
    const FluidApi* f = LoadFluid();
    const int ch = status & 0x0F;
    switch (status >> 4) {
    case 0x8: f->NoteOff(synth_, ch, data1); break;
    // A note-on with velocity 0 is a note-off by MIDI convention.
    case 0x9: data2 ? f->NoteOn(synth_, ch, data1, data2) : f->NoteOff(synth_, ch, data1); break;
    case 0xA: f->KeyPressure(synth_, ch, data1, data2); break;
    case 0xB: f->Cc(synth_, ch, data1, data2); break;
    case 0xC: f->ProgramChange(synth_, ch, data1); break;
    case 0xD: f->ChannelPressure(synth_, ch, data1); break;
    // Two 7-bit halves, low one first: 0 and 64 give 8192, the centre of the bend range.
    case 0xE: f->PitchBend(synth_, ch, data1 | data2 << 7); break;
    default: break;
    }
}

// Channel -1 means all channels.
void Synth::AllNotesOff() { LoadFluid()->AllNotesOff(synth_, -1); }

void Synth::Mix(int32_t* acc, uint32_t frames, float gain) {
    if (frames == 0) return;
    left_.assign(frames, 0.0f);
    right_.assign(frames, 0.0f);
    LoadFluid()->WriteFloat(synth_, static_cast<int>(frames), left_.data(), 0, 1, right_.data(), 0, 1);
    const float scale = 32767.0f * gain;
    for (uint32_t i = 0; i < frames; ++i) {
        // Clamping comes before the gain, so full scale at gain 0.5 adds 16384. The sum is not
        // limited here; the 32-bit buffer leaves room above the 16-bit range for other sounds.
        acc[2 * i] += static_cast<int32_t>(std::lround(std::clamp(left_[i], -1.0f, 1.0f) * scale));
        acc[2 * i + 1] += static_cast<int32_t>(std::lround(std::clamp(right_[i], -1.0f, 1.0f) * scale));
    }
}

}  // namespace sound
}  // namespace platform
