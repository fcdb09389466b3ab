#pragma once
// The fixture of the slider tests: the control fixture with opaque default
// arrow bitmaps (arrows with bitmaps only press on opaque highlight pixels).
#include "tests/basekit/gui/controltest.h"

namespace controltest {

class SliderFixture : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        const BitmapClip* up = ClipOf(MakeBitmap(16, 16, 0xFF808080));
        const BitmapClip* down = ClipOf(MakeBitmap(16, 16, 0xFF606060));
        Manager().SetDefaultArrowUp(up, up, up, up);
        Manager().SetDefaultArrowDown(down, down, down, down);
    }
    void TearDown() override {
        Manager().SetDefaultArrowUp(nullptr, nullptr, nullptr, nullptr);
        Manager().SetDefaultArrowDown(nullptr, nullptr, nullptr, nullptr);
        ControlTest::TearDown();
    }
    // Hover, then press at (x, y), as a pointer arriving there does.
    static void Press(CControlBase& control, long x, long y) {
        Mouse(control, x, y, 0);
        Mouse(control, x, y, 1);
    }
    // The value-changed notices (14) since the last call.
    std::vector<testenv::GuiCall> ValueNotices() {
        std::vector<testenv::GuiCall> found;
        for (const testenv::GuiCall& call : Calls()) {
            if (call.message == GUIMSG_VALUECHANGED) found.push_back(call);
        }
        return found;
    }
};

} // namespace controltest
