/*
 * Loads FluidSynth at run time and fills a table of function pointers to call it through.
 * LoadFluid runs Load on its first call and gives every caller that same result. The library is
 * never closed here, so the pointers in the table stay usable.
 */
#include "platform/sound/fluid.h"

#include "platform/systemlib.h"

namespace platform {
namespace sound {
namespace {

// FluidSynth's messages would go to stderr: the layer reports through its
// own errors instead.
void Quiet(int, const char*, void*) {}

const FluidApi* Load() {
    // Kept loaded, as SDL is: its threads may outlive a driver.
    void* lib = OpenSystemLibrary("libfluidsynth.so.3");
    if (!lib) return nullptr;
    // Static because its address is returned and must outlive the call.
    static FluidApi f;
    // Stops at the first function that is missing. A partly filled table is never handed out, so
    // users need to test only the table pointer, not each entry.
    const bool ok = ResolveSystemFunction(lib, "new_fluid_settings", f.NewSettings) &&
                    ResolveSystemFunction(lib, "delete_fluid_settings", f.DeleteSettings) &&
                    ResolveSystemFunction(lib, "fluid_settings_setnum", f.SetNum) &&
                    ResolveSystemFunction(lib, "fluid_settings_setint", f.SetInt) &&
                    ResolveSystemFunction(lib, "new_fluid_synth", f.NewSynth) &&
                    ResolveSystemFunction(lib, "delete_fluid_synth", f.DeleteSynth) &&
                    ResolveSystemFunction(lib, "fluid_synth_sfload", f.SfLoad) &&
                    ResolveSystemFunction(lib, "fluid_synth_sfunload", f.SfUnload) &&
                    ResolveSystemFunction(lib, "fluid_synth_noteon", f.NoteOn) &&
                    ResolveSystemFunction(lib, "fluid_synth_noteoff", f.NoteOff) &&
                    ResolveSystemFunction(lib, "fluid_synth_cc", f.Cc) &&
                    ResolveSystemFunction(lib, "fluid_synth_pitch_bend", f.PitchBend) &&
                    ResolveSystemFunction(lib, "fluid_synth_program_change", f.ProgramChange) &&
                    ResolveSystemFunction(lib, "fluid_synth_channel_pressure", f.ChannelPressure) &&
                    ResolveSystemFunction(lib, "fluid_synth_key_pressure", f.KeyPressure) &&
                    ResolveSystemFunction(lib, "fluid_synth_all_notes_off", f.AllNotesOff) &&
                    ResolveSystemFunction(lib, "fluid_synth_all_sounds_off", f.AllSoundsOff) &&
                    ResolveSystemFunction(lib, "fluid_synth_system_reset", f.SystemReset) &&
                    ResolveSystemFunction(lib, "fluid_synth_write_float", f.WriteFloat) &&
                    ResolveSystemFunction(lib, "fluid_set_log_function", f.SetLogFunction);
    if (!ok) return nullptr;
    // FluidSynth keeps a separate log function for each level, so all of them have to be replaced.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) f.SetLogFunction(level, Quiet, nullptr);
    return &f;
}

}  // namespace

const FluidApi* LoadFluid() {
    // The language runs this once, even with several threads calling. A failure is kept as well:
    // null stays null until the program ends.
    static const FluidApi* const fluid = Load();
    return fluid;
}

}  // namespace sound
}  // namespace platform
