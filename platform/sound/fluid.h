#pragma once
// FluidSynth's functions, loaded from the system's library the first time a
// MIDI driver opens (it pulls in SDL and the sound servers, which programs
// without music never load).
#include <fluidsynth.h>

#include "platform/export.h"

namespace platform {
namespace sound {

struct PLATFORM_API FluidApi {
    fluid_settings_t* (*NewSettings)();
    void (*DeleteSettings)(fluid_settings_t*);
    int (*SetNum)(fluid_settings_t*, const char*, double);
    int (*SetInt)(fluid_settings_t*, const char*, int);
    fluid_synth_t* (*NewSynth)(fluid_settings_t*);
    void (*DeleteSynth)(fluid_synth_t*);
    int (*SfLoad)(fluid_synth_t*, const char*, int);
    int (*SfUnload)(fluid_synth_t*, int, int);
    int (*NoteOn)(fluid_synth_t*, int, int, int);
    int (*NoteOff)(fluid_synth_t*, int, int);
    int (*Cc)(fluid_synth_t*, int, int, int);
    int (*PitchBend)(fluid_synth_t*, int, int);
    int (*ProgramChange)(fluid_synth_t*, int, int);
    int (*ChannelPressure)(fluid_synth_t*, int, int);
    int (*KeyPressure)(fluid_synth_t*, int, int, int);
    int (*AllNotesOff)(fluid_synth_t*, int);
    int (*AllSoundsOff)(fluid_synth_t*, int);
    int (*SystemReset)(fluid_synth_t*);
    int (*WriteFloat)(fluid_synth_t*, int, void*, int, int, void*, int, int);
    fluid_log_function_t (*SetLogFunction)(int, fluid_log_function_t, void*);
};

// Null when FluidSynth cannot be loaded.
PLATFORM_API const FluidApi* LoadFluid();

}  // namespace sound
}  // namespace platform
