#pragma once
// Device contexts, DIB sections, palettes and painting in the shape of the
// Win32 GDI calls. A window's device context paints into the picture the
// layer keeps for the window (its client area in 32-bit pixels), which the
// SDL backend shows on screen; the memory backend keeps it for tests,
// together with the rectangles painted. What the screen reports (size,
// depth, palette) comes from the backend; the memory backend's can be set.
#include <cstdint>
#include <vector>

#include "platform/rect.h"
#include "platform/wintypes.h"
#include "platform/export.h"

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;

struct PLATFORM_API BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the Windows bitmap header is 40 bytes");

struct PLATFORM_API RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// The header and its colour table (as many entries as the bit count needs
// follow the first).
struct PLATFORM_API BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PLATFORM_API PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct PLATFORM_API PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    RECT rcPaint{0, 0, 0, 0};
};

namespace platform {

// Indexes of GetDeviceCaps.
enum : int { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, RASTERCAPS = 38, SIZEPALETTE = 104,
             NUMRESERVED = 106 };
// The RASTERCAPS bit of a palette device.
constexpr int RC_PALETTE = 0x100;
constexpr uint32_t BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// What the screen (any device context) reports; 0 for an unknown index.
PLATFORM_API int GetDeviceCaps(HDC dc, int index);

// The screen of the memory backend (defaults 1024 × 768, 32 bits, no
// palette). A palette screen has 256 palette entries, 20 reserved.
struct PLATFORM_API MemoryScreen {
    int width = 1024;
    int height = 768;
    int bits = 32;
    bool palette = false;
};
PLATFORM_API void SetMemoryScreen(const MemoryScreen& screen);

// Stock objects: only the hollow brush, which paints nothing. Never deleted.
enum : int { NULL_BRUSH = 5 };
PLATFORM_API HGDIOBJ GetStockObject(int index);

PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
PLATFORM_API bool DeleteDC(HDC dc);
// A top-down (negative height) or bottom-up DIB of 8, 16 (5-5-5), 24 or
// 32 bits; bits receives its pixels (rows 4-byte aligned). Null for other
// formats or sizes.
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits);
// Selects a bitmap into a memory context; returns the previous one.
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PLATFORM_API bool DeleteObject(HGDIOBJ object);
// Sets colour table entries of the DIB selected into the context.
PLATFORM_API UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
PLATFORM_API HPALETTE CreatePalette(const PALETTEENTRY* entries, int count);
PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool background);
// The number of entries that changed in the system palette (0 here).
PLATFORM_API UINT RealizePalette(HDC dc);
// Copies from the DIB selected into src to dst: into a window's picture
// (converted to 32 bits through the DIB's format) or into another DIB of
// 32 bits. Only SRCCOPY.
PLATFORM_API bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);

// Update regions: invalidated rectangles wait for WM_PAINT. A null
// rectangle means the whole client area.
PLATFORM_API bool InvalidateRect(HWND window, const RECT* rect, bool erase);
PLATFORM_API bool ValidateRect(HWND window, const RECT* rect);
// The bounding box of the update region; false when it is empty.
PLATFORM_API bool GetUpdateRect(HWND window, RECT* rect, bool erase);
PLATFORM_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
PLATFORM_API bool EndPaint(HWND window, const PAINTSTRUCT* paint);

// The picture shown in the window's client area (32-bit, top-down) and the
// rectangles painted into it since the last call.
PLATFORM_API bool GetShownPicture(HWND window, std::vector<uint8_t>& pixels, int& width, int& height);
PLATFORM_API std::vector<RECT> TakePaintedRects(HWND window);
// A capture of what was painted into the window's client area, as a 32-bit
// device-independent bitmap: rows of width × 4 bytes (blue, green, red,
// alpha), bottom-up, as GetDIBits delivers them. False for an unknown window
// and for one with nothing painted into it yet.
PLATFORM_API bool CaptureWindow(HWND window, std::vector<uint8_t>& bits, int& width, int& height);

namespace detail {
// Used by the window layer.
PLATFORM_API bool HasUpdateRegion(HWND window);
PLATFORM_API void ForgetWindowPaint(HWND window);
} // namespace detail

} // namespace platform
