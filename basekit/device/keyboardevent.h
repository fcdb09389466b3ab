#pragma once
// One key event of the keyboard device, the keys without a character of
// their own, and the listeners that the window manager tells about events.
#include <string>

#include "basekit/export.h"

// The special keys. The numbers are fixed: resource files name them with
// these define names and controls store hot keys as these numbers.
enum SpecialKey {
    XKEY_NONE = 0,
    XKEY_BSPACE = 1,
    XKEY_TAB = 2,
    XKEY_ENTER = 3,
    XKEY_SPACE = 4,
    XKEY_ESC = 5,
    XKEY_INSERT = 6,
    XKEY_DELETE = 7,
    XKEY_HOME = 8,
    XKEY_END = 9,
    XKEY_PAGEUP = 10,
    XKEY_PAGEDOWN = 11,
    XKEY_LEFT = 12,
    XKEY_UP = 13,
    XKEY_RIGHT = 14,
    XKEY_DOWN = 15,
    XKEY_F1 = 16,
    XKEY_F2 = 17,
    XKEY_F3 = 18,
    XKEY_F4 = 19,
    XKEY_F5 = 20,
    XKEY_F6 = 21,
    XKEY_F7 = 22,
    XKEY_F8 = 23,
    XKEY_F9 = 24,
    XKEY_F10 = 25,
    XKEY_F11 = 26,
    XKEY_F12 = 27,
};

// A special key pressed or released, or one character typed (UTF-8, one
// code point; characters are always "pressed").
class BASEKIT_API KeyboardEvent {
public:
    // 2 is never produced by the keyboard itself: only a replayed record
    // with an unknown state code gives it, and listeners are not told of it.
    enum State { STATE_RELEASED = 0, STATE_PRESSED = 1, STATE_OTHER = 2 };

    KeyboardEvent() = default;
    KeyboardEvent(State state, bool special, const std::string& text, SpecialKey key)
        : m_state(state), m_special(special), m_text(text), m_key(key) {}
    KeyboardEvent(const KeyboardEvent&) = default;
    KeyboardEvent& operator=(const KeyboardEvent&) = default;
    virtual ~KeyboardEvent() = default;

    State GetState() const { return m_state; }
    bool IsSpecial() const { return m_special; }
    std::string GetCharacter() const { return m_text; }
    SpecialKey GetSpecialKey() const { return m_key; }

    bool operator==(const KeyboardEvent& o) const {
        return m_state == o.m_state && m_special == o.m_special && m_text == o.m_text && m_key == o.m_key;
    }

private:
    State m_state = STATE_RELEASED;
    bool m_special = false;
    std::string m_text;
    SpecialKey m_key = XKEY_NONE;
};

// Told about every event the window manager dispatched, with whether a
// window took it. The arguments are copies: changing them changes nothing.
class BASEKIT_API IKeyboardEventListener {
public:
    virtual ~IKeyboardEventListener() = default;
    virtual void OnKeyPressed(std::string& text, SpecialKey& key, bool handled) = 0;
    virtual void OnKeyReleased(std::string& text, SpecialKey& key, bool handled) = 0;
};
