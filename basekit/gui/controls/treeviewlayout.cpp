// TreeView: the visible order of the items, the slider's range, the places
// of the cells and expand buttons, and drawing.
#include <algorithm>

#include "basekit/gui/controls/treeview.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

// Walks the visible rows top down and leaves in order the number of rows above the item; the
// caller starts it at 0, and a null start means the root. With A expanded over B and C, followed
// by D, looking for D counts A, B and C and returns true with order 3. Items under a collapsed
// parent are not searched, so they give false, and order then holds the rows that were passed.
bool TreeView::GetOrderByItem(const Item* item, const Item* start, int& order) {
    for (const Item* child : (start ? start : &m_rootItem)->m_children) {
        if (child == item) return true;
        ++order;
        if (child->m_expanded && GetOrderByItem(item, child, order)) return true;
    }
    return false;
}

// The inverse of GetOrderByItem: counts order down to 0 over the same walk. Because order is a
// reference, the rows used up inside an expanded child stay subtracted when the walk goes on with
// the next sibling. An order past the last row gives null.
TreeView::Item* TreeView::GetItemByOrder(int& order, Item* start) {
    for (Item* child : (start ? start : &m_rootItem)->m_children) {
        if (order < 0) return nullptr;
        if (order == 0) return child;
        --order;
        if (child->m_expanded) {
            if (Item* found = GetItemByOrder(order, child)) return found;
        }
    }
    return nullptr;
}

// Counts the rows shown below the item, without the item itself. A collapsed item counts 0
// whatever it holds, and this goes for the root too.
int TreeView::GetTreeAltitute(const Item* item) const {
    if (!item->m_expanded) return 0;
    int rows = 0;
    for (const Item* child : item->m_children) rows += 1 + GetTreeAltitute(child);
    return rows;
}

void TreeView::UpdateSlider() {
    // The item height is a divisor below, so zero must not get past here.
    if (!m_slider || m_itemHeight <= 0) return;
    const int rows = GetTreeAltitute(&m_rootItem);
    const long value = m_slider->GetValue();
    // Whole rows only: a height of 105 with items of 20 gives 5.
    m_visibleRows = static_cast<int>(GetHeight() / m_itemHeight);
    m_slider->SetRange(0, rows - 1, rows > m_visibleRows ? m_visibleRows : 0);
    // After a collapse the slider may stand too far down. With 10 rows, 4 visible and a value of
    // 8, 12 exceeds 10, so the value goes back to 6 and the last page is full.
    if (m_visibleRows + value > rows) m_slider->SetValue(rows - m_visibleRows);
    if (m_parentWindow) m_slider->ShowForOverflow(rows > m_visibleRows);
}

void TreeView::UpdateControlPositions() {
    // Starting below zero makes the first row in view row 0: with the slider at 3, the fourth row
    // of the tree gets 0.
    int row = m_slider ? -static_cast<int>(m_slider->GetValue()) : 0;
    UpdateControlPositions(&m_rootItem, row, 0, true);
}

// Visits collapsed branches as well, so that their cells and buttons get hidden. The row is shared
// by the whole recursion and advances for reachable items only, while the offset is passed by
// value and grows by the indent of each level: with indents of 16, the first level stands at 16
// and the second at 32.
void TreeView::UpdateControlPositions(Item* item, int& row, int xOffset, bool reachable) {
    for (Item* child : item->m_children) {
        const bool shown = reachable && row >= 0 && row < m_visibleRows;
        const int xi = xOffset + (child->m_level ? child->m_level->m_indent : 0);
        const long y = GetY() + static_cast<long>(m_itemHeight) * row;
        CButton* button = child->m_expandButton.get();
        if (shown) {
            if (child->m_children.empty()) {
                // An item without children has nothing to expand.
                button->SetState(XGUI_HIDDEN);
            } else {
                // Centres the button in the row: a button of height 12 in a row of 20 starts 4
                // lower, plus m_expandY.
                button->SetPos(GetX() + m_expandX + xi, y + m_expandY + (m_itemHeight - m_expandHeight) / 2);
                // The bitmaps come in pairs of normal and highlight: 0 and 1 for a collapsed item,
                // 2 and 3 for an expanded one.
                const BitmapClip* normal = m_expandBitmaps[child->m_expanded ? 2 : 0];
                const BitmapClip* highlight = m_expandBitmaps[child->m_expanded ? 3 : 1];
                button->SetBitmap(normal, normal, highlight, highlight);
                button->SetState(XGUI_RELEASED);
            }
            const std::vector<Column*>& columns = child->m_level->m_columns;
            long left = GetX() + xi;
            for (size_t j = 0; j < child->m_cells.size() && j < columns.size(); ++j) {
                if (CControlBase* cell = child->m_cells[j]) {
                    cell->SetPos(left, y);
                    cell->SetState(XGUI_RELEASED);
                }
                // An empty cell still takes up its column's width, which keeps the later cells
                // under their own columns.
                left += columns[j]->m_width;
            }
        } else {
            button->SetState(XGUI_HIDDEN);
            for (CControlBase* cell : child->m_cells) {
                if (cell) cell->SetState(XGUI_HIDDEN);
            }
        }
        // Rows scrolled out of view count too, otherwise the rows after them would move up.
        if (reachable) ++row;
        UpdateControlPositions(child, row, xi, reachable && child->m_expanded);
    }
}

long TreeView::SetPos(long x, long y) {
    // Both distances are taken before the base class moves the tree; the slider then keeps its
    // place relative to it.
    const long dx = x - GetX();
    const long dy = y - GetY();
    CControlBase::SetPos(x, y);
    if (m_slider) m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
    m_mouseArea = CRect(GetX(), GetY(), GetX() + GetWidth(), GetY() + GetHeight());
    // The cells follow at once, so that they are not drawn where the tree was.
    UpdateControlPositions();
    Invalidate();
    return 1;
}

long TreeView::SetSize(long w, long h) {
    CControlBase::SetSize(w, h);
    m_mouseArea = CRect(GetX(), GetY(), GetX() + GetWidth(), GetY() + GetHeight());
    return 1;
}

namespace {

void SetParentBelow(const TreeView::Item& item, long id, CWindowBase* window) {
    for (const TreeView::Item* child : item.m_children) {
        for (CControlBase* cell : child->m_cells) {
            if (cell) cell->SetParent(id, window);
        }
        child->m_expandButton->SetParent(id, window);
        SetParentBelow(*child, id, window);
    }
}

} // namespace

long TreeView::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    SetParentBelow(m_rootItem, id, window);
    if (m_slider) m_slider->SetParent(id, window);
    // Comes after the parent is set, since UpdateSlider shows or hides the slider only with a
    // parent window.
    UpdateSlider();
    return 1;
}

void TreeView::Invalidate() {
    CControlBase::Invalidate();
    if (m_slider) m_slider->Invalidate();
}

void TreeView::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    // Painted from back to front: background, selection bar, cells and buttons, then the slider.
    DrawBitmap(m_stateBitmap[STATE_RELEASED_INDEX], x, y);
    DrawSelectionBar(x, y);
    DrawTree(&m_rootItem, x, y);
    if (m_slider && m_slider->GetState() != XGUI_HIDDEN) m_slider->Draw(x, y);
}

void TreeView::DrawSelectionBar(long x, long y) {
    if (!m_selection || !m_slider || !(m_flags & CNTRL_HASBITMAP) || (m_flags & CNTRL_READONLY)) return;
    int order = 0;
    if (!GetOrderByItem(m_selection, nullptr, order)) return;
    // Turns the order in the tree into a row of the view: order 7 with the slider at 5 is row 2.
    const int r = order - static_cast<int>(m_slider->GetValue());
    if (r < 0 || r >= m_visibleRows) return;
    const int top = static_cast<int>(GetY() + y) + m_itemHeight * r;
    const int x0 = static_cast<int>(GetX() + m_bitmapX + x);
    const int width = static_cast<int>(GetWidth());
    const int sliderRoom = m_slider->GetState() == XGUI_HIDDEN ? 0 : static_cast<int>(m_slider->GetWidth());
    const BitmapClip* const* set = nullptr;
    // A special bar needs its middle part, at index 1; the end parts are optional. If the view has
    // a single row, the first-row bar is tried before the last-row bar.
    if (r == 0 && m_firstRowBar[1]) {
        set = m_firstRowBar;
    } else if (r == m_visibleRows - 1 && m_lastRowBar[1]) {
        set = m_lastRowBar;
    }
    if (!set) {
        DrawTiledBitmap(x0, top, width - sliderRoom, m_itemHeight, m_stateBitmap[STATE_HIGHLIGHT_INDEX]);
        return;
    }
    const BitmapClip* left = set[0];
    const BitmapClip* middle = set[1];
    const BitmapClip* right = set[2];
    const int leftWidth = left ? left->GetWidth() : 0;
    const int rightWidth = right ? right->GetWidth() : 0;
    // Unlike the list's bar, the middle always leaves room for the right
    // part, which stands left of the slider.
    const int middleWidth = width - sliderRoom - leftWidth - rightWidth;
    Render& render = Render::Instance();
    if (middle->GetWidth() < width) {
        DrawTiledBitmap(x0 + leftWidth, top, middleWidth, m_itemHeight, middle);
    } else {
        render.Blit(middle, x0 + leftWidth, top, 0, 0, width, middle->GetHeight(), 255);
    }
    if (left) render.Blit(left, x0, top, 255);
    // Ends where the slider begins. With a width of 200, a slider of 16 and end parts of 8, the
    // middle is 168 wide and this part starts at 176.
    if (right) render.Blit(right, x0 + width - sliderRoom - rightWidth, top, 255);
}

// Does not check which rows are in view: UpdateControlPositions must have run before, as it sets
// the cells and buttons outside the view to XGUI_HIDDEN.
void TreeView::DrawTree(const Item* item, long x, long y) {
    if (!item->m_expanded) return;
    for (const Item* child : item->m_children) {
        const size_t columns = child->m_level ? child->m_level->m_columns.size() : 0;
        for (size_t j = 0; j < child->m_cells.size() && j < columns; ++j) {
            if (CControlBase* cell = child->m_cells[j]) cell->Draw(x, y);
        }
        child->m_expandButton->Draw(x, y);
        DrawTree(child, x, y);
    }
}
