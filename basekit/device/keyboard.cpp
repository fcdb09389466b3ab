// The keyboard's window messages: key presses, characters and the replay.
#include "basekit/device/keyboard.h"

#include <string>

#include "basekit/device/inputreplay.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "platform/window.h"

namespace {

// Virtual-key codes of the special keys 1 to 27, in key order.
constexpr unsigned kVirtualKeys[] = {
    platform::VK_BACK,   platform::VK_TAB,    platform::VK_RETURN, platform::VK_SPACE, platform::VK_ESCAPE,
    platform::VK_INSERT, platform::VK_DELETE, platform::VK_HOME,   platform::VK_END,   platform::VK_PRIOR,
    platform::VK_NEXT,   platform::VK_LEFT,   platform::VK_UP,     platform::VK_RIGHT, platform::VK_DOWN,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,  // F1 to F12
};
constexpr int kSpecialKeyCount = sizeof kVirtualKeys / sizeof kVirtualKeys[0];

} // namespace

CKeyboard::CKeyboard() {
    for (unsigned message : {platform::WM_KEYDOWN, platform::WM_KEYUP, platform::WM_INPUTLANGCHANGEREQUEST,
                             platform::WM_CHAR}) {
        RegisterWinMsg(this, message);
    }
}

SpecialKey CKeyboard::GetSpecialKeyFromVirtualKeycode(unsigned virtualKey) {
    for (int i = 0; i < kSpecialKeyCount; ++i) {
        if (kVirtualKeys[i] == virtualKey) return static_cast<SpecialKey>(i + 1);
    }
    return XKEY_NONE;
}

unsigned CKeyboard::GetVirtualKeycodeFromSpecialKey(SpecialKey key) {
    int index = static_cast<int>(key) - 1;
    return index >= 0 && index < kSpecialKeyCount ? kVirtualKeys[index] : 0;
}

long CKeyboard::WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case platform::WM_KEYDOWN:
        NoteModifier(static_cast<unsigned>(wParam), lParam, true);
        HandleKeyEvent(static_cast<unsigned>(wParam), KeyboardEvent::STATE_PRESSED);
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Keyboard.ActivityEvent"));
        break;
    case platform::WM_KEYUP:
        NoteModifier(static_cast<unsigned>(wParam), lParam, false);
        HandleKeyEvent(static_cast<unsigned>(wParam), KeyboardEvent::STATE_RELEASED);
        break;
    case platform::WM_CHAR:
        HandleCharacter(wParam);
        break;
    case platform::WM_INPUTLANGCHANGEREQUEST:
        // Characters arrive as code points, so the input language changes
        // nothing here; the switch itself is the default procedure's.
        platform::DefWindowProc(window, message, wParam, lParam);
        break;
    default: break;
    }
    return 0;
}

// The held modifiers follow the key messages in the order they come, so
// that an event knows what was held when it was typed (Shift+Tab, Alt+Down)
// however late in the frame it is read. Each side of a modifier counts on
// its own: the lParam tells the right Shift by its scan code, the right
// Control and Alt by the extended-key bit.
void CKeyboard::NoteModifier(unsigned virtualKey, LPARAM lParam, bool down) {
    int bit = 0;
    bool right = (lParam & platform::kKeyExtended) != 0;
    switch (virtualKey) {
    case platform::VK_SHIFT:
        bit = KeyboardEvent::MOD_SHIFT;
        right = ((lParam >> 16) & 0xFF) == platform::kRightShiftScanCode;
        break;
    case platform::VK_CONTROL: bit = KeyboardEvent::MOD_CONTROL; break;
    case platform::VK_MENU: bit = KeyboardEvent::MOD_ALT; break;
    default: return;
    }
    const int side = right ? bit << 8 : bit;
    m_heldSides = down ? (m_heldSides | side) : (m_heldSides & ~side);
}

int CKeyboard::HeldModifiers() const { return (m_heldSides | (m_heldSides >> 8)) & 0xFF; }

void CKeyboard::HandleKeyEvent(unsigned virtualKey, KeyboardEvent::State state) {
    SpecialKey key = GetSpecialKeyFromVirtualKeycode(virtualKey);
    m_lastSpecialKey = key;
    m_suppressCharacter = false;
    if (key == XKEY_NONE) return;  // keys with characters come through WM_CHAR
    SetSpecialKeyState(key, state);
    Produce(KeyboardEvent(state, true, std::string(), key, HeldModifiers()));
    if (state == KeyboardEvent::STATE_PRESSED) m_suppressCharacter = true;
}

void CKeyboard::HandleCharacter(WPARAM character) {
    if (m_suppressCharacter && m_lastSpecialKey != XKEY_SPACE) return;
    // Halves of UTF-16 pairs are no characters of their own.
    if (character >= 0xD800 && character <= 0xDFFF) return;
    std::string text;
    if (character > 0x10FFFF || !ConvertUSC4CharToUTF8(static_cast<int>(character), text)) return;
    Produce(KeyboardEvent(KeyboardEvent::STATE_PRESSED, false, text, XKEY_NONE, HeldModifiers()));
}

void CKeyboard::Produce(const KeyboardEvent& event) {
    KeyboardEvent recorded = event;
    InputReplay::Instance().KeyboardEventRecordCallback(recorded);
    m_events.push_back(event);
}

void CKeyboard::Tick() {
    InputReplay& replay = InputReplay::Instance();
    KeyboardEvent event;
    while (replay.KeyboardEventPlaybackCallback(event)) m_events.push_back(event);
    SpecialKey key = XKEY_NONE;
    bool pressed = false;
    while (replay.KeyboardStatePlaybackCallback(key, pressed)) {
        SetSpecialKeyState(key, pressed ? KeyboardEvent::STATE_PRESSED : KeyboardEvent::STATE_RELEASED);
    }
}
