/*
 * Builds the modifier bits from two sources: what the window message carries, and the keyboard
 * state read at the moment of the call. Both entry points start from the same Alt and lock-key
 * bits. The mouse one then takes Shift, Control and the buttons from the message word, while the
 * key one asks the keyboard for Shift and Control and classifies the key itself.
 */
#include "lobbykit/browser/inputflags.h"

#include "platform/browser/webbackend.h"
#include "platform/window.h"

namespace browser {
namespace {

using namespace platform;
using namespace platform::web;

// The high bit of the state marks a key that is down, which makes the signed result negative; the
// low bit, tested below, flips with each press and so tells whether a lock is on.
bool Held(int key) { return GetKeyState(key) < 0; }
bool Toggled(int key) { return (GetKeyState(key) & 1) != 0; }

uint32_t HeldAndLocked() {
    uint32_t flags = 0;
    if (Held(VK_MENU)) flags |= kAltDown;
    if (Toggled(VK_NUMLOCK)) flags |= kNumLockOn;
    if (Toggled(VK_CAPITAL)) flags |= kCapsLockOn;
    return flags;
}

// kIsLeft or kIsRight after which side of a key is held.
uint32_t Side(int left, int right) {
    // Left wins when both sides are held.
    if (Held(left)) return kIsLeft;
    if (Held(right)) return kIsRight;
    return 0;
}

} // namespace

uint32_t MouseEventFlags(WPARAM keyState) {
    uint32_t flags = HeldAndLocked();
    if (keyState & MK_SHIFT) flags |= kShiftDown;
    if (keyState & MK_CONTROL) flags |= kControlDown;
    if (keyState & MK_LBUTTON) flags |= kLeftMouseButton;
    if (keyState & MK_MBUTTON) flags |= kMiddleMouseButton;
    if (keyState & MK_RBUTTON) flags |= kRightMouseButton;
    return flags;
}

uint32_t KeyEventFlags(WPARAM key, LPARAM lParam) {
    uint32_t flags = HeldAndLocked();
    if (Held(VK_SHIFT)) flags |= kShiftDown;
    if (Held(VK_CONTROL)) flags |= kControlDown;
    const bool extended = (lParam & kKeyExtended) != 0;
    switch (key) {
    case VK_RETURN:
        if (extended) flags |= kIsKeyPad;
        break;
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
        // The separate arrow and editing keys carry the extended bit and their keypad twins do
        // not, so the test is the reverse of Enter's.
        if (!extended) flags |= kIsKeyPad;
        break;
    case VK_CLEAR:
    case VK_NUMLOCK:
    case VK_SUBTRACT:
    case VK_SUBTRACT + 1:  // VK_DECIMAL
    case VK_DIVIDE:
        flags |= kIsKeyPad;
        break;
    case VK_SHIFT: flags |= Side(VK_LSHIFT, VK_RSHIFT); break;
    case VK_CONTROL: flags |= Side(VK_LCONTROL, VK_RCONTROL); break;
    case VK_MENU: flags |= Side(VK_LMENU, VK_RMENU); break;
    case VK_LWIN: flags |= kIsLeft; break;
    case VK_RWIN: flags |= kIsRight; break;
    default:
        // VK_NUMPAD0 to VK_ADD; VK_SEPARATOR is no keypad key.
        if (key >= VK_NUMPAD0 && key <= VK_ADD) flags |= kIsKeyPad;
        break;
    }
    return flags;
}

} // namespace browser
