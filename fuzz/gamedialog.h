#pragma once
// Fuzz targets of the game dialogs' building blocks: the window manager on
// memory windows, made once, and pictures written into the target's
// temporary folder.
#include <cstdint>
#include <cstdlib>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"
#include "platform/window.h"
#include "tests/support/tgafile.h"
#include "tests/support/threadrecord.h"

namespace gamedialog {

inline void SetupGui() {
    static const bool done = [] {
        EnsureThreadRecord();
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        if (!InitClientGUI(800, 600)) std::abort();
        glb->winCtrl = new CWinCtrl;
        glb->winCtrl->Create();
        return true;
    }();
    (void)done;
}

// A picture for the target's temporary folder; see testenv::WriteTga.
template <class Colour>
void WriteTga(const char* path, int w, int h, Colour argb) {
    if (!testenv::WriteTga(path, w, h, argb)) std::abort();
}

}  // namespace gamedialog
