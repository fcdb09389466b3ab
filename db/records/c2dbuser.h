#pragma once
// The user record of "c2user.db": 2104 bytes in the current layout, read
// and written field by field. Older, shorter layouts are still read.
#include <cstddef>
#include <cstdint>

#include "basekit/foundation/formats/xmoney.h"
#include "db/export.h"

struct DB_API c2dbUser {
    static constexpr size_t kSize = 2104;  // the current layout

    uint32_t id = 0;  // 0 marks an empty record
    xmoney cash;
    int32_t tableId = 0;
    char userName[81] = {};
    char password[129] = {};
    char firstName[121] = {};
    char middleName[121] = {};
    char lastName[121] = {};
    char address1[121] = {};
    char address2[121] = {};
    char address3[121] = {};
    char zip[41] = {};
    char town[81] = {};
    char state[3] = {};
    char country[201] = {};
    char phone[81] = {};
    char email[241] = {};
    char nickName[81] = {};
    char birthDate[9] = {};  // "%4d%02d%02d"
    int32_t sex = 0;
    int32_t age = 0;
    int32_t picture = 0;
    char about[251] = {};
    int32_t sendInfoByEmail = 0;
    char region[121] = {};
    char extra[5] = {};

    // All zeros, cash 0.
    void Clear() { *this = c2dbUser(); }
};

namespace userrecord {

// The layouts a user file can have, named by their record size.
enum class Layout { kCurrent = 2104, kVersion27 = 2088, kVersion26 = 1984, kOldest = 1856 };

// The layout of a file of that size: the first record size of 2104, 2088,
// 1984 and 1856 that divides it; the current layout (with a short last
// record) when none does.
DB_API Layout LayoutOfFileSize(uint64_t size);

// Writes the record in the current layout (kSize bytes).
DB_API void Encode(const c2dbUser& user, unsigned char* out);
// Reads a whole record of a layout; text fields are cut at their last byte
// so that every one ends with a terminator. A damaged cash amount reads as an
// invalid amount (logged).
DB_API void Decode(const unsigned char* in, Layout layout, c2dbUser& user);

// Whether a whole record of a layout reads as a user: an id other than 0,
// every text ending inside its field and, in the older layouts, a cash
// amount that is a number of at most ten integer digits. Bytes of another
// layout (a current file cut short) fail it.
DB_API bool Plausible(const unsigned char* in, Layout layout);

// A practice account whose start money is still to come carries this text
// in its "extra" field, from the write that makes it until the write that
// stores the start money (then the field is empty again). No other record
// carries it: earlier releases left the field empty, and their players
// count as having had their start money.
constexpr char kStartCashOwed[] = "owed";
static_assert(sizeof kStartCashOwed <= sizeof c2dbUser::extra, "the mark fits the extra field");

DB_API bool StartCashOwed(const c2dbUser& user);
DB_API void SetStartCashOwed(c2dbUser& user, bool owed);

} // namespace userrecord
