#pragma once
// Writes small Ogg Theora videos for the tests and benchmarks with
// libtheora's encoder: solid pictures of chosen Y'CbCr values, or a
// picture painted by a callback.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testenv {

struct SolidColour {
    unsigned char y, cb, cr;
};

struct TheoraVideo {
    int frameWidth = 64;  // encoded size, a multiple of 16
    int frameHeight = 48;
    int picX = 0, picY = 0, picWidth = 64, picHeight = 48;  // the visible area
    int pixelFormat = 0;  // 0 4:2:0, 2 4:2:2, 3 4:4:4 (libtheora's numbering)
    int keyframeEvery = 64;
    unsigned fpsNumerator = 25, fpsDenominator = 1;
    int colourSpace = 0;
    std::vector<std::string> comments;
    bool otherStreamFirst = false;  // a non-Theora logical stream begins first
    std::vector<SolidColour> frames;  // one solid picture per frame
    // When set, paints frame i instead: (frame, plane, x, y) -> sample.
    std::function<unsigned char(int, int, int, int)> painter;
    int painterFrames = 0;
};

// The Ogg file; empty when the encoder refuses the settings (e.g. a pixel
// format it does not offer).
std::vector<unsigned char> EncodeTheora(const TheoraVideo& video);

} // namespace testenv
