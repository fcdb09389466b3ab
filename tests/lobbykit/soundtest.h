#pragma once
// What the sound player's and the message box's tests share: a peer that
// reaches the player's ids and sound objects, the sound library's offline
// mixer on the test clock, and the demo brand kit with its media.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/device/miles.h"
#include "basekit/device/milessample.h"
#include "basekit/device/music.h"
#include "basekit/device/samplecontainer.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/sound/soundplayer.h"
#include "platform/clock.h"
#include "platform/sound/ailtest.h"
#include "tests/support/soundfixtures.h"

namespace common {

class SoundPlayerTestPeer {
public:
    // The id of the sound found by that name; 0 when there is none.
    static unsigned long Id(const SoundPlayer& player, const std::string& name) {
        unsigned long id = 0;
        return player.Find(name, id) ? id : 0;
    }
    static CSampleContainer* Container(SoundPlayer& player) { return player.container_.get(); }
    static CMilesSample* MusicSample(SoundPlayer& player) { return player.musicSample_.get(); }
    static CMilesMusic* Music(SoundPlayer& player) { return player.music_.get(); }
};

}  // namespace common

namespace soundtest {

// Mixes ms milliseconds of the offline driver's output (stereo, 16 bits)
// and moves the clock on as much.
inline std::vector<int16_t> Mix(platform::ManualClock& clock, uint32_t ms) {
    const uint32_t frames = static_cast<uint32_t>(CMiles::GetRate() * ms / 1000);
    std::vector<int16_t> out(frames * 2 + 2);
    if (CMiles::GetDriver()) platform::ail_test::Render(CMiles::GetDriver(), out.data(), frames);
    clock.Advance(ms);
    return out;
}

inline int Peak(const std::vector<int16_t>& pcm) {
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// The frequency of the right channel of a stereo mix, from ms on.
inline double Hz(const std::vector<int16_t>& pcm, uint32_t fromMs = 0) {
    const size_t from = static_cast<size_t>(CMiles::GetRate()) * fromMs / 1000;
    const size_t frames = pcm.size() / 2;
    if (from >= frames) return 0;
    return testenv::Frequency(pcm.data() + 2 * from + 1, frames - from, 2, static_cast<uint32_t>(CMiles::GetRate()));
}

// Delivers a message now.
inline void Deliver(const std::string& name, const std::vector<std::string>& arguments = {}) {
    msgcoord::Message message(name);
    message.AddArgumentList(arguments);
    msgcoord::Coordinator::Instance().SendAsync(message);
    msgcoord::Coordinator::Instance().ProcessQueue();
}

// Copies the demo brand kit with the media the build wrote into the
// current folder.
inline void CopyBrandKit() {
    namespace fs = std::filesystem;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".", options);
    fs::copy(CASINO_BRAND_MEDIA_DIR, ".", options);
}

}  // namespace soundtest
