// The demo of the GUI display test: an SDL window (x11 driver) at 800 x 600
// with two windows of the window manager, the left one with a drag handle
// along its top, on a black screen (or one of the colour "RRGGBB" given as
// the argument). Prints READY after its first flip, then runs frames and
// answers commands on its standard input:
//   state            one line per window "<id> <x> <y> <active>", then END
//   keys             "KEYS <n>": the key presses the window had
//   capture <path>   the renderer's CaptureScreen into path, then CAPTURED
//   quit             ends the program
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/guidisplay/demoinput.h"
#include "tests/support/threadrecord.h"

// SDL's X11 driver keeps a D-Bus connection that it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// A bar that drags its window.
class Handle : public CControlBase {
public:
    HitTestResponse HitTest(long x, long y) override {
        return CControlBase::HitTest(x, y) == HIT_CLIENT ? HIT_DRAGHANDLE : HIT_NONE;
    }
};

// Counts the key presses that reach the window.
class KeyCounter : public CWinMsg {
public:
    KeyCounter() { RegisterWinMsg(this, platform::WM_KEYDOWN); }
    long WinMsgHandler(HWND, unsigned message, WPARAM, LPARAM) override {
        if (message == platform::WM_KEYDOWN) ++presses;
        return 0;
    }
    long presses = 0;
};

void Fill(Bitmap* bitmap, const Rgba& colour) {
    bitmap->FillRect(render::Rectangle<int>(0, 0, bitmap->GetWidth(), bitmap->GetHeight()), colour);
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EnsureThreadRecord();
    SetApplicationName("GuiDemo");
    SetMinimumFrameTime(10);
    platform::SetWindowBackend(platform::WindowBackend::Sdl);
    glb->winCtrl = new CWinCtrl;
    if (!InitClientGUI(800, 600)) return 2;
    Render& render = Render::Instance();
    if (!render.SetScreenWindowProperties(false, false, false)) return 3;
    glb->winCtrl->Create();
    if (argc > 1) {
        const unsigned long colour = std::strtoul(argv[1], nullptr, 16);
        Rgb ground(static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
                   static_cast<unsigned char>(colour));
        render.ClearScreen(ground);
    }
    KeyCounter keys;

    Bitmap* left = BitmapManager::Instance().Create(300, 200);
    Bitmap* right = BitmapManager::Instance().Create(250, 200);
    Fill(left, Rgba(200, 40, 40, 255));
    Fill(right, Rgba(40, 60, 200, 255));
    CWindow a, b;
    a.Create("", 1, 50, 50, 300, 200, 0);
    a.SetBitmap(left);
    a.SetFrameFlag(4);
    Handle handle;
    handle.Create(1, 0, 0, 300, 30, 0);
    handle.SetMouseAreaXYWH(0, 0, 300, 30);
    handle.SetBackgroundColor(Rgba(240, 220, 60, 255));
    a.AddCntrl(&handle, 0);
    b.Create("", 2, 450, 100, 250, 200, 0);
    b.SetBitmap(right);
    b.SetFrameFlag(4);
    CControlBase body;
    body.Create(1, 20, 20, 100, 60, 0);
    body.SetBackgroundColor(Rgba(40, 200, 90, 128));
    b.AddCntrl(&body, 0);
    glb->winCtrl->AddWindow(&a, nullptr, nullptr);
    glb->winCtrl->AddWindow(&b, nullptr, nullptr);

    xHandler();
    std::printf("READY\n");
    std::fflush(stdout);

    std::string pending, line;
    for (int frame = 0; frame < 6000; ++frame) {  // a minute at most
        xHandler();
        if (!demo::ReadLine(pending, line)) continue;
        if (line == "quit") break;
        if (line == "state") {
            for (CWindow* w : {&a, &b}) std::printf("%ld %ld %ld %d\n", w->GetID(), w->GetX(), w->GetY(), w->IsActivated());
            std::printf("END\n");
        } else if (line == "keys") {
            std::printf("KEYS %ld\n", keys.presses);
        } else if (line.rfind("capture ", 0) == 0) {
            render.InvalidateScreen();
            xHandler();
            std::printf(render.CaptureScreen(line.substr(8)) ? "CAPTURED\n" : "FAILED\n");
        }
        std::fflush(stdout);
    }
    glb->winCtrl->RemoveAll();
    a.Destroy();
    b.Destroy();
    BitmapManager::Instance().Destroy(left);
    BitmapManager::Instance().Destroy(right);
    delete glb->winCtrl;
    glb->winCtrl = nullptr;
    xExit();
    return 0;
}
