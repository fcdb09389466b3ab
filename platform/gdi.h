#pragma once
// Device contexts and what they report of the screen, in the shape of the
// Win32 GDI calls.
#include "platform/wintypes.h"

struct HDC__;
using HDC = HDC__*;

namespace platform {

// Indexes of GetDeviceCaps.
enum : int { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, RASTERCAPS = 38, SIZEPALETTE = 104,
             NUMRESERVED = 106 };
// The RASTERCAPS bit of a palette device.
constexpr int RC_PALETTE = 0x100;

// What the screen (any device context) reports; 0 for an unknown index.
int GetDeviceCaps(HDC dc, int index);

} // namespace platform
