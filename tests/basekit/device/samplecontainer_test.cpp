// The sample container: ids, type volumes, the play queue and sequences.
#include <gtest/gtest.h>

#include "basekit/device/milessample.h"
#include "basekit/device/samplecontainer.h"
#include "tests/basekit/device/milestest.h"

namespace {

// Type volumes are static and shared by all containers, so they are cleared before and after each
// test to keep one test's table out of the next.
class ContainerTest : public MilesTest {
protected:
    void SetUp() override {
        MilesTest::SetUp();
        CSampleContainer::ClearTypeVolumes();
        std::ofstream("short.wav", std::ios::binary) << Wave(1103, 4000, 11025);  // 100 ms
    }
    void TearDown() override {
        CSampleContainer::ClearTypeVolumes();
        MilesTest::TearDown();
    }
};

TEST_F(ContainerTest, LoadKeepsTheFirstSampleOfAnId) {
    CSampleContainer c(0);
    EXPECT_EQ(c.Load(1, "beep.wav", "Effects"), 1);
    CMilesSample* first = c.FindSample(1);
    // A repeated id counts as success, but the sample already held stays and short.wav does not
    // replace it.
    EXPECT_EQ(c.Load(1, "short.wav", "Effects"), 1);
    EXPECT_EQ(c.FindSample(1), first);
    EXPECT_EQ(c.Load(2, "missing.wav", nullptr), 0);
    EXPECT_EQ(c.FindSample(2), nullptr);
    EXPECT_EQ(c.Load(3, nullptr, nullptr), 0);
    EXPECT_EQ(c.Play(9, 0, 0), 0);
    c.Enable(0);
    EXPECT_EQ(c.Play(9, 0, 0), 1);  // disabled containers accept anything
}

TEST_F(ContainerTest, TypeVolumesRegulateTheirSamples) {
    // The table entry is made before the load, since a sample picks up its type's volume when it
    // is loaded.
    CSampleContainer::AddTypeVolume("Music", 100);
    CSampleContainer c(0);
    c.SetVolume(200);
    ASSERT_EQ(c.Load(1, "beep.wav", "Music"), 1);
    // The type's 100 wins over the container's 200.
    EXPECT_EQ(c.GetVolume(1), 100);
    c.SetVolume(1, 50);  // regulated: only remembered
    EXPECT_EQ(c.GetVolume(1), 100);
    // Entries match without case, the table exactly.
    c.SetTypeVolume("music", 255);
    // A type volume of 255 ends the regulation, and the sample goes back to the 50 remembered
    // above.
    EXPECT_EQ(c.GetVolume(1), 50);
    ASSERT_EQ(c.Load(2, "short.wav", "Music"), 1);
    EXPECT_EQ(c.GetVolume(2), 100);  // the table still holds Music
    c.SetTypeVolume("Music", 255);
    ASSERT_EQ(c.Load(3, "short.wav", "Music"), 1);
    // With the table's Music entry at 255 a new sample is unregulated too and takes the
    // container's 200.
    EXPECT_EQ(c.GetVolume(3), 200);
}

TEST_F(ContainerTest, PlayingAtVolumeZeroCountsOnlyWhenAsked) {
    CSampleContainer c(0);
    ASSERT_EQ(c.Load(1, "beep.wav", nullptr), 1);
    c.SetVolume(1, 0);
    ASSERT_EQ(c.Play(1, 0, 0), 1);
    // The second argument decides whether a sample playing at volume 0 counts.
    EXPECT_EQ(c.IsPlaying(1, 0), 0);
    EXPECT_EQ(c.IsPlaying(1, 1), 1);
    c.Enable(0);
    EXPECT_EQ(c.IsPlaying(1, 1), 0);  // switching off stops everything
}

TEST_F(ContainerTest, QueuePlaysOneAfterAnother) {
    CSampleContainer c(0);
    ASSERT_EQ(c.Load(3, "short.wav", nullptr), 1);
    ASSERT_EQ(c.Load(4, "short.wav", nullptr), 1);
    c.AddCircularBuffer(3);
    c.AddCircularBuffer(4);
    c.PlayCircularBuffer();
    EXPECT_TRUE(c.FindSample(3)->IsPlaying());
    // Halfway through the 100 ms sample, so the next call must leave id 4 waiting in the queue.
    Play(50);
    c.PlayCircularBuffer();
    EXPECT_FALSE(c.FindSample(4)->IsPlaying());
    EXPECT_EQ(c.IsInCircularBuffer(4, 0), 1);
    Play(100);
    c.PlayCircularBuffer();
    EXPECT_TRUE(c.FindSample(4)->IsPlaying());
    EXPECT_EQ(c.QueuedCount(), 0);

    // The same id may be queued many times. Nothing takes entries out here, so 32 of them fill the
    // queue, and the single removal below clears them all.
    for (int i = 0; i < 32; ++i) c.AddCircularBuffer(3);
    c.AddCircularBuffer(4);  // a 33rd id is refused
    EXPECT_EQ(c.QueuedCount(), 32);
    EXPECT_EQ(c.IsInCircularBuffer(4, 1), 0);
    EXPECT_NE(LogText().find("the queue is full"), std::string::npos);
    c.RemoveFromCircularBuffer(3);
    EXPECT_EQ(c.QueuedCount(), 0);
}

TEST_F(ContainerTest, FadeAndRemoveTakesAPlayingSampleOut) {
    CSampleContainer c(0);
    ASSERT_EQ(c.Load(5, "beep.wav", nullptr), 1);
    c.AddCircularBuffer(5);
    c.PlayCircularBuffer();
    // Queued again while it plays, so the fade has both a sounding sample and a waiting entry to
    // deal with. The entry goes at once, the sound over 500 ms.
    c.AddCircularBuffer(5);
    c.FadeAndRemoveFromCircularBuffer(5, 255, 0, 500);
    EXPECT_EQ(c.IsInCircularBuffer(5, 1), 0);
    Play(200);
    EXPECT_EQ(c.IsFading(5), 1);
    Play(400);
    // At 600 ms the one-second wave has not ended, so the silence comes from the fade.
    EXPECT_EQ(last[last.size() - 4], 0);
}

TEST_F(ContainerTest, SequencesWaitTheDelayBetweenEntries) {
    CSampleContainer c(300);
    ASSERT_EQ(c.Load(1, "short.wav", nullptr), 1);
    ASSERT_EQ(c.Load(2, "short.wav", nullptr), 1);
    EXPECT_EQ(c.StartInternalSequence(), 1);  // nothing added yet: nothing plays
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c.AddSample(i % 2 + 1), 1);
    EXPECT_EQ(c.AddSample(1), 0);  // the capacity is 10
    // Starts a new sequence of two entries in place of the ten added above.
    c.SetSequenceSize(2);
    c.AddSample(1);
    c.AddSample(2);
    ASSERT_EQ(c.StartInternalSequence(), 1);
    EXPECT_TRUE(c.FindSample(1)->IsPlaying());
    EXPECT_EQ(c.PlaySequence(), 0);  // still playing
    Play(150);
    // The 300 ms count from the call that finds the sample finished, not from the moment it ended.
    // So 299 ms is too early, and 2 ms more start the next entry.
    EXPECT_EQ(c.PlaySequence(), 0);  // the delay starts now
    clock.Advance(299);
    EXPECT_EQ(c.PlaySequence(), 0);
    clock.Advance(2);
    EXPECT_EQ(c.PlaySequence(), 0);  // the second entry starts
    EXPECT_TRUE(c.FindSample(2)->IsPlaying());
    Play(150);
    // The last entry is followed by the delay as well: this call starts it, and the end is
    // reported only after 301 ms.
    c.PlaySequence();
    clock.Advance(301);
    EXPECT_EQ(c.PlaySequence(), 1);  // the end
    EXPECT_EQ(c.PlaySequence(), 1);

    // The list of ids ends with -1.
    long ids[] = {2, -1};
    EXPECT_EQ(c.StartSequence(ids), 1);
    EXPECT_TRUE(c.FindSample(2)->IsPlaying());
    EXPECT_EQ(c.StartSequence(nullptr), 0);
}

} // namespace
