#pragma once
// The keyboard device: turns the main window's key messages into a queue
// of key events, keeps the pressed state of the special keys and tells the
// registered listeners about the events the window manager dispatched.
// Main thread only.
#include <deque>
#include <map>
#include <vector>

#include "basekit/device/keyboardevent.h"
#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/export.h"

class BASEKIT_API CKeyboardBase {
public:
    CKeyboardBase();
    CKeyboardBase(const CKeyboardBase&) = delete;
    CKeyboardBase& operator=(const CKeyboardBase&) = delete;
    virtual ~CKeyboardBase() = default;

    // Once per frame, after the frame's window messages.
    virtual void Tick() = 0;
    // Takes the oldest queued event; false when there is none.
    virtual bool GetNextEvent(KeyboardEvent& out);

    void ClearEventQueue();
    // Only a key whose last state is "pressed"; a key never seen is not.
    bool IsSpecialKeyPressed(SpecialKey key) const;

    // The keyboard does not own its listeners; one entry per listener.
    void RegisterEventListener(IKeyboardEventListener* listener);
    void UnregisterEventListener(IKeyboardEventListener* listener);
    // Pressed events go to OnKeyPressed, released ones to OnKeyReleased,
    // others to nobody; in the order the listeners registered.
    void NotifyEventListeners(const KeyboardEvent& event, bool handled);

protected:
    void SetSpecialKeyState(SpecialKey key, KeyboardEvent::State state);

    std::deque<KeyboardEvent> m_events;

private:
    std::map<SpecialKey, KeyboardEvent::State> m_keyStates;
    std::vector<IKeyboardEventListener*> m_listeners;
};

class BASEKIT_API CKeyboard : public CKeyboardBase, public CWinMsg {
public:
    CKeyboard();
    ~CKeyboard() override = default;

    // WM_KEYDOWN, WM_KEYUP, WM_CHAR and WM_INPUTLANGCHANGEREQUEST; always 0.
    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;
    // Takes the replayed events and key states that are due.
    void Tick() override;

    // Windows' virtual-key code of a special key and back; 0 for keys and
    // codes outside the special-key table.
    static SpecialKey GetSpecialKeyFromVirtualKeycode(unsigned virtualKey);
    static unsigned GetVirtualKeycodeFromSpecialKey(SpecialKey key);

private:
    // Auto-repeated presses count as presses.
    void HandleKeyEvent(unsigned virtualKey, KeyboardEvent::State state);
    // A Shift, Control or Alt key of either side went down or up.
    void NoteModifier(unsigned virtualKey, LPARAM lParam, bool down);
    // The KeyboardEvent::Modifier bits held now.
    int HeldModifiers() const;
    // wParam is the character's code point.
    void HandleCharacter(WPARAM character);
    // The event goes to the recorder, then into the queue.
    void Produce(const KeyboardEvent& event);

    // Set by a special key's press: the control character that Windows
    // makes of Backspace, Tab, Enter or Escape is then dropped.
    bool m_suppressCharacter = false;
    SpecialKey m_lastSpecialKey = XKEY_NONE;
    // The modifier sides held: the left ones in the low byte, the right
    // ones in the next.
    int m_heldSides = 0;
};

// True once each time the keyboard's special key 16 goes down; false
// without a keyboard in the process globals.
BASEKIT_API bool ShouldReloadConfig();
