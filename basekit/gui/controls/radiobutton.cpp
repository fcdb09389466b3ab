/*
 * Runs one option of a group: mouse and key input become a check, which is stored, told to the
 * group box by a direct call and then reported to the window. Being disabled is held in m_enabled,
 * apart from the checked state in m_state, so the choice outlives a disable and enable. Mouse
 * picks go through two latches: m_pressState arms the button once the pointer is over it with the
 * button up, and m_toggled limits a held press to one pick. Create drops the group box, so
 * SetParent has to come after it.
 */
#include "basekit/gui/controls/radiobutton.h"

#include <algorithm>

#include "basekit/gui/controls/groupbox.h"

namespace {

constexpr long kLeftButtonAlone = 1;
constexpr long kHotkeyHeld = 2;

}  // namespace

CRadiobutton::CRadiobutton() { CControlBase::SetState(XGUI_UNCHECKED); }

// The group box and the bitmaps are copied as pointers, so a clone reports to the same group box
// until Create or SetParent replaces it.
CRadiobutton::CRadiobutton(const CRadiobutton& other)
    : CBoxControl(other),
      m_groupBox(other.m_groupBox),
      m_enabled(other.m_enabled),
      m_hover(other.m_hover),
      m_disabledUnchecked(other.m_disabledUnchecked),
      m_disabledChecked(other.m_disabledChecked) {}

CRadiobutton::~CRadiobutton() = default;

CControlBase* CRadiobutton::Clone() { return new CRadiobutton(*this); }

long CRadiobutton::Create(long id, const char* text, long x, long y, long width, long height, long boxWidth,
                          SpecialKey hotkey, long flags) {
    if (!CreateBox(id, text, x, y, width, height, boxWidth, hotkey, flags)) return 0;
    m_groupBox = nullptr;
    UpdateMouseArea();
    return 1;
}

long CRadiobutton::SetParent(long id, CWindowBase* window, CGroupbox* groupBox) {
    CControlBase::SetParent(id, window);
    m_groupBox = groupBox;
    if (m_caption) m_caption->SetParent(id, window);
    return 1;
}

bool CRadiobutton::SetText(const char* text) {
    if (!m_caption) return CControlBase::SetText(std::string(text ? text : ""));
    const bool result = m_caption->SetText(text);
    UpdateMouseArea();
    return result;
}

bool CRadiobutton::SetText(const std::string& text) { return SetText(text.c_str()); }

void CRadiobutton::SetDisabledBitmaps(const BitmapClip* unchecked, const BitmapClip* checked) {
    m_disabledUnchecked = unchecked;
    m_disabledChecked = checked;
}

// With a caption, only the box and the text react to the mouse, never more than the control's
// width. With a width of 200 and a box of 16, a text of 50 gives 66, and a text of 300 gives 200.
void CRadiobutton::UpdateMouseArea() {
    if (!m_caption) {
        SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
        return;
    }
    long textWidth = 0, textHeight = 0;
    CaptionTextSize(textWidth, textHeight);
    SetMouseAreaXYWH(m_x, m_y, std::min(m_width, m_boxWidth + textWidth), m_height);
}

bool CRadiobutton::IsSelectable() const {
    return m_enabled && m_state != XGUI_DISABLED && m_state != XGUI_HIDDEN;
}

// SetState tells the group only if the base accepts the state. The explicit TellGroup covers a
// refusal, so after an accepted change the group hears it twice.
void CRadiobutton::Pick() {
    SetState(XGUI_CHECKED);
    TellGroup();
    Notify(GUIMSG_CHECKED);
    Invalidate();
}

void CRadiobutton::TellGroup() {
    if (m_groupBox) m_groupBox->GuiMsgHandler(kGroupMemberChecked, 0, m_id, 1, nullptr);
}

long CRadiobutton::SetState(long state) {
    if (state == XGUI_DISABLED || state == XGUI_CHECKED) m_hover = false;
    // Disabling and enabling return before the base is reached, so m_state still says checked or
    // unchecked and Draw can choose the matching disabled bitmap.
    if (state == XGUI_DISABLED) {
        m_enabled = 0;
        Invalidate();
        return 1;
    }
    if (state == XGUI_RELEASED) {
        m_enabled = 1;
        Invalidate();
        return 1;
    }
    if (!CControlBase::SetState(state)) return 0;
    if (state == XGUI_CHECKED) TellGroup();
    return 1;
}

MSG_HANDLER_RESPONSE CRadiobutton::GuiMsgHandler(long msg, long a, long b, long c, void*) {
    if (!m_enabled || m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;
    if (msg == GUIMSG_KEY) {
        const auto* event = reinterpret_cast<const KeyboardEvent*>(c);
        if (!event || m_hotkey == XKEY_NONE || !event->IsPressOf(m_hotkey)) return MSG_NOT_HANDLED;
        Pick();
        return MSG_HANDLED;
    }
    if (msg == GUIMSG_UNCHECKED) {
        SetState(XGUI_UNCHECKED);
        // Clearing the latch lets the next press pick this button again.
        m_toggled = 0;
        Notify(GUIMSG_UNCHECKED);
        Invalidate();
        return MSG_NOT_HANDLED;
    }
    if (msg != GUIMSG_MOUSE) return MSG_NOT_HANDLED;
    const bool down = c == kLeftButtonAlone;
    if (!m_mouseArea.IsPntInRect(a, b)) {
        if (m_hover) Invalidate();
        m_hover = false;
        // Leaving with the button held keeps the latches, so coming back during the same press
        // does not pick twice. Only a release outside disarms the button.
        if (m_pressState != kHotkeyHeld && !down) {
            if (m_toggled) Invalidate();
            m_toggled = 0;
            m_pressState = 0;
        }
        return MSG_NOT_HANDLED;
    }
    // A press begun elsewhere and dragged in finds m_pressState at 0 with the button down, and so
    // picks nothing.
    if (m_pressState == 0 && !down) {
        m_hover = true;
        m_pressState = 1;
        Invalidate();
        return MSG_NOT_HANDLED;
    }
    if (m_pressState != 1) return MSG_NOT_HANDLED;
    if (!down) {
        if (m_toggled) {
            m_toggled = 0;
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    }
    if (m_toggled) return MSG_NOT_HANDLED;
    // A press on a checked button is handled but sends no message, unlike Pick. The group is told
    // before the window is notified.
    if (m_state == XGUI_UNCHECKED) {
        SetState(XGUI_CHECKED);
        TellGroup();
        Notify(GUIMSG_CHECKED);
        m_toggled = 1;
    }
    Invalidate();
    return MSG_HANDLED;
}

void CRadiobutton::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    const bool bitmaps = (m_flags & CNTRL_HASBITMAP) != 0;
    if (m_noCaption) {
        if (bitmaps) {
            const BitmapClip* box = m_stateBitmap[STATE_RELEASED_INDEX];
            if (m_state == XGUI_DISABLED) box = m_stateBitmap[STATE_DISABLED_INDEX];
            if (m_state == XGUI_CHECKED) box = m_stateBitmap[STATE_PRESSED_INDEX];
            if (m_state == XGUI_UNCHECKED && m_hover) box = m_stateBitmap[STATE_HIGHLIGHT_INDEX];
            DrawBitmap(box, x, y);
        }
        DrawText(x, y, m_state == XGUI_PRESSED);
        return;
    }
    if (bitmaps) {
        const BitmapClip* box = nullptr;
        if (m_enabled) {
            box = m_stateBitmap[STATE_RELEASED_INDEX];
            if (m_state == XGUI_DISABLED) box = m_stateBitmap[STATE_DISABLED_INDEX];
            if (m_state == XGUI_CHECKED) {
                // Without a pressed bitmap, the check mark stands in for it.
                box = m_stateBitmap[STATE_PRESSED_INDEX] ? m_stateBitmap[STATE_PRESSED_INDEX] : m_checkMark;
            }
        } else if (m_state == XGUI_CHECKED) {
            box = m_disabledChecked;
        } else if (m_state == XGUI_UNCHECKED) {
            box = m_disabledUnchecked;
        }
        DrawBitmap(box, x, y);
    }
    if (m_caption) m_caption->Draw(x, y);
}
