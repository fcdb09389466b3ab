// Sound library: file typing, wave and IMA ADPCM parsing, MP3 and Ogg
// Vorbis decoding of outside bytes.
#include <cstdint>
#include <cstring>

#include "platform/sound/ail.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    const int32_t type = AIL_file_type(data, n);
    // The decoders see the bytes in a sound buffer, as the loaders hand them over.
    void* image = AIL_mem_alloc_lock(n);
    if (n) std::memcpy(image, data, n);
    void* out = nullptr;
    uint32_t outSize = 0;
    AILSOUNDINFO info;
    if (AIL_WAV_info(image, &info) && info.format == 17 && AIL_decompress_ADPCM(&info, &out, &outSize))
        AIL_mem_free_lock(out);
    const char* hint = (size && (data[0] & 1)) ? ".ogg" : ".mp3";
    if (type == AILFILETYPE_OGG_VORBIS) hint = ".ogg";
    if (type == AILFILETYPE_MPEG_L3_AUDIO) hint = ".mp3";
    if (AIL_decompress_ASI(image, n, hint, &out, &outSize, nullptr)) {
        if (!AIL_WAV_info(out, &info)) __builtin_trap();  // decoders write valid waves
        AIL_mem_free_lock(out);
    }
    AIL_mem_free_lock(image);
    return 0;
}
