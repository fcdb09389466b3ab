// The demo of the dialog gallery: an SDL window (x11 driver) at 800 x 600
// showing one dialog built from a resource file. Usage:
//   dialogdemo <resource file> <window id>
// Prints READY once the dialog is drawn, and one line per call of the
// dialog's owner callback:
//   CALL <message> <window id> <a> <b>
// Runs frames and answers commands on its standard input:
//   state            "STATE <x> <y>" of the dialog
//   text <id>        "TEXT <text>" of the control
//   capture <path>   the renderer's CaptureScreen into path, then CAPTURED;
//                    no frame runs until the next command (e.g. resume), so
//                    the screen stays as captured
//   quit             ends the program
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/gui/controls/browser/browserhandler.h"
#include "basekit/gui/controls/browser/standinbrowser.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "platform/window.h"
#include "tests/guidisplay/demoinput.h"
#include "tests/support/threadrecord.h"

// SDL's X11 driver keeps a D-Bus connection that it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

void PrintCall(long message, long windowId, long a, long b, void*) {
    std::printf("CALL %ld %ld %ld %ld\n", message, windowId, a, b);
    std::fflush(stdout);
}

// Answers one command; false to quit.
bool Answer(CDialog& dialog, const std::string& line) {
    if (line == "quit") return false;
    if (line == "state") {
        std::printf("STATE %ld %ld\n", dialog.GetX(), dialog.GetY());
    } else if (line.rfind("text ", 0) == 0) {
        std::printf("TEXT %s\n", dialog.GetText(std::atol(line.c_str() + 5)).c_str());
    } else if (line.rfind("capture ", 0) == 0) {
        Render& render = Render::Instance();
        render.InvalidateScreen();
        xHandler();
        std::printf(render.CaptureScreen(line.substr(8)) ? "CAPTURED\n" : "FAILED\n");
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialogdemo <resource file> <window id>\n");
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EnsureThreadRecord();
    SetApplicationName("DialogDemo");
    SetMinimumFrameTime(10);
    platform::SetWindowBackend(platform::WindowBackend::Sdl);
    glb->winCtrl = new CWinCtrl;
    if (!InitClientGUI(800, 600)) return 2;
    if (!Render::Instance().SetScreenWindowProperties(false, false, false)) return 3;
    glb->winCtrl->Create();
    browser::StandInBrowserFactory browsers;
    browser::BrowserHandlerWrapper::SetFactory(&browsers);

    int rc = 0;
    CResData data;
    {
        CDialog dialog;
        if (data.Load(argv[1]) != 1) {
            rc = 4;
        } else if (dialog.Create(&data, std::atol(argv[2]), PrintCall, 0, nullptr) != 1) {
            rc = 5;
        } else {
            xHandler();
            std::printf("READY\n");
            std::fflush(stdout);
            std::string pending, line;
            bool holding = false;
            for (int frame = 0; frame < 6000; ++frame) {  // a minute at most
                if (!holding) xHandler();
                if (!demo::ReadLine(pending, line, holding ? 10 : 0)) continue;
                if (!Answer(dialog, line)) break;
                holding = line.rfind("capture ", 0) == 0;
            }
            dialog.Destroy();
        }
    }
    data.Free();
    browser::BrowserHandlerWrapper::SetFactory(browser::BrowserHandlerWrapper::DefaultFactory());
    xFreeSharedFonts();
    FontManager::Instance().DetachAll();
    glb->winCtrl->RemoveAll();
    delete glb->winCtrl;
    glb->winCtrl = nullptr;
    xExit();
    return rc;
}
