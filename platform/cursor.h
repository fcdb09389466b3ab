#pragma once
// System mouse cursors. The five cursors the system uses are loaded by
// their Win32 resource numbers; each is one shared handle for the whole
// process, never freed. Setting a cursor shows it over the program's
// windows; setting NULL hides the system cursor. Without a screen (the
// memory backend) the handles still exist and are remembered, nothing is
// shown.
#include <cstdint>

#include "platform/wintypes.h"
#include "platform/export.h"

struct HCURSOR__;
using HCURSOR = HCURSOR__*;
using HANDLE = void*;

namespace platform {

// Resource numbers of the system cursors.
enum : uint16_t {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_SIZEALL = 32646,
    IDC_HAND = 32649,
};

constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_SHARED = 0x8000;

// A resource number in place of a resource name.
PLATFORM_API inline const unsigned short* MakeIntResourceW(uint16_t id) {
    return reinterpret_cast<const unsigned short*>(static_cast<uintptr_t>(id));
}

// The shared handle of a system cursor: IMAGE_CURSOR, no module, a number
// above. Anything else (names, other images, other numbers) gives NULL with
// the last error EINVAL; sizes and flags are not used.
PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, const unsigned short* name, UINT type, int width, int height, UINT flags);
// Shows the cursor (NULL hides it); returns the previous one.
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
// The cursor set last (NULL at first and while hidden).
PLATFORM_API HCURSOR GetCursor();

} // namespace platform
