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
#include "platform/export.h"

namespace platform {

struct PLATFORM_API AilSample {
    AilDriver* driver = nullptr;
    sound::Voice voice;
    AILSAMPLECB eos = nullptr;
};

struct PLATFORM_API AilStream {
    AilDriver* driver = nullptr;
    std::unique_ptr<AilSample> sample;
    AILSTREAMCB callback = nullptr;
    intptr_t userData[8] = {};
};

struct PLATFORM_API AilDriver {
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
PLATFORM_API void SetError(const std::string& e);
PLATFORM_API const std::string& LastError();

template <class F>
PLATFORM_API auto Locked(AilDriver* d, F f) {
    std::lock_guard<std::recursive_mutex> g(d->lock);
    return f();
}

// Open digital drivers, the latest last (MIDI drivers render into it).
PLATFORM_API AilDriver* RegisterDriver(AilDriver* d);
PLATFORM_API void UnregisterDriver(AilDriver* d);
// The sequences of the driver's MIDI drivers, mixed into acc; then their
// end callbacks. Called with the driver's lock held.
PLATFORM_API void RenderMidi(AilDriver& d, int32_t* acc, uint32_t frames);
PLATFORM_API void RunMidiCallbacks(AilDriver& d);

}  // namespace sound
}  // namespace platform
