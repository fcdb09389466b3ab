#pragma once
// The modifier flags of the page's input records, from a window message's
// parameters and the keys held now (platform::GetKeyState).
#include <cstdint>

#include "platform/wintypes.h"
#include "lobbykit/export.h"

namespace browser {

// Of a mouse message's key-state word (MK_ flags): Shift, Control, the
// buttons; Alt held; Num Lock and Caps Lock on.
LOBBYKIT_API uint32_t MouseEventFlags(WPARAM keyState);
// Of a key message: Shift, Control and Alt held, Num Lock and Caps Lock
// on; then by the key: keypad keys (Enter with the extended-key bit of
// lParam, the navigation keys without it), and the side of Shift, Control,
// Alt and the Windows keys.
LOBBYKIT_API uint32_t KeyEventFlags(WPARAM key, LPARAM lParam);

} // namespace browser
