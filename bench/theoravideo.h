#pragma once
// The video the playback benchmarks decode: 16 frames of 800 x 600 Theora
// (coded 800 x 608) with a keyframe every 16, made once per run.
#include <vector>

#include "tests/support/theoraencoder.h"

namespace bench {

inline const std::vector<unsigned char>& TheoraVideo() {
    static const std::vector<unsigned char> ogg = [] {
        testenv::TheoraVideo v;
        v.frameWidth = v.picWidth = 800;
        v.frameHeight = 608;
        v.picHeight = 600;
        v.keyframeEvery = 16;
        v.painterFrames = 16;
        v.painter = [](int f, int p, int x, int y) {
            return static_cast<unsigned char>(p == 0 ? 16 + (x + y + f * 7) % 220 : 128 + ((x ^ y) & 31) - 16);
        };
        return testenv::EncodeTheora(v);
    }();
    return ogg;
}

} // namespace bench
