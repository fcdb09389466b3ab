#pragma once
// Sound file typing and the decoders of compressed sound to PCM.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {
namespace sound {

// The sound library's file-type number of the bytes (0 = unknown).
PLATFORM_API int FileType(const uint8_t* data, uint32_t size);

struct PLATFORM_API Pcm {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
    uint32_t rate = 0;
};

PLATFORM_API bool DecodeMp3(const uint8_t* data, uint32_t size, Pcm& out, std::string& error);
PLATFORM_API bool DecodeVorbis(const uint8_t* data, uint32_t size, Pcm& out, std::string& error);
// Any wave, MP3 or Ogg Vorbis file to PCM.
PLATFORM_API bool DecodeAny(const uint8_t* data, uint32_t size, Pcm& out, std::string& error);

} // namespace sound
} // namespace platform
