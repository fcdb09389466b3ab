// The dialog gallery on a real display: the dialog demo builds a window
// with one control of every type from its resource file in an SDL window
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
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "tests/support/theoraencoder.h"
#include "tests/support/tool.h"
#include "tests/support/xvfb.h"

namespace {

using testenv::DemoProcess;

constexpr long kGallery = 100;
constexpr int kLeft = 50, kTop = 40;  // where the dialog opens
constexpr long kHandle = 1;
constexpr long kDeal = 2;
constexpr long kName = 3;
constexpr long kList = 24;

// The dialog at (50, 40) of the 800 x 600 screen, on a dark blue bitmap.
const char kGalleryXrs[] =
    "{ = Defines\n"
    " IDW_GALLERY = 100\n IDC_HANDLE = 1\n IDC_DEAL = 2\n IDC_NAME = 3\n IDC_TITLE = 4\n IDC_LABEL = 5\n"
    " IDC_SOUND = 6\n IDC_LINK = 7\n IDC_SEATS = 8\n IDC_ONE = 9\n IDC_TWO = 10\n IDC_VOLUME = 11\n"
    " IDC_NEWS = 12\n IDC_GAME = 13\n IDC_GAMENAME = 14\n IDC_TICKER = 15\n IDC_LOAD = 16\n IDC_PIE = 17\n"
    " IDC_BOX = 18\n IDC_INNER = 19\n IDC_CANVAS = 20\n IDC_MOVIE = 21\n IDC_TREE = 22\n IDC_WEB = 23\n"
    " IDC_LIST = 24\n IDC_GLASS = 25\n"
    "}\n"
    "{ = Bitmaps\n IDB_RED = red.png, 0, 0, -1, -1\n IDB_GREEN = green.png, 0, 0, -1, -1\n IDB_BACK = back.png, 0, 0, -1, -1\n}\n"
    "{ = Fonts\n FONT_MAIN = DejaVuSans.ttf, 12\n}\n"
    "{ = Strings\n TXT_NEWS = 1, \"Big news today\"\n TXT_SITE = 2, \"https://example.org/help\"\n}\n"
    "{ = Window, IDW_GALLERY\n"
    " Create = 0, 50, 40, 620, 440, 0\n"
    " FrameFlags = XWIN_CLOSE\n"
    " FrameBitmap = IDB_BACK\n"
    " { = DragHandle, IDC_HANDLE\n  Create = 0, 0, 620, 30\n }\n"
    " CreateStatic = IDC_TITLE, x, 10, 35, 120, 16, 0\n"
    " { = Static, IDC_LABEL\n  Create = Label, 140, 35, 50, 16\n  Font = FONT_MAIN\n }\n"
    " { = Button, IDC_DEAL\n  Create = Deal, 10, 60, 100, 40\n  Bitmap = IDB_RED\n"
    "  { = Tooltip\n   Create = \"Deal the cards\", 0, 0, 120, 20, 0\n  }\n }\n"
    " { = Checkbox, IDC_SOUND\n  Create = Sound, 10, 110, 100, 20, 16\n"
    "  { = Caption\n   BackgroundColor = \"0 200 0 255\"\n  }\n }\n"
    " { = Edit, IDC_NAME\n  Create = \"\", 10, 140, 150, 20, 12, 0\n  Font = FONT_MAIN\n"
    "  BackgroundColor = \"255 255 255 255\"\n  TextColor = \"0 0 0 255\"\n }\n"
    " { = URL, IDC_LINK\n  Create = Help, TXT_SITE, 10, 170, 80, 20, NULL, 0\n  Font = FONT_MAIN\n }\n"
    " { = Groupbox, IDC_SEATS\n  Create = Seats, 10, 200, 150, 80, 0\n"
    "  { = Radio, IDC_ONE\n   Create = One, 10, 20, 100, 20, 16, NULL, 0\n  }\n"
    "  { = Radio, IDC_TWO\n   Create = Two, 10, 50, 100, 20, 16, NULL, 0\n  }\n }\n"
    " { = Slider, IDC_VOLUME\n  Create = 170, 40, 16, 120, 0, 20, 3, 5, 0\n"
    "  { = Drag\n   Bitmap = IDB_RED\n  }\n }\n"
    " { = TextView, IDC_NEWS\n  Create = 200, 40, 150, 80, 12, 12, 0\n  Text = TXT_NEWS\n  Font = FONT_MAIN\n }\n"
    " { = ComboboxEx, IDC_GAME\n  Create = 200, 130, 150, 20, 70, 20, 16, 16, NULL, 0\n"
    "  CreateStatic = IDC_GAMENAME, x, 0, 0, 150, 20, 0\n"
    "  Text = Poker\n  Text = Roulette\n  DefaultText = Poker\n }\n"
    " { = Scrolltext, IDC_TICKER\n  Create = Hello, 200, 160, 150, 20, 4, 0\n  Delay = 40\n"
    "  Text = \"News ticker\"\n  Font = FONT_MAIN\n }\n"
    " { = ProgressEx, IDC_LOAD\n  Create = Loading, 200, 190, 150, 20\n  Bitmap = IDB_GREEN\n"
    "  { = Bar\n   DisplayArea = 5, 5, 140, 10\n  }\n }\n"
    " { = Timeout, IDC_PIE\n  Create = 380, 40, 80, 80, 40, 40, 30, 0\n }\n"
    " { = ControlContainer, IDC_BOX\n  Create = 0, 380, 130, 180, 60, NULL, 0\n"
    "  { = Button, IDC_INNER\n   Create = Inside, 10, 10, 120, 30\n   Bitmap = IDB_GREEN\n  }\n }\n"
    " { = Canvas, IDC_CANVAS\n  Create = 470, 40, 60, 60\n }\n"
    " { = Video, IDC_MOVIE\n  Create = gallery.ogv, 540, 40\n }\n"
    " { = TreeView, IDC_TREE\n  Create = 200, 220, 200, 100, 20, 16, 16, 0\n"
    "  { = Level\n   Indent = 20\n   Column = 180\n  }\n }\n"
    " { = BrowserControl, IDC_WEB\n  Create = about:blank, 420, 220, 180, 100\n }\n"
    " { = ListView, IDC_LIST\n  Create = 10, 330, 400, 100, 20, 16, 16, 20, 0\n"
    "  { = Column\n   Create = Table, 250\n"
    "   Bitmap = IDB_GREEN, IDB_GREEN, IDB_GREEN, IDB_GREEN, IDB_GREEN, IDB_GREEN, IDB_GREEN, IDB_GREEN, IDB_GREEN\n"
    "   Flags = 0\n  }\n"
    "  Text = FONT_MAIN, One\n  Text = FONT_MAIN, Two\n  Text = FONT_MAIN, Three\n  Text = FONT_MAIN, Four\n"
    "  Text = FONT_MAIN, Five\n  Text = FONT_MAIN, Six\n  Text = FONT_MAIN, Seven\n  Text = FONT_MAIN, Eight\n"
    " }\n"
    " { = Transparent, IDC_GLASS\n  Create = 420, 340, 100, 60\n }\n"
    "}\n";

void WriteSolid(const std::string& name, int width, int height, uint32_t argb) {
    testenv::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.Set(x, y, argb);
    }
    ASSERT_TRUE(testenv::WritePng(name, picture));
}

class DialogGalleryTest : public VirtualDisplayTest {
protected:
    static constexpr int kTimeoutMs = 10000;  // per awaited line

    void SetUp() override {
        VirtualDisplayTest::SetUp();
        ASSERT_TRUE(testenv::HaveTool("xdotool")) << "xdotool is missing (scripts/install-deps installs it)";
        ASSERT_TRUE(testenv::HaveTool("import")) << "ImageMagick's import is missing (scripts/install-deps installs it)";
        WriteSolid("red.png", 100, 40, 0xFFFF0000u);
        WriteSolid("green.png", 120, 30, 0xFF00C000u);
        WriteSolid("back.png", 620, 440, 0xFF0000A0u);
        testenv::TheoraVideo video;
        video.frames.assign(4, testenv::SolidColour{81, 90, 240});
        const std::vector<unsigned char> ogv = testenv::EncodeTheora(video);
        ASSERT_FALSE(ogv.empty());
        testenv::WriteFile("gallery.ogv", std::string(ogv.begin(), ogv.end()));
        testenv::WriteFile("gallery.xrs", kGalleryXrs);
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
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
        unsetenv("BASEKIT_FONT_DIRS");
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
    EXPECT_EQ(screen.At(kLeft + 60, kTop + 80), 0xFFFF0000u) << "the button's bitmap";
    EXPECT_EQ(screen.At(kLeft + 610, kTop + 430), 0xFF0000A0u) << "the window's background";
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
    EXPECT_EQ(screen.At(kLeft + 60 + 60, kTop + 40 + 80), 0xFFFF0000u) << "the button moved along";
}
