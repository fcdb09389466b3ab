// State animation frame steps and the state machine of animation lines,
// on the manual clock.
#include "basekit/gui/windows/animline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/support/testenv.h"

namespace {

// Bit handed to RunAnimLines in Run(). The tests read it back from flags: set while a line plays
// its animation, clear again once it is done.
constexpr uint32_t kFlag = 0x20;

class AnimLineTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        sheet = BitmapManager::Instance().Create(30, 10);
        for (int i = 0; i < 3; ++i) {
            // Cuts three 10 x 10 clips side by side from the 30 x 10 sheet, at x = 0, 10 and 20.
            // Frame n of the list is clips[n - 1], which lets the tests compare frames by pointer.
            clips.push_back(BitmapManager::Instance().CreateClip(sheet, render::Rectangle<int>(i * 10, 0, 10, 10)));
            frames.InsertLast(clips.back());
        }
        anim.frames = &frames;
        anim.delay = 40;
    }
    void TearDown() override {
        for (BitmapClip*& c : clips) BitmapManager::Instance().DestroyClip(c);
        BitmapManager::Instance().Destroy(sheet);
        // A test that adds no line leaves lines null. Otherwise the entries are freed first,
        // because they can only be reached through the list that the next line deletes.
        if (lines) FreeAnimLineList(*lines);
        delete lines;
        frames.KillAll();
        FoundationTest::TearDown();
    }
    // The frame numbers (1-based) shown over ticks, starting on frame 1.
    std::string Frames(long mode, int ticks) {
        long direction = 0;
        RewindAnim(anim);
        std::string shown;
        for (int i = 0; i < ticks; ++i) {
            // The step comes before the recording, so the string begins with the frame after the
            // first step: looping over three frames gives "2312", not "1231".
            const BitmapClip* f = StepAnimFrame(anim, mode, direction);
            for (size_t k = 0; k < clips.size(); ++k) {
                if (clips[k] == f) shown += static_cast<char>('1' + k);
            }
        }
        return shown;
    }
    // Creates the list on first use and leaves the new line in it, so the list owns the line and
    // the returned pointer is only for looking at it.
    TAnimLine* AddLine(const std::string& name, unsigned long minBefore, unsigned long maxBefore, TCntrlAnim* a,
                       std::vector<std::string> next) {
        if (!lines) lines = new CLList;
        auto* line = new TAnimLine;
        line->name = name;
        line->minBefore = minBefore;
        line->maxBefore = maxBefore;
        line->anim = a;
        for (const std::string& n : next) EXPECT_TRUE(InsertAnimLineNext(line->next, n.c_str()));
        lines->InsertLast(line);
        return line;
    }
    // One tick of the state machine. Its results come back in the fixture members, so tests read
    // current, flags, bitmap and stateAnim right after the call.
    void Run() { RunAnimLines(timer, flags, bitmap, stateAnim, current, lines, pmode, kFlag); }
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        Tick refresh(true);
    }

    Bitmap* sheet = nullptr;
    std::vector<BitmapClip*> clips;
    CLList frames;
    TCntrlAnim anim;

    CTimer timer;
    uint32_t flags = 0;
    const BitmapClip* bitmap = nullptr;
    TCntrlAnim* stateAnim = nullptr;
    TAnimLine* current = nullptr;
    CLList* lines = nullptr;
    long mode = ANIM_LOOP;
    long direction = 0;
    // Holds the addresses of mode and direction, so a mode set during Run() shows up in mode. That
    // starts as ANIM_LOOP, which makes a later ANIM_ONCE proof of a write.
    TPMode pmode{&mode, &direction};
};

TEST_F(AnimLineTest, FrameOrderOfEachMode) {
    EXPECT_EQ(Frames(ANIM_ONCE, 4), "2333");
    EXPECT_EQ(Frames(ANIM_LOOP, 4), "2312");
    // Ping-pong shows each end frame twice while turning: 2, 3, 3, 2, 1, 1, 2.
    EXPECT_EQ(Frames(ANIM_PINGPONG, 7), "2332112");
    // Going backwards from frame 1, the looping mode wraps to 3, while ANIM_REVERSE below stays on
    // 1.
    EXPECT_EQ(Frames(ANIM_LOOPREVERSE, 4), "3213");
    EXPECT_EQ(Frames(ANIM_REVERSE, 2), "11");
    EXPECT_EQ(Frames(ANIM_STOP, 2), "11");
}

TEST_F(AnimLineTest, WaitingLineReachesItsChoiceInOneTickAndEnds) {
    AddLine("idle", 0, 0, nullptr, {"end"});
    // Set beforehand so that the null expected at the end shows that the run cleared it.
    stateAnim = &anim;
    Run();
    ASSERT_EQ(current, lines->Get(0ul));
    EXPECT_EQ(current->step, 8);
    Run();
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(lines->GetNumNodes(), 0);
    EXPECT_EQ(stateAnim, nullptr);
    Run();  // nothing left to run
    EXPECT_EQ(current, nullptr);
}

TEST_F(AnimLineTest, LinePlaysItsAnimationOnceAndRepeatsItself) {
    AddLine("blink", 0, 0, &anim, {"blink"});
    Run();
    EXPECT_EQ(current->step, 5);
    EXPECT_EQ(stateAnim, &anim);
    EXPECT_EQ(bitmap, clips[0]);
    EXPECT_EQ(flags, kFlag);
    EXPECT_EQ(mode, ANIM_ONCE);
    Run();
    EXPECT_EQ(current->step, 5) << "waits for the last frame";
    long dir = 0;
    StepAnimFrame(anim, mode, dir);
    // Two steps take the three-frame animation from frame 1 to frame 3. Only the second result is
    // stored as the bitmap shown, so the next Run() finds the last frame there.
    bitmap = StepAnimFrame(anim, mode, dir);
    Run();  // 5 -> 6 -> 8 -> 0 (itself) -> 1 -> 2
    EXPECT_EQ(current->step, 2);
    EXPECT_EQ(stateAnim, nullptr);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(bitmap, clips[2]) << "keeps the last frame shown";
    Run();
    EXPECT_EQ(current->step, 5) << "and plays again";
    EXPECT_EQ(bitmap, clips[0]);
}

TEST_F(AnimLineTest, RandomWaitAndFollowUpByName) {
    AddLine("first", 100, 101, nullptr, {"Second"});  // waits exactly 100 ms
    TAnimLine* second = AddLine("second", 0, 0, nullptr, {});
    Run();
    EXPECT_EQ(current->step, 3);
    Advance(100);
    Run();
    EXPECT_EQ(current->step, 3) << "more than the wait must pass";
    // The wait is 100 ms and the comparison is strict: at 100 ms the line stays in step 3, at 101
    // ms it moves on.
    Advance(1);
    Run();  // 3 -> 4 -> 6 -> 8 -> the follow-up (letter case ignored) -> 1
    EXPECT_EQ(current, second);
    EXPECT_EQ(current->step, 1);
    Run();
    Run();
    EXPECT_EQ(current->step, 8) << "without follow-ups the line stays";
}

TEST_F(AnimLineTest, UnknownFollowUpEndsTheLines) {
    AddLine("first", 0, 0, nullptr, {"missing"});
    // The first tick brings the line to its choice in step 8; the second looks up the name, finds
    // no line and empties the list.
    Run();
    Run();
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(lines->GetNumNodes(), 0);
    EXPECT_NE(testenv::ReadFile("logs/log.txt")
                  .find("gui.control.controlbase - ERROR Unable to find any animation matching the name"),
              std::string::npos);
}

TEST_F(AnimLineTest, NamesAreCopies) {
    std::string name = "again";
    TAnimLine* line = AddLine("again", 0, 0, nullptr, {});
    EXPECT_TRUE(InsertAnimLineNext(line->next, name.c_str()));
    // The new text has the same length, so it overwrites the characters in place. A stored pointer
    // would now read "xxxxx", match no line and leave current null.
    name.assign("xxxxx");
    Run();
    Run();
    EXPECT_EQ(current, line) << "the follow-up name survived its source";
}

} // namespace
