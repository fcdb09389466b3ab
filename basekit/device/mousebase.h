#pragma once
// The mouse device as the window manager and the controls see it: the
// pointer position in picture coordinates, the buttons, the wheel and the
// current cursor.
#include <string>

#include "basekit/export.h"

class BASEKIT_API CMouseBase {
public:
    // Button flags.
    enum { BUTTON_LEFT = 1, BUTTON_RIGHT = 2 };

    CMouseBase() = default;
    CMouseBase(const CMouseBase&) = delete;
    CMouseBase& operator=(const CMouseBase&) = delete;
    virtual ~CMouseBase() = default;

    // False when the system has no mouse.
    virtual bool Init() = 0;
    // Makes the cursor of that name current; unknown names change nothing.
    virtual void SetCursor(const std::string& name) = 0;
    // Any pointer may be null. Reading the wheel (notches since the last
    // read) resets it.
    virtual void GetState(long* x, long* y, signed char* buttons, long* wheel) = 0;
    // Lets the current cursor go.
    virtual void Exit() {}
    // Whether the state changed since the last Clean.
    virtual bool IsDirty() = 0;
    virtual void Clean() = 0;
    // The window manager processes the pointer again in the next frame.
    virtual void MakeDirty() = 0;
    virtual bool IsArrow() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool InsideClientArea() = 0;
    // Draws the cursor at the pointer.
    virtual void Draw() = 0;
    // Marks the cursor's area for redrawing; once per frame.
    virtual void Invalidate() = 0;

    // Where the picture sits in the window: subtracted from every window
    // position.
    void SetMouseAdd(long x, long y) {
        m_addX = x;
        m_addY = y;
    }

protected:
    signed char m_buttons = 0;
    long m_addX = 0;
    long m_addY = 0;
    long m_wheel = 0;
    // The centre of a 640 by 480 picture.
    long m_x = 320;
    long m_y = 240;
};
