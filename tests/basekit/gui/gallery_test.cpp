// The dialog gallery checks what it shows: a dialog in the gallery's demo
// look (tests/support/gallerylook.h) with a control of every type is walked
// through by mouse and keyboard, and each scene is compared with its
// reference picture in tests/basekit/gui/gallery/ (the dialog's area of the
// screen): every control idle, then hovered, pressed or open, the focus
// moving by Tab and Shift+Tab, and the translator's frames around texts.
// The walk runs twice: headless on the test bench, and in a real SDL window
// on a virtual X server driven by xdotool. Both compare what the window
// shows (the memory window's picture, the X server's copy), and both must
// equal the reference exactly. The fonts are DejaVu of fonts-dejavu-core,
// read from its folder only, and the time stands on the manual clock, so
// the pictures are the same on every Debian 12 machine. The X walk fails,
// never skips, without Xvfb or xdotool.
//
// A failed comparison saves <scene>-expected.png, <scene>-got.png and
// <scene>-difference.png under test-output/ beside the test program. After
// a deliberate change of a control's drawing, run the headless walk with
// CASINO_REWRITE_REFERENCES=1 to write the references again, look at them,
// and commit them:
//   CASINO_REWRITE_REFERENCES=1 basekit_tests --gtest_filter='GalleryTest.*'
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/app/appframe.h"
#include "basekit/gui/controls/canvas.h"
#include "basekit/gui/controls/scrolltext.h"
#include "basekit/gui/controls/timeout.h"
#include "basekit/gui/controls/treeview.h"
#include "basekit/gui/controls/video.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "basekit/resources/resdata.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/gallerylook.h"
#include "tests/support/guibench.h"
#include "tests/support/pixels.h"
#include "tests/support/xvfb.h"

namespace {

namespace look = testenv::gallery;

// What the walk does, through the test bench or a real display; points
// are relative to the dialog.
class Hand {
public:
    virtual ~Hand() = default;
    virtual void MoveTo(int x, int y) = 0;
    virtual void Press() = 0;
    virtual void Release() = 0;
    virtual void Tab() = 0;
    virtual void ShiftTab() = 0;
    virtual void Type(const std::string& text) = 0;
    // Runs a few frames.
    virtual void Frames() = 0;
    // Lets the time pass on the manual clock, then runs a few frames.
    void Wait(int ms) {
        Clock().Advance(static_cast<uint64_t>(ms));
        Frames();
    }
    virtual platform::ManualClock& Clock() = 0;
    // Whether the screen shows the scene's reference picture.
    virtual ::testing::AssertionResult Shows(const std::string& scene) = 0;

    void Click(int x, int y) {
        MoveTo(x, y);
        Press();
        Release();
    }
};

std::string Reference(const std::string& scene) {
    return std::string(CASINO_SOURCE_DIR) + "/tests/basekit/gui/gallery/" + scene + ".png";
}

// The dialog's area of a screen picture.
testenv::Picture DialogArea(const testenv::Picture& screen) {
    testenv::Picture area;
    area.width = look::kWidth;
    area.height = look::kHeight;
    area.pixels.resize(static_cast<size_t>(area.width) * area.height * 4);
    if (screen.width < look::kLeft + look::kWidth || screen.height < look::kTop + look::kHeight) return area;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // Opaque: the X server keeps no alpha.
            area.Set(x, y, screen.At(look::kLeft + x, look::kTop + y) | 0xFF000000u);
        }
    }
    return area;
}

// The gallery's dialog, open, with items in its tree.
class OpenGallery {
public:
    // Time passes only on the manual clock: the ticker steps once, by its
    // width, so that its text shows, and the video reads its first frame;
    // then both stand still.
    OpenGallery(GUICallback callback, platform::ManualClock& clock) {
        if (!look::WriteFiles() || data.Load("gallery.xrs") != 1 ||
            dialog.Create(&data, look::kWindow, callback, 0, nullptr) != 1) {
            return;
        }
        auto* tree = dynamic_cast<TreeView*>(dialog.GetCtrl(look::kTree));
        CFont* font = data.GetFont("FONT_MAIN");
        if (!tree || !font) return;
        for (const char* item : {"Tables", "Slots", "Cards", "Wheel"}) tree->AddItem(nullptr, true, item, font, 0);
        // A third of the time-out is gone; the video shows its first frame.
        auto* timeout = dynamic_cast<CTimeout*>(dialog.GetCtrl(look::kPie));
        auto* video = dynamic_cast<CVideo*>(dialog.GetCtrl(look::kMovie));
        auto* ticker = dynamic_cast<CScrollText*>(dialog.GetCtrl(look::kTicker));
        if (!timeout || !video || !ticker) return;
        // The canvas shows what the program gives it: a copy of the look's
        // picture.
        auto* canvas = dynamic_cast<Canvas*>(dialog.GetCtrl(look::kCanvas));
        canvasBitmap = BitmapManager::Instance().Create(data.GetBm("IDB_CANVAS", nullptr, nullptr));
        if (!canvas || !canvasBitmap) return;
        canvas->SetBitmap(canvasBitmap);
        timeout->SetRange(0, 90);
        timeout->SetValue(60);
        video->StartVideo(25);
        ticker->SetPixPerFrame(look::kTickerWidth);
        clock.Advance(look::kTickerDelay);
        for (int frame = 0; frame < 3; ++frame) xHandler();
        ticker->SetPixPerFrame(0);
        video->StopVideo();
        open = true;
    }
    ~OpenGallery() {
        dialog.Destroy();
        if (canvasBitmap) BitmapManager::Instance().Destroy(canvasBitmap);
        data.Free();
        xFreeSharedFonts();
        FontManager::Instance().DetachAll();
        look::Forget();
    }

    CResData data;
    CDialog dialog;
    Bitmap* canvasBitmap = nullptr;
    bool open = false;
};

// The walk: each scene after the steps that lead to it. Shows is checked
// with EXPECT, so that one changed control names all the scenes it spoils.
void Walk(Hand& hand) {
    const auto shows = [&](const std::string& scene) { EXPECT_TRUE(hand.Shows(scene)); };
    hand.MoveTo(700, 500);  // off the dialog
    shows("idle");

    // The close button on the handle band, hovered.
    hand.MoveTo(600, 15);
    shows("close-hovered");
    hand.MoveTo(700, 500);

    // The button: hovered, its tooltip after a while, pressed.
    hand.MoveTo(60, 80);
    shows("button-hovered");
    hand.Wait(1000);
    shows("button-tooltip");
    hand.Press();
    shows("button-pressed");
    hand.Release();
    hand.MoveTo(700, 500);

    // The check box, a radio button and the link.
    hand.Click(20, 120);
    shows("checkbox-checked");
    hand.Click(30, 260);
    shows("radio-chosen");
    hand.MoveTo(30, 180);
    shows("link-hovered");

    // The slider's down arrow held; then the list's and the tree's rows.
    hand.MoveTo(178, 152);
    hand.Press();
    shows("slider-pressed");
    hand.Release();
    hand.MoveTo(60, 380);
    hand.Press();
    shows("list-pressed");
    hand.Release();
    hand.Click(240, 250);
    shows("tree-chosen");

    // The button inside the container, hovered.
    hand.MoveTo(420, 160);
    shows("container-hovered");

    // The combo box: open by its drop button, a row hovered, picked.
    hand.Click(338, 138);
    shows("combo-open");
    hand.MoveTo(260, 180);
    shows("combo-row-hovered");
    hand.Press();
    hand.Release();
    hand.MoveTo(700, 500);
    shows("combo-picked");

    // The focus moves by Tab from the first edit over the link (marked
    // where it is) and the radio buttons to the second edit, and back by
    // Shift+Tab.
    hand.Click(60, 150);
    hand.Type("Ace");
    shows("edit-typed");
    hand.Tab();
    shows("tab-link-marked");
    hand.Tab();
    hand.Tab();
    hand.Type("Oslo");
    shows("tab-second-edit");
    for (int i = 0; i < 3; ++i) hand.ShiftTab();
    hand.Type("X");  // behind the text, where Tab puts the caret
    shows("tab-back-to-first");

    // The translator's frames around every text, drawn anew.
    hand.MoveTo(700, 500);
    ASSERT_TRUE(glb->languageTool->ParseDebugOptions("ShowTextFrames", "Yes"));
    glb->languageTool->Create();
    ASSERT_TRUE(glb->languageTool->IsCreated());
    glb->languageTool->OnCommand(LanguageTool::CMD_SHOW_FRAMES);
    hand.Frames();
    shows("translator-frames");
}

// The tool goes before the frame does.
void EndTool() {
    delete glb->languageTool;
    glb->languageTool = new LanguageTool;
}

void Ignore(long, long, long, long, void*) {}

} // namespace

// ---- Headless ----

class GalleryTest : public GuiBenchTest, public Hand {
protected:
    void MoveTo(int x, int y) override {
        x_ = look::kLeft + x;
        y_ = look::kTop + y;
        GuiBenchTest::MoveTo(x_, y_);
    }
    void Press() override { LeftDown(x_, y_); }
    void Release() override { LeftUp(x_, y_); }
    void Tab() override { KeyPress(platform::VK_TAB); }
    void ShiftTab() override {
        KeyDown(platform::VK_SHIFT);
        KeyPress(platform::VK_TAB);
        KeyUp(platform::VK_SHIFT);
    }
    void Type(const std::string& text) override { TypeText(text); }
    void Frames() override { Frame(2); }
    platform::ManualClock& Clock() override { return clock; }
    ::testing::AssertionResult Shows(const std::string& scene) override {
        Frame();
        // What the window shows, as on a real screen: the back buffer
        // holds only what the last frames drew anew.
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        if (!platform::GetShownPicture(window, pixels, width, height)) {
            return ::testing::AssertionFailure() << "the window shows nothing";
        }
        return testenv::MatchesReference(DialogArea(testenv::PictureOf(pixels.data(), width, height, width * 4)),
                                         Reference(scene));
    }

private:
    int x_ = 0, y_ = 0;
};

TEST_F(GalleryTest, EveryControlShowsAsItsReference) {
    OpenGallery gallery(Ignore, clock);
    ASSERT_TRUE(gallery.open) << LogText();
    Walk(*this);
    EndTool();
}

// ---- On a virtual X server ----

// How much the X server's copy may differ from the reference in each
// colour channel: nothing, as long as the window is 24 bits deep and its
// pictures are copied unscaled.
constexpr int kScreenTolerance = 0;

class GalleryXvfbTest : public VirtualDisplayTest, public Hand {
protected:
    void MoveTo(int x, int y) override {
        EXPECT_EQ(PointerTo(window_, look::kLeft + x, look::kTop + y), "");
        RunFrames(3);
    }
    void Press() override { Do("mousedown 1"); }
    void Release() override { Do("mouseup 1"); }
    void Tab() override { Do("key Tab"); }
    void ShiftTab() override { Do("key shift+Tab"); }
    void Type(const std::string& text) override { Do("type --delay 20 " + text); }
    void Frames() override { RunFrames(3); }
    platform::ManualClock& Clock() override { return clock; }
    // Frames run until the screen shows the reference (the server's events
    // come in between), or the time-out.
    ::testing::AssertionResult Shows(const std::string& scene) override {
        testenv::Picture reference;
        if (testenv::ReadPng(Reference(scene), reference)) {
            FramesUntil([&] { return testenv::DifferingPixels(Screen(), reference, kScreenTolerance) == 0; });
        }
        return testenv::MatchesReference(Screen(), Reference(scene), kScreenTolerance, false);
    }

    void Do(const std::string& command) {
        EXPECT_EQ(Xdotool(command), "");
        RunFrames(3);
    }
    void RunFrames(int count) {
        int left = count;
        FramesUntil([&] { return --left <= 0; });
    }
    // The dialog's area as the X server shows it.
    testenv::Picture Screen() {
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        if (!platform::ReadWindowFromScreen(sglb->mainWindow, pixels, width, height)) return testenv::Picture();
        return DialogArea(testenv::PictureOf(pixels.data(), width, height, width * 4));
    }

    std::string window_;
};

TEST_F(GalleryXvfbTest, EveryControlShowsAsItsReferenceOnTheScreen) {
    StartClientGui("GalleryXvfbTest");
    ASSERT_FALSE(HasFatalFailure());
    {
        OpenGallery gallery(RecordCall, clock);
        ASSERT_TRUE(gallery.open);
        window_ = AwaitOwnWindow();
        ASSERT_FALSE(window_.empty()) << "the window never showed";
        ASSERT_EQ(Xdotool("windowfocus --sync " + window_), "");
        Walk(*this);
        EndTool();
    }
}
