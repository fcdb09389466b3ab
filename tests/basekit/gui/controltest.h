#pragma once
// The fixture of the control tests, on the GUI test bench: DejaVu Sans Mono
// as the default font and one window at (100, 50), 400 × 300. Controls get
// mouse states straight from the tests (window coordinates), and the frame
// timers run on the manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "tests/support/guibench.h"

namespace controltest {

class ControlTest : public GuiBenchTest {
protected:
    static constexpr long kWindowX = 100;
    static constexpr long kWindowY = 50;
    static constexpr long kWindowId = 7;

    void SetUp() override {
        GuiBenchTest::SetUp();
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
        ASSERT_EQ(font.Load("DejaVuSansMono.ttf", 0), 1) << "fonts-dejavu-core is not installed";
        Manager().SetDefaultFont(&font);
        ASSERT_EQ(window.Create("", kWindowId, kWindowX, kWindowY, 400, 300, 0), 1);
        Add(&window);
        Frame();
        TakeCalls();
        TakePublished();
    }
    void TearDown() override {
        window.RemoveCntrl(&backdrop);
        Manager().RemoveAll();
        window.Destroy();
        for (BitmapClip*& c : clips) BitmapManager::Instance().DestroyClip(c);
        unsetenv("BASEKIT_FONT_DIRS");
        GuiBenchTest::TearDown();
    }

    // The calls of the owner callback since the last call, after the queued
    // notices were delivered.
    std::vector<testenv::GuiCall> Calls() {
        Manager().DispatchGUIMessages();
        return TakeCalls();
    }
    // Their message numbers.
    std::vector<long> Notices() {
        std::vector<long> numbers;
        for (const testenv::GuiCall& call : Calls()) numbers.push_back(call.message);
        return numbers;
    }
    // The published messages named name ("name arg1 arg2") since the last call.
    std::vector<std::string> PublishedAs(const std::string& name) {
        for (std::string& m : TakePublished()) published.push_back(std::move(m));
        std::vector<std::string> found;
        for (const std::string& m : published) {
            if (m == name || m.rfind(name + " ", 0) == 0) found.push_back(m);
        }
        return found;
    }
    // Moves the clock and runs the frame timers, as a frame would.
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        Tick refresh(true);
        xUpdateObjTimers();
    }
    // A mouse state as the window hands it on: window coordinates, c the buttons.
    static void Mouse(CControlBase& control, long x, long y, long buttons) {
        control.GuiMsgHandler(8, x, y, buttons, nullptr);
    }
    const BitmapClip* ClipOf(Bitmap* b) {
        clips.push_back(BitmapManager::Instance().CreateClip(b));
        return clips.back();
    }
    // The back buffer with everything drawn again.
    testenv::Picture Screen() {
        Redraw();
        return Back();
    }
    // An opaque control under all others that fills the window, so that
    // every frame starts from that colour there.
    void AddBackdrop(const Rgba& colour) {
        ASSERT_EQ(backdrop.Create(99, 0, 0, 400, 300, 0), 1);
        backdrop.SetBackgroundColor(colour);
        window.AddCntrl(&backdrop, XWIN_ZORDERFIRST);
    }
    bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }

    TrueTypeFont font{16};
    CWindow window;
    CControlBase backdrop;
    std::vector<std::string> published;
    std::vector<BitmapClip*> clips;
};

} // namespace controltest
