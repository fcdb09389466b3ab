#include "basekit/device/keyboard.h"

#include "platform/window.h"

unsigned CKeyboardBase::VirtualKeyOf(SpecialKey key) {
    static const unsigned kKeys[] = {
        0, platform::VK_BACK, platform::VK_TAB, platform::VK_RETURN, platform::VK_SPACE, platform::VK_ESCAPE,
        platform::VK_INSERT, platform::VK_DELETE, platform::VK_HOME, platform::VK_END, platform::VK_PRIOR,
        platform::VK_NEXT, platform::VK_LEFT, platform::VK_UP, platform::VK_RIGHT, platform::VK_DOWN,
    };
    int code = static_cast<int>(key);
    if (code >= 0 && code < static_cast<int>(sizeof kKeys / sizeof kKeys[0])) return kKeys[code];
    if (code >= XKEY_F1 && code <= XKEY_F12) return platform::VK_F1 + static_cast<unsigned>(code - XKEY_F1);
    return 0;
}

bool CKeyboardBase::IsSpecialKeyPressed(SpecialKey key) const {
    unsigned vk = VirtualKeyOf(key);
    return vk != 0 && m_down[vk];
}

CKeyboard::CKeyboard() {
    for (unsigned message : {platform::WM_KEYDOWN, platform::WM_KEYUP, platform::WM_CHAR,
                             platform::WM_INPUTLANGCHANGE}) {
        RegisterWinMsg(this, message);
    }
}

long CKeyboard::WinMsgHandler(HWND, unsigned message, WPARAM wParam, LPARAM) {
    if ((message == platform::WM_KEYDOWN || message == platform::WM_KEYUP) && wParam < 256) {
        m_down[wParam] = message == platform::WM_KEYDOWN;
    }
    return 0;
}

void CKeyboard::Tick() {}
