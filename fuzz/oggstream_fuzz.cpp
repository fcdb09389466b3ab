// Ogg Theora reader: header parsing and frame decoding of outside bytes.
#include <cstdint>
#include <vector>

#include "basekit/video/oggstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OggStream stream;
    if (!stream.LoadMediaImage(data, size, "fuzz.ogv")) return 0;
    const int w = stream.VideoWidth(), h = stream.VideoHeight();
    if (static_cast<long>(w) * h > 1024 * 1024) return 0;  // keeps each run small
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h + 1);
    for (int i = 0; i < 8 && stream.ReadNextFrame(pixels.data(), w, h); ++i) {
    }
    if (stream.Rewind()) stream.ReadNextFrame(pixels.data(), w, h);
    return 0;
}
