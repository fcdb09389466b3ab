// State animations and animation lines of controls, driven by the frame
// timers on the manual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "basekit/foundation/containers/llist.h"
#include "basekit/gui/windows/animline.h"
#include "basekit/gui/controls/button.h"
#include "basekit/resources/resdata.h"
#include "tests/basekit/gui/controltest.h"

namespace {

using controltest::ControlTest;

// A control that shows which state bitmap it has.
class Probe : public CButton {
public:
    // The index follows the state arrays: the tests read 0 for XGUI_RELEASED and 3 for
    // XGUI_DISABLED.
    const BitmapClip* Bitmap(int index) const { return m_stateBitmap[index]; }
    TCntrlAnim* Anim(int index) const { return m_stateAnim[index]; }
    CLList* Lines(int index) const { return m_animLines[index]; }
};

// Puts one probe in the bench window and gives it two animations over the same three bitmaps. Each
// animation has its own list, so the two can stand on different frames.
class ControlAnimTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            frames.push_back(ClipOf(MakeBitmap(10, 10, 0xFF000000u | (0x40u * (i + 1)))));
            list.InsertLast(const_cast<BitmapClip*>(frames.back()));
            other.InsertLast(const_cast<BitmapClip*>(frames.back()));
        }
        // Inserting may leave a list on another node, and the tests count on starting at frame 1.
        list.First();
        other.First();
        anim.frames = &list;
        anim.delay = 40;
        second.frames = &other;
        second.delay = 60;
        ASSERT_EQ(probe.Create(5, "", 10, 10, 10, 10, XKEY_NONE, CNTRL_HASBITMAP), 1);
        window.AddCntrl(&probe, 0);
    }
    // The control goes first, because it holds pointers to the animations, whose frames are these
    // lists.
    void TearDown() override {
        window.RemoveCntrl(&probe);
        probe.Destroy();
        list.KillAll();
        other.KillAll();
        ControlTest::TearDown();
    }
    // Finds the frame by comparing clip pointers, not pixels. The result counts from 1, so 0 is
    // free to mean that the state has no bitmap from the list.
    int FrameShown(int index) {
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i] == probe.Bitmap(index)) return static_cast<int>(i) + 1;
        }
        return 0;
    }

    std::vector<const BitmapClip*> frames;
    CLList list;
    CLList other;
    // The control keeps the address of the animation it is given, so both must outlive their use
    // by the probe.
    TCntrlAnim anim;
    TCntrlAnim second;
    Probe probe;
};

TEST_F(ControlAnimTest, StateAnimationMovesOnItsTimerInAShownWindow) {
    probe.SetAnimBitmap(&anim, XGUI_RELEASED, ANIM_LOOP);
    EXPECT_EQ(probe.GetFlags() & CNTRL_ANIMNORMAL, long(CNTRL_ANIMNORMAL));
    EXPECT_EQ(FrameShown(0), 1);
    xUpdateObjTimers();
    std::string shown;
    // Starting from frame 1, each 40 ms step moves one frame and the third step wraps: 2, 3, 1, 2.
    for (int i = 0; i < 4; ++i) {
        Advance(40);
        shown += char('0' + FrameShown(0));
    }
    EXPECT_EQ(shown, "2312");

    // Time spent hidden is not caught up: frame 2 stays through 40 ms, and the first 40 ms after
    // showing lead to 3.
    window.HideWindow();
    Advance(40);
    EXPECT_EQ(FrameShown(0), 2) << "nothing moves in a hidden window";
    window.ShowWindow();
    Advance(40);
    EXPECT_EQ(FrameShown(0), 3);

    probe.SetState(XGUI_DISABLED);  // only the current state's animation moves
    Advance(40);
    EXPECT_EQ(FrameShown(0), 3);
}

TEST_F(ControlAnimTest, ControlWithoutWindowKeepsItsFrameAndRunsItsLines) {
    Probe loose;
    ASSERT_EQ(loose.Create(6, "", 0, 0, 10, 10, XKEY_NONE, 0), 1);
    // This control is never added to a window, so its looping animation stays on the first frame
    // while its line still runs.
    loose.SetAnimBitmap(&anim, XGUI_RELEASED, ANIM_LOOP);
    char name[] = "idle";
    char end[] = "End";
    ASSERT_EQ(loose.SetAnimLine(XGUI_RELEASED, name, 0, 0, nullptr, 0, 0, end, nullptr, nullptr, nullptr, nullptr), 1);
    xUpdateObjTimers();
    Advance(40);
    EXPECT_EQ(loose.Bitmap(0), frames[0]);
    EXPECT_EQ(loose.Lines(0)->GetNumNodes(), 0) << "the line ran to its end";
}

TEST_F(ControlAnimTest, FrameRateCascadesAndIsShared) {
    probe.SetAnimBitmap(&anim, XGUI_PRESSED, ANIM_LOOP);
    probe.SetAnimBitmap(&second, XGUI_HIGHLIGHT, ANIM_LOOP);
    // Setting the pressed rate also sets the highlight rate, so 40 and 60 both become 80. Setting
    // the highlight rate leaves pressed alone. The delay is written into the animation object
    // itself, so every control using that object gets it.
    EXPECT_EQ(probe.SetFrameRate(XGUI_PRESSED, 80), 1);
    EXPECT_EQ(anim.delay, 80);
    EXPECT_EQ(second.delay, 80);
    EXPECT_EQ(probe.SetFrameRate(XGUI_HIGHLIGHT, 30), 1);
    EXPECT_EQ(anim.delay, 80);
    EXPECT_EQ(second.delay, 30);
    EXPECT_EQ(probe.SetFrameRate(XGUI_DISABLED, 10), 1);

    Probe flagged;
    ASSERT_EQ(flagged.Create(6, "", 0, 0, 10, 10, XKEY_NONE, CNTRL_ANIMPRESSED), 1);
    EXPECT_EQ(flagged.SetFrameRate(XGUI_PRESSED, 80), 0) << "flag set, no animation";
}

TEST_F(ControlAnimTest, LinePlaysItsAnimationOnceWhileInItsState) {
    char name[] = "blink";
    char end[] = "END";
    ASSERT_EQ(probe.SetAnimLine(XGUI_RELEASED, name, 0, 0, &anim, 0, 0, end, nullptr, nullptr, nullptr, nullptr), 1);
    std::memcpy(name, "xxxxx", 5);  // the control keeps its own copies
    std::memcpy(end, "xxx", 3);
    xUpdateObjTimers();
    // The clock reads 20 ms here, then 60 at frame 2, 100 at frame 3 and 120 when the line is
    // gone.
    Advance(20);  // the line starts its animation
    EXPECT_EQ(probe.Anim(0), &anim);
    EXPECT_EQ(FrameShown(0), 1);
    Advance(20);
    Advance(20);  // 40 ms: the animation's own timer moves the frame
    EXPECT_EQ(FrameShown(0), 2);
    Advance(40);
    EXPECT_EQ(FrameShown(0), 3);
    Advance(20);
    EXPECT_EQ(probe.Anim(0), nullptr) << "played once, then the line ends";
    EXPECT_EQ(probe.Lines(0)->GetNumNodes(), 0);
    EXPECT_EQ(FrameShown(0), 3) << "the last frame stays";
    EXPECT_EQ(probe.GetFlags() & CNTRL_ANIMNORMAL, 0);
}

TEST_F(ControlAnimTest, BadLinesAreRefused) {
    char name[] = "x";
    EXPECT_EQ(probe.SetAnimLine(9, name, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(Logged("gui.control.controlbase - ERROR CControlBase::SetAnimLine: Invalid type."));
    // Lines of the disabled state are kept but never run.
    char end[] = "End";
    // Index 3 still holds its node after 100 ms, although an "End" line in the released state is
    // gone after 40.
    ASSERT_EQ(probe.SetAnimLine(XGUI_DISABLED, name, 0, 0, nullptr, 0, 0, end, nullptr, nullptr, nullptr, nullptr), 1);
    xUpdateObjTimers();
    Advance(100);
    EXPECT_EQ(probe.Lines(3)->GetNumNodes(), 1);
}

} // namespace
