#pragma once
// Device-independent bitmaps: CDib holds a bitmap's header and colour
// table, CDIBPal builds logical palettes from them for displays with 256
// colours or fewer.
#include <cstdint>
#include <vector>

#include "platform/gdi.h"
#include "platform/wintypes.h"
#include "basekit/export.h"

// The old core header (12 bytes), whose colour table holds 3-byte entries.
struct BASEKIT_API BITMAPCOREHEADER {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12, "the core bitmap header is 12 bytes");

// A logical palette: version 0x300 and its entries.
struct BASEKIT_API LogicalPalette {
    uint16_t version = 0x300;
    std::vector<PALETTEENTRY> entries;
};

class BASEKIT_API CDib {
public:
    CDib() = default;
    virtual ~CDib() { Exit(); }
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Copies the header and its colour table; the bits are kept, not owned.
    // 1, or 0 when memory runs out.
    int Create(const BITMAPINFO* info, unsigned char* bits);
    int Create(int width, int height, int bitCount);  // creates nothing
    int GetWidth() const;
    int GetHeight() const;
    int GetNumColorEntries() const;
    // The colour table, 40 bytes after the start of the header.
    RGBQUAD* GetColTabAddress() const;
    unsigned char* GetBits() const { return m_bits; }
    const char* GetLastError() const { return m_lastError; }
    void Exit();

private:
    uint32_t* m_info = nullptr;  // 40 + 256 * 4 bytes, 4-byte aligned
    unsigned char* m_bits = nullptr;
    HDC m_dc = nullptr;
    void* m_bitmap = nullptr;
    void* m_oldObject = nullptr;
    bool m_ownsBits = false;
    const char* m_lastError = "";
};

class BASEKIT_API CDIBPal {
public:
    CDIBPal() = default;
    virtual ~CDIBPal() { Exit(); }
    CDIBPal(const CDIBPal&) = delete;
    CDIBPal& operator=(const CDIBPal&) = delete;

    int Create();            // 256 greys
    int Create(CDib* dib);   // the bitmap's colours; 0 without a colour table
    // 0 for a device without a palette; the displays of this system all
    // have more than 256 colours and none has a palette.
    int SetSysPalColors(HDC dc);
    void Exit();
    const LogicalPalette* GetPalette() const { return m_palette; }

private:
    LogicalPalette* m_palette = nullptr;
};
