/*
 * Fills a table of SDL audio functions from the shared library at run time. The first call of
 * LoadSdlAudio does the work, and later calls get the same answer, a failure included.
 */
#include "platform/sound/sdlaudio.h"

#include "platform/systemlib.h"

namespace platform {
namespace sound {
namespace {

const SdlAudio* Load() {
    // Kept loaded: SDL cannot be unloaded while its audio thread may run.
    void* lib = OpenSystemLibrary("libSDL2-2.0.so.0");
    if (!lib) return nullptr;
    static SdlAudio sdl;
    // The chain stops at the first missing name, so a partly filled table is never handed out.
    const bool ok = ResolveSystemFunction(lib, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                    ResolveSystemFunction(lib, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                    ResolveSystemFunction(lib, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                    ResolveSystemFunction(lib, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                    ResolveSystemFunction(lib, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                    ResolveSystemFunction(lib, "SDL_GetError", sdl.GetError);
    return ok ? &sdl : nullptr;
}

}  // namespace

const SdlAudio* LoadSdlAudio() {
    static const SdlAudio* const sdl = Load();
    return sdl;
}

}  // namespace sound
}  // namespace platform
