#pragma once
// A mouse device whose state the caller sets, for benchmarks and fuzz
// targets that drive the window manager without window messages. Each Set
// makes the state new once (dirty until the window manager cleans it).
#include <string>

#include "basekit/device/mousebase.h"

class ScriptedMouse : public CMouseBase {
public:
    bool Init() override { return true; }
    void SetCursor(const std::string&) override {}
    void GetState(long* x, long* y, signed char* buttons, long* wheel) override {
        if (x) *x = m_x;
        if (y) *y = m_y;
        if (buttons) *buttons = m_buttons;
        if (wheel) *wheel = m_wheel;
        m_wheel = 0;
    }
    bool IsDirty() override { return dirty_; }
    void Clean() override { dirty_ = false; }
    void MakeDirty() override { dirty_ = true; }
    bool IsArrow() override { return true; }
    void Show() override {}
    void Hide() override {}
    bool InsideClientArea() override { return true; }
    void Draw() override {}
    void Invalidate() override {}

    void Set(long x, long y, signed char buttons, long wheel) {
        m_x = x;
        m_y = y;
        m_buttons = buttons;
        m_wheel = wheel;
        dirty_ = true;
    }

private:
    bool dirty_ = false;
};
