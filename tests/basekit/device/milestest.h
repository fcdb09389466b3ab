#pragma once
// The fixture of the sound-object tests: an offline output driver rendered
// on demand, the test clock, logging and a one-second wave "beep.wav".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "basekit/device/miles.h"
#include "platform/sound/ailtest.h"
#include "tests/support/testenv.h"

inline std::string Le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A mono 16-bit wave of frames samples of value at rate.
inline std::string Wave(uint32_t frames, int16_t value, uint32_t rate) {
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) data += Le(static_cast<uint16_t>(value), 2);
    std::string fmt = Le(1, 2) + Le(1, 2) + Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2);
    std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

class MilesTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        platform::ail_test::SetOffline(true);
        std::ofstream("beep.wav", std::ios::binary) << Wave(11025, 8000, 11025);  // 1 s at every output rate
    }
    void TearDown() override {
        platform::ail_test::SetFailingRates({});
        platform::ail_test::SetOffline(false);
        FoundationTest::TearDown();
    }
    // Mixes ms milliseconds of output and moves the clock on as much.
    void Play(uint32_t ms) {
        const uint32_t frames = static_cast<uint32_t>(CMiles::GetRate() * ms / 1000);
        std::vector<int16_t> out(frames * 2 + 2);
        platform::ail_test::Render(CMiles::GetDriver(), out.data(), frames);
        clock.Advance(ms);
        last = out;
    }
    static std::string LogText() { return testenv::ReadFile("logs/log.txt"); }
    std::vector<int16_t> last;
};

