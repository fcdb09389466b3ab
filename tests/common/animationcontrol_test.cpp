// The frame animation of game dialogs on the GUI test bench and the manual
// clock: every play style as the sequence of frames its timer draws, the
// starts without animating, the stop-at frame, hiding, moving steps, the
// control kept in front, and the items that cannot make an animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/windows/windowbase.h"
#include "common/gui/animationcontrol.h"
#include "tests/common/gamegui.h"
#include "tests/support/guibench.h"

namespace {

using Style = CAnimationControl::ANIMSTYLE;

constexpr int kAnimationWindowX = 100, kAnimationWindowY = 50;
// Frames of 5 x 4, three a row: the fourth starts the second row.
constexpr int kFrameW = 5, kFrameH = 4;
const std::vector<uint32_t> kFrames = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};

std::string Resources(const std::string& items) {
    return "{ = Defines\n IDW_TABLE = 100\n IDC_FRONT = 9\n}\n"
           "{ = Bitmaps\n IDB_FRAMES = frames.png, 0, 0, -1, -1\n}\n"
           "{ = Window, IDW_TABLE\n Create = 0, 100, 50, 200, 150, 0\n"
           " { = Static, IDC_FRONT\n  Create = \"\", 30, 40, 2, 2\n }\n}\n"
           "{ = Data\n" +
           items + "}\n";
}

const char kItems[] =
    " Four = IDB_FRAMES, 30, 40, 5, 4, 4, 50, 0, 0, FALSE\n"
    " Three = IDB_FRAMES, 30, 40, 5, 4, 3, 50, 0, 0, FALSE\n"
    " Still = IDB_FRAMES, 30, 40, 5, 4, 3, 0, 0, 0, FALSE\n"
    " Walk = IDB_FRAMES, 30, 40, 5, 4, 3, 50, 2, -1, FALSE\n"
    " Front = IDB_FRAMES, 30, 40, 5, 4, 3, 50, 0, 0, TRUE, IDC_FRONT\n";

// Records the frame each timer call draws (the current frame as it
// starts) and the callbacks.
class Recorder : public CAnimationControl {
public:
    static void Told(void* self, CAnimationControl*, ANIMSTATE state) {
        static_cast<Recorder*>(self)->told.push_back(state);
    }
    int Make(CResData& data, const char* name, CDialog& dialog, int visible) {
        return Create(&data, name, &dialog, visible, &Told, this, 1);
    }
    std::vector<unsigned long> drawn;
    std::vector<int> told;

protected:
    void TimerHandler(unsigned long period, unsigned long index, bool last) override {
        drawn.push_back(GetCurrentFrameNr());
        CAnimationControl::TimerHandler(period, index, last);
    }
};

class AnimationControlTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        ASSERT_TRUE(testenv::WritePng("frames.png", gamegui::Strip(kFrameW, kFrameH, 3, kFrames)));
        Open(kItems);
    }
    void TearDown() override {
        dialog.Destroy();
        data.Free();
        GuiBenchTest::TearDown();
    }
    void Open(const std::string& items) {
        dialog.Destroy();
        data.Free();
        testenv::WriteFile("table.xrs", Resources(items));
        ASSERT_EQ(data.Load("table.xrs"), 1);
        ASSERT_EQ(dialog.Create(&data, 100, nullptr, 0, nullptr), 1);
    }
    // Frame timers of 50 ms, one call per pass (a timer started since the
    // last pass joins in a pass of its own first).
    void Tick(int passes) {
        Frame();
        for (int i = 0; i < passes; ++i) {
            clock.Advance(50);
            ::Tick(true).Update();
            Frame();
        }
    }
    // The frame the control shows (by its clip), -1 when it is hidden.
    static int Shown(CAnimationControl& animation) {
        CStatic* control = animation.GetControl();
        if (!control || control->GetState() == XGUI_HIDDEN) return -1;
        const CRect clip = control->GetBkgClip();
        return clip.left / kFrameW + 3 * (clip.top / kFrameH);
    }
    bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }

    CResData data;
    CDialog dialog;
};

TEST_F(AnimationControlTest, EveryStyleDrawsItsFrames) {
    struct Case {
        const char* item;
        Style style;
        int passes;
        std::vector<unsigned long> drawn;
        std::vector<int> told;
        unsigned long current;  // afterwards
        int shown;              // -1: hidden
    };
    const Case cases[] = {
        // Forward: ends on the last frame, reported once, then hidden.
        {"Four", CAnimationControl::ANIMSTYLE_FORWARD, 6, {0, 1, 2, 3}, {0}, 3, -1},
        // Forth and back: ends on frame 0 with the current frame the last.
        {"Three", CAnimationControl::ANIMSTYLE_FORTHANDBACK, 7, {0, 1, 2, 2, 1}, {0}, 2, -1},
        {"Four", CAnimationControl::ANIMSTYLE_BACKWARD, 6, {3, 2, 1, 0}, {0}, 0, -1},
        // Without end.
        {"Three", CAnimationControl::ANIMSTYLE_PINGPONG, 10, {0, 1, 2, 2, 1, 0, 1, 2, 2, 1}, {}, 0, 1},
        // Each wrap to frame 0 is reported and hides the control until the
        // next frame is drawn.
        {"Three", CAnimationControl::ANIMSTYLE_LOOP, 6, {0, 1, 2, 0, 1, 2}, {1, 1}, 0, -1},
        {"Three", CAnimationControl::ANIMSTYLE_LOOP, 7, {0, 1, 2, 0, 1, 2, 0}, {1, 1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " style " + std::to_string(c.style));
        Recorder animation;
        ASSERT_EQ(animation.Make(data, c.item, dialog, 0), 1);
        EXPECT_EQ(Shown(animation), -1);
        animation.Start(c.style, 1, -1);
        EXPECT_EQ(animation.IsAnimating(), 1);
        Tick(c.passes);
        EXPECT_EQ(animation.drawn, c.drawn);
        EXPECT_EQ(animation.told, c.told);
        EXPECT_EQ(animation.GetCurrentFrameNr(), c.current);
        EXPECT_EQ(Shown(animation), c.shown);
        EXPECT_EQ(animation.IsAnimating(), c.told.empty() || c.told.back() == 1 ? 1 : 0);
    }
}

TEST_F(AnimationControlTest, TheLastFrameStaysOnScreenWhenVisibleWhenIdle) {
    Recorder animation;
    ASSERT_EQ(animation.Make(data, "Four", dialog, 1), 1);
    EXPECT_EQ(Shown(animation), 0);
    animation.Start(CAnimationControl::ANIMSTYLE_FORWARD, 1, -1);
    Tick(5);
    EXPECT_EQ(animation.told, std::vector<int>{0});
    ASSERT_EQ(Shown(animation), 3);
    // The fourth frame lies on the second row of the picture.
    Redraw();
    EXPECT_TRUE(
        testenv::SamePicture(gamegui::Part(Back(), kAnimationWindowX + 30, kAnimationWindowY + 40, kFrameW, kFrameH),
                             gamegui::Solid(kFrameW, kFrameH, kFrames[3]), "animation_last"));
}

TEST_F(AnimationControlTest, StartsWithoutAnimatingShowTheEndAtOnce) {
    struct Case {
        Style style;
        unsigned long current;
        bool animates;
    };
    const Case cases[] = {
        {CAnimationControl::ANIMSTYLE_FORWARD, 3, false},  {CAnimationControl::ANIMSTYLE_FORTHANDBACK, 0, false},
        {CAnimationControl::ANIMSTYLE_BACKWARD, 0, false}, {CAnimationControl::ANIMSTYLE_LOOP, 0, false},
        {CAnimationControl::ANIMSTYLE_PINGPONG, 0, true},  // always animates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Recorder animation;
        ASSERT_EQ(animation.Make(data, "Four", dialog, 0), 1);
        animation.Start(c.style, 0, -1);
        EXPECT_EQ(animation.IsAnimating(), c.animates ? 1 : 0);
        EXPECT_EQ(animation.GetCurrentFrameNr(), c.current);
        if (!c.animates) {
            EXPECT_EQ(Shown(animation), static_cast<int>(c.current));
            EXPECT_EQ(animation.told, std::vector<int>{0});
        }
        Tick(2);
        EXPECT_EQ(animation.drawn.size(), c.animates ? 2u : 0u);
    }
    // A running animation started again without animating stops.
    Recorder running;
    ASSERT_EQ(running.Make(data, "Four", dialog, 0), 1);
    running.Start(CAnimationControl::ANIMSTYLE_LOOP, 1, -1);
    Tick(1);
    running.Start(CAnimationControl::ANIMSTYLE_FORWARD, 0, -1);
    EXPECT_EQ(running.IsAnimating(), 0);
    Tick(2);
    EXPECT_EQ(running.drawn.size(), 1u);
}

TEST_F(AnimationControlTest, StartFramesStopFramesAndTheKeptStyle) {
    Recorder animation;
    ASSERT_EQ(animation.Make(data, "Four", dialog, 0), 1);
    // The stop-at frame ends the run after it was drawn; Start keeps it.
    animation.StopAtFrame(2);
    animation.Start(CAnimationControl::ANIMSTYLE_LOOP, 1, -1);
    Tick(5);
    EXPECT_EQ(animation.drawn, (std::vector<unsigned long>{0, 1, 2}));
    EXPECT_EQ(animation.told, std::vector<int>{0});
    EXPECT_EQ(animation.GetCurrentFrameNr(), 2u);
    EXPECT_EQ(Shown(animation), -1);
    animation.StopAtFrame(-1);

    // Style 5 keeps the stored backward style, yet starts from frame 0:
    // that draws frame 0 and ends.
    animation.drawn.clear();
    animation.told.clear();
    animation.Start(CAnimationControl::ANIMSTYLE_BACKWARD, 0, -1);
    animation.told.clear();
    animation.Start(CAnimationControl::ANIMSTYLE_KEEP, 1, -1);
    Tick(3);
    EXPECT_EQ(animation.drawn, std::vector<unsigned long>{0});
    EXPECT_EQ(animation.told, std::vector<int>{0});

    // A start frame replaces the style's first; one beyond the frames does not.
    animation.drawn.clear();
    animation.Start(CAnimationControl::ANIMSTYLE_FORWARD, 1, 2);
    Tick(3);
    EXPECT_EQ(animation.drawn, (std::vector<unsigned long>{2, 3}));
    animation.drawn.clear();
    animation.Start(CAnimationControl::ANIMSTYLE_FORWARD, 1, 4);
    Tick(1);
    EXPECT_EQ(animation.drawn, std::vector<unsigned long>{0});

    // Shown frames out of range are refused.
    animation.StopAndShowFrame(9);
    EXPECT_EQ(animation.GetCurrentFrameNr(), 1u);
    animation.StopAndShowFrame(3);
    EXPECT_EQ(animation.IsAnimating(), 0);
    EXPECT_EQ(Shown(animation), 3);
}

TEST_F(AnimationControlTest, ADelayOfZeroRunsNoTimerYetAnimates) {
    Recorder animation;
    ASSERT_EQ(animation.Make(data, "Still", dialog, 0), 1);
    animation.Start(CAnimationControl::ANIMSTYLE_FORWARD, 1, -1);
    EXPECT_EQ(animation.IsAnimating(), 1);
    Tick(3);
    EXPECT_TRUE(animation.drawn.empty());
    animation.Stop();
    EXPECT_EQ(animation.IsAnimating(), 0);
    // A delay changed while running applies from the next start, and Stop
    // ends the timer that runs.
    Recorder changed;
    ASSERT_EQ(changed.Make(data, "Three", dialog, 0), 1);
    changed.Start(CAnimationControl::ANIMSTYLE_PINGPONG, 1, -1);
    changed.SetFrameDelay(100);
    Tick(2);
    EXPECT_EQ(changed.drawn.size(), 2u);
    changed.Stop();
    Tick(4);
    EXPECT_EQ(changed.drawn.size(), 2u);
}

TEST_F(AnimationControlTest, HidingPlacesAndSteps) {
    Recorder animation;
    ASSERT_EQ(animation.Make(data, "Four", dialog, 1), 1);
    // Hidden by Hide: neither Start nor the timer shows it.
    animation.Hide();
    animation.Start(CAnimationControl::ANIMSTYLE_PINGPONG, 1, -1);
    Tick(2);
    EXPECT_EQ(Shown(animation), -1);
    animation.Show();
    EXPECT_EQ(Shown(animation), 1);
    // Hidden by StopAndHide: the next frame drawn shows it again.
    animation.StopAndHide();
    EXPECT_EQ(animation.IsAnimating(), 0);
    EXPECT_EQ(Shown(animation), -1);
    animation.Start(CAnimationControl::ANIMSTYLE_PINGPONG, 1, -1);
    Tick(1);
    EXPECT_EQ(Shown(animation), 0);
    animation.Stop();

    // -1 keeps a coordinate; the original place stays the item's.
    animation.SetPos(-1, 70);
    long x = 0, y = 0;
    animation.GetPos(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 70);
    EXPECT_EQ(animation.GetOriginalPosX(), 30u);
    EXPECT_EQ(animation.GetOriginalPosY(), 40u);
    EXPECT_EQ(animation.Is("FOUR"), 1);
    EXPECT_EQ(animation.Is("Three"), 0);
    animation.SetAnimationCtrlFlags(CNTRL_TILED);
    EXPECT_NE(animation.GetControl()->GetFlags() & CNTRL_TILED, 0);
    animation.ClearAnimationCtrlFlags(CNTRL_TILED);
    EXPECT_EQ(animation.GetControl()->GetFlags() & CNTRL_TILED, 0);
    EXPECT_NE(animation.GetControl()->GetFlags() & CNTRL_HASBITMAP, 0);

    // Steps move the control on every frame; a step of -1 is read as such.
    Recorder walker;
    ASSERT_EQ(walker.Make(data, "Walk", dialog, 1), 1);
    EXPECT_EQ(walker.GetDeltaX(), 2u);
    EXPECT_EQ(static_cast<long>(walker.GetDeltaY()), -1);
    walker.Start(CAnimationControl::ANIMSTYLE_PINGPONG, 1, -1);
    Tick(3);
    walker.GetPos(x, y);
    EXPECT_EQ(x, 36);
    EXPECT_EQ(y, 37);
}

TEST_F(AnimationControlTest, TheNamedControlStaysInFront) {
    Recorder animation;
    ASSERT_EQ(animation.Make(data, "Front", dialog, 1), 1);
    std::vector<CControlBase*> order;
    for (long more = dialog.CntrlFirst(); more; more = dialog.CntrlNext())
        order.push_back(static_cast<CWindowBase&>(dialog).GetCntrl());
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], animation.GetControl());
    EXPECT_EQ(order[1], dialog.GetCtrl(9));
    // Destroy takes the animation's control out of the dialog.
    animation.Destroy();
    EXPECT_EQ(dialog.NumCntrls(), 1);
    EXPECT_EQ(animation.GetControl(), nullptr);
}

TEST_F(AnimationControlTest, ItemsThatMakeNoAnimation) {
    Open(
        " Short = IDB_FRAMES, 30, 40, 5, 4, 4, 50, 0, 0\n"
        " NoBitmap = IDB_NONE, 30, 40, 5, 4, 4, 50, 0, 0, FALSE\n"
        " Flat = IDB_FRAMES, 30, 40, 5, 0, 4, 50, 0, 0, FALSE\n"
        " Empty = IDB_FRAMES, 30, 40, 5, 4, 0, 50, 0, 0, FALSE\n"
        " Many = IDB_FRAMES, 30, 40, 5, 4, 7, 50, 0, 0, FALSE\n"
        " Wide = IDB_FRAMES, 30, 40, 16, 4, 1, 50, 0, 0, FALSE\n"
        " Eleven = IDB_FRAMES, 30, 40, 5, 4, 6, 50, 0, 0, FALSE, IDC_NONE\n");
    struct Case {
        const char* name;
        const char* line;  // null: no line
    };
    const Case cases[] = {
        {"Short", "CAnimationControl::Create(): Unable to get animation."},
        {"Missing", "CAnimationControl::Create(): Unable to get animation."},
        {"NoBitmap", "CAnimationControl::Create(): Unable to get source bitmap."},
        {"Flat", "CAnimationControl::Create(): Animation Flat has frames of 5 x 0, 4 of them."},
        {"Empty", "CAnimationControl::Create(): Animation Empty has frames of 5 x 4, 0 of them."},
        {"Many", "CAnimationControl::Create(): 7 frames of 5 x 4 do not fit the bitmap IDB_FRAMES (15 x 8)."},
        {"Wide", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = LogText();
        Recorder animation;
        EXPECT_EQ(animation.Make(data, c.name, dialog, 1), 0);
        if (c.line) {
            EXPECT_TRUE(Logged(std::string("common.animationcontrol - ERROR ") + c.line));
        } else {
            EXPECT_EQ(LogText().find("common.animationcontrol - ERROR", before.size()), std::string::npos);
        }
        // Nothing to show, nothing to run.
        animation.Start(CAnimationControl::ANIMSTYLE_LOOP, 1, -1);
        EXPECT_EQ(animation.IsAnimating(), 0);
        EXPECT_EQ(dialog.NumCntrls(), 1);
    }
    // Six frames fill both rows; the eleventh value is optional and a name
    // that is no control is passed over.
    Recorder full;
    ASSERT_EQ(full.Make(data, "Eleven", dialog, 1), 1);
    EXPECT_EQ(full.GetNumFrames(), 6u);
    // Outside the data chunk, the item is not found.
    Recorder outside;
    EXPECT_EQ(outside.Create(&data, "Eleven", &dialog, 1, nullptr, nullptr, 0), 0);
    Open(kItems);
    data.Free();
    data.Import("Four = IDB_FRAMES, 30, 40, 5, 4, 4, 50, 0, 0, FALSE\n");
    EXPECT_EQ(outside.Create(&data, "Four", &dialog, 1, nullptr, nullptr, 1), 0);
    EXPECT_TRUE(Logged("common.animationcontrol - ERROR CAnimationControl::Create(): Unable to enter data chunk."));
}

}  // namespace
