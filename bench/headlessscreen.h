#pragma once
// The frame started headless for the drawing benchmarks: the memory window
// backend and a renderer of the given size, shut down with the object;
// HeadlessGui adds the window manager.
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace bench {

struct HeadlessScreen {
    explicit HeadlessScreen(int width = 800, int height = 600, int bits = platform::MemoryScreen().bits) {
        EnsureThreadRecord();
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        platform::MemoryScreen screen;
        screen.bits = bits;
        platform::SetMemoryScreen(screen);
        ok = InitClientGUI(width, height);
    }
    ~HeadlessScreen() {
        xExit();
        platform::SetMemoryScreen(platform::MemoryScreen());
    }
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    bool ok = false;
};

struct HeadlessGui : HeadlessScreen {
    HeadlessGui() {
        glb->winCtrl = new CWinCtrl;
        glb->winCtrl->Create();
    }
    ~HeadlessGui() {
        glb->winCtrl->RemoveAll();
        delete glb->winCtrl;
        glb->winCtrl = nullptr;
    }
};

} // namespace bench
