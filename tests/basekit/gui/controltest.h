#pragma once
// The fixture of the control tests: a headless 800 × 600 frame on the
// memory window backend with the manual clock, DejaVu Sans Mono as the
// default font, and one window at (100, 50) whose owner callback and
// published messages are recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/app/appframe.h"
#include "basekit/foundation/app/globals.h"
#include "basekit/foundation/app/xglobals.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/controlbase.h"
#include "basekit/gui/winctrl.h"
#include "basekit/gui/window.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace controltest {

using Notice = std::tuple<long, long, long, long>;  // message, window id, a, b

class Published : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message& message) override { messages.push_back(message.ToString()); }
    std::vector<std::string> messages;
};

class ControlTest : public FoundationTest {
protected:
    static constexpr long kWindowX = 100;
    static constexpr long kWindowY = 50;
    static constexpr long kWindowId = 7;

    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        platform::SetMemoryScreen(platform::MemoryScreen());
        SetApplicationName("ControlTest");
        xCreateGlobals();
        ASSERT_TRUE(InitClientGUI(800, 600));
        ASSERT_EQ(font.Load("DejaVuSansMono.ttf", 0), 1) << "fonts-dejavu-core is not installed";
        glb->winCtrl->Create();
        glb->winCtrl->SetDefaultFont(&font);
        msgcoord::Coordinator::Instance().Enable(true);
        msgcoord::Coordinator::Instance().ProcessQueue();
        msgcoord::Coordinator::Instance().AddSniffer(&published);
        ASSERT_EQ(window.Create("", kWindowId, kWindowX, kWindowY, 400, 300, 0), 1);
        glb->winCtrl->AddWindow(&window, &Record, this);
        Frame();
        notices.clear();
    }
    void TearDown() override {
        msgcoord::Coordinator::Instance().RemoveSubscriber(&published);
        glb->winCtrl->RemoveAll();
        window.Destroy();
        for (Bitmap*& b : bitmaps) BitmapManager::Instance().Destroy(b);
        for (BitmapClip*& c : clips) BitmapManager::Instance().DestroyClip(c);
        xExit();
        xFreeGlobals();
        platform::SetMemoryScreen(platform::MemoryScreen());
        msgcoord::Coordinator::Instance().ProcessQueue();
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        FoundationTest::TearDown();
    }

    static void Record(long message, long windowId, long a, long b, void* data) {
        static_cast<ControlTest*>(data)->notices.emplace_back(message, windowId, a, b);
    }
    // Delivers the queued notices and the published messages.
    void Deliver() {
        glb->winCtrl->DispatchGUIMessages();
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // The notice numbers delivered since the last call.
    std::vector<long> Notices() {
        Deliver();
        std::vector<long> numbers;
        for (const Notice& n : notices) numbers.push_back(std::get<0>(n));
        notices.clear();
        return numbers;
    }
    // Moves the clock and runs the frame timers, as a frame would.
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        Tick refresh(true);
        xUpdateObjTimers();
    }
    // Steps the clock one millisecond at a time for ms frames.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Advance(1);
    }
    // Runs one frame of the window manager and draws what is dirty.
    void Frame() { xHandler(); }
    void Mouse(CControlBase& control, long x, long y, long buttons) {
        control.GuiMsgHandler(8, x, y, buttons, nullptr);
    }

    Bitmap* MakeBitmap(int w, int h, uint32_t argb) {
        Bitmap* b = BitmapManager::Instance().Create(w, h);
        Rgba c(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) b->PutPixel(x, y, c);
        }
        bitmaps.push_back(b);
        return b;
    }
    const BitmapClip* ClipOf(Bitmap* b) {
        clips.push_back(BitmapManager::Instance().CreateClip(b));
        return clips.back();
    }
    // The back buffer after drawing the whole screen again (no input step).
    testenv::Picture Screen() {
        Render::Instance().InvalidateScreen();
        Render::Instance().Flip();
        const Render& r = Render::Instance();
        return testenv::PictureOf(reinterpret_cast<const uint8_t*>(r.GetBackBuffer()), r.GetWidthOld(),
                                  r.GetHeightOld(), r.GetWidthOld() * 4);
    }
    // The published messages whose name is name, as "name arg1 arg2".
    std::vector<std::string> PublishedAs(const std::string& name) {
        std::vector<std::string> found;
        for (const std::string& m : published.messages) {
            if (m == name || m.rfind(name + " ", 0) == 0) found.push_back(m);
        }
        return found;
    }
    bool Logged(const std::string& line) {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }

    TrueTypeFont font{16};
    CWindow window;
    Published published;
    std::vector<Notice> notices;
    std::vector<Bitmap*> bitmaps;
    std::vector<BitmapClip*> clips;
};

} // namespace controltest
