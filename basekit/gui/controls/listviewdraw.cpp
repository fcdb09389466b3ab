// ListView: drawing the background, the header buttons, the selection and
// highlight bars, the cells of the visible rows and the slider.
#include <algorithm>

#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

// Paints the list in layers, back to front: the base control and background bitmap, the header
// buttons, the selection and highlight bars, the cells, and the slider last. The scroll position
// gives the first row and m_visibleRows limits how many follow, and bars and cells walk that same
// range. Bars are placed here from the row number, while cells get only the x, y offset and draw
// where they were last positioned. Both agree only while the cell positions match the current
// scroll position.
void ListView::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (!m_visible || m_state == XGUI_HIDDEN) return;
    const bool hasBitmap = (m_flags & CNTRL_HASBITMAP) != 0;
    if (hasBitmap) DrawBitmap(m_stateBitmap[STATE_RELEASED_INDEX], x, y);
    // Hidden headers take no room, so they are not drawn over the rows.
    if (m_showHeaders) {
        for (Column* column : m_columns) {
            if (column->button) column->button->Draw(x, y);
        }
    }
    const int first = GetScrollPos();
    const int room = m_slider && m_slider->GetState() != XGUI_HIDDEN ? m_sliderWidth : 0;
    const int width = static_cast<int>(GetWidth());
    // The end is exclusive. With first 5 and 10 visible rows, 40 items give rows 5 to 14, while 12
    // items stop at row 11.
    const int end = std::min(first + m_visibleRows, GetNumItems());
    const bool readOnly = (m_flags & CNTRL_READONLY) != 0;
    const int left = static_cast<int>(GetX() + m_bitmapX + x);
    if (hasBitmap && !readOnly) {
        for (int k = std::max(first, 0); k < end; ++k) {
            const int top = static_cast<int>(GetY() + HeaderOffset() + (k - first) * m_itemHeight + y);
            if (k == m_selection) {
                // DrawSelectionBar uses the middle part unchecked, so a special bar is chosen only
                // when that part exists. The last-row bar belongs to the bottom slot, not to the
                // last item: with 3 items and 10 visible rows, item 2 gets the plain tiled bar.
                if (k == first && m_firstRowBar[1]) {
                    DrawSelectionBar(m_firstRowBar, left, top, room);
                } else if (k == first + m_visibleRows - 1 && m_lastRowBar[1]) {
                    DrawSelectionBar(m_lastRowBar, left, top, room);
                } else {
                    DrawTiledBitmap(left, top, width - room, m_itemHeight, m_stateBitmap[STATE_HIGHLIGHT_INDEX]);
                }
            } else if (m_highlightOn && k == m_highlight) {
                DrawTiledBitmap(left, top, width - room, m_itemHeight, m_stateBitmap[STATE_PRESSED_INDEX]);
            }
        }
    }
    const bool narrowLast = GetNumItems() > m_visibleRows;
    for (int k = std::max(first, 0); k < end; ++k) DrawCells(*m_items[k], x, y, narrowLast);
    if (m_slider && m_slider->GetState() != XGUI_HIDDEN) m_slider->Draw(x, y);
}

// The end pieces may be null, the middle may not. A slider takes the place of the right piece: at
// width 200 with 8-pixel ends, room 0 leaves a middle of 184, while room 16 drops the right piece
// and leaves 176.
void ListView::DrawSelectionBar(const BitmapClip* const parts[3], int x, int y, int room) {
    const BitmapClip* left = parts[0];
    const BitmapClip* middle = parts[1];
    const BitmapClip* right = parts[2];
    const int width = static_cast<int>(GetWidth());
    const int leftWidth = left ? left->GetWidth() : 0;
    const int rightWidth = right && room == 0 ? right->GetWidth() : 0;
    const int middleWidth = width - room - leftWidth - rightWidth;
    Render& render = Render::Instance();
    if (middle->GetWidth() < width) {
        DrawTiledBitmap(x + leftWidth, y, middleWidth, m_itemHeight, middle);
    } else {
        render.Blit(middle, x + leftWidth, y, 0, 0, width, middle->GetHeight(), 255);
    }
    if (left) render.Blit(left, x, y, 255);
    if (room == 0 && right) render.Blit(right, x + width - rightWidth, y, 255);
}

void ListView::DrawCells(Item& row, long x, long y, bool narrowLast) {
    const size_t count = std::min(row.cells.size(), m_columns.size());
    for (size_t j = 0; j < count; ++j) {
        CControlBase* cell = row.cells[j];
        if (!cell) continue;
        if (!narrowLast || j + 1 != m_columns.size()) {
            cell->Draw(x, y);
            continue;
        }
        // The text of the last column must not run under the slider.
        const long overlap = std::max(0L, m_sliderWidth + ColumnLeft(m_columns.size()) - GetWidth());
        long tx = 0, ty = 0, tw = 0, th = 0;
        cell->GetTextArea(tx, ty, tw, th);
        // Narrowed for this one draw and put back below, or the text would shrink further with
        // every repaint. If the columns end at 190, the slider is 16 wide and the list 200, the
        // text loses 6 pixels.
        cell->SetTextArea(tx, ty, tw - overlap, th);
        cell->Draw(x, y);
        cell->SetTextArea(tx, ty, tw, th);
    }
}
