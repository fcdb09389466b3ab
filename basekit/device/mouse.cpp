#include "basekit/device/mouse.h"

#include "platform/window.h"

CMouse::CMouse() {
    for (unsigned message : {platform::WM_MOUSEMOVE, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP,
                             platform::WM_RBUTTONDOWN, platform::WM_RBUTTONUP, platform::WM_MBUTTONDOWN,
                             platform::WM_MBUTTONUP, platform::WM_MOUSEWHEEL, platform::WM_SETCURSOR,
                             platform::WM_ACTIVATEAPP}) {
        RegisterWinMsg(this, message);
    }
}

long CMouse::WinMsgHandler(HWND, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case platform::WM_ACTIVATEAPP:
        m_active = wParam != 0;
        return 0;
    case platform::WM_SETCURSOR:
        return 0;
    case platform::WM_MOUSEWHEEL:
        m_wheel += static_cast<int16_t>((wParam >> 16) & 0xFFFF);
        return 0;
    default:
        m_x = static_cast<int16_t>(lParam & 0xFFFF);
        m_y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        m_buttons = static_cast<signed char>(wParam & (platform::MK_LBUTTON | platform::MK_RBUTTON | platform::MK_MBUTTON));
        return 0;
    }
}

void CMouse::Invalidate() {}

void CMouse::Exit() {}

void CMouse::GetState(long* x, long* y, signed char* buttons, long* wheel) const {
    if (x) *x = m_x;
    if (y) *y = m_y;
    if (buttons) *buttons = m_buttons;
    if (wheel) *wheel = m_wheel;
}
