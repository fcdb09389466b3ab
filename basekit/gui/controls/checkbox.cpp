/*
 * Turns mouse, key and command input into a checked or unchecked state. A toggle goes through
 * SetState, which hands it on to the caption if there is one, and is then reported with Notify;
 * Draw later picks the pictures from that state. Mouse and keys share m_pressState: 0 is idle, 1
 * is armed by a pointer seen over the box unheld, and 2 is held by a key. m_toggled marks that the
 * present mouse press has already toggled. Create must come first, since it makes the box, sets it
 * unchecked and works out the mouse area.
 */
#include "basekit/gui/controls/checkbox.h"

#include <algorithm>

#include "basekit/gui/windows/tooltip.h"

namespace {

constexpr long kLeftButtonAlone = 1;
// The press state while the hot key holds the box.
constexpr long kHotkeyHeld = 2;

}  // namespace

CCheckbox::CCheckbox() = default;

CCheckbox::~CCheckbox() = default;

long CCheckbox::Create(long id, const char* text, long x, long y, long width, long height, long boxWidth,
                       SpecialKey hotkey, long flags) {
    if (!CreateBox(id, text, x, y, width, height, boxWidth, hotkey, flags)) return 0;
    // The base's SetState is called rather than the override, so the caption keeps the state it
    // got when it was made.
    CControlBase::SetState(XGUI_UNCHECKED);
    UpdateMouseArea();
    return 1;
}

bool CCheckbox::SetText(const char* text) {
    if (m_caption) return m_caption->SetText(text);
    return CControlBase::SetText(std::string(text ? text : ""));
}

bool CCheckbox::SetText(const std::string& text) { return SetText(text.c_str()); }

long CCheckbox::SetState(long state) {
    if (m_caption) m_caption->SetState(state);
    return CControlBase::SetState(state);
}

long CCheckbox::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    if (m_caption) m_caption->SetParent(id, window);
    return 1;
}

void CCheckbox::UpdateMouseArea() {
    if (!m_caption) {
        SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
        return;
    }
    long cx = 0, cy = 0;
    m_caption->GetPos(cx, cy);
    long textWidth = 0, textHeight = 0;
    CaptionTextSize(textWidth, textHeight);
    // The area runs from the box to the end of the caption's text and is at least as large as the
    // box. With m_x 10, a box width of 16, a caption at 30 and text 50 wide, it is max(16, 30 + 50
    // - 10) = 70 wide; m_width plays no part.
    SetMouseAreaXYWH(m_x, m_y, std::max(m_boxWidth, cx + textWidth - m_x), std::max(m_boxWidth, cy + textHeight - m_y));
}

CTooltip* CCheckbox::GetTooltip() { return m_tooltip.get(); }

// The tooltip held before is deleted, so the pointer passed must not be that same one. Null leaves
// the box without a tooltip.
void CCheckbox::SetTooltip(CTooltip* tooltip) { m_tooltip.reset(tooltip); }

void CCheckbox::ShowTooltip(const std::string& text, long value) {
    if (m_tooltip) m_tooltip->Show(text, value);
}

void CCheckbox::HideTooltip() {
    if (m_tooltip) m_tooltip->Stop(true);
}

void CCheckbox::EnableToolTip(bool on) {
    if (m_tooltip) m_tooltip->Enable(on);
}

void CCheckbox::OnGuiCommandMsg(std::string command, const std::list<std::string>&) {
    // A read-only box still obeys commands, and the notice goes out even when the state was
    // already the one asked for.
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return;
    if (command == "check") {
        SetState(XGUI_CHECKED);
        Notify(GUIMSG_CHECKED);
    } else if (command == "uncheck") {
        SetState(XGUI_UNCHECKED);
        Notify(GUIMSG_UNCHECKED);
    } else {
        return;
    }
    Invalidate();
}

// Its hot key toggles the box; so does Space while it has the focus.
bool CCheckbox::IsFocusKey(const KeyboardEvent& event) const {
    return HasFocus() && (event.IsSpacePress() || (event.IsSpecial() && event.GetSpecialKey() == XKEY_SPACE));
}

bool CCheckbox::AcceptsFocus() {
    return (m_state == XGUI_CHECKED || m_state == XGUI_UNCHECKED) && !(m_flags & CNTRL_READONLY) && IsVisible();
}

MSG_HANDLER_RESPONSE CCheckbox::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN || (m_flags & CNTRL_READONLY)) return MSG_NOT_HANDLED;
    if (msg == GUIMSG_KEY) {
        const auto* event = reinterpret_cast<const KeyboardEvent*>(c);
        if (!event) return MSG_NOT_HANDLED;
        const bool hot = IsHotKey(*event);
        if (!hot && !IsFocusKey(*event)) return MSG_NOT_HANDLED;
        if (event->GetState() == KeyboardEvent::STATE_PRESSED) {
            // Space comes as its blank and may come as its key too: it
            // toggles once.
            if (!hot && m_pressState == kHotkeyHeld) return MSG_HANDLED;
            const long state = m_state == XGUI_CHECKED ? XGUI_UNCHECKED : XGUI_CHECKED;
            SetState(state);
            // The state is passed as the message number, so XGUI_CHECKED and XGUI_UNCHECKED must
            // keep the same values as GUIMSG_CHECKED and GUIMSG_UNCHECKED, which the mouse path
            // sends.
            Notify(state);
            m_pressState = kHotkeyHeld;
            return MSG_HANDLED;
        }
        if (event->GetState() == KeyboardEvent::STATE_RELEASED && m_pressState == kHotkeyHeld) {
            Notify(GUIMSG_CLICKED);
            m_pressState = 0;
            return MSG_HANDLED;
        }
        return MSG_NOT_HANDLED;
    }
    if (msg != GUIMSG_MOUSE) return MSG_NOT_HANDLED;
    if (m_caption) m_caption->GuiMsgHandler(msg, a, b, c, data);
    const bool down = c == kLeftButtonAlone;
    if (!m_mouseArea.IsPntInRect(a, b)) {
        // Leaving with the button held changes nothing, so m_toggled survives and dragging back in
        // does not toggle a second time. A key that holds the box is not disturbed by the pointer.
        if (m_pressState != kHotkeyHeld && !down) {
            m_toggled = 0;
            m_pressState = 0;
            if (m_tooltip) m_tooltip->Stop(true);
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    }
    if (m_pressState == 0 && !down) {
        m_pressState = 1;
        if (m_tooltip) {
            m_tooltip->Stop(false);
            m_tooltip->Start();
        }
        Invalidate();
        return MSG_NOT_HANDLED;
    }
    if (m_pressState != 1) return MSG_NOT_HANDLED;
    if (!down) {
        m_toggled = 0;
        return MSG_NOT_HANDLED;
    }
    // Mouse messages keep coming while the button is down, and this lets the first of them toggle.
    // The next unheld message over the box clears the mark for another press.
    if (m_toggled) return MSG_NOT_HANDLED;
    if (m_state == XGUI_CHECKED) {
        SetState(XGUI_UNCHECKED);
        Notify(GUIMSG_UNCHECKED);
    } else if (m_state == XGUI_UNCHECKED || m_state == XGUI_HIGHLIGHT) {
        SetState(XGUI_CHECKED);
        Notify(GUIMSG_CHECKED);
    } else {
        return MSG_NOT_HANDLED;
    }
    m_toggled = 1;
    return MSG_HANDLED;
}

void CCheckbox::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    const bool bitmaps = (m_flags & CNTRL_HASBITMAP) != 0;
    if (!m_noCaption) {
        if (bitmaps) {
            const BitmapClip* box = nullptr;
            if (m_state == XGUI_DISABLED) box = m_stateBitmap[STATE_DISABLED_INDEX];
            // A checked box without a pressed bitmap of its own falls back to the check mark.
            if (m_state == XGUI_CHECKED) {
                box = m_stateBitmap[STATE_PRESSED_INDEX] ? m_stateBitmap[STATE_PRESSED_INDEX] : m_checkMark;
            }
            if (m_state == XGUI_UNCHECKED) box = m_stateBitmap[STATE_RELEASED_INDEX];
            DrawBitmap(box, x, y);
        }
        if (m_caption && m_state != XGUI_HIDDEN) m_caption->Draw(x, y);
        return;
    }
    if (bitmaps) {
        const BitmapClip* box = nullptr;
        switch (m_state) {
        case XGUI_HIGHLIGHT: box = m_stateBitmap[STATE_HIGHLIGHT_INDEX]; break;
        case XGUI_DISABLED: box = m_stateBitmap[STATE_DISABLED_INDEX]; break;
        case XGUI_CHECKED: box = m_stateBitmap[STATE_PRESSED_INDEX]; break;
        case XGUI_UNCHECKED:
            // The mouse-over picture is used for the unchecked box; a checked one looks the same
            // with or without the pointer.
            box = m_mouseOver ? m_stateBitmap[STATE_HIGHLIGHT_INDEX] : m_stateBitmap[STATE_RELEASED_INDEX];
            break;
        default: break;
        }
        DrawBitmap(box, x, y);
    }
    DrawText(x, y, m_state == XGUI_CHECKED);
}
