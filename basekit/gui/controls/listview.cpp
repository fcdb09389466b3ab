// ListView: creation, columns, the slider and cell layout, and the life of
// the list.
#include "basekit/gui/controls/listview.h"

#include <algorithm>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.listview")

} // namespace

ListView::ListView() = default;

// Frees the parts directly and not through Clear(), whose Refresh() would use the slider and the
// window.
ListView::~ListView() {
    // Nothing is redrawn: the window may be gone already.
    DeleteRows();
    DeleteColumns();
    delete m_slider;
}

long ListView::Create(long id, long x, long y, long width, long height, long itemHeight, long sliderWidth,
                      long sliderButtonLength, long headerHeight, long flags) {
    if (itemHeight <= 0) {
        Logger().Error("ListView::Create: invalid item height(%ld) for list %ld", itemHeight, id);
        return 0;
    }
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    m_itemHeight = static_cast<int>(itemHeight);
    m_sliderWidth = static_cast<int>(sliderWidth);
    m_headerHeight = static_cast<int>(headerHeight);
    // The negative height is still stored, but HeaderOffset() yields 0 while the headers are off.
    if (headerHeight < 0) m_showHeaders = false;
    SetBitmapCoords(0, 0);
    // The fallback for columns given no font of their own; it stays null when there is no window
    // controller.
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    // Create may run again on the same list, so an earlier slider is freed first.
    delete m_slider;
    m_slider = new SliderEx;
    // The slider takes the right edge below the headers: a list at x 10, 200 wide, with a slider
    // width of 20 puts it at x 190.
    m_slider->Create(id, x + width - sliderWidth, y + HeaderOffset(), sliderWidth, height - HeaderOffset(),
                     sliderButtonLength, 0);
    m_slider->SetCntrlMessagingSystem(id);
    UpdateControlPositions();
    m_slider->SetValue(0.0);
    SetFirstSelectionBitmap(nullptr, nullptr, nullptr);
    SetLastSelectionBitmap(nullptr, nullptr, nullptr);
    m_visible = true;
    return 1;
}

// ---- Geometry ----

long ListView::ColumnLeft(size_t column) const {
    // Sums the widths of the columns before this one: with widths 80, 50 and 70, column 2 starts
    // at 130. Passing the number of columns gives the right edge of the last one, which AddColumn
    // uses to place a new header.
    long left = 0;
    for (size_t i = 0; i < column && i < m_columns.size(); ++i) left += m_columns[i]->width;
    return left;
}

void ListView::UpdateColumnHeaders() {
    // The slider exists only after Create has accepted a positive item height, so this check also
    // keeps the division below from dividing by zero.
    if (!m_slider) return;
    // Counts whole rows only: 215 high with a 20 header and rows of 30 gives 195 / 30 = 6. A
    // header taller than the list would give a negative number, hence the lower limit of 0.
    m_visibleRows = std::max(0, static_cast<int>(GetHeight() - HeaderOffset()) / m_itemHeight);
    m_slider->SetPos(GetX() + GetWidth() - m_sliderWidth, GetY() + HeaderOffset());
    m_slider->SetSize(m_sliderWidth, GetHeight() - HeaderOffset());
}

void ListView::UpdateSlider() {
    if (!m_slider || !m_sliderUpdatesOn) return;
    const int n = GetNumItems();
    // The scroll position as it was before the range changes; the check below works from it.
    const long value = m_slider->GetValue();
    m_visibleRows = std::max(0, static_cast<int>(GetHeight() - HeaderOffset()) / m_itemHeight);
    m_slider->SetRange(0, n - 1, n > m_visibleRows ? m_visibleRows : 0);
    // Keeps the last page full. With 10 rows and the value at 6, growing from 4 to 6 visible rows
    // makes 6 + 6 exceed 10, so the value drops to 4.
    if (value + m_visibleRows > n) m_slider->SetValue(n - m_visibleRows);
    if (m_parentWindow) m_slider->ShowForOverflow(n > m_visibleRows);
}

void ListView::UpdateControlPositions() {
    if (!m_slider || !m_sliderUpdatesOn) return;
    if (m_showHeaders) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i]->button) m_columns[i]->button->SetPos(GetX() + ColumnLeft(i), GetY());
        }
    }
    const long first = m_slider->GetValue();
    for (size_t k = 0; k < m_items.size(); ++k) {
        // r is the row's place on screen, counted from the first visible row. With the slider at
        // 5, item 7 has r 2; for a list at y 100, a header of 20 and rows of 18, its top is 100 +
        // 20 + 36 = 156.
        const long r = static_cast<long>(k) - first;
        listsort::RowCells& cells = m_items[k]->cells;
        if (r >= 0 && r < m_visibleRows) {
            long left = GetX();
            const long top = GetY() + HeaderOffset() + r * m_itemHeight;
            for (size_t j = 0; j < cells.size() && j < m_columns.size(); ++j) {
                if (cells[j]) {
                    cells[j]->SetPos(left, top);
                    // Undoes the XGUI_HIDDEN a row gets while scrolled out. It also replaces any
                    // other state a visible cell had.
                    cells[j]->SetState(XGUI_RELEASED);
                }
                // An empty cell still takes up its column's width, so the cells after it stay
                // under their headers.
                left += m_columns[j]->width;
            }
        } else {
            for (CControlBase* cell : cells) {
                if (cell) cell->SetState(XGUI_HIDDEN);
            }
        }
    }
}

void ListView::Refresh() {
    // The slider goes first: it sets m_visibleRows and may move the scroll value, and the cell
    // layout reads both.
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
}

void ListView::EnableUpdateSlider(bool on) {
    if (on == m_sliderUpdatesOn) return;
    // Must be set before Refresh(), whose two updates return at once while the flag is off.
    m_sliderUpdatesOn = on;
    if (on) Refresh();
}

// ---- Overridden operations ----

long ListView::SetState(long state) {
    // Only hiding and releasing change m_visible; other states, such as disabled, leave it as it
    // was.
    if (state == XGUI_HIDDEN) m_visible = false;
    if (state == XGUI_RELEASED) m_visible = true;
    return CControlBase::SetState(state);
}

long ListView::SetPos(long x, long y) {
    // Invalidated here for the old place and again at the end for the new one. SetSize does the
    // same for the old and new extent.
    Invalidate();
    const long dx = x - GetX();
    const long dy = y - GetY();
    CControlBase::SetPos(x, y);
    if (m_slider) m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
    UpdateSlider();
    UpdateControlPositions();
    Invalidate();
    return 1;
}

long ListView::SetSize(long w, long h) {
    Invalidate();
    CControlBase::SetSize(w, h);
    m_mouseArea = CRect(GetX(), GetY(), GetX() + w, GetY() + h);
    if (m_slider) m_slider->SetSize(m_sliderWidth, h - HeaderOffset());
    UpdateSlider();
    Invalidate();
    return 1;
}

// The cells, header buttons and slider are not in the window's control list, so they get their
// parent only through here. The updates at the end are needed because UpdateSlider decides whether
// the slider shows only once there is a window.
long ListView::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    for (Item* item : m_items) {
        for (CControlBase* cell : item->cells) {
            if (cell) cell->SetParent(id, window);
        }
    }
    for (Column* column : m_columns) {
        if (column->button) column->button->SetParent(id, window);
    }
    if (m_slider) m_slider->SetParent(id, window);
    UpdateSlider();
    UpdateControlPositions();
    return 1;
}

void ListView::Invalidate() {
    CControlBase::Invalidate();
    if (m_slider) m_slider->Invalidate();
}

bool ListView::GetCurrentCursor(int x, int y, std::string& cursor) {
    // Cells of scrolled-out rows are asked too; the first that answers wins, and the list's own
    // cursor is the fallback.
    for (Item* item : m_items) {
        for (CControlBase* cell : item->cells) {
            if (cell && cell->GetCurrentCursor(x, y, cursor)) return true;
        }
    }
    return CControlBase::GetCurrentCursor(x, y, cursor);
}

// ---- Columns ----

bool ListView::AddColumn(const char* text, long width, long textX, long textY, long textW, long textH,
                         TRGBA& textColour, const BitmapClip* unsortedNormal, const BitmapClip* unsortedHighlight,
                         const BitmapClip* unsortedPressed, const BitmapClip* ascendingNormal,
                         const BitmapClip* ascendingHighlight, const BitmapClip* ascendingPressed,
                         const BitmapClip* descendingNormal, const BitmapClip* descendingHighlight,
                         const BitmapClip* descendingPressed, long buttonFlags, CFont* headerFont,
                         CFont* infoFont) {
    auto* column = new Column;
    // Taken before the column is appended, so the size is the new column's index: for list id 500
    // the third header gets 500 + 2 + 20000 = 20502.
    const long buttonId = m_id + static_cast<long>(m_columns.size()) + kHeaderIdOffset;
    column->button = new CButton;
    CButton* button = column->button;
    button->Create(buttonId, "", 0, 0, width, m_headerHeight, XKEY_NONE, buttonFlags);
    // A new column has no sort function yet, so its header cannot be clicked until one is set.
    button->SetState(XGUI_DISABLED);
    button->SetFont(headerFont ? headerFont : m_font, nullptr);
    button->SetTextColor(textColour);
    button->SetTextArea(textX, textY, textW, textH);
    button->SetText(text ? text : "");
    // The order here is normal, pressed, highlight, while the parameters and column->bitmaps put
    // highlight before pressed.
    button->SetBitmap(unsortedNormal, unsortedPressed, unsortedHighlight, unsortedNormal);
    button->SetCntrlMessagingSystem(m_id);
    if (m_parentWindow) {
        button->SetParent(m_parentId, m_parentWindow);
        button->SetPos(GetX() + ColumnLeft(m_columns.size()), GetY());
    }
    column->width = static_cast<int>(width);
    column->textArea = CRect(textX, textY, textX + textW, textY + textH);
    if (infoFont) column->infoFont = infoFont;
    // The index is the set plus the state: DESCENDING (6) plus HIGHLIGHT (1) is 7,
    // descendingHighlight. The order must match the enums in Column.
    const BitmapClip* const bitmaps[9] = {unsortedNormal,   unsortedHighlight,   unsortedPressed,
                                          ascendingNormal,  ascendingHighlight,  ascendingPressed,
                                          descendingNormal, descendingHighlight, descendingPressed};
    for (int i = 0; i < 9; ++i) {
        column->bitmaps[i] = bitmaps[i];
        // Resizes the caller's clip itself, not a copy, so a clip shared by several columns is
        // resized again for each.
        if (bitmaps[i]) bitmaps[i]->Resize(static_cast<int>(width), m_headerHeight);
    }
    m_columns.push_back(column);
    return true;
}

CButton* ListView::GetHeaderButton(int column) const {
    if (column < 0 || column >= GetNumColumns()) return nullptr;
    return m_columns[column]->button;
}

bool ListView::SetColumnText(int column, const std::string& text) {
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::SetColumnText: Invalid column idx(%d)", column);
        return false;
    }
    CButton* button = m_columns[column]->button;
    if (!button) {
        Logger().Error("ListView::SetColumnText: No button in column idx(%d)", column);
        return false;
    }
    button->SetText(text);
    button->Invalidate();
    return true;
}

// A bad index gives an empty string and, unlike in SetColumnText, no error line.
std::string ListView::GetColumnText(int column) {
    CButton* button = GetHeaderButton(column);
    return button ? button->GetText() : std::string();
}

bool ListView::SetColumnTextArea(int column, long x, long y, long w, long h) {
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::SetColumnTextArea): Invalid column idx(%d)", column);
        return false;
    }
    CButton* button = m_columns[column]->button;
    if (!button) {
        Logger().Error("ListView::SetColumnTextArea): No button in column idx(%d)", column);
        return false;
    }
    button->SetTextArea(x, y, w, h);
    button->Invalidate();
    // Stored as edges, not as a size: (10, 4, 60, 20) becomes left 10, top 4, right 70, bottom 24.
    // Text cells already made are not changed here.
    m_columns[column]->textArea = CRect(x, y, x + w, y + h);
    return true;
}

CRect ListView::GetColumnTextArea(int column) const {
    if (column < 0 || column >= GetNumColumns()) return CRect();
    return m_columns[column]->textArea;
}

long ListView::GetColumnWidth(int column) {
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::GetColumnWidth): Invalid column idx(%d)", column);
        return 0;
    }
    return m_columns[column]->width;
}

void ListView::SetColumnHeaderHeight(int height) {
    if (height == m_headerHeight) return;
    m_headerHeight = height;
    UpdateColumnHeaders();
}

void ListView::ShowColumnHeaders(bool show) {
    if (show == m_showHeaders) return;
    m_showHeaders = show;
    // Moves the slider below the new header offset; Refresh() alone adjusts its range and value
    // but not its place.
    UpdateColumnHeaders();
    Refresh();
}

void ListView::SetFontAndColorForItems(int column, const TRGBA& colour, const CFont* font) {
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::SetFontAndColorForItems: Invalid column idx(%d)", column);
        return;
    }
    Column* c = m_columns[column];
    c->itemColour = colour;
    // Null means the list's default font. The cast is needed because the column keeps a non-const
    // pointer.
    CFont* chosen = font ? const_cast<CFont*>(font) : m_font;
    c->itemFont = chosen;
    c->infoFont = chosen;
}

void ListView::GetFontAndColorForItems(int column, TRGBA& colour, CFont*& font) {
    if (column < 0 || column >= GetNumColumns()) {
        Logger().Error("ListView::GetFontAndColorForItems: Invalid column idx(%d)", column);
        return;
    }
    const Column* c = m_columns[column];
    colour = c->itemColour;
    font = c->itemFont ? c->itemFont : m_font;
}

// ---- Life ----

void ListView::DeleteRows() {
    // Frees only the row records. Their cells may belong to the caller, so the list's own are
    // freed through m_ownedCells.
    for (Item* item : m_items) delete item;
    m_items.clear();
    for (CControlBase* cell : m_ownedCells) delete cell;
    m_ownedCells.clear();
}

void ListView::DeleteColumns() {
    for (Column* column : m_columns) {
        delete column->button;
        delete column;
    }
    m_columns.clear();
    // Points at one of the columns just deleted, so it must not outlive them.
    m_sortColumn = nullptr;
}

void ListView::RemoveAllItems() {
    DeleteRows();
    // The old index would name a row that no longer exists.
    m_selection = -1;
    Refresh();
}

void ListView::Clear() {
    RemoveAllItems();
    DeleteColumns();
}

// ---- Selection bars ----

void ListView::SetFirstSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right) {
    // Only the pointers are kept and the list does not free them, so the clips must live as long
    // as they are set here.
    m_firstRowBar[0] = left;
    m_firstRowBar[1] = middle;
    m_firstRowBar[2] = right;
}

void ListView::SetLastSelectionBitmap(const BitmapClip* left, const BitmapClip* middle, const BitmapClip* right) {
    m_lastRowBar[0] = left;
    m_lastRowBar[1] = middle;
    m_lastRowBar[2] = right;
}
