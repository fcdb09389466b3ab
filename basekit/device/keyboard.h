#pragma once
// The keyboard of the process globals: follows the key messages of the
// main window and knows which special keys are down.
#include "basekit/foundation/messaging/winmsg.h"

// The special-key codes (the resource key table's values).
enum SpecialKey {
    XKEY_NONE = 0, XKEY_BSPACE = 1, XKEY_TAB = 2, XKEY_ENTER = 3, XKEY_SPACE = 4, XKEY_ESC = 5,
    XKEY_INSERT = 6, XKEY_DELETE = 7, XKEY_HOME = 8, XKEY_END = 9, XKEY_PAGEUP = 10, XKEY_PAGEDOWN = 11,
    XKEY_LEFT = 12, XKEY_UP = 13, XKEY_RIGHT = 14, XKEY_DOWN = 15, XKEY_F1 = 16, XKEY_F12 = 27,
};

class CKeyboardBase {
public:
    CKeyboardBase() = default;
    virtual ~CKeyboardBase() = default;
    bool IsSpecialKeyPressed(SpecialKey key) const;

protected:
    // Virtual-key code of a special key (0 for none).
    static unsigned VirtualKeyOf(SpecialKey key);
    bool m_down[256] = {};
};

class CKeyboard : public CKeyboardBase, public CWinMsg {
public:
    CKeyboard();
    ~CKeyboard() override = default;

    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;
    // Once per frame: feeds what the input replay plays back (nothing to
    // play back yet).
    virtual void Tick();
};
