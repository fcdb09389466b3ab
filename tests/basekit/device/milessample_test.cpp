// Sound objects over the sound library's offline mixer, on the test clock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "basekit/device/milesfile.h"
#include "basekit/device/milessample.h"
#include "platform/sound/ailtest.h"
#include "tests/basekit/device/milestest.h"

namespace {

// The failing rates are set before the first sound object exists, because constructing one opens
// the driver. With 44100, 32000, 22050 and 11025 all refused at 16 bits, what remains is 11025 at
// 8 bits.
TEST_F(MilesTest, StartUpFallsBackToEightBitsAtTheLastRate) {
    platform::ail_test::SetFailingRates({44100, 32000, 22050, 11025}, 16);
    {
        CMilesSample s("beep.wav");
        EXPECT_TRUE(CMiles::IsDriverOpen());
        EXPECT_EQ(CMiles::GetRate(), 11025u);
        EXPECT_EQ(CMiles::GetBits(), 8);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("CMiles::CMiles: Failed to open digital driver. New settings are: Rate: 11025 and Bits: 8.\n"),
              std::string::npos);
    EXPECT_NE(log.find("CMiles::CMiles: Got 10 sample handles."), std::string::npos);
    EXPECT_GE(clock.TotalSlept(), 500u);  // the last object waits on the clock
}

// With each rate refused at any sample size no driver opens. Loading still works, so its result
// tells a present file (1) from a missing one (0), while Start and SetMasterVolume return 0 and
// leave no error text behind.
TEST_F(MilesTest, WithoutDriverSamplesLoadButStaySilent) {
    platform::ail_test::SetFailingRates({44100, 32000, 22050, 11025});
    CMilesSample s;
    EXPECT_FALSE(CMiles::IsDriverOpen());
    EXPECT_EQ(s.Load("beep.wav"), 1);
    EXPECT_EQ(s.Start(0, 0), 0);
    EXPECT_EQ(s.SetMasterVolume(100), 0);
    EXPECT_EQ(s.GetLastError(), nullptr);
    EXPECT_EQ(s.Load("missing.wav"), 0);
    EXPECT_NE(LogText().find("CMilesSample::Load: Failed to load sound file (missing.wav)"), std::string::npos);
}

TEST_F(MilesTest, SettingsMapToTheLibrary) {
    CMilesSample s;
    struct Pan {
        long in, out;
    } pans[] = {{-128, -128}, {127, 127}, {0, 0}, {-1, -1}};
    for (const Pan& p : pans) {
        s.SetPan(p.in);
        EXPECT_EQ(s.GetPan(), p.out) << p.in;
    }
    // A count of -5 falls back to a single play, but -1 is kept as given.
    s.SetLoopCount(-5);
    EXPECT_EQ(s.GetLoopCount(), 1);
    s.SetLoopCount(-1);
    EXPECT_EQ(s.GetLoopCount(), -1);
    s.SetVolume(300);
    EXPECT_EQ(s.GetVolume(), 255);
    EXPECT_EQ(s.SetMasterVolume(300), 1);
    EXPECT_EQ(s.GetMasterVolume(), 255);
    s.SetMasterVolume(255);
}

TEST_F(MilesTest, PlaysAtItsVolumeAndPanThenEnds) {
    CMilesSample s("beep.wav");
    s.SetVolume(127);
    s.SetPan(-128);  // all left
    ASSERT_EQ(s.Start(0, 0), 1);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_EQ(s.GetLength(), 1000);
    Play(500);
    // Full left pan leaves the left channel at the plain volume: 8000 * 127 / 255 is 3984, with 1
    // allowed for rounding. Output is interleaved, so last[0] is left and last[1] is right.
    EXPECT_NEAR(last[0], 8000 * 127 / 255, 1);
    EXPECT_EQ(last[1], 0);
    EXPECT_NEAR(s.GetPosition(), 500, 1);
    s.Pause();
    EXPECT_FALSE(s.IsPlaying());  // paused samples do not count as playing
    s.Resume();
    // The pause held the position at about 500 ms, so 600 ms more run past the end of the 1000 ms
    // wave.
    Play(600);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(s.GetStatus(), 2);
}

TEST_F(MilesTest, StartingAPlayingSamplePlaysACopy) {
    CMilesSample a("beep.wav"), b("beep.wav");
    ASSERT_EQ(a.Start(0, 0), 1);
    ASSERT_EQ(a.Start(0, 0), 1);
    EXPECT_EQ(CMilesSample::OtherInstanceCount(), 1u);
    // The first voice gives 8000 on the left. The copy adds 16000 * (1 - 128/255), about 7969, so
    // 15969 is expected.
    Play(100);
    // Both sound; the copy's pan went through GetPan (0) and SetPan: 128/255, a little right.
    EXPECT_EQ(last[0], 8000 + std::lround(8000 * 2 * (1 - 128 / 255.0f)));
    Play(1000);
    ASSERT_EQ(b.Start(0, 0), 1);  // the finished copy goes
    EXPECT_EQ(CMilesSample::OtherInstanceCount(), 0u);
    // The earlier play has ended, so this start uses the sample itself and only the next one needs
    // a copy.
    a.Start(0, 0);
    a.Start(0, 0);
    EXPECT_EQ(CMilesSample::OtherInstanceCount(), 1u);
    {
        CMilesSample gone("beep.wav");
    }  // any destroyed sample takes every copy with it
    EXPECT_EQ(CMilesSample::OtherInstanceCount(), 0u);
}

TEST_F(MilesTest, CacheSharesFilesAndPurgesUnusedOnes) {
    // Without this object the cache would be emptied when a and b go out of scope, and the timed
    // purge could not be seen.
    auto keeper = std::make_unique<CMilesSample>();  // keeps a file object alive
    {
        CMilesSample a("beep.wav"), b("BEEP.WAV");
        EXPECT_EQ(CMilesFile::CachedFileCount(), 1u);
        EXPECT_EQ(CMilesFile::FindInCache("Beep.Wav")->GetReferenceCounter(), 2u);
    }
    // Unused, but kept for 300,000 ms; purges look every 30,000 ms.
    std::ofstream("other.wav", std::ios::binary) << Wave(100, 1, 11025);
    // At 299,000 ms beep.wav is still within its keeping time. The 31,000 ms that follow bring it
    // to 330,000 and also pass the interval between purges, so the next Load drops it.
    clock.Advance(299000);
    keeper->Load("other.wav");
    EXPECT_NE(CMilesFile::FindInCache("beep.wav"), nullptr);
    clock.Advance(31000);
    keeper->Load("other.wav");
    EXPECT_EQ(CMilesFile::FindInCache("beep.wav"), nullptr);
    EXPECT_NE(CMilesFile::FindInCache("other.wav"), nullptr);
    keeper.reset();  // the last file object empties the cache
    EXPECT_EQ(CMilesFile::CachedFileCount(), 0u);
}

TEST_F(MilesTest, FadeRampsTheVoice) {
    CMilesSample s("beep.wav");
    ASSERT_EQ(s.Start(0, 0), 1);
    Play(100);
    ASSERT_EQ(s.Fade(0.0f, 200.0f), 1);
    Play(100);
    EXPECT_TRUE(s.IsFading());
    EXPECT_LT(last[0], 8000);
    // 100 + 150 ms outlast the 200 ms fade, so the block ends in silence.
    Play(150);
    EXPECT_FALSE(s.IsFading());
    // Play leaves two spare entries at the end of the buffer, so size - 4 is the left sample of
    // the last frame mixed.
    EXPECT_EQ(last[last.size() - 4], 0);
    EXPECT_EQ(s.GetVolume(), 0);
}

TEST_F(MilesTest, EndlessSampleIsNotWaitedFor) {
    CMilesSample s("beep.wav");
    // A loop count of 0 repeats without end. Start is asked to wait by its second argument, and
    // would hang here if it did.
    s.SetLoopCount(0);
    EXPECT_EQ(s.Start(0, 1), 1);  // returns at once
    EXPECT_TRUE(s.IsPlaying());
}

} // namespace
