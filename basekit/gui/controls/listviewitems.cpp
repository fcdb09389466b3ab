// ListView: rows and their cells, the list's own text cells and the data of
// rows and cells.
#include <algorithm>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/controls/statictext.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.listview")

} // namespace

ListView::Item* ListView::GetItemAt(int index) {
    if (index < 0 || index >= GetNumItems()) {
        Logger().Error("ListView::GetItemAt: invalid itemIndex(%d)", index);
        return nullptr;
    }
    return m_items[index];
}

// Searches by pointer, not by content, so a row can be found again after sorting has moved it.
// Null or a row not in the list gives -1.
int ListView::IndexOf(const Item* item) const {
    if (!item) return -1;
    const auto found = std::find(m_items.begin(), m_items.end(), item);
    return found == m_items.end() ? -1 : static_cast<int>(found - m_items.begin());
}

// m_ownedCells records the text cells the list created itself. SetSubItem deletes a replaced cell
// only if it is recorded here, so controls handed in from outside are left alone.
bool ListView::IsOwnedCell(const CControlBase* cell) const {
    return std::find(m_ownedCells.begin(), m_ownedCells.end(), cell) != m_ownedCells.end();
}

// Drops the record but does not delete the cell. The record has to go along with the cell, or a
// later control at the same address would pass for one of the list's own.
void ListView::ForgetOwnedCell(CControlBase* cell) {
    m_ownedCells.erase(std::remove(m_ownedCells.begin(), m_ownedCells.end(), cell), m_ownedCells.end());
}

// The new cell is not recorded yet, so the caller must either add it to m_ownedCells or delete it.
// It is created at 0, 0 and takes its width and text area from the column.
CStatic* ListView::MakeTextCell(const char* text, const Column& column, long flags) {
    auto* cell = new CStatic;
    cell->Create("", 0, 0, column.width, m_itemHeight, static_cast<unsigned long>(flags));
    cell->SetText(text ? text : "");
    cell->SetTextArea(column.textArea.left, column.textArea.top, column.textArea.Width(), m_itemHeight);
    return cell;
}

// Starts a row with a single cell, and SetSubItem lengthens it later. The control's font and text
// colour are overwritten, but it is not entered in m_ownedCells here. Returns the index of the new
// row, or -1 for a null control.
int ListView::AddItem(CControlBase* control, CFont* font) {
    if (!control) return -1;
    if (m_parentWindow) control->SetParent(m_parentId, m_parentWindow);
    control->SetFont(font ? font : m_font, nullptr);
    control->SetTextColor(m_textColor);
    auto* item = new Item;
    item->cells.push_back(control);
    m_items.push_back(item);
    UpdateSlider();
    UpdateControlPositions();
    return GetNumItems() - 1;
}

int ListView::AddItem(const char* text, TRGBA& colour, CFont* font, long flags) {
    // The cell's width and text area come from the first column, so rows of text can be added only
    // once a column exists.
    if (m_columns.empty()) return -1;
    const Column& first = *m_columns.front();
    CStatic* cell = MakeTextCell(text, first, flags);
    m_ownedCells.push_back(cell);
    const int index = AddItem(cell, font ? font : first.infoFont ? first.infoFont : m_font);
    // Must follow AddItem, which sets every new control to m_textColor and would undo the caller's
    // colour.
    cell->SetTextColor(colour);
    cell->SetTextOverflow(GetTextOverflow());
    return index;
}

int ListView::AddItem(const char* text, CFont* font, long flags) {
    if (m_columns.empty()) return -1;
    CStatic* cell = MakeTextCell(text, *m_columns.front(), flags);
    m_ownedCells.push_back(cell);
    cell->SetTextOverflow(GetTextOverflow());
    return AddItem(cell, font);
}

// Tests the column against the list's columns, not against the cells the row holds, so a pair that
// passes may still have no cell.
bool ListView::CheckCell(int item, int column) const {
    if (item < 0 || item >= GetNumItems()) {
        Logger().Error("ListView::SetSubItem: invalid itemIndex(%d)", item);
        return false;
    }
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::SetSubItem: invalid subItemIndex(%d)", column);
        return false;
    }
    return true;
}

// On false the list has not taken the control, and it remains the caller's. The text overload
// passes applyStyle as false because it has already set font, colour and overflow, which would be
// overwritten here.
bool ListView::SetSubItem(int item, int column, CControlBase* control, bool applyStyle) {
    if (!control || !CheckCell(item, column)) return false;
    if (m_parentWindow) control->SetParent(m_parentId, m_parentWindow);
    if (applyStyle) {
        control->SetTextColor(m_textColor);
        CFont* info = m_columns[column]->infoFont;
        control->SetFont(info ? info : m_font, nullptr);
        control->SetTextOverflow(GetTextOverflow());
    }
    listsort::RowCells& cells = m_items[item]->cells;
    // Rows grow only as far as needed. Setting column 3 of a row with one cell resizes it to four
    // and leaves cells 1 and 2 null, so code that walks the cells has to expect null.
    if (cells.size() < static_cast<size_t>(column) + 1) {
        cells.resize(column + 1, nullptr);
    } else {
        CControlBase* old = cells[column];
        // Only the list's own statics go; handing back the cell's own
        // control keeps it.
        if (old && old != control && IsOwnedCell(old)) {
            ForgetOwnedCell(old);
            delete old;
        }
    }
    cells[column] = control;
    UpdateSlider();
    UpdateControlPositions();
    return true;
}

bool ListView::SetSubItem(int item, int column, const char* text, TRGBA& colour, CFont* font) {
    // Resource rows may hold more texts than the list has columns.
    if (!CheckCell(item, column)) return false;
    const Column& target = *m_columns[column];
    CStatic* cell = MakeTextCell(text, target, CNTRL_CENTERV);
    cell->SetFont(font ? font : target.infoFont ? target.infoFont : m_font, nullptr);
    cell->SetTextColor(colour);
    cell->SetTextOverflow(GetTextOverflow());
    // The cell is recorded as owned only after it has been placed. If placing fails, no row and no
    // record refers to it, and it can be deleted here.
    if (!SetSubItem(item, column, cell, false)) {
        delete cell;
        return false;
    }
    m_ownedCells.push_back(cell);
    return true;
}

bool ListView::SetSubItem(int item, int column, const char* text) {
    // The overload takes the colour by non-const reference, so it is given a copy rather than the
    // list's own colour.
    TRGBA colour = m_textColor;
    return SetSubItem(item, column, text, colour, nullptr);
}

// Unlike CheckCell, this logs nothing. A row shorter than the column index gives null, the same as
// an empty cell.
CControlBase* ListView::CellAt(int item, int column) const {
    if (item < 0 || item >= GetNumItems() || column < 0) return nullptr;
    const listsort::RowCells& cells = m_items[item]->cells;
    return static_cast<size_t>(column) < cells.size() ? cells[column] : nullptr;
}

// True means that a cell exists, so the data methods below use the pointer without a further test.
// The out pointer may be null, and it is cleared first so that a failed call leaves no old value
// in it.
bool ListView::GetSubItem(int item, int column, CControlBase** out) {
    if (out) *out = nullptr;
    if (!CheckCell(item, column)) return false;
    CControlBase* cell = CellAt(item, column);
    if (out) *out = cell;
    return cell != nullptr;
}

// A bad index also gives 0, which a caller cannot tell from a stored 0.
unsigned long ListView::GetItemData(int item) {
    Item* row = GetItemAt(item);
    if (!row) {
        Logger().Error("ListView::GetItemUserData: invalid itemIndex(%d)", item);
        return 0;
    }
    return row->data;
}

void ListView::SetItemData(int item, unsigned long data) {
    Item* row = GetItemAt(item);
    if (!row) {
        Logger().Error("ListView::SetItemUserData: invalid itemIndex(%d)", item);
        return;
    }
    row->data = data;
}

// This value lives in the cell's control, so replacing the cell through SetSubItem leaves it
// behind. The value set by SetItemData belongs to the row and stays when cells are exchanged.
unsigned long ListView::GetSubItemData(int item, int column) {
    CControlBase* cell = nullptr;
    if (!GetSubItem(item, column, &cell)) {
        Logger().Error("ListView::GetSubItemData: Subitem %d of item %d does not exist", column, item);
        return 0;
    }
    return cell->GetUserData();
}

void ListView::SetSubItemData(int item, int column, unsigned long data) {
    CControlBase* cell = nullptr;
    if (!GetSubItem(item, column, &cell)) {
        Logger().Error("ListView::SetSubItemData: Subitem %d of item %d does not exist", column, item);
        return;
    }
    cell->SetUserData(data);
}

std::string ListView::GetSubItemStrData(int item, int column) {
    CControlBase* cell = nullptr;
    if (!GetSubItem(item, column, &cell)) {
        Logger().Error("ListView::GetSubItemStrData: Subitem %d of item %d does not exist", column, item);
        return "";
    }
    return cell->GetUserStrData();
}

void ListView::SetSubItemStrData(int item, int column, const std::string& text) {
    CControlBase* cell = nullptr;
    if (!GetSubItem(item, column, &cell)) {
        Logger().Error("ListView::SetSubItemStrData: Subitem %d of item %d does not exist", column, item);
        return;
    }
    cell->SetUserStrData(text);
}
