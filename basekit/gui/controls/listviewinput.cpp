// ListView: selection, highlight and scrolling, and the messages of the
// mouse, the arrow keys, the slider and the header buttons.
#include "basekit/device/keyboardevent.h"
#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/gui/windows/windowbase.h"

// Turns messages into changes of the selection, the highlight and the scroll position, and reports
// those changes to the parent through Notify. GuiMsgHandler offers a message to the cells first,
// and what they leave goes on to the key, mouse, header and slider handling. Selection and
// highlight are row indices with -1 for none, and the slider's value is the index of the first
// visible row, so scrolling and hit testing share one number. Mouse handling also depends on
// m_pressState and m_buttonHeld, which carry over from one message to the next.
void ListView::Notify(long msg) { SendGUIMessage(msg, m_parentId, m_id, m_messagingTarget, nullptr); }

// With a header offset of 20, the list at 100, rows of 16 and scroll position 5, y = 155 gives rel
// 35, slot 2 and so row 7. The space below the last item gives -1.
int ListView::RowAt(long y) const {
    const long rel = y - HeaderOffset() - GetY();
    // Tested before the division, because integer division rounds toward zero and a point just
    // above the rows would otherwise count as the first visible row.
    if (rel < 0) return -1;
    const long row = GetScrollPos() + rel / m_itemHeight;
    return row < GetNumItems() ? static_cast<int>(row) : -1;
}

int ListView::GetScrollPos() const { return m_slider ? static_cast<int>(m_slider->GetValue()) : 0; }

void ListView::SetScrollPos(int position) {
    if (m_slider) m_slider->SetValue(position);
    UpdateControlPositions();
}

// An index out of range changes nothing, which is what stops the arrow keys at both ends. Choosing
// the selected row again succeeds at once, without a message and without scrolling to it.
bool ListView::SetSelection(int item, bool makeVisible) {
    if (item < 0 || item >= GetNumItems()) return false;
    if (item == m_selection) return true;
    m_selection = item;
    // Scrolls no further than needed. With 10 visible rows from row 5, item 3 becomes the first
    // row, while item 15 sets the slider to 6 and so becomes the last visible one.
    if (makeVisible && m_slider) {
        const long first = m_slider->GetValue();
        if (item < first) {
            m_slider->SetValue(item);
        } else if (item >= first + m_visibleRows) {
            m_slider->SetValue(item - m_visibleRows + 1);
        }
    }
    UpdateSlider();
    UpdateControlPositions();
    Notify(GUIMSG_SELECTIONCHANGED);
    Invalidate();
    return true;
}

void ListView::ClearSelection() {
    m_selection = -1;
    Refresh();
}

bool ListView::SetHighlight(int item) {
    if (item < 0 || item >= GetNumItems()) return false;
    if (item == m_highlight) return true;
    m_highlight = item;
    Notify(GUIMSG_HIGHLIGHTED);
    Invalidate();
    return true;
}

void ListView::ClearHighlight() {
    m_highlight = -1;
    Refresh();
}

MSG_HANDLER_RESPONSE ListView::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    if (!m_visible) return MSG_NOT_HANDLED;
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    // Tested after the base class has had the message, so a disabled list still runs the base
    // handling but passes nothing to its cells, slider or headers.
    if (m_state == XGUI_DISABLED) return MSG_NOT_HANDLED;
    for (size_t k = 0; k < m_items.size(); ++k) {
        // A cell may change the list (its owner reacts at once), so the
        // rows are counted again each time.
        for (size_t j = 0; k < m_items.size() && j < m_items[k]->cells.size(); ++j) {
            CControlBase* cell = m_items[k]->cells[j];
            if (cell && cell->GuiMsgHandler(msg, a, b, c, data) == MSG_HANDLED) return MSG_HANDLED;
        }
    }
    switch (msg) {
    case GUIMSG_KEY:
        return HandleKey(c);
    case GUIMSG_PRESSED:
    case GUIMSG_WHEEL:
        PassViewMessageToSlider(*this, m_slider, msg, a, b, c);
        return MSG_NOT_HANDLED;
    case GUIMSG_CLICKED:
        PassViewMessageToSlider(*this, m_slider, msg, a, b, c);
        // A header's column index is coded in its control id, counted from m_id + kHeaderIdOffset.
        // The range test is what lets HeaderClicked index m_columns without a check of its own.
        if (b >= m_id + kHeaderIdOffset && b < m_id + kHeaderIdOffset + GetNumColumns()) {
            HeaderClicked(static_cast<int>(b - m_id - kHeaderIdOffset));
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_MOUSE:
        return HandleMouse(a, b, c);
    case GUIMSG_VALUECHANGED:
        if (b == m_id) {
            TakeFocus();
            UpdateControlPositions();
            Invalidate();
            Notify(GUIMSG_VALUECHANGED);
        }
        return MSG_NOT_HANDLED;
    default:
        return MSG_NOT_HANDLED;
    }
}

MSG_HANDLER_RESPONSE ListView::HandleKey(long c) {
    if ((m_flags & CNTRL_READONLY) || !m_keyListenerOn) return MSG_NOT_HANDLED;
    // For key messages, c carries a pointer to the event rather than a number.
    const auto* event = reinterpret_cast<const KeyboardEvent*>(c);
    if (!event || !event->IsSpecial() || event->GetState() != KeyboardEvent::STATE_PRESSED) return MSG_NOT_HANDLED;
    switch (event->GetSpecialKey()) {
    // With nothing selected, Down asks for row 0, while Up asks for -2 and is refused. The key
    // counts as handled even when the selection cannot move.
    case XKEY_DOWN:
        SetSelection(m_selection + 1, true);
        return MSG_HANDLED;
    case XKEY_UP:
        SetSelection(m_selection - 1, true);
        return MSG_HANDLED;
    default:
        return MSG_NOT_HANDLED;
    }
}

MSG_HANDLER_RESPONSE ListView::HandleMouse(long x, long y, long buttons) {
    if (m_slider && m_slider->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr) == MSG_HANDLED) {
        // Disarms the rows, so dragging from the slider into the list with the button down selects
        // nothing until the button has been seen up.
        m_pressState = 0;
        return MSG_HANDLED;
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        CButton* button = m_columns[i]->button;
        if (!button || button->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr) != MSG_HANDLED) continue;
        // A header without a sort function does not use up the message, so the search goes on to
        // the next header and then to the rows.
        if (!m_columns[i]->sortFunction) continue;
        // The later headers lose their hover look.
        for (size_t j = i + 1; j < m_columns.size(); ++j) {
            if (m_columns[j]->button) m_columns[j]->button->GuiMsgHandler(GUIMSG_MOUSE, -1, -1, 0, nullptr);
        }
        return MSG_HANDLED;
    }
    const bool pressed = buttons == 1;
    if (!m_mouseArea.IsPntInRect(x, y)) {
        if (m_highlight != -1) {
            m_highlight = -1;
            Notify(GUIMSG_HIGHLIGHTED);
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    }
    // A press that started outside never selects: the list arms only
    // while the button is up.
    if (m_pressState == 0 && !pressed) m_pressState = 1;
    if (m_pressState != 1) return MSG_NOT_HANDLED;
    if (m_highlightOn) {
        TakeFocus();
        const int row = RowAt(y);
        // Over the empty space below the last row RowAt gives -1, and the previous highlight
        // stays.
        if (row >= 0 && row != m_highlight) {
            m_highlight = row;
            Notify(GUIMSG_HIGHLIGHTED);
            Invalidate();
        }
    }
    if (!pressed) {
        m_buttonHeld = false;
        return MSG_NOT_HANDLED;
    }
    // Mouse messages go on arriving while the button is down. This flag makes one press act on a
    // row only once.
    if (m_buttonHeld) return MSG_HANDLED;
    TakeFocus();
    const int row = RowAt(y);
    if (row >= 0) m_rowPress.Press(row, m_selection, [this](long msg) { Notify(msg); });
    Invalidate();
    m_buttonHeld = true;
    return MSG_HANDLED;
}
