#include "platform/sound/sdlaudio.h"

#include <dlfcn.h>

#include "platform/sound/systemlib.h"

namespace platform {
namespace sound {
namespace {

const SdlAudio* Load() {
    // Kept loaded: SDL cannot be unloaded while its audio thread may run.
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static SdlAudio sdl;
    const bool ok = Resolve(lib, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                    Resolve(lib, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                    Resolve(lib, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                    Resolve(lib, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                    Resolve(lib, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                    Resolve(lib, "SDL_GetError", sdl.GetError);
    return ok ? &sdl : nullptr;
}

} // namespace

const SdlAudio* LoadSdlAudio() {
    static const SdlAudio* const sdl = Load();
    return sdl;
}

} // namespace sound
} // namespace platform
