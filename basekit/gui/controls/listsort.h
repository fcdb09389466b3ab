#pragma once
// Sorting the rows of a list view: the sort functions that compare two cells
// (the four ready-made ones for text, date keys, integers and decimal
// amounts) and the row sort by a column with a secondary column.
#include <cstddef>
#include <utility>
#include <vector>

#include "basekit/export.h"

class CControlBase;

// Compares two cell controls (either may be null for an empty cell):
// negative when the first sorts before the second, 0 when equal, positive
// when after.
typedef int (*ListSortFunction)(CControlBase* a, CControlBase* b);

// The texts, byte by byte (unsigned), a prefix first; no case folding.
BASEKIT_API int StaticTextSort(CControlBase* a, CControlBase* b);
// The user string data, byte by byte: the key a caller stores for a date.
BASEKIT_API int StaticDateSort(CControlBase* a, CControlBase* b);
// The texts read as 32-bit integers once every "," and " " is removed;
// 0 when either does not start with a number.
BASEKIT_API int StaticIntegerSort(CControlBase* a, CControlBase* b);
// The texts read as single-precision amounts (full stop as decimal point)
// once every "," and " " is removed; 0 when either does not parse or the
// values are unordered.
BASEKIT_API int StaticDecimalAmountSort(CControlBase* a, CControlBase* b);

namespace listsort {

// The cells of one row, one entry per column it has.
using RowCells = std::vector<CControlBase*>;

// Which column sorts the rows and which breaks ties.
struct BASEKIT_API SortKey {
    int column = -1;
    ListSortFunction function = nullptr;
    int secondaryColumn = -1;
    ListSortFunction secondaryFunction = nullptr;
};

// The primary comparison, then the secondary one when the primary finds the
// rows equal; 0 where a column names no column of the list or of either row,
// or has no function.
BASEKIT_API int CompareRows(const RowCells& a, const RowCells& b, int columnCount, const SortKey& key);

// The exchange sort of the list: passes over neighbouring rows until one
// makes no exchange. The comparators need not be transitive (a text without
// a number equals every text), so the order is that of these passes and no
// other sort may stand in. `cellsOf(row)` gives a row's cells.
template <class Row, class CellsOf>
BASEKIT_API void ExchangeSort(std::vector<Row>& rows, int columnCount, const SortKey& key, bool ascending, CellsOf cellsOf) {
    if (rows.size() < 2) return;
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
            const int r = CompareRows(cellsOf(rows[i]), cellsOf(rows[i + 1]), columnCount, key);
            if (ascending ? r > 0 : r < 0) {
                std::swap(rows[i], rows[i + 1]);
                exchanged = true;
            }
        }
    }
}

}  // namespace listsort
