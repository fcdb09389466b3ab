// The four ready-made sort functions of list views and the row comparison.
#include "basekit/gui/controls/listsort.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/gui/windows/controlbase.h"

namespace {

int CompareBytes(const std::string& s, const std::string& t) {
    // std::string compares chars through char_traits<char>, which compares
    // as unsigned char.
    const int r = s.compare(t);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string TextOf(CControlBase* c) { return c ? c->GetText() : std::string(); }

// The text without thousands separators and blanks.
std::string Stripped(CControlBase* c) {
    std::string s = TextOf(c);
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        if (ch != ',' && ch != ' ') out.push_back(ch);
    }
    return out;
}

// Reads like strtol (leading white space, a sign, digits), clamped to 32 bits.
bool ReadInteger(const std::string& s, int32_t& value) {
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin) return false;
    if (v > INT32_MAX) {
        value = INT32_MAX;
    } else if (v < INT32_MIN) {
        value = INT32_MIN;
    } else {
        value = static_cast<int32_t>(v);
    }
    return true;
}

// Reads like strtof in the "C" locale the process keeps.
bool ReadAmount(const std::string& s, float& value) {
    const char* begin = s.c_str();
    char* end = nullptr;
    value = std::strtof(begin, &end);
    return end != begin;
}

}  // namespace

int StaticTextSort(CControlBase* a, CControlBase* b) { return CompareBytes(TextOf(a), TextOf(b)); }

int StaticDateSort(CControlBase* a, CControlBase* b) {
    return CompareBytes(a ? a->GetUserStrData() : std::string(), b ? b->GetUserStrData() : std::string());
}

int StaticIntegerSort(CControlBase* a, CControlBase* b) {
    int32_t x = 0;
    int32_t y = 0;
    if (!ReadInteger(Stripped(a), x) || !ReadInteger(Stripped(b), y)) return 0;
    return x > y ? 1 : (x < y ? -1 : 0);
}

int StaticDecimalAmountSort(CControlBase* a, CControlBase* b) {
    float x = 0;
    float y = 0;
    if (!ReadAmount(Stripped(a), x) || !ReadAmount(Stripped(b), y)) return 0;
    return x > y ? 1 : (x < y ? -1 : 0);
}

namespace listsort {

namespace {

// The cells of both rows in a column, or false when the column is outside
// the list or either row.
bool CellsIn(const RowCells& a, const RowCells& b, int column, int columnCount, CControlBase*& ca, CControlBase*& cb) {
    if (column < 0 || column >= columnCount) return false;
    const auto need = static_cast<std::size_t>(column) + 1;
    if (a.size() < need || b.size() < need) return false;
    ca = a[static_cast<std::size_t>(column)];
    cb = b[static_cast<std::size_t>(column)];
    return true;
}

}  // namespace

int CompareRows(const RowCells& a, const RowCells& b, int columnCount, const SortKey& key) {
    CControlBase* ca = nullptr;
    CControlBase* cb = nullptr;
    if (!key.function || !CellsIn(a, b, key.column, columnCount, ca, cb)) return 0;
    const int r = key.function(ca, cb);
    if (r != 0) return r;
    if (!key.secondaryFunction || !CellsIn(a, b, key.secondaryColumn, columnCount, ca, cb)) return 0;
    return key.secondaryFunction(ca, cb);
}

}  // namespace listsort
