#pragma once
// SDL's audio functions, loaded from the system's SDL2 library the first
// time an output driver opens, so that programs without sound never load
// SDL and the sound servers it pulls in.
#include <SDL.h>

#include "platform/export.h"

namespace platform {
namespace sound {

struct PLATFORM_API SdlAudio {
    int (*InitSubSystem)(Uint32);
    void (*QuitSubSystem)(Uint32);
    SDL_AudioDeviceID (*OpenAudioDevice)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    void (*CloseAudioDevice)(SDL_AudioDeviceID);
    void (*PauseAudioDevice)(SDL_AudioDeviceID, int);
    const char* (*GetError)();
};

// Null when SDL2 cannot be loaded.
PLATFORM_API const SdlAudio* LoadSdlAudio();

} // namespace sound
} // namespace platform
