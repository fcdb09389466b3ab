#pragma once
// The mouse of the process globals: follows the mouse messages of the main
// window. Until the renderer draws cursors it has no cursor of its own.
#include "basekit/foundation/messaging/winmsg.h"

class CMouse : public CWinMsg {
public:
    CMouse();
    ~CMouse() override = default;

    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;
    // Redraws the current cursor at the mouse position; nothing without one.
    virtual void Invalidate();
    // Releases the current cursor.
    virtual void Exit();
    // Position in the window's coordinates and the button flags; the last
    // argument may be null.
    void GetState(long* x, long* y, signed char* buttons, long* wheel) const;
    bool IsActive() const { return m_active; }

private:
    long m_x = 0;
    long m_y = 0;
    signed char m_buttons = 0;
    long m_wheel = 0;
    bool m_active = true;
};
