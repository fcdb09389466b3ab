#pragma once
// The table record of "c2table.db" (196 bytes). The table model derives
// from it; the database reads and writes it whole and looks only at the
// game link and the owner.
#include <cstddef>
#include <cstdint>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/xmoney.h"
#include "db/export.h"

class DB_API c2dbTable {
public:
    static constexpr size_t kSize = 196;

    // Game link zero, the play mode (settings[1], offset 24) 7, amounts 0.
    c2dbTable();
    virtual ~c2dbTable() = default;
    c2dbTable(const c2dbTable&) = default;
    c2dbTable& operator=(const c2dbTable&) = default;

    // All zeros.
    void ClearRecord();
    // The record part only (not what a derived class adds).
    void CopyRecord(const c2dbTable& other) { static_cast<c2dbTable&>(*this) = other; }

    void EncodeRecord(unsigned char* out) const;
    // A damaged amount reads as an invalid amount (logged).
    void DecodeRecord(const unsigned char* in);

    CGameLink gameLink;      // 0: table id, game id, table type, offset
    int32_t owner = 0;       // 16
    int32_t settings[10] = {};     // 20; [1] the play mode (offset 24)
    int32_t moreSettings[10] = {};  // 60
    xmoney amountA;          // 100
    xmoney amountB;          // 122
    int32_t setting144 = 0;  // 144
    uint8_t flag148 = 0;     // 148
    int32_t setting152 = 0;  // 152
    int32_t tournamentId = 0;  // 156
    char text[31] = {};      // 160
    int32_t setting192 = 0;  // 192
};
