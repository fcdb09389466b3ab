#pragma once
// The insides of the sound library's handles, shared by its parts (the
// digital driver and voices, the MIDI drivers and sequences).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sdlaudio.h"

namespace platform {

struct AilSample {
    AilDriver* driver = nullptr;
    sound::Voice voice;
    AILSAMPLECB eos = nullptr;
};

struct AilStream {
    AilDriver* driver = nullptr;
    std::unique_ptr<AilSample> sample;
    AILSTREAMCB callback = nullptr;
    intptr_t userData[8] = {};
};

struct AilDriver {
    std::recursive_mutex lock;
    sound::Mixer mixer;
    SDL_AudioDeviceID device = 0;
    std::vector<std::unique_ptr<AilSample>> samples;
    std::vector<std::unique_ptr<AilStream>> streams;
    std::vector<sound::Voice*> active;        // scratch of Render
    std::vector<AilMidiDriver*> midiDrivers;  // that render into this driver
    AilDriver(uint32_t rate, int bits, int channels) : mixer(rate, bits, channels) {}
};

namespace sound {

// The layer's last error, per thread.
void SetError(const std::string& e);
const std::string& LastError();

template <class F>
auto Locked(AilDriver* d, F f) {
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return f();
}

// Open digital drivers, the latest last (MIDI drivers render into it).
AilDriver* RegisterDriver(AilDriver* d);
void UnregisterDriver(AilDriver* d);
// The sequences of the driver's MIDI drivers, mixed into acc; then their
// end callbacks. Called with the driver's lock held.
void RenderMidi(AilDriver& d, int32_t* acc, uint32_t frames);
void RunMidiCallbacks(AilDriver& d);

}  // namespace sound
}  // namespace platform
