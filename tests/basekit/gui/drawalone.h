#pragma once
// The GUI test bench with a way to see one control alone: a frame whose
// screen is black and shows only that control, drawn as by a window at the
// given place.
#include "basekit/gui/windows/controlbase.h"
#include "basekit/render/msgsys.h"
#include "basekit/render/render.h"
#include "tests/support/guibench.h"

class DrawAloneTest : public GuiBenchTest {
protected:
    testenv::Picture DrawAlone(CControlBase& control, long windowX, long windowY) {
        struct Drawer : CMsgSys {
            CControlBase* control;
            long x, y;
            long MsgHandler(unsigned long m, long, long) override {
                if (m == MSG_DRAW) {
                    Render::Instance().FillRect(0, 0, 800, 600, Rgba(0, 0, 0, 255));
                    control->Draw(x, y);
                }
                return 0;
            }
        } drawer;
        drawer.control = &control;
        drawer.x = windowX;
        drawer.y = windowY;
        RegisterMsg(&drawer, MSG_DRAW, 50);
        Render::Instance().InvalidateScreen();
        Frame();
        return Back();
    }
};
