/*
 * Holds a bitmap's header and colour table in one fixed-size block, and makes palettes either of
 * 256 greys or of the bitmap's own colours. Create brings both header kinds to one layout, with
 * 4-byte colour entries from offset 40, so the entry count and the table address are found the
 * same way for either. A palette made from a bitmap copies its colours through those two getters
 * and no longer needs the bitmap afterwards.
 */
#include "basekit/foundation/formats/dib.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr size_t kInfoBytes = 40 + 256 * 4;
constexpr size_t kColourTable = 40;

// The first four bytes give the header size, which tells the two kinds apart. Depth sets the
// default count: 4 bits give 16 entries, 24 bits none. In the larger header a nonzero biClrUsed
// replaces it, so 8 bits with 16 used gives 16, and 1000 used gives 256.
int ColourEntries(const void* header) {
    uint32_t size = 0;
    std::memcpy(&size, header, sizeof size);
    uint16_t bits = 0;
    if (size == sizeof(BITMAPCOREHEADER)) {
        std::memcpy(&bits, static_cast<const char*>(header) + offsetof(BITMAPCOREHEADER, bcBitCount), sizeof bits);
    } else {
        std::memcpy(&bits, static_cast<const char*>(header) + offsetof(BITMAPINFOHEADER, biBitCount), sizeof bits);
    }
    int n = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    if (size != sizeof(BITMAPCOREHEADER)) {
        uint32_t used = 0;
        std::memcpy(&used, static_cast<const char*>(header) + offsetof(BITMAPINFOHEADER, biClrUsed), sizeof used);
        // More colours than the table can hold are never taken.
        if (used != 0) n = used > 256 ? 256 : static_cast<int>(used);
    }
    return n;
}

} // namespace

int CDib::Create(const BITMAPINFO* info, unsigned char* bits) {
    // The old header goes first, so after a failed call width, height and colour count read as 0.
    delete[] m_info;
    m_info = nullptr;
    if (!info) return 0;
    // Zero filling leaves unused entries, and the fourth byte of each widened core entry, at 0.
    // Allocating uint32_t gives the alignment the header casts in the getters need.
    m_info = new (std::nothrow) uint32_t[kInfoBytes / 4]();
    if (!m_info) {
        m_lastError = "Out of memory";
        return 0;
    }
    auto* out = reinterpret_cast<unsigned char*>(m_info);
    const auto* in = reinterpret_cast<const unsigned char*>(info);
    bool core = info->bmiHeader.biSize == sizeof(BITMAPCOREHEADER);
    std::memcpy(out, in, core ? sizeof(BITMAPCOREHEADER) : sizeof(BITMAPINFOHEADER));
    int n = ColourEntries(out);
    if (core) {
        // The core table's 3-byte entries become 4-byte ones.
        for (int i = 0; i < n; ++i) std::memcpy(out + kColourTable + 4 * i, in + sizeof(BITMAPCOREHEADER) + 3 * i, 3);
    } else {
        // n is at most 256, so the copy ends no later than 40 + 1024 bytes, the end of the block.
        std::memcpy(out + kColourTable, in + sizeof(BITMAPINFOHEADER), static_cast<size_t>(n) * 4);
    }
    if (m_ownsBits) delete[] m_bits;
    m_bits = bits;
    m_ownsBits = false;
    return 1;
}

int CDib::Create(int, int, int) { return 1; }

int CDib::GetWidth() const {
    if (!m_info) return 0;
    // Both header kinds begin with their 4-byte size, so it can be read through the larger type
    // before the kind is known.
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_info);
    if (h->biSize == sizeof(BITMAPCOREHEADER)) return reinterpret_cast<const BITMAPCOREHEADER*>(m_info)->bcWidth;
    return h->biWidth;
}

int CDib::GetHeight() const {
    if (!m_info) return 0;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(m_info);
    if (h->biSize == sizeof(BITMAPCOREHEADER)) return reinterpret_cast<const BITMAPCOREHEADER*>(m_info)->bcHeight;
    // A negative height, which marks a top-down bitmap, is returned with its sign.
    return h->biHeight;
}

int CDib::GetNumColorEntries() const { return m_info ? ColourEntries(m_info) : 0; }

RGBQUAD* CDib::GetColTabAddress() const {
    return m_info ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<unsigned char*>(m_info) + kColourTable) : nullptr;
}

void CDib::Exit() {
    // Each pointer is cleared after its release, so the destructor can run after an explicit Exit
    // without freeing twice.
    delete[] m_info;
    m_info = nullptr;
    if (m_ownsBits) delete[] m_bits;
    m_bits = nullptr;
    m_ownsBits = false;
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_oldObject = nullptr;
}

int CDIBPal::Create() {
    Exit();
    m_palette = new (std::nothrow) LogicalPalette;
    if (!m_palette) return 0;
    m_palette->entries.resize(256);
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<uint8_t>(i);
        m_palette->entries[static_cast<size_t>(i)] = PALETTEENTRY{v, v, v, 0};
    }
    return 1;
}

int CDIBPal::Create(CDib* dib) {
    // Tested before Exit: a null bitmap or one without colours leaves the present palette in
    // place.
    int n = dib ? dib->GetNumColorEntries() : 0;
    if (n == 0) return 0;
    Exit();
    m_palette = new (std::nothrow) LogicalPalette;
    if (!m_palette) return 0;
    const RGBQUAD* table = dib->GetColTabAddress();
    for (int i = 0; i < n; ++i) {
        // RGBQUAD starts with blue and PALETTEENTRY with red, so the channels are copied by name
        // and not as a block.
        m_palette->entries.push_back(PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0});
    }
    return 1;
}

int CDIBPal::SetSysPalColors(HDC) { return 0; }

void CDIBPal::Exit() {
    delete m_palette;
    m_palette = nullptr;
}
