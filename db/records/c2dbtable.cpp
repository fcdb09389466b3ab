/*
 * Converts a table record between its fields in memory and 196 little-endian bytes at fixed
 * offsets. EncodeRecord and DecodeRecord mirror each other, so an offset changed in one must
 * change in the other, or stored tables read back wrong. ClearRecord gives the all-zero state,
 * which differs from a newly constructed record in settings[1].
 */
#include "db/records/c2dbtable.h"

#include <cstring>

#include "basekit/foundation/formats/byteorder.h"

// The last field starts at 192 and takes 4 bytes, which gives 196.
static_assert(192 + 4 == c2dbTable::kSize, "table record layout");

c2dbTable::c2dbTable() { settings[1] = 7; }

void c2dbTable::ClearRecord() {
    gameLink = CGameLink();
    owner = 0;
    std::memset(settings, 0, sizeof settings);
    std::memset(moreSettings, 0, sizeof moreSettings);
    amountA = xmoney();
    amountB = xmoney();
    setting144 = 0;
    flag148 = 0;
    setting152 = 0;
    tournamentId = 0;
    std::memset(text, 0, sizeof text);
    setting192 = 0;
}

void c2dbTable::EncodeRecord(unsigned char* out) const {
    // Clears the bytes no field covers, 149 to 151 and 191, and the tail of a short text.
    std::memset(out, 0, kSize);
    StoreLE32(out, static_cast<uint32_t>(gameLink.tableId()));
    StoreLE32(out + 4, static_cast<uint32_t>(gameLink.gameId()));
    StoreLE32(out + 8, static_cast<uint32_t>(gameLink.tableType()));
    StoreLE32(out + 12, static_cast<uint32_t>(gameLink.offset()));
    StoreLE32(out + 16, static_cast<uint32_t>(owner));
    for (int i = 0; i < 10; ++i) {
        StoreLE32(out + 20 + 4 * i, static_cast<uint32_t>(settings[i]));
        StoreLE32(out + 60 + 4 * i, static_cast<uint32_t>(moreSettings[i]));
    }
    // An amount takes 22 bytes: 100 + 22 = 122, and 122 + 22 = 144.
    amountA.GetMemoryForm(out + 100);
    amountB.GetMemoryForm(out + 122);
    StoreLE32(out + 144, static_cast<uint32_t>(setting144));
    out[148] = flag148;
    StoreLE32(out + 152, static_cast<uint32_t>(setting152));
    StoreLE32(out + 156, static_cast<uint32_t>(tournamentId));
    std::memcpy(out + 160, text, strnlen(text, sizeof text - 1));
    StoreLE32(out + 192, static_cast<uint32_t>(setting192));
}

void c2dbTable::DecodeRecord(const unsigned char* in) {
    auto number = [in](size_t at) { return static_cast<int32_t>(LoadLE32(in + at)); };
    gameLink = CGameLink(number(0), number(4), static_cast<ETableType>(number(8)), number(12));
    owner = number(16);
    for (int i = 0; i < 10; ++i) {
        settings[i] = number(20 + 4 * i);
        moreSettings[i] = number(60 + 4 * i);
    }
    amountA.SetMemoryForm(in + 100);
    amountB.SetMemoryForm(in + 122);
    setting144 = number(144);
    flag148 = in[148];
    setting152 = number(152);
    tournamentId = number(156);
    // At most 30 of the 31 bytes are taken, so text ends with a zero even when the stored field
    // has none.
    const size_t n = strnlen(reinterpret_cast<const char*>(in + 160), sizeof text - 1);
    std::memset(text, 0, sizeof text);
    std::memcpy(text, in + 160, n);
    setting192 = number(192);
}
