// The keyboard's event queue, special-key states and listeners, and the
// configuration reload key.
#include <algorithm>
#include <atomic>

#include "basekit/device/keyboard.h"
#include "basekit/foundation/process/globals.h"

CKeyboardBase::CKeyboardBase() { ClearEventQueue(); }

bool CKeyboardBase::GetNextEvent(KeyboardEvent& out) {
    if (m_events.empty()) return false;
    out = m_events.front();
    m_events.pop_front();
    return true;
}

void CKeyboardBase::ClearEventQueue() { m_events.clear(); }

bool CKeyboardBase::IsSpecialKeyPressed(SpecialKey key) const {
    // Uses find because operator[] would add an entry for a key that was only asked about.
    auto it = m_keyStates.find(key);
    return it != m_keyStates.end() && it->second == KeyboardEvent::STATE_PRESSED;
}

void CKeyboardBase::SetSpecialKeyState(SpecialKey key, KeyboardEvent::State state) { m_keyStates[key] = state; }

void CKeyboardBase::RegisterEventListener(IKeyboardEventListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void CKeyboardBase::UnregisterEventListener(IKeyboardEventListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void CKeyboardBase::NotifyEventListeners(const KeyboardEvent& event, bool handled) {
    KeyboardEvent::State state = event.GetState();
    if (state != KeyboardEvent::STATE_PRESSED && state != KeyboardEvent::STATE_RELEASED) return;
    // A listener may unregister itself or others while it is told: the
    // ones gone by then are not called.
    std::vector<IKeyboardEventListener*> listeners = m_listeners;
    // The loop runs over the copy because registering or unregistering from a callback would
    // invalidate iterators into m_listeners. A listener added during the pass is not told of this
    // event.
    for (IKeyboardEventListener* listener : listeners) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) continue;
        // Copied anew for each listener, since the callbacks take non-const references and one
        // listener's changes must not reach the next.
        std::string text = event.GetCharacter();
        SpecialKey key = event.GetSpecialKey();
        if (state == KeyboardEvent::STATE_PRESSED) listener->OnKeyPressed(text, key, handled);
        else listener->OnKeyReleased(text, key, handled);
    }
}

// Turns the key's level into one report per press: polls that find it up, down, down, up, down
// return false, true, false, false, true. The flag is shared by all callers, so the first one to
// ask uses up the press. It starts as true, so a key already down at the first poll counts.
bool ShouldReloadConfig() {
    static std::atomic<bool> keyWasUp{true};
    if (!glb || !glb->keyboard) return false;
    if (!glb->keyboard->IsSpecialKeyPressed(static_cast<SpecialKey>(16))) {
        keyWasUp = true;
        return false;
    }
    return keyWasUp.exchange(false);
}
