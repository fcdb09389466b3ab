// Music over the sound library's offline mixer: streams, sequences on the
// SoundFont or a DLS set, the end flag, the jukebox's settings and the
// registration for the frame's ticker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "basekit/device/music.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "platform/gdi.h"
#include "platform/sound/ailtest.h"
#include "platform/window.h"
#include "tests/basekit/device/milestest.h"
#include "tests/support/soundfixtures.h"

namespace {

class MusicTest : public MilesTest {
protected:
    void SetUp() override {
        MilesTest::SetUp();
        std::ifstream mp3(std::string(CASINO_SOURCE_DIR) + "/tests/platform/sound/fixtures/sine440.mp3",
                          std::ios::binary);
        std::ofstream("Theme.MP3", std::ios::binary) << mp3.rdbuf();
        std::ofstream("theme.mid", std::ios::binary) << testenv::TwoNoteMidi();
    }
    // Peak and frequency of the right channel of the last output, from ms on.
    int Peak(uint32_t fromMs = 0) const {
        int peak = 0;
        for (size_t i = 2 * (CMiles::GetRate() * fromMs / 1000) + 1; i < last.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int>(last[i])));
        return peak;
    }
    double Hz(uint32_t fromMs, uint32_t toMs) const {
        const size_t a = CMiles::GetRate() * fromMs / 1000, b = CMiles::GetRate() * toMs / 1000;
        return testenv::Frequency(last.data() + 2 * a + 1, b - a, 2, static_cast<uint32_t>(CMiles::GetRate()));
    }
};

TEST_F(MusicTest, Mp3PlaysAsAStreamAndTheSameNameRewinds) {
    CMilesMusic m;
    EXPECT_EQ(m.Load("missing.mp3"), 0);
    ASSERT_EQ(m.Load("Theme.MP3"), 1);
    EXPECT_EQ(m.GetMusicState(), 0u);
    EXPECT_EQ(m.GetLoopCount(), 0);  // single pieces repeat without end
    EXPECT_EQ(m.IsPlaying(), 0);
    ASSERT_EQ(m.Start(0, 1), 1);  // endless: not waited for
    EXPECT_EQ(m.IsPlaying(), 1);
    Play(200);
    EXPECT_GT(Peak(), 1000);
    EXPECT_EQ(m.SetVolume(255), 1);
    EXPECT_EQ(m.GetVolume(), 255);
    EXPECT_EQ(m.Pause(), 1);
    EXPECT_EQ(m.GetMusicState(), 0u);
    Play(100);
    EXPECT_EQ(Peak(), 0);
    EXPECT_EQ(m.Resume(), 1);
    EXPECT_EQ(m.IsPlaying(), 1);
    EXPECT_GT(m.GetPosition(), 150);
    // The same name again (any case) rewinds instead of loading.
    EXPECT_EQ(m.Load("THEME.mp3"), 1);
    EXPECT_EQ(m.GetMusicState(), 0u);
    EXPECT_EQ(m.GetPosition(), 0);
    EXPECT_EQ(m.Stop(), 1);
    EXPECT_EQ(m.GetMusicState(), 2u);
}

TEST_F(MusicTest, MidiPlaysAsASequenceOnTheSoundFont) {
    CMilesMusic m;
    ASSERT_EQ(m.Load("theme.mid"), 1);
    EXPECT_EQ(m.SetVolume(255), 1);
    EXPECT_EQ(m.GetVolume(), 254);  // the sequence volume is v / 2
    ASSERT_EQ(m.Start(0, 0), 1);
    EXPECT_EQ(m.GetStatus(), static_cast<long>(platform::SMP_PLAYING));
    Play(450);
    EXPECT_NEAR(Hz(100, 450), 440, 440 * 0.03);
    EXPECT_NE(LogText().find("CMilesMusic::OpenMusicDevice: Opening midi driver index 0."), std::string::npos);

    // A piece that ends sets the flag and stops; it stays at its end.
    m.SetLoopCount(1);
    m.SetPosition(2500);
    Play(300);
    EXPECT_EQ(m.GetAtEnd(), 1);
    EXPECT_EQ(m.GetMusicState(), 2u);
    EXPECT_EQ(m.Start(0, 0), 1);
    EXPECT_EQ(m.IsPlaying(), 0);
}

TEST_F(MusicTest, XmidiPlaysWithTheStandardDlsSet) {
    std::ofstream("theme.xmi", std::ios::binary) << testenv::TwoNoteXmidi();
    std::ofstream("std.mls", std::ios::binary) << testenv::MinimalDls();
    CMilesMusic m;
    ASSERT_EQ(m.Load("theme.xmi"), 1);
    ASSERT_EQ(m.Start(0, 0), 1);
    Play(450);
    EXPECT_NEAR(Hz(100, 450), 440, 440 * 0.02);  // the set's sine
    EXPECT_GT(Peak(100), 1000);
}

TEST_F(MusicTest, JukeboxModeKeepsItsPiecePlaying) {
    std::system("mkdir -p jukebox && cp theme.mid jukebox/a.mid");
    CMilesMusic m;
    EXPECT_EQ(m.SetExtraMusicPath(nullptr), 0);
    EXPECT_EQ(m.SetExtraMusicPath("jukebox"), 1);
    EXPECT_STREQ(m.GetExtraMusicPath(), "jukebox");
    m.SetJukebox(1);
    m.SetJukeboxVolume(150);
    ASSERT_EQ(m.Load("theme.mid"), 1);
    EXPECT_EQ(m.GetVolume(), 150);
    EXPECT_EQ(m.SetLoopCount(5), 1);
    EXPECT_EQ(m.GetLoopCount(), 1);
    ASSERT_EQ(m.Start(0, 0), 1);
    Play(100);
    EXPECT_EQ(m.Stop(), 1);  // ignored while the piece has not ended
    EXPECT_EQ(m.IsPlaying(), 1);
    // The ticker copes with the frame time the globals start with (0).
    for (int i = 0; i < 3; ++i) m.Ticker();
    EXPECT_EQ(m.IsPlaying(), 1);
}

// The renderer follows the application's activity from WM_ACTIVATEAPP on
// its window (a memory window here).
TEST_F(MusicTest, MutesAndPausesWhileTheApplicationIsInactive) {
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    platform::SetMemoryScreen(platform::MemoryScreen());
    SetApplicationName("MusicTest");
    ASSERT_TRUE(InitClientGUI(320, 240));
    ASSERT_NE(glb->screen, nullptr);
    const HWND window = sglb->mainWindow;
    auto activate = [&](int on) {
        platform::SendMessage(window, platform::WM_ACTIVATEAPP, on, 0);
        xHandler();  // the frame ticks the registered player
    };
    {
        CMilesMusic m;
        ASSERT_EQ(sglb->music, &m);
        m.SetMasterVolume(200);
        ASSERT_EQ(m.Load("theme.mid"), 1);
        ASSERT_EQ(m.Start(0, 0), 1);
        xHandler();  // takes the first state
        activate(0);
        EXPECT_EQ(m.GetMasterVolume(), 0);
        EXPECT_EQ(m.GetMusicState(), 0u);
        Play(300);
        EXPECT_EQ(Peak(), 0);
        activate(1);
        EXPECT_EQ(m.GetMasterVolume(), 200);
        EXPECT_EQ(m.IsPlaying(), 1);
        Play(300);
        EXPECT_GT(Peak(100), 1000);

        // Music paused before the focus went stays paused when it comes back.
        m.Pause();
        activate(0);
        activate(1);
        EXPECT_EQ(m.GetMusicState(), 0u);
    }
    xExit();
    platform::SetMemoryScreen(platform::MemoryScreen());
    msgcoord::Coordinator::Instance().ProcessQueue();
}

TEST_F(MusicTest, FirstPlayerRegistersForTheTicker) {
    ASSERT_NE(sglb, nullptr);
    {
        CMilesMusic first;
        CMilesMusic second;
        EXPECT_EQ(sglb->music, &first);
    }
    EXPECT_EQ(sglb->music, nullptr);
}

TEST_F(MusicTest, WithoutDriverNothingOpens) {
    platform::ail_test::SetFailingRates({44100, 32000, 22050, 11025});
    CMilesMusic m;
    EXPECT_EQ(sglb->music, nullptr);
    EXPECT_EQ(m.Load("Theme.MP3"), 0);
    EXPECT_EQ(m.Load("theme.mid"), 0);
    EXPECT_EQ(m.Start(0, 0), 0);
    EXPECT_EQ(m.SetVolume(100), 0);
    EXPECT_EQ(m.GetPosition(), 0);
}

}  // namespace
