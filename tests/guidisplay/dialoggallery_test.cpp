// The dialog gallery on a real display: the dialog demo builds the window
// of the gallery's demo look (tests/support/gallerylook.h), with one
// control of every type, from its resource file in an SDL window
// on a virtual X server; xdotool hovers, clicks, types, scrolls and drags
// in it.
// Each scenario waits (with a time-out) for the lines the demo prints from
// the dialog's callback, and compares the demo's capture with an X
// screenshot. Fails, never skips, without Xvfb, xdotool or import.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/gui/windows/guidefs.h"
#include "tests/guidisplay/demoprocess.h"
#include "tests/support/gallerylook.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

namespace {

using testenv::DemoProcess;

namespace look = testenv::gallery;

constexpr long kGallery = look::kWindow;
constexpr int kLeft = look::kLeft, kTop = look::kTop;  // where the dialog opens
constexpr long kDeal = look::kDeal;
constexpr long kName = look::kName;
constexpr long kList = look::kList;
constexpr uint32_t kButton = 0xFF4F86C6u;  // a released button of the look

class DialogGalleryTest : public VirtualDisplayTest {
protected:
    static constexpr int kTimeoutMs = 10000;  // per awaited line

    void SetUp() override {
        VirtualDisplayTest::SetUp();
        ASSERT_TRUE(testenv::HaveTool("xdotool")) << "xdotool is missing (scripts/install-deps installs it)";
        ASSERT_TRUE(testenv::HaveTool("import")) << "ImageMagick's import is missing (scripts/install-deps installs it)";
        ASSERT_TRUE(look::WriteFiles());
        demo.SetApart("CALL ");
        ASSERT_TRUE(demo.Start({DIALOGDEMO_PATH, Dir() + "/gallery.xrs", std::to_string(kGallery)}));
        ASSERT_EQ(demo.Line(kTimeoutMs), "READY") << "the dialog was not built";
        window = demo.Window();
        ASSERT_FALSE(window.empty()) << "the window never showed";
    }
    void TearDown() override {
        if (demo.Pid() > 0) {
            EXPECT_TRUE(demo.Quit());
        }
        look::Forget();
        VirtualDisplayTest::TearDown();
    }

    // Whether the callback was called with message for control id (a), now
    // or within the time-out.
    bool Called(long message, long id) {
        return demo.WaitApart(
            [&] {
                for (const std::string& line : demo.Apart()) {
                    long m = -1, w = -1, a = -1;
                    if (std::sscanf(line.c_str(), "CALL %ld %ld %ld", &m, &w, &a) == 3 && m == message &&
                        w == kGallery && a == id) {
                        return true;
                    }
                }
                return false;
            },
            kTimeoutMs);
    }
    std::string Calls() const {
        std::string out;
        for (const std::string& line : demo.Apart()) out += line.substr(5) + "; ";
        return out;
    }
    // Where the dialog is, as "STATE <x> <y>"; the answer also means the
    // demo ran a frame since the question.
    std::string Position() {
        demo.Send("state");
        return demo.Line(kTimeoutMs);
    }
    // The pointer to (x, y) of the dialog at its first place.
    void MoveTo(int x, int y) { EXPECT_EQ(PointerTo(window, kLeft + x, kTop + y), ""); }
    // The screen compared with the demo's capture.
    ::testing::AssertionResult ScreenMatches(const std::string& label, testenv::Picture* screen = nullptr) {
        return testenv::ScreenMatchesCapture(demo, window, Dir(), 800, 600, label, screen);
    }

    DemoProcess demo;
    std::string window;

};

} // namespace

TEST_F(DialogGalleryTest, OpensWithEveryControlTypeAsCaptured) {
    // READY came: every control was built (a control that fails fails the
    // dialog and the demo).
    EXPECT_EQ(Position(), "STATE 50 40");
    demo.Send("text 5");
    EXPECT_EQ(demo.Line(kTimeoutMs), "TEXT Label");
    MoveTo(740, 550);  // off the dialog
    testenv::Picture screen;
    ASSERT_TRUE(ScreenMatches("open", &screen));
    EXPECT_EQ(screen.At(kLeft + 60, kTop + 80), kButton) << "the button's bitmap";
    EXPECT_EQ(screen.At(kLeft + 610, kTop + 430), 0xFF2E4057u) << "the window's background";
    EXPECT_EQ(screen.At(20, 20), 0xFF000000u) << "outside the dialog";
}

TEST_F(DialogGalleryTest, AHoveredButtonTakesAClick) {
    MoveTo(60, 80);
    EXPECT_TRUE(Called(GUIMSG_HIGHLIGHTED, kDeal)) << Calls();
    EXPECT_EQ(Xdotool("mousedown 1"), "");
    EXPECT_TRUE(Called(GUIMSG_PRESSED, kDeal)) << Calls();
    EXPECT_EQ(Xdotool("mouseup 1"), "");
    EXPECT_TRUE(Called(GUIMSG_CLICKED, kDeal)) << Calls();
    EXPECT_TRUE(ScreenMatches("clicked"));
}

TEST_F(DialogGalleryTest, TypedTextGoesIntoTheEdit) {
    // The edit answers the pointer over it, then takes the focus on a press.
    MoveTo(60, 150);
    EXPECT_TRUE(Called(GUIMSG_PRESSED, kName)) << Calls();
    EXPECT_EQ(Xdotool("mousedown 1"), "");
    EXPECT_TRUE(Called(GUIMSG_FOCUS, kName)) << Calls();
    EXPECT_EQ(Xdotool("mouseup 1"), "");
    EXPECT_EQ(Xdotool("windowfocus --sync " + window), "");
    EXPECT_EQ(Xdotool("type --delay 30 Ace"), "");
    EXPECT_TRUE(Called(GUIMSG_TEXTCHANGED, kName)) << Calls();
    std::string text;
    for (int i = 0; i < 50 && text != "TEXT Ace"; ++i) {
        demo.Send("text " + std::to_string(kName));
        text = demo.Line(kTimeoutMs);
    }
    EXPECT_EQ(text, "TEXT Ace");
    EXPECT_TRUE(ScreenMatches("typed"));
}

TEST_F(DialogGalleryTest, AListTakesAPressAndScrollsWithTheWheel) {
    // A press on the first row selects it and gives the list the focus,
    // which the wheel goes to.
    MoveTo(60, 360);
    Position();
    EXPECT_EQ(Xdotool("mousedown 1"), "");
    EXPECT_TRUE(Called(GUIMSG_SELECTIONCHANGED, kList)) << Calls();
    EXPECT_EQ(Xdotool("mouseup 1"), "");
    EXPECT_EQ(Xdotool("click 5"), "");
    EXPECT_TRUE(Called(GUIMSG_VALUECHANGED, kList)) << Calls();
    EXPECT_TRUE(ScreenMatches("scrolled"));
}

TEST_F(DialogGalleryTest, DraggedByItsHandle) {
    MoveTo(300, 15);
    EXPECT_EQ(Xdotool("mousedown 1"), "");
    Position();
    Position();
    MoveTo(360, 55);
    std::string position;
    for (int i = 0; i < 50 && position != "STATE 110 80"; ++i) position = Position();
    EXPECT_EQ(position, "STATE 110 80");
    EXPECT_EQ(Xdotool("mouseup 1"), "");
    MoveTo(740, 550);  // off the dialog
    testenv::Picture screen;
    ASSERT_TRUE(ScreenMatches("dragged", &screen));
    EXPECT_EQ(screen.At(kLeft + 60 + 60, kTop + 40 + 80), kButton) << "the button moved along";
}
