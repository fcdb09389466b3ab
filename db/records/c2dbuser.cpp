/*
 * Translates user records between c2dbUser and the byte layouts a user file can have. The file's
 * size picks the layout, Column turns that into an index, and the offset tables say where each
 * field lies, with -1 for a text the layout lacks. Decode and Plausible read all four layouts,
 * while Encode writes just the current one, so an old record that is decoded and encoded comes out
 * in the current form.
 */
#include "db/records/c2dbuser.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "basekit/foundation/formats/byteorder.h"

namespace userrecord {
namespace {

int Column(Layout layout) {
    switch (layout) {
    case Layout::kCurrent: return 0;
    case Layout::kVersion27: return 1;
    case Layout::kVersion26: return 2;
    case Layout::kOldest: return 3;
    }
    return 0;
}

// Position i here must name the same field as row i of kTexts, and the sizes there must not exceed
// these arrays, because Decode copies by them.
char* TextOf(c2dbUser& u, int i) {
    char* fields[] = {u.userName, u.password, u.firstName, u.middleName, u.lastName, u.address1,
                      u.address2, u.address3, u.zip,       u.town,       u.state,    u.country,
                      u.phone,    u.email,    u.nickName,  u.birthDate,  u.about,    u.region,
                      u.extra};
    return fields[i];
}
const char* TextOf(const c2dbUser& u, int i) { return TextOf(const_cast<c2dbUser&>(u), i); }

struct Text {
    size_t size;
    int offsets[4];
};
// In the order of TextOf.
constexpr Text kTexts[] = {
    {81, {32, 20, 20, 20}},          // userName
    {129, {113, 101, 101, 101}},     // password (21 bytes in 1984 and 1856)
    {121, {242, 230, 122, 122}},     // firstName
    {121, {363, 351, 243, 243}},     // middleName
    {121, {484, 472, 364, 364}},     // lastName
    {121, {605, 593, 485, 485}},     // address1
    {121, {726, 714, 606, 606}},     // address2
    {121, {847, 835, 727, 727}},     // address3
    {41, {968, 956, 848, 848}},      // zip
    {81, {1009, 997, 889, 889}},     // town
    {3, {1090, 1078, 970, 970}},     // state
    {201, {1093, 1081, 973, 973}},   // country
    {81, {1294, 1282, 1174, 1174}},  // phone
    {241, {1375, 1363, 1255, 1255}}, // email
    {81, {1616, 1604, 1496, 1496}},  // nickName
    {9, {1697, 1685, 1577, 1577}},   // birthDate
    {251, {1720, 1708, 1600, 1600}}, // about
    {121, {1976, 1964, 1856, -1}},   // region
    {5, {2097, -1, -1, -1}},         // extra
};
constexpr int kPassword = 1;

constexpr int kTableId[4] = {28, 16, 16, 16};
constexpr int kSex[4] = {1708, 1696, 1588, 1588};
constexpr int kAge[4] = {1712, 1700, 1592, 1592};
constexpr int kPicture[4] = {1716, 1704, 1596, 1596};
constexpr int kSendInfo = 1972;  // current layout only
constexpr int kCashCurrent = 4;
constexpr int kCashDouble = 8;   // older layouts: an IEEE double

// The field extra starts at 2097 and takes 5 bytes; 2 unused bytes bring the record to 2104.
static_assert(2097 + 5 + 2 == c2dbUser::kSize, "user record layout");

// In the two oldest layouts password covers bytes 101 to 121, as firstName starts at 122; with the
// full 129 bytes a read would run into the names.
size_t TextSize(int field, Layout layout) {
    if (field == kPassword && (layout == Layout::kVersion26 || layout == Layout::kOldest)) return 21;
    return kTexts[field].size;
}

// The IEEE double of the older layouts.
double OldCash(const unsigned char* in) {
    uint64_t bits = 0;
    // Builds the value from the highest byte down, so the stored little-endian order is read alike
    // on any machine.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | in[kCashDouble + i];
    double cash;
    std::memcpy(&cash, &bits, sizeof cash);
    return cash;
}

} // namespace

Layout LayoutOfFileSize(uint64_t size) {
    // The order settles sizes that several layouts divide: 0 bytes counts as current. A file of
    // 4176 bytes leaves 2072 over with 2104 but is exactly two records of 2088, so it is
    // kVersion27.
    for (Layout l : {Layout::kCurrent, Layout::kVersion27, Layout::kVersion26, Layout::kOldest}) {
        if (size % static_cast<uint64_t>(l) == 0) return l;
    }
    // A multiple of no layout: a current file whose last record is short.
    return Layout::kCurrent;
}

void Encode(const c2dbUser& u, unsigned char* out) {
    std::memset(out, 0, c2dbUser::kSize);
    StoreLE32(out, u.id);
    u.cash.GetMemoryForm(out + kCashCurrent);
    StoreLE32(out + kTableId[0], static_cast<uint32_t>(u.tableId));
    for (size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
        const char* text = TextOf(u, static_cast<int>(i));
        // Up to the terminator: the rest of the field stays zero.
        std::memcpy(out + kTexts[i].offsets[0], text, strnlen(text, kTexts[i].size - 1));
    }
    StoreLE32(out + kSex[0], static_cast<uint32_t>(u.sex));
    StoreLE32(out + kAge[0], static_cast<uint32_t>(u.age));
    StoreLE32(out + kPicture[0], static_cast<uint32_t>(u.picture));
    StoreLE32(out + kSendInfo, static_cast<uint32_t>(u.sendInfoByEmail));
}

bool Plausible(const unsigned char* in, Layout layout) {
    if (LoadLE32(in) == 0) return false;
    const int c = Column(layout);
    for (size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
        const int at = kTexts[i].offsets[c];
        if (at >= 0 && !std::memchr(in + at, 0, TextSize(static_cast<int>(i), layout))) return false;
    }
    if (layout == Layout::kCurrent) {
        xmoney cash;
        return cash.SetMemoryForm(in + kCashCurrent) && cash.IsValid();
    }
    // Ten integer digits are all an amount holds.
    const double cash = OldCash(in);
    // NaN and infinity fail the first test; 1e10 itself, with eleven integer digits, fails the
    // second, while 9999999999.5 passes.
    return std::isfinite(cash) && std::fabs(cash) < 1e10;
}

void Decode(const unsigned char* in, Layout layout, c2dbUser& u) {
    // Fields the layout lacks, such as region and extra in kOldest, keep these empty values
    // instead of what the caller's record held.
    u.Clear();
    const int c = Column(layout);
    u.id = LoadLE32(in);
    if (layout == Layout::kCurrent) {
        u.cash.SetMemoryForm(in + kCashCurrent);
        u.sendInfoByEmail = static_cast<int32_t>(LoadLE32(in + kSendInfo));
    } else {
        const double cash = OldCash(in);
        // Ten fraction digits: the default six significant digits would turn
        // 1234567 into "1.23457e+06", which is no amount.
        char text[400];
        // 1234567 becomes "1234567.0000000000". The largest double has 309 integer digits, so with
        // sign, point, fraction and terminator it needs 322 bytes, and the buffer holds even
        // values that Plausible refuses.
        std::snprintf(text, sizeof text, "%.10f", cash);
        u.cash = xmoney(text);
    }
    u.tableId = static_cast<int32_t>(LoadLE32(in + kTableId[c]));
    for (size_t i = 0; i < sizeof kTexts / sizeof kTexts[0]; ++i) {
        const int at = kTexts[i].offsets[c];
        if (at < 0) continue;
        const size_t size = TextSize(static_cast<int>(i), layout);
        char* text = TextOf(u, static_cast<int>(i));
        // An 81-byte field without a terminator gives 80 characters, and the zero goes in at index
        // 80.
        const size_t n = strnlen(reinterpret_cast<const char*>(in + at), size - 1);
        std::memcpy(text, in + at, n);
        text[n] = '\0';
    }
    u.sex = static_cast<int32_t>(LoadLE32(in + kSex[c]));
    u.age = static_cast<int32_t>(LoadLE32(in + kAge[c]));
    u.picture = static_cast<int32_t>(LoadLE32(in + kPicture[c]));
}

// Compares up to 5 bytes, terminator included, so a longer text that begins with the mark does not
// count.
bool StartCashOwed(const c2dbUser& user) { return std::strncmp(user.extra, kStartCashOwed, sizeof user.extra) == 0; }

void SetStartCashOwed(c2dbUser& user, bool owed) {
    std::memset(user.extra, 0, sizeof user.extra);
    if (owed) std::memcpy(user.extra, kStartCashOwed, sizeof kStartCashOwed);
}

} // namespace userrecord
