// ListView: sorting the rows by a column. The direction is not stored: the
// sort column is ascending exactly while its header button shows the
// column's ascending normal bitmap.
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/listview.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.listview")

} // namespace

// The set is the offset of a group of pictures in column.bitmaps. As the direction is read back
// from the button, this call is also what records it. The button's fourth bitmap is passed back
// unchanged.
void ListView::ShowHeaderSet(Column& column, int set) {
    if (!column.button) return;
    column.button->SetBitmap(column.bitmaps[set + Column::NORMAL], column.bitmaps[set + Column::PRESSED],
                             column.bitmaps[set + Column::HIGHLIGHT], column.button->GetStateBitmap(3));
    column.button->Invalidate();
}

// Compares bitmap pointers, so a column's ascending and descending normal pictures must be
// different bitmaps for the direction to be recognised.
bool ListView::IsSortedAscending() const {
    if (!m_sortColumn || !m_sortColumn->button) return false;
    return m_sortColumn->button->GetStateBitmap(STATE_RELEASED_INDEX) ==
           m_sortColumn->bitmaps[Column::ASCENDING + Column::NORMAL];
}

// A null function disables the header button and makes SortItems leave the order alone. Nothing is
// sorted here, so a change for the current sort column shows only at the next sort.
void ListView::SetColumnSort(int column, ListSortFunction function, int secondaryColumn,
                             ListSortFunction secondaryFunction) {
    if (column < 0 || column >= GetNumColumns()) return;
    Column& target = *m_columns[column];
    if (target.button) target.button->SetState(function ? XGUI_RELEASED : XGUI_DISABLED);
    target.sortFunction = function;
    target.secondaryColumn = secondaryColumn;
    target.secondaryFunction = secondaryFunction;
}

bool ListView::SetColumnSorting(int column, bool ascending) {
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::SetColumnSorting(): Invalid column idx(%d)", column);
        return false;
    }
    // The old header is reset before the new one is set, so naming the current sort column again
    // still ends with the requested picture. Both steps must come before SortItems, which reads
    // the direction from the button.
    if (m_sortColumn) ShowHeaderSet(*m_sortColumn, Column::UNSORTED);
    m_sortColumn = m_columns[column];
    m_sortColumnIndex = column;
    ShowHeaderSet(*m_sortColumn, ascending ? Column::ASCENDING : Column::DESCENDING);
    SortItems();
    return true;
}

// Clicking the current sort column reverses its direction, and any other column starts ascending.
// The index must be valid, which GuiMsgHandler ensures.
void ListView::HeaderClicked(int column) {
    Column* clicked = m_columns[column];
    if (clicked == m_sortColumn) {
        const bool descending = clicked->button && clicked->button->GetStateBitmap(STATE_RELEASED_INDEX) ==
                                                       clicked->bitmaps[Column::DESCENDING + Column::NORMAL];
        ShowHeaderSet(*clicked, descending ? Column::ASCENDING : Column::DESCENDING);
    } else {
        if (m_sortColumn) ShowHeaderSet(*m_sortColumn, Column::UNSORTED);
        m_sortColumn = clicked;
        m_sortColumnIndex = column;
        ShowHeaderSet(*clicked, Column::ASCENDING);
    }
    SortItems();
}

void ListView::SortItems() {
    // Sorting changes row numbers, so the selected row is remembered by pointer. If it moves from
    // 2 to 7, SetSelection(7) follows below, without scrolling. That sends GUIMSG_SELECTIONCHANGED
    // although the same row is still selected.
    const Item* selected = m_selection >= 0 && m_selection < GetNumItems() ? m_items[m_selection] : nullptr;
    if (m_sortColumn && m_sortColumn->sortFunction) {
        SortItems(m_sortColumnIndex, m_sortColumn->sortFunction, m_sortColumn->secondaryColumn,
                  m_sortColumn->secondaryFunction, IsSortedAscending());
    }
    UpdateSlider();
    UpdateControlPositions();
    if (selected && !(m_flags & CNTRL_READONLY)) SetSelection(IndexOf(selected), false);
    Invalidate();
}

// Reorders m_items and nothing else. The slider, cell positions and selection are brought up to
// date by SortItems() without arguments.
void ListView::SortItems(int column, ListSortFunction function, int secondaryColumn,
                         ListSortFunction secondaryFunction, bool ascending) {
    const listsort::SortKey key{column, function, secondaryColumn, secondaryFunction};
    listsort::ExchangeSort(m_items, GetNumColumns(), key, ascending,
                           [](const Item* item) -> const listsort::RowCells& { return item->cells; });
}

int ListView::CompareItems(const Item* a, const Item* b, int column, ListSortFunction function,
                           int secondaryColumn, ListSortFunction secondaryFunction) const {
    const listsort::SortKey key{column, function, secondaryColumn, secondaryFunction};
    return listsort::CompareRows(a->cells, b->cells, GetNumColumns(), key);
}
