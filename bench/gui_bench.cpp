// The window manager's frame for one window of 50 controls on an 800 x 600
// screen: the input step plus the flip when the pointer moves from one
// control to the next (two controls redrawn), and when the whole screen is
// invalidated (every control drawn).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/render.h"
#include "bench/headlessscreen.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/support/scriptedmouse.h"
#include "tests/support/threadrecord.h"

namespace {

// Highlights under the pointer, as buttons do.
class HoverControl : public CControlBase {
public:
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override {
        CControlBase::GuiMsgHandler(msg, a, b, c, data);
        if (msg == GUIMSG_MOUSE && SetState(GetMouseOver() ? XGUI_HIGHLIGHT : XGUI_RELEASED)) {
            SetBackgroundColor(GetState() == XGUI_HIGHLIGHT ? Rgba(200, 200, 0, 255) : Rgba(40, 40, 160, 255));
        }
        return MSG_NOT_HANDLED;
    }
};

struct GuiDesk : bench::HeadlessGui {
    GuiDesk() {
        delete glb->mouse;
        mouse = new ScriptedMouse;
        glb->mouse = mouse;
        window.Create("", 1, 0, 0, 800, 600, 0);
        for (int i = 0; i < 50; ++i) {
            auto control = std::make_unique<HoverControl>();
            const long x = 10 + (i % 10) * 78, y = 10 + (i / 10) * 110;
            control->Create(i + 1, x, y, 70, 100, 0);
            control->SetMouseAreaXYWH(x, y, 70, 100);
            control->SetBackgroundColor(Rgba(40, 40, 160, 255));
            window.AddCntrl(control.get(), 0);
            controls.push_back(std::move(control));
        }
        glb->winCtrl->AddWindow(&window, nullptr, nullptr);
        Frame();
    }
    ~GuiDesk() {
        glb->winCtrl->RemoveAll();
        window.Destroy();
        controls.clear();
    }
    void Frame() {
        glb->winCtrl->GuiMsgHandler();
        Render::Instance().Flip();
    }
    ScriptedMouse* mouse = nullptr;
    CWindow window;
    std::vector<std::unique_ptr<HoverControl>> controls;
};

void BM_GuiHoverChange(benchmark::State& state) {
    GuiDesk desk;
    if (!desk.ok) state.SkipWithError("no screen");
    bool left = false;
    for (auto _ : state) {
        left = !left;
        desk.mouse->Set(left ? 20 : 100, 20, 0, 0);  // from the first control to the second and back
        desk.Frame();
    }
}
BENCHMARK(BM_GuiHoverChange);

void BM_GuiFullScreenRedraw(benchmark::State& state) {
    GuiDesk desk;
    if (!desk.ok) state.SkipWithError("no screen");
    for (auto _ : state) {
        Render::Instance().InvalidateScreen();
        desk.Frame();
    }
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_GuiFullScreenRedraw);

} // namespace
