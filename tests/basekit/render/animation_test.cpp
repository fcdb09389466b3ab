// Frame animations on the test clock and the frame cutter.
#include <gtest/gtest.h>

#include <vector>

#include "basekit/foundation/threads/timer.h"
#include "basekit/render/animation.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

// Drives animations with a hand-moved clock, so that frame changes depend on exact numbers and not
// on real time. After Play, one timer pass starts the timer; each Frame call then advances the
// clock and runs the next pass. The cutter test needs no clock: it splits a clip of a shared
// bitmap into frame clips and checks their places in the bitmap.
class AnimationTest : public FoundationTest {
protected:
    // One frame: the clock moves and the timer pass runs.
    void Frame(uint32_t ms) {
        // The clock must move first, so that the tick and the timer pass work with the new time.
        clock.Advance(ms);
        Tick refresh(true);
        xUpdateObjTimers();
    }
    // Stand-ins for frame images: only their addresses matter.
    const BitmapClip* Image(int i) { return reinterpret_cast<const BitmapClip*>(&images[i]); }
    // One byte per image gives each index its own address. No BitmapClip lives there, so nothing
    // may read through the pointers.
    char images[4] = {};
};

TEST_F(AnimationTest, EachFrameShowsLongerThanItsDelay) {
    render::Animation animation;
    ASSERT_TRUE(animation.Create({{Image(0), 100}, {Image(1), 50}, {Image(2), 50}}, 20, 10));
    EXPECT_EQ(animation.GetBounds(), render::Rectangle<int>(0, 0, 20, 10));
    animation.Play(true);
    xUpdateObjTimers();  // the timer (every 50 ms) starts
    Frame(50);
    Frame(50);
    EXPECT_EQ(animation.GetCurrentFrame(), 0);  // 100 ms: not more than its delay
    // Now 150 ms exceed 100. The count restarts from zero: the 50 ms frame needs two more passes,
    // since 50 is not more than 50.
    Frame(50);
    EXPECT_EQ(animation.GetCurrentImage(), Image(1));
    Frame(50);
    Frame(50);
    EXPECT_EQ(animation.GetCurrentFrame(), 2);
    Frame(50);
    Frame(50);
    EXPECT_EQ(animation.GetCurrentFrame(), 0);  // looped

    // A copy runs no timer of its own.
    render::Animation copy(animation);
    Frame(50);
    Frame(50);
    Frame(50);
    EXPECT_EQ(animation.GetCurrentFrame(), 1);
    EXPECT_EQ(copy.GetCurrentFrame(), 0);

    // Pausing keeps the frame through 500 ms, longer than a whole 200 ms round; stopping goes back
    // to the first.
    animation.Pause();
    Frame(500);
    EXPECT_EQ(animation.GetCurrentFrame(), 1);
    animation.Stop();
    EXPECT_EQ(animation.GetCurrentFrame(), 0);
}

TEST_F(AnimationTest, OnceStopsOnTheLastFrameAndZeroDelaysRunNoTimer) {
    render::Animation once;
    once.Create({{Image(0), 10}, {Image(1), 10}, {Image(2), 10}}, 1, 1);
    once.Play(false);
    xUpdateObjTimers();
    for (int i = 0; i < 10; ++i) Frame(20);
    EXPECT_EQ(once.GetCurrentFrame(), 2);

    render::Animation still;
    still.Create({{Image(0), 100}, {Image(1), 0}}, 1, 1);
    still.Play(true);
    xUpdateObjTimers();
    // 1000 ms is ten times the first delay, yet the single zero delay holds the animation on frame
    // 0.
    for (int i = 0; i < 5; ++i) Frame(200);
    EXPECT_EQ(still.GetCurrentFrame(), 0);

    render::Animation empty;
    empty.Create({}, 1, 1);
    empty.Play(true);
    EXPECT_EQ(empty.GetCurrentImage(), nullptr);
}

TEST_F(AnimationTest, CutterTakesFramesRowByRow) {
    testenv::Picture picture;
    picture.width = 40;
    picture.height = 40;
    picture.pixels.assign(40 * 40 * 4, 0xFF);
    ASSERT_TRUE(testenv::WritePng("frames.png", picture));
    BitmapManager& manager = BitmapManager::Instance();
    Bitmap* image = manager.LoadShared("frames.png");
    ASSERT_NE(image, nullptr);
    BitmapClip* sheet = manager.CreateClip(image, render::Rectangle<int>(4, 2, 20, 30));

    CLList* frames = CreateClipListFromBitmap(sheet, 10, 10, 5, 2, 0);
    ASSERT_NE(frames, nullptr);
    // Positions are in the bitmap, so they include the sheet's corner: frame 4 is column 0, row 2,
    // giving 4 + 0 and 2 + 20.
    const int expected[5][2] = {{4, 2}, {14, 2}, {4, 12}, {14, 12}, {4, 22}};
    ASSERT_EQ(frames->GetNumNodes(), 5);
    int i = 0;
    for (frames->First(); frames->Exists(); frames->Next(), ++i) {
        BitmapClip* clip = static_cast<BitmapClip*>(frames->Get());
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetX(), expected[i][0]);
        EXPECT_EQ(clip->GetY(), expected[i][1]);
        EXPECT_EQ(clip->GetWidth(), 10);
        // The caller destroys the clips while the list still holds their pointers, then deletes
        // the list.
        manager.DestroyClip(clip);
    }
    delete frames;
    EXPECT_EQ(CreateClipListFromBitmap(sheet, 10, 10, 0, 0, 3), nullptr);
    // With a count of 0 the last two arguments decide: 2 times 2 gives four frames, while 0 and 3
    // gave null.
    frames = CreateClipListFromBitmap(sheet, 10, 10, 0, 2, 2);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->GetNumNodes(), 4);
    for (frames->First(); frames->Exists(); frames->Next()) {
        BitmapClip* clip = static_cast<BitmapClip*>(frames->Get());
        manager.DestroyClip(clip);
    }
    delete frames;
    manager.DestroyClip(sheet);
    manager.Destroy(image);
}

} // namespace
