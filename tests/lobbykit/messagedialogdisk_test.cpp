// The whole road of the message box's sound: a player clicks OK, and SDL's
// "disk" audio driver writes what the mixer made of "GUI_CONFIRM" (the demo
// kit's 0.15 s tone of 880 Hz) into a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lobbykit/dialogs/messagedialog.h"
#include "lobbykit/sound/soundplayer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/guibench.h"
#include "tests/support/testenv.h"

namespace {

class MessageDialogDiskTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "out.raw", 1);
        // A millisecond between buffers: still many times real time, and
        // the silence before the click stays small.
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        soundtest::CopyBrandKit();
    }
    void TearDown() override {
        common::SoundPlayer::Instance().Exit();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        GuiBenchTest::TearDown();
    }
};

TEST_F(MessageDialogDiskTest, TheConfirmSoundOfAClosingBoxReachesTheOutput) {
    common::SoundPlayer& player = common::SoundPlayer::Instance();
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(CMiles::IsDriverOpen());
    ASSERT_TRUE(player.LoadDefineFile("xrs/sound_defines.xrs"));
    player.Enable(true);
    common::MessageDialog box;
    ASSERT_TRUE(box.Init("Box.Closed", "", ""));
    ASSERT_TRUE(
        box.Show("Welcome", "Your practice money is 1000.", 0, common::MessageDialog::DIALOG_TYPE_OK, false, false));
    TakePublished();
    MoveTo(400, 361);
    LeftDown(400, 361);
    LeftUp(400, 361);  // OK
    const std::vector<std::string> published = TakePublished();
    EXPECT_NE(std::find(published.begin(), published.end(), "Box.Closed OK"), published.end());

    // A guard only: the tone and a tenth of a second after it are written
    // within milliseconds.
    const uint32_t rate = static_cast<uint32_t>(CMiles::GetRate());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const testenv::Heard h = testenv::FindSound(testenv::ReadSoundOutput("out.raw"));
        if ((h.any && h.total > h.last + rate / 10) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::yield();
    }
    player.Exit();  // the last sound object closes the driver, which flushes the file

    const std::string raw = testenv::ReadSoundOutput("out.raw");
    const testenv::Heard h = testenv::FindSound(raw);
    ASSERT_TRUE(h.any);
    const size_t frames = h.last - h.first + 1;
    EXPECT_NEAR(static_cast<double>(frames), 0.15 * rate, 0.01 * rate);
    std::vector<int16_t> tone(reinterpret_cast<const int16_t*>(raw.data()) + 2 * h.first,
                              reinterpret_cast<const int16_t*>(raw.data()) + 2 * (h.last + 1));
    EXPECT_GT(soundtest::Peak(tone), 4000);
    EXPECT_NEAR(testenv::Frequency(tone.data() + 1, frames, 2, rate), 880, 880 * 0.03);
}

}  // namespace
