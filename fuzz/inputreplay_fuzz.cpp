// Input replay files from outside: any file starts a replay whose key
// events, key states and mouse records play back without harm.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "basekit/device/inputreplay.h"
#include "basekit/foundation/formats/unicode.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream("fuzz.rec", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static platform::ManualClock clock;
    platform::SetClock(&clock);
    InputReplay& replay = InputReplay::Instance();
    replay.Init();
    replay.StartPlayback("fuzz.rec");
    if (!replay.IsReplaying()) std::abort();

    // Elapsed times from 0 up to the end of the 32-bit range, ever faster.
    uint64_t start = clock.MonotonicMs();
    for (uint64_t elapsed = 0; elapsed <= 0xFFFFFFFFu; elapsed = elapsed * 2 + 1) {
        clock.SetMonotonic(start + elapsed);
        for (int i = 0; i < 4; ++i) {
            int a, b, c, d;
            replay.MousePlaybackCallback(a, b, c, d);
        }
        KeyboardEvent event;
        while (replay.KeyboardEventPlaybackCallback(event)) {
            // A text is empty or one whole code point.
            std::string text = event.GetCharacter();
            int pos = 0;
            if (!text.empty() && (ConvertUTF8toUSC4Char(text, pos) < 0 || pos != static_cast<int>(text.size()))) {
                std::abort();
            }
        }
        SpecialKey key;
        bool pressed;
        while (replay.KeyboardStatePlaybackCallback(key, pressed)) {
        }
    }
    replay.Exit();
    platform::SetClock(nullptr);
    return 0;
}
