#include "platform/sound/fluid.h"

#include <dlfcn.h>

#include "platform/sound/systemlib.h"

namespace platform {
namespace sound {
namespace {

// FluidSynth's messages would go to stderr: the layer reports through its
// own errors instead.
void Quiet(int, const char*, void*) {}

const FluidApi* Load() {
    // Kept loaded, as SDL is: its threads may outlive a driver.
    void* lib = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static FluidApi f;
    const bool ok =
        Resolve(lib, "new_fluid_settings", f.NewSettings) && Resolve(lib, "delete_fluid_settings", f.DeleteSettings) &&
        Resolve(lib, "fluid_settings_setnum", f.SetNum) && Resolve(lib, "fluid_settings_setint", f.SetInt) &&
        Resolve(lib, "new_fluid_synth", f.NewSynth) && Resolve(lib, "delete_fluid_synth", f.DeleteSynth) &&
        Resolve(lib, "fluid_synth_sfload", f.SfLoad) && Resolve(lib, "fluid_synth_sfunload", f.SfUnload) &&
        Resolve(lib, "fluid_synth_noteon", f.NoteOn) && Resolve(lib, "fluid_synth_noteoff", f.NoteOff) &&
        Resolve(lib, "fluid_synth_cc", f.Cc) && Resolve(lib, "fluid_synth_pitch_bend", f.PitchBend) &&
        Resolve(lib, "fluid_synth_program_change", f.ProgramChange) &&
        Resolve(lib, "fluid_synth_channel_pressure", f.ChannelPressure) &&
        Resolve(lib, "fluid_synth_key_pressure", f.KeyPressure) &&
        Resolve(lib, "fluid_synth_all_notes_off", f.AllNotesOff) &&
        Resolve(lib, "fluid_synth_all_sounds_off", f.AllSoundsOff) &&
        Resolve(lib, "fluid_synth_system_reset", f.SystemReset) &&
        Resolve(lib, "fluid_synth_write_float", f.WriteFloat) &&
        Resolve(lib, "fluid_set_log_function", f.SetLogFunction);
    if (!ok) return nullptr;
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) f.SetLogFunction(level, Quiet, nullptr);
    return &f;
}

}  // namespace

const FluidApi* LoadFluid() {
    static const FluidApi* const fluid = Load();
    return fluid;
}

}  // namespace sound
}  // namespace platform
