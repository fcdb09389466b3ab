// CComboboxEx: the messages it takes: the focus, type-ahead, the notices of
// its parts and the mouse over the head and the open list.
#include "basekit/gui/controls/comboboxex.h"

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
    case GUIMSG_KEY:
        if (m_focused) OnKey(reinterpret_cast<const KeyboardEvent*>(c));
        return MSG_NOT_HANDLED;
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

// Type-ahead: the first entry whose text begins with the typed letter, in
// either case, is scrolled to and selected. Only one-byte characters match.
void CComboboxEx::OnKey(const KeyboardEvent* event) {
    if (!event || event->IsSpecial() || event->GetState() != KeyboardEvent::STATE_PRESSED) return;
    unsigned char typed = 0;
    if (!OneByteCharacter(event->GetCharacter(), typed)) return;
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

MSG_HANDLER_RESPONSE CComboboxEx::OnMouse(long x, long y, long buttons) {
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
