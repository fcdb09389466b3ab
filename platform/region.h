#pragma once
// Regions of pixels in the shape of the Win32 GDI calls: sets of
// rectangles kept as y-x bands of non-overlapping rectangles, read back
// top to bottom and left to right within a band.
#include <cstdint>

#include "platform/rect.h"
#include "platform/wintypes.h"
#include "platform/export.h"

struct HRGN__;
using HRGN = HRGN__*;

namespace platform {

// Combination modes of CombineRgn.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Results of CombineRgn.
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

// The head of the rectangle list that GetRegionData writes; the
// rectangles (RECT) follow it at once.
struct PLATFORM_API RGNDATAHEADER {
    DWORD dwSize;  // 32
    DWORD iType;   // 1: rectangles
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32, "the region data head is 32 bytes");

// Null when memory runs out. An inverted rectangle gives an empty region.
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API bool SetRectRgn(HRGN region, int left, int top, int right, int bottom);
PLATFORM_API bool DeleteRgn(HRGN region);
// destination = a (mode) b; b is not used for RGN_COPY. The kind of the
// result, or RGN_ERROR.
PLATFORM_API int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode);
// Whether the rectangle shares a pixel with the region.
PLATFORM_API bool RectInRegion(HRGN region, const RECT* rectangle);
// The bounding box; returns the kind of the region.
PLATFORM_API int GetRgnBox(HRGN region, RECT* box);
// Writes the head and the rectangles into data when size is large enough;
// returns the bytes needed (with data null or size too small: the bytes
// needed, nothing written; 0 for a bad region).
PLATFORM_API DWORD GetRegionData(HRGN region, DWORD size, RGNDATAHEADER* data);

} // namespace platform
