#pragma once
// One key event of the keyboard device and the listeners that the window
// manager tells about events. The keys without a character of their own
// (SpecialKey) are numbered with their resource names in definetables.h.
#include <string>

#include "basekit/foundation/formats/definetables.h"
#include "basekit/export.h"

// A special key pressed or released, or one character typed (UTF-8, one
// code point; characters are always "pressed"), with the modifier keys that
// were held when it was typed.
class BASEKIT_API KeyboardEvent {
public:
    // 2 is never produced by the keyboard itself: only a replayed record
    // with an unknown state code gives it, and listeners are not told of it.
    enum State { STATE_RELEASED = 0, STATE_PRESSED = 1, STATE_OTHER = 2 };
    // The modifier keys held, as bits (either side of each counts).
    enum Modifier { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };

    KeyboardEvent() = default;
    KeyboardEvent(State state, bool special, const std::string& text, SpecialKey key, int modifiers = MOD_NONE)
        : m_state(state), m_special(special), m_text(text), m_key(key), m_modifiers(modifiers) {}
    KeyboardEvent(const KeyboardEvent&) = default;
    KeyboardEvent& operator=(const KeyboardEvent&) = default;
    virtual ~KeyboardEvent() = default;

    State GetState() const { return m_state; }
    bool IsSpecial() const { return m_special; }
    std::string GetCharacter() const { return m_text; }
    SpecialKey GetSpecialKey() const { return m_key; }
    int GetModifiers() const { return m_modifiers; }
    // Whether the modifier was held (one of the Modifier bits).
    bool Holds(Modifier modifier) const { return (m_modifiers & modifier) != 0; }
    // A press of this special key.
    bool IsPressOf(SpecialKey key) const { return m_special && m_key == key && m_state == STATE_PRESSED; }
    // The Space bar going down: its key, or the blank it types (which the
    // window manager hands out before the key, and after which it drops the
    // key when a window with a focus had the blank).
    bool IsSpacePress() const { return m_state == STATE_PRESSED && (m_special ? m_key == XKEY_SPACE : m_text == " "); }

    bool operator==(const KeyboardEvent& o) const {
        return m_state == o.m_state && m_special == o.m_special && m_text == o.m_text && m_key == o.m_key &&
               m_modifiers == o.m_modifiers;
    }

private:
    State m_state = STATE_RELEASED;
    bool m_special = false;
    std::string m_text;
    SpecialKey m_key = XKEY_NONE;
    int m_modifiers = MOD_NONE;
};

// Told about every event the window manager dispatched, with whether a
// window took it. The arguments are copies: changing them changes nothing.
class BASEKIT_API IKeyboardEventListener {
public:
    virtual ~IKeyboardEventListener() = default;
    virtual void OnKeyPressed(std::string& text, SpecialKey& key, bool handled) = 0;
    virtual void OnKeyReleased(std::string& text, SpecialKey& key, bool handled) = 0;
};
