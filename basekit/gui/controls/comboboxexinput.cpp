// CComboboxEx: the messages it takes: the focus, the keys (moving the
// selection or the marked row, opening, picking and closing, type-ahead),
// the notices of its parts and the mouse over the head and the open list.
#include "basekit/gui/controls/comboboxex.h"

#include <algorithm>

#include "basekit/device/keyboardevent.h"
#include "basekit/gui/windows/windowbase.h"

namespace {

// ASCII letters folded to lower case; every other byte as it is.
unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The typed character's byte when it is a one-byte character.
bool OneByteCharacter(const std::string& text, unsigned char& byte) {
    if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80) return false;
    byte = static_cast<unsigned char>(text[0]);
    return true;
}

} // namespace

void CComboboxEx::OpenList() {
    m_listOpen = true;
    Invalidate();
}

void CComboboxEx::CloseList() {
    m_listOpen = false;
    m_pressedInList = false;
    Invalidate();
}

MSG_HANDLER_RESPONSE CComboboxEx::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED) return MSG_NOT_HANDLED;
    switch (msg) {
    case GUIMSG_FOCUS:
        m_focused = c != 0;
        if (!m_focused && m_listOpen) CloseList();
        return MSG_NOT_HANDLED;
    case GUIMSG_KEY: return m_focused ? OnKey(reinterpret_cast<const KeyboardEvent*>(c)) : MSG_NOT_HANDLED;
    case GUIMSG_PRESSED:
        if ((b == m_id + kSliderUpId && m_parentWindow) || b == m_id + kSliderDownId || b == m_id + kSliderThumbId) {
            TakeFocus();
            if (m_needsSlider && m_slider) return m_slider->GuiMsgHandler(msg, a, b, c, data);
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_CLICKED:
        if (b != m_id + kDropButtonId) return MSG_NOT_HANDLED;
        if (!m_listOpen && m_parentWindow) {
            TakeFocus();
            if (m_needsSlider && m_slider) {
                m_slider->SetValue(m_selectedIndex);
                m_firstVisible = m_slider->GetValue();
            }
            OpenList();
        } else {
            CloseList();
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_VALUECHANGED:
        if (b == m_id && m_parentWindow) {
            TakeFocus();
            if (m_needsSlider && m_slider) {
                m_firstVisible = m_slider->GetValue();
                Invalidate();
            }
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_WHEEL:
        if (m_listOpen && m_needsSlider && m_slider) return m_slider->GuiMsgHandler(msg, a, b, c, data);
        return MSG_NOT_HANDLED;
    case GUIMSG_MOUSE: return OnMouse(a, b, c);
    default: return MSG_NOT_HANDLED;
    }
}

// The keys of the focused combo box. Closed: Up, Down, Home, End, Page Up
// and Page Down change the selection, Alt+Down or F4 opens the list. Open:
// the same keys move the marked row, Return (or F4, Alt+Up) selects it and
// closes the list, Escape closes it as it was. A typed letter selects by
// type-ahead and is never taken.
MSG_HANDLER_RESPONSE CComboboxEx::OnKey(const KeyboardEvent* event) {
    if (!event || event->GetState() != KeyboardEvent::STATE_PRESSED) return MSG_NOT_HANDLED;
    if (!event->IsSpecial()) {
        TypeAhead(*event);
        return MSG_NOT_HANDLED;
    }
    const SpecialKey key = event->GetSpecialKey();
    const bool alt = event->Holds(KeyboardEvent::MOD_ALT);
    if (!m_listOpen) {
        if (key == XKEY_F4 || (alt && key == XKEY_DOWN)) {
            OpenList();
            MarkRow(m_selectedIndex >= 0 ? m_selectedIndex : 0);
            return MSG_HANDLED;
        }
        if (alt) return MSG_NOT_HANDLED;
        const long to = RowAfterKey(key, m_selectedIndex);
        if (to == kNotMoving) return MSG_NOT_HANDLED;
        if (to >= 0) {
            ShowRow(to);
            SetSelected(static_cast<int>(to));
        }
        return MSG_HANDLED;
    }
    if (key == XKEY_ENTER || key == XKEY_F4 || (alt && (key == XKEY_UP || key == XKEY_DOWN))) {
        if (m_hoverIndex >= 0) SetSelected(static_cast<int>(m_hoverIndex));
        CloseList();
        return MSG_HANDLED;
    }
    if (key == XKEY_ESC) {
        CloseList();
        return MSG_HANDLED;
    }
    const long to = RowAfterKey(key, m_hoverIndex >= 0 ? m_hoverIndex : m_selectedIndex);
    if (to == kNotMoving) return MSG_NOT_HANDLED;
    if (to >= 0) MarkRow(to);
    return MSG_HANDLED;
}

// The row a moving key goes to from the row given (-1: none yet):
// kNotMoving for other keys, -1 in an empty list.
long CComboboxEx::RowAfterKey(SpecialKey key, long from) const {
    const long count = GetItemCount();
    const long page = std::max(1L, VisibleRows());
    long to = 0;
    switch (key) {
    case XKEY_UP: to = from < 0 ? 0 : from - 1; break;
    case XKEY_DOWN: to = from + 1; break;
    case XKEY_PAGEUP: to = from < 0 ? 0 : from - page; break;
    case XKEY_PAGEDOWN: to = from < 0 ? page - 1 : from + page; break;
    case XKEY_HOME: to = 0; break;
    case XKEY_END: to = count - 1; break;
    default: return kNotMoving;
    }
    if (count == 0) return -1;
    return std::max(0L, std::min(count - 1, to));
}

// The open list marks the row as the pointer does, scrolled into sight.
void CComboboxEx::MarkRow(long row) {
    if (row < 0 || row >= GetItemCount()) return;
    m_hoverIndex = row;
    m_markedByKeys = true;
    ShowRow(row);
    Invalidate();
}

// Scrolls the list so that the row is among the rows it shows.
void CComboboxEx::ShowRow(long row) {
    const long rows = std::max(1L, VisibleRows());
    long first = m_firstVisible;
    if (row < first) first = row;
    if (row >= first + rows) first = row - rows + 1;
    first = std::max(0L, std::min(first, GetItemCount() - rows));
    if (first == m_firstVisible) return;
    m_firstVisible = first;
    if (m_slider) m_slider->SetValue(static_cast<double>(first));
    Invalidate();
}

// Type-ahead: the first entry whose text begins with the typed letter, in
// either case, is scrolled to and selected. Only one-byte characters match.
void CComboboxEx::TypeAhead(const KeyboardEvent& event) {
    unsigned char typed = 0;
    if (!OneByteCharacter(event.GetCharacter(), typed)) return;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CControlBase* entry = m_entries[i].get();
        if (!entry) continue;
        const std::string text = entry->GetText();
        unsigned char first = 0;
        if (!OneByteCharacter(text.substr(0, 1), first) || FoldAscii(first) != FoldAscii(typed)) continue;
        const int index = static_cast<int>(i);
        m_firstVisible = index;
        if (m_slider) m_slider->SetValue(index);
        SetSelected(index);
        return;
    }
}

bool CComboboxEx::AcceptsFocus() { return (m_state & 2) && IsVisible(); }

bool CComboboxEx::GetFocusArea(CRect& area) {
    area.Set(m_x, m_y, m_x + m_width, m_y + m_height);
    return m_width > 0 && m_height > 0;
}

MSG_HANDLER_RESPONSE CComboboxEx::OnMouse(long x, long y, long buttons) {
    // A row the keys marked stays marked until the pointer moves or a
    // button changes (the window hands on the pointer's state also when a
    // control's change asks the pointer to be looked at again).
    const bool pointerStill = x == m_pointerX && y == m_pointerY && buttons == m_pointerButtons;
    m_pointerX = x;
    m_pointerY = y;
    m_pointerButtons = buttons;
    if (m_markedByKeys && pointerStill && m_listOpen) {
        return m_dropListArea.IsPntInRect(x, y) ? MSG_HANDLED : MSG_NOT_HANDLED;
    }
    m_markedByKeys = false;
    if (m_dropButton && m_dropButton->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr) == MSG_HANDLED) {
        return MSG_HANDLED;
    }
    const long hovered = m_hoverIndex;
    m_hoverIndex = -1;
    if (m_listOpen) {
        if (m_needsSlider && m_slider && m_slider->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr) == MSG_HANDLED) {
            if (m_pressState == 1) {
                m_pressState = 0;
                Invalidate();
            }
            return MSG_HANDLED;
        }
        if (m_dropListArea.IsPntInRect(x, y)) {
            m_hoverIndex = hovered;
            return OnMouseInList(y, buttons);
        }
        const bool down = buttons == 1;
        if (down && m_pressState == 0) CloseList();
        if (!down) {
            if (m_pressState == 1) Invalidate();
            m_pressState = 0;
            // A press in the list that ends outside it selects nothing.
            m_pressedInList = false;
        }
        if (hovered != -1) Invalidate();
    }
    if (m_mouseArea.IsPntInRect(x, y)) {
        if (m_state != XGUI_PRESSED && m_state != XGUI_HIDDEN) SetState(XGUI_HIGHLIGHT);
        if (m_pressState == 0 && buttons != 1) {
            m_pressState = 1;
        } else if (m_pressState == 1 && buttons == 1) {
            // The head takes the focus; only the drop button opens the list.
            TakeFocus();
            Invalidate();
        }
    } else if (m_state == XGUI_HIGHLIGHT) {
        SetState(XGUI_RELEASED);
    }
    return MSG_NOT_HANDLED;
}

MSG_HANDLER_RESPONSE CComboboxEx::OnMouseInList(long y, long buttons) {
    const bool down = buttons == 1;
    if (m_pressState == 0 && !down) m_pressState = 1;
    const long itemHeight = GetHeight();
    if (m_pressState != 1 || itemHeight <= 0) return MSG_HANDLED;
    // Counted from the head's top, so the row under the pointer is one less.
    const long row = (y - GetY()) / itemHeight - 1 + m_firstVisible;
    if (down) {
        m_pressedInList = true;
    } else if (m_pressedInList) {
        SetSelected(static_cast<int>(row));
        CloseList();
    }
    if (row != m_hoverIndex) Invalidate();
    m_hoverIndex = row;
    return MSG_HANDLED;
}
