/*
 * Tests the machine identifier and the reading of bitmap headers and palettes. The identifier is
 * recomputed here from the same hardware sources and must equal the CRC the class returns. The
 * bitmap tests lay out a header and colour table in memory with DibBlock, hand them to CDib, and
 * build a CDIBPal from the result to check colour count and channel order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "basekit/foundation/process/deviceid.h"
#include "basekit/foundation/formats/dib.h"
#include "basekit/foundation/files/fileutil.h"
#include "platform/machine.h"

namespace {

TEST(DeviceIdTest, StableAndTheChecksumOfTheSources) {
    DeviceId a, b;
    unsigned long id = a.GetDeviceId();
    EXPECT_EQ(a.GetDeviceId(), id);
    EXPECT_EQ(b.GetDeviceId(), id);
    // unsigned long may have 64 bits, but the identifier is a 32-bit checksum and must fit into
    // the lower half.
    EXPECT_LE(id, 0xFFFFFFFFul);

    // The same sources read here: disk serial, else volume serial, then the adapter.
    dev_t root = platform::RootBlockDevice();
    std::string text = platform::DiskSerial(root);
    uint32_t volume = 0;
    char buf[32];
    if (text.empty() && platform::VolumeSerial(root, volume)) {
        // Writes the upper and lower 16 bits apart, so 0x1234ABCD becomes "1234-ABCD".
        std::snprintf(buf, sizeof buf, "%04X-%04X", volume >> 16, volume & 0xFFFF);
        text += buf;
    }
    uint8_t mac[8];
    if (platform::FirstAdapterAddress(mac)) {
        // The address is appended directly to the serial text, with no separator. Order, upper
        // case digits and dashes all enter the checksum, so a change to any of them would change
        // the identifier.
        std::snprintf(buf, sizeof buf, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                      mac[4], mac[5], mac[6], mac[7]);
        text += buf;
    }
    unsigned long crc = 0;
    xCalcCRC(reinterpret_cast<const unsigned char*>(text.data()), text.size(), crc, 1, kCrc32Polynomial);
    EXPECT_EQ(id, crc) << "sources: '" << text << "'";
}

// A header with its colour table as one block of memory.
std::vector<uint32_t> DibBlock(uint32_t headerSize, uint16_t bits, uint32_t used, int colours, int width = 7,
                               int height = -3) {
    // 300 words are 1200 bytes, enough for the 40-byte header and 256 colours of 4 bytes (1064).
    // Using 32-bit elements also aligns the block for the header types it is later read as.
    std::vector<uint32_t> block(300, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    // The core header has 16-bit sizes and colour entries of three bytes, so the default height of
    // -3 is stored as 65533.
    if (headerSize == 12) {
        BITMAPCOREHEADER h{12, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1, bits};
        std::memcpy(bytes, &h, sizeof h);
        for (int i = 0; i < colours; ++i) {
            unsigned char bgr[3] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i + 1),
                                    static_cast<unsigned char>(i + 2)};
            std::memcpy(bytes + 12 + 3 * i, bgr, 3);
        }
    } else {
        BITMAPINFOHEADER h{40, width, height, 1, bits, 0, 0, 0, 0, used, 0};
        std::memcpy(bytes, &h, sizeof h);
        for (int i = 0; i < colours; ++i) {
            // Entry i holds blue i, green i + 1 and red i + 2, so swapped channels show up. The 9
            // in the reserved byte must not turn up in a palette.
            RGBQUAD q{static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 2), 9};
            std::memcpy(bytes + 40 + 4 * i, &q, 4);
        }
    }
    return block;
}

TEST(Dib, ColourEntriesAndHeader) {
    struct Case { uint32_t header; uint16_t bits; uint32_t used; int entries; };
    // With a used count of 0 the bit depth decides: 4 bits give 16 entries and 24 bits none. A
    // count other than 0 is taken instead, even at 24 bits, but 100000 is held to 256.
    for (const Case& c : std::vector<Case>{{40, 1, 0, 2}, {40, 4, 0, 16}, {40, 8, 0, 256}, {40, 24, 0, 0},
                                           {40, 8, 17, 17}, {40, 24, 5, 5}, {40, 8, 100000, 256},
                                           {12, 4, 0, 16}, {12, 24, 0, 0}}) {
        std::vector<uint32_t> block = DibBlock(c.header, c.bits, c.used, 0);
        CDib dib;
        ASSERT_EQ(dib.Create(reinterpret_cast<const BITMAPINFO*>(block.data()), nullptr), 1);
        EXPECT_EQ(dib.GetNumColorEntries(), c.entries) << c.header << "/" << c.bits << "/" << c.used;
    }
    std::vector<uint32_t> block = DibBlock(40, 8, 0, 0, 640, -480);
    CDib dib;
    unsigned char pixels[4] = {};
    dib.Create(reinterpret_cast<const BITMAPINFO*>(block.data()), pixels);
    EXPECT_EQ(dib.GetWidth(), 640);
    // The sign is kept; in this format a negative height means that the rows run from top to
    // bottom.
    EXPECT_EQ(dib.GetHeight(), -480);
    // The same pointer comes back, so the pixels are not copied and stay the caller's to keep
    // alive.
    EXPECT_EQ(dib.GetBits(), pixels);
    EXPECT_EQ(dib.Create(640, 480, 8), 1);
}

TEST(Dib, Palettes) {
    CDIBPal grey;
    ASSERT_EQ(grey.Create(), 1);
    ASSERT_EQ(grey.GetPalette()->entries.size(), 256u);
    EXPECT_EQ(grey.GetPalette()->version, 0x300);
    // Without a source bitmap the palette is a grey ramp in which entry i has i in each channel.
    const PALETTEENTRY& e = grey.GetPalette()->entries[200];
    EXPECT_EQ(std::vector<int>({e.peRed, e.peGreen, e.peBlue, e.peFlags}), std::vector<int>({200, 200, 200, 0}));

    std::vector<uint32_t> block = DibBlock(40, 4, 0, 16);
    CDib dib;
    dib.Create(reinterpret_cast<const BITMAPINFO*>(block.data()), nullptr);
    CDIBPal pal;
    ASSERT_EQ(pal.Create(&dib), 1);
    ASSERT_EQ(pal.GetPalette()->entries.size(), 16u);
    const PALETTEENTRY& c = pal.GetPalette()->entries[5];
    // Entry 5 was stored as blue 5, green 6, red 7, and the palette lists red first. The flags are
    // 0 although the source byte was 9.
    EXPECT_EQ(std::vector<int>({c.peRed, c.peGreen, c.peBlue, c.peFlags}), std::vector<int>({7, 6, 5, 0}));

    std::vector<uint32_t> core = DibBlock(12, 1, 0, 2);
    CDib coreDib;
    coreDib.Create(reinterpret_cast<const BITMAPINFO*>(core.data()), nullptr);
    CDIBPal corePal;
    ASSERT_EQ(corePal.Create(&coreDib), 1);
    const PALETTEENTRY& k = corePal.GetPalette()->entries[1];
    // The three-byte entry 1 holds blue 1, green 2, red 3. Reading the table in steps of four
    // would give other numbers.
    EXPECT_EQ(std::vector<int>({k.peRed, k.peGreen, k.peBlue}), std::vector<int>({3, 2, 1}));

    std::vector<uint32_t> rgb = DibBlock(40, 24, 0, 0);
    CDib trueColour;
    trueColour.Create(reinterpret_cast<const BITMAPINFO*>(rgb.data()), nullptr);
    CDIBPal none;
    // A 24-bit image without a colour table has nothing to build a palette from, so creation
    // fails.
    EXPECT_EQ(none.Create(&trueColour), 0);
    EXPECT_EQ(none.SetSysPalColors(nullptr), 0);
}

} // namespace
