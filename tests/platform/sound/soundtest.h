#pragma once
// Helpers of the sound tests: wave images in sound buffers and an offline
// driver rendered on demand.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/sound/ailtest.h"
#include "platform/sound/wave.h"
#include "tests/support/soundfixtures.h"

namespace soundtest {

// A sound buffer holding a copy of bytes (images must come from the sound allocator).
inline void* Buffer(const std::string& bytes) {
    void* p = platform::AIL_mem_alloc_lock(static_cast<uint32_t>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

inline std::string Le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A wave file of the given format fields and data bytes.
inline std::string Wave(int format, int channels, uint32_t rate, int bits, int blockAlign, const std::string& data,
                        const std::string& extraFmt = "") {
    std::string fmt = Le(format, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * blockAlign, 4) + Le(blockAlign, 2) +
                      Le(bits, 2) + extraFmt;
    std::string body = "WAVE";
    body += "fmt " + Le(static_cast<uint32_t>(fmt.size()), 4) + fmt;
    body += "data" + Le(static_cast<uint32_t>(data.size()), 4) + data;
    if (data.size() & 1) body.push_back('\0');
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

inline std::string Pcm16(const std::vector<int16_t>& samples, int channels, uint32_t rate) {
    std::string data;
    for (int16_t s : samples) data += Le(static_cast<uint16_t>(s), 2);
    return Wave(1, channels, rate, 16, 2 * channels, data);
}

using testenv::Frequency;
using testenv::Sine;

// An offline driver, closed at the end of the scope.
struct OfflineDriver {
    platform::HDIGDRIVER dig;
    OfflineDriver(uint32_t rate, int bits = 16, int channels = 2) {
        platform::ail_test::SetOffline(true);
        dig = platform::AIL_open_digital_driver(rate, bits, channels, 0);
    }
    ~OfflineDriver() {
        platform::AIL_close_digital_driver(dig);
        platform::ail_test::SetOffline(false);
    }
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(frames * 2);
        platform::ail_test::Render(dig, out.data(), frames);
        return out;
    }
};

} // namespace soundtest
