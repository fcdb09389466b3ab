// Dialogs from a loaded resource file: building and destroying a window of
// 200 buttons, and a full redraw at 800 x 600 of a dialog with one control
// of every kind that is built from definitions.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "bench/headlessscreen.h"
#include "bench/tempfolder.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace {

// These two numbers must match IDW_MANY and IDW_GALLERY in the resource text, because the dialogs
// are created by number.
constexpr long kMany = 100;
constexpr long kGallery = 101;

// 200 buttons in a grid; a gallery of a container with a button, a canvas,
// a drag handle, a time-out graphic and a button with a tooltip.
std::string ResourceText() {
    std::string text = "{ = Defines\n IDW_MANY = 100\n IDW_GALLERY = 101\n";
    // IDC_1 to IDC_200 each stand for their own number. The gallery window reuses the first six.
    for (int i = 1; i <= 200; ++i) text += " IDC_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    text += "}\n{ = Window, IDW_MANY\n Create = 0, 0, 0, 800, 600, 0\n";
    for (int i = 1; i <= 200; ++i) {
        // Twenty columns 40 apart and ten rows 60 apart. Button 21 starts the second row at 0, 60;
        // button 200 sits at 760, 540 and, being 38 by 28, ends at 798, 568, inside the 800 by 600
        // window.
        const int x = (i - 1) % 20 * 40, y = (i - 1) / 20 * 60;
        text += " { = Button, IDC_" + std::to_string(i) + "\n  Create = B" + std::to_string(i) + ", " +
                std::to_string(x) + ", " + std::to_string(y) + ", 38, 28\n  BackgroundColor = \"40 40 160 255\"\n }\n";
    }
    // Nesting of braces decides what belongs to what: button IDC_4 is written inside container
    // IDC_3, and the tooltip inside button IDC_6.
    text += "}\n{ = Window, IDW_GALLERY\n Create = 0, 0, 0, 800, 600, 0\n"
            " { = DragHandle, IDC_1\n  Create = 0, 0, 800, 30\n }\n"
            " { = Canvas, IDC_2\n  Create = 10, 40, 200, 200\n }\n"
            " { = ControlContainer, IDC_3\n  Create = 0, 220, 40, 300, 200, NULL, 0\n"
            "  BackgroundColor = \"20 90 20 255\"\n"
            "  { = Button, IDC_4\n   Create = Inside, 10, 10, 120, 30\n   BackgroundColor = \"200 200 0 255\"\n  }\n"
            " }\n"
            " { = Timeout, IDC_5\n  Create = 540, 40, 100, 100, 50, 50, 40, 0\n }\n"
            " { = Button, IDC_6\n  Create = Deal, 540, 300, 160, 40\n  BackgroundColor = \"160 40 40 255\"\n"
            "  Border = 2, white\n"
            "  { = Tooltip\n   Create = \"Deal the cards\", 0, 0, 120, 20, 0\n  }\n }\n"
            "}\n";
    return text;
}

// The base class and the folder member are constructed before the constructor body runs, so the
// resource file is written only once both exist. Members go in reverse order, data before folder.
struct Desk : bench::HeadlessGui {
    Desk() {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load reads it.
        std::ofstream("dialogs.xrs") << ResourceText();
        // When the base has already failed, the short circuit skips Load and ok stays false.
        ok = ok && data.Load("dialogs.xrs");
    }
    ~Desk() { data.Free(); }
    bench::Folder folder{"dialog-bench"};
    CResData data;
};

void BM_DialogBuildAndDestroy200(benchmark::State& state) {
    Desk desk;
    // No return is needed: once SkipWithError has been called, a range-for over the state makes no
    // passes.
    if (!desk.ok) state.SkipWithError("no screen or resource file");
    for (auto _ : state) {
        CDialog dialog;
        if (!dialog.Create(&desk.data, kMany, nullptr, 0, nullptr)) state.SkipWithError("dialog failed");
        // Destroying inside the loop makes the teardown part of the measured time.
        dialog.Destroy();
    }
    // Items are buttons, so the rate reads as buttons built and destroyed per second.
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_DialogBuildAndDestroy200);

void BM_DialogGalleryFullRedraw(benchmark::State& state) {
    Desk desk;
    // Declared after the desk, the dialog is destroyed before the resource data and the screen it
    // was created from.
    CDialog dialog;
    if (!desk.ok || !dialog.Create(&desk.data, kGallery, nullptr, 0, nullptr)) state.SkipWithError("no dialog");
    for (auto _ : state) {
        // The whole screen is invalidated on each pass, so that later passes have as much to
        // redraw as the first.
        Render::Instance().InvalidateScreen();
        glb->winCtrl->GuiMsgHandler();
        Render::Instance().Flip();
    }
    dialog.Destroy();
    // Items here are pixels, 480,000 for each redraw.
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_DialogGalleryFullRedraw);

} // namespace
