// CSlider: creation, range and value, the mouse and wheel, paging and
// dragging, drawing.
#include "basekit/gui/controls/slider.h"

#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"

// Both statics are shared by all sliders and time the repeats of a held press. While ms_bPressed
// is false, the next step is due at once.
bool CSlider::ms_bPressed = false;
Tick CSlider::ms_lTimeWhenPressed;

CSlider::CSlider() = default;

CSlider::~CSlider() { CSlider::Destroy(); }

// The highest value is m_top, not the maximum, because the value names the first position of a
// page: 0 to 99 with a page of 10 gives 90, which shows 90 to 99. The start value is stored
// without being limited.
long CSlider::Create(long id, long x, long y, long width, long height, long minimum, long maximum, long value,
                     long page, unsigned long flags) {
    SetID(id);
    m_flags = GuiFlags(static_cast<long>(flags));
    m_buttonLength = 16;
    SetBitmapCoords(0, 0);
    CControlBase::SetSize(width, height);
    m_lastX = m_lastY = 0;
    CControlBase::SetPos(x, y);
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = value;
    m_page = page;
    m_top = maximum - page + 1;
    m_upArea = CRect(x, y, x + width, y + 16);
    m_downArea = CRect(x, y + height - 16, x + width, y + height);
    SetMouseAreaXYWH(x, y + 16, width, height - 32);
    m_buttonLength = Horizontal() ? height : width;
    m_thumbLength = SliderThumbLength(Length() - 2 * m_buttonLength, minimum, maximum, page, 6, false);
    m_parts.Create(id, x, y, width, height, m_buttonLength, Horizontal(), m_thumbLength);
    return 1;
}

long CSlider::Destroy() {
    m_parts.Reset();
    return CControlBase::Destroy();
}

// Setting the value from code only redraws. GUIMSG_VALUECHANGED is sent from the message handler
// alone, so neither this nor the range setters notify the parent.
long CSlider::SetValue(long value) {
    m_value = SliderClamp(value, m_minimum, m_top);
    Invalidate();
    return 1;
}

long CSlider::GetRange(long& minimum, long& maximum, long& page) const {
    minimum = m_minimum;
    maximum = m_maximum;
    page = m_page;
    return 1;
}

void CSlider::ResizeThumb() {
    if (!m_parts.thumb) return;
    if (Horizontal()) {
        m_parts.thumb->SetSize(m_thumbLength, Breadth());
    } else {
        m_parts.thumb->SetSize(Breadth(), m_thumbLength);
    }
}

long CSlider::SetRange(long minimum, long maximum, long page) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_page = page;
    m_thumbLength = SliderThumbLength(Length() - 2 * m_buttonLength, minimum, maximum, page, 6, false);
    ResizeThumb();
    // m_top has to be renewed before SetValue, which limits the old value to it. Going from 0 to
    // 99 down to 0 to 49 with a page of 10 moves a value of 90 to 40.
    m_top = maximum - page + 1;
    return SetValue(m_value);
}

// Keeps the thumb at its bitmap's size instead of scaling it to the page. Without a thumb bitmap
// it falls back to SetRange.
long CSlider::SetRangeFixedDragBitmap(long minimum, long maximum, long page) {
    const BitmapClip* look = m_parts.thumb ? m_parts.thumb->GetStateBitmap(0) : nullptr;
    if (!look) return SetRange(minimum, maximum, page);
    m_minimum = minimum;
    m_maximum = maximum;
    m_page = page;
    m_thumbLength = (Horizontal() ? look->GetWidth() : look->GetHeight()) - 1;
    m_parts.thumb->SetSize(look->GetWidth() + 1, look->GetHeight() + 1);
    m_top = maximum - page + 1;
    return SetValue(m_value);
}

long CSlider::SetScrollWaitTime(unsigned long ms) {
    m_arrowWait = ms;
    return 1;
}

void CSlider::ResizeToBitmaps() {
    if (Horizontal() || !(m_flags & CNTRL_HASBITMAP) || !m_parts.up) return;
    const BitmapClip* upLook = m_parts.up->GetStateBitmap(0);
    if (!upLook) return;
    // The slider keeps its height; its parts take their bitmaps' heights.
    m_buttonLength = upLook->GetHeight();
    for (CControlBase* part : {static_cast<CControlBase*>(m_parts.up.get()),
                               static_cast<CControlBase*>(m_parts.down.get()),
                               static_cast<CControlBase*>(m_parts.thumb.get())}) {
        const BitmapClip* look = part->GetStateBitmap(0);
        part->SetSize(GetWidth(), look ? look->GetHeight() : part->GetHeight());
    }
    // The down button's height may have changed, so it is moved to end at the slider's lower edge
    // again: at y 10 with height 200, a button of 18 starts at 192.
    m_parts.down->SetPos(m_parts.down->GetX(), GetY() + GetHeight() - m_parts.down->GetHeight());
}

// Passes the state on to the thumb and both arrows. The input code calls the base version instead,
// to change the slider's own state and leave the parts' states alone.
long CSlider::SetState(long state) {
    if (m_state == XGUI_RELEASED) m_pageDirection = 0;
    if (m_parts.thumb) m_parts.thumb->SetState(state);
    if (m_parts.up) m_parts.up->SetState(state);
    if (m_parts.down) m_parts.down->SetState(state);
    return CControlBase::SetState(state);
}

// The thumb's distance from the slider's start, with the first button included. With length 200,
// buttons of 16 and a thumb of 28, the track is 140; value 45 of 0 to 90 gives 140 * 45 / 90 + 16
// = 86. Multiplying first keeps the integer division from losing the fraction. A span of 0, when
// one page covers the range, skips the division.
long CSlider::ThumbOffset() const {
    const long span = m_top - m_minimum;
    long along = (Length() - 2 * m_buttonLength - m_thumbLength) * (m_value - m_minimum);
    if (span != 0) along /= span;
    return along + m_buttonLength;
}

// Says whether a held press may step now, and restarts the wait whenever it says yes. The first
// call of a press is due at once. With a wait of 100 ms and exactly 100 elapsed, an arrow steps
// but paging, which asks for strictly more, does not.
bool CSlider::StepDue(unsigned long wait, bool strictlyMore) {
    if (!ms_bPressed) {
        ms_bPressed = true;
        ms_lTimeWhenPressed = Tick();
        return true;
    }
    const uint32_t since = ms_lTimeWhenPressed.Elapsed();
    if (strictlyMore ? since <= wait : since < wait) return false;
    ms_lTimeWhenPressed = Tick();
    return true;
}

// Limits only the end it moves towards, so a start value beyond the other end is walked back step
// by step: with a top of 90, 95 becomes 94, not 90.
void CSlider::Step(long delta) {
    long value = m_value + delta;
    if (delta < 0 && value < m_minimum) value = m_minimum;
    if (delta > 0 && value > m_top) value = m_top;
    m_value = value;
}

// The inverse of ThumbOffset: it puts the thumb's start, not the point where it was grabbed, at
// the pointer. With the numbers there, a pointer 86 into the slider gives (86 - 16) * 90 / 140 =
// 45. A track shorter than 1 cannot be divided by, so the limited 0 is used.
void CSlider::DragAfterMouse() {
    const long track = Length() - 2 * m_buttonLength - m_thumbLength;
    long value = 0;
    if (track >= 1) value = (Pointer() - m_buttonLength - Position()) * (m_top - m_minimum) / track + m_minimum;
    m_value = SliderClamp(value, m_minimum, m_top);
    if (m_parts.thumb) m_parts.thumb->SetState(XGUI_PRESSED);
}

void CSlider::PageUpDown() {
    const long start = Position() + ThumbOffset();
    const long pointer = Pointer();
    // A page moves by one less than its size, so one position stays in view. m_pageDirection holds
    // the first direction until release; otherwise a thumb that passed the pointer would page back
    // and forth. StepDue stands last because calling it restarts the wait.
    if (pointer > start + m_thumbLength && m_pageDirection != -1 && StepDue(m_pageWait, true)) {
        m_value += m_page - 1;
        m_pageDirection = 1;
    } else if (pointer < start && m_pageDirection != 1 && StepDue(m_pageWait, true)) {
        m_value -= m_page - 1;
        m_pageDirection = -1;
    }
    m_value = SliderClamp(m_value, m_minimum, m_top);
}

void CSlider::Release() {
    m_dragging = 0;
    m_pageDirection = 0;
    CControlBase::SetState(XGUI_RELEASED);
}

MSG_HANDLER_RESPONSE CSlider::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;

    MSG_HANDLER_RESPONSE result = MSG_NOT_HANDLED;
    const bool held = msg == GUIMSG_MOUSE && c == 1;
    const int taken = m_parts.Offer(msg, a, b, c, true);
    // A part's notice comes back here at once and reports its own change.
    const long entry = m_value;
    if (taken == 3) result = MSG_HANDLED;
    if (msg == GUIMSG_MOUSE) {
        if (!held) ms_bPressed = false;
        // An arrow held down steps again once the arrow wait time has passed.
        if (held && ms_bPressed) {
            const long direction = m_upArea.IsPntInRect(a, b) ? -1 : m_downArea.IsPntInRect(a, b) ? 1 : 0;
            if (direction != 0 && StepDue(m_arrowWait, false)) Step(direction);
        }
    }
    if (taken == 1) {
        // This early return skips the report at the end, so a repeat step made just above has to
        // be reported here.
        if (m_value != entry) SendGUIMessage(GUIMSG_VALUECHANGED, m_parentId, m_id, m_messagingTarget, nullptr);
        return MSG_HANDLED;
    }

    bool mouse = msg == GUIMSG_MOUSE;
    long px = a;
    long py = b;
    switch (msg) {
    // Notices from the parts, with the sender's id in b. The first step of an arrow press is made
    // here; the mouse branch above makes the repeats. A press on the thumb starts a drag that
    // lasts until Release.
    case GUIMSG_PRESSED:
        if (m_parts.up && b == m_parts.up->GetID()) {
            if (StepDue(m_arrowWait, false)) Step(-1);
        } else if (m_parts.down && b == m_parts.down->GetID()) {
            if (StepDue(m_arrowWait, false)) Step(1);
        } else if (m_parts.thumb && b == m_parts.thumb->GetID()) {
            m_dragging = 1;
            DragAfterMouse();
        }
        Invalidate();
        break;
    case GUIMSG_CLICKED:
        ms_bPressed = false;
        break;
    case GUIMSG_WHEEL:
        // A negative amount moves towards the top, a positive one towards the minimum, by 3 and
        // stopping at the end: 89 with a top of 90 becomes 90.
        if (a < 0) {
            m_value = m_value + 3 > m_top ? m_top : m_value + 3;
        } else if (a > 0) {
            m_value = m_value - 3 < m_minimum ? m_minimum : m_value - 3;
        }
        result = MSG_HANDLED;
        mouse = true;
        break;
    default:
        break;
    }

    bool passive = true;  // step 5 applies
    if (mouse) {
        const bool down = held;
        m_lastX = px;
        m_lastY = py;
        if (m_mouseArea.IsPntInRect(px, py)) {
            const BitmapClip* look = m_parts.thumb ? m_parts.thumb->GetStateBitmap(0) : nullptr;
            if (!look || look->GetWidth() <= 0) {
                passive = false;
            } else if (m_pressState == 0 && !down) {
                m_pressState = 1;
            } else if (m_pressState == 1 && down) {
                CControlBase::SetState(XGUI_PRESSED);
                if (m_dragging) {
                    DragAfterMouse();
                } else {
                    PageUpDown();
                }
                result = MSG_HANDLED;
            } else if (m_pressState == 1 && !down && m_state == XGUI_PRESSED) {
                Release();
                result = MSG_HANDLED;
            }
        } else if (m_pressState != 2 && m_state == XGUI_PRESSED) {
            if (down) {
                // A drag goes on outside the mouse area while the button is held, but paging
                // pauses there.
                if (m_dragging) DragAfterMouse();
                Invalidate();
                result = MSG_HANDLED;
            } else {
                Release();
                m_pressState = 0;
            }
        }
    }
    if (passive && m_parentWindow && !m_parentWindow->IsActivated() && m_state == XGUI_HIGHLIGHT) {
        m_pageDirection = 0;
        CControlBase::SetState(XGUI_RELEASED);
        m_pressState = 0;
    }
    // Compares with the value on entry, so a call sends at most one notice for its own changes,
    // and none when the value was already at its limit.
    if (m_value != entry) {
        Invalidate();
        SendGUIMessage(GUIMSG_VALUECHANGED, m_parentId, m_id, m_messagingTarget, nullptr);
    }
    return result;
}

void CSlider::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    if (Horizontal()) {
        m_thumbX = ThumbOffset();
        m_thumbY = 0;
    } else {
        m_thumbX = 0;
        m_thumbY = ThumbOffset();
    }
    const int index = StateBitmapIndex(m_state);
    if ((m_flags & CNTRL_HASBITMAP) && index >= 0) DrawBitmap(m_stateBitmap[index], x, y);
    if (m_parts.up) m_parts.up->Draw(x, y);
    if (m_parts.down) m_parts.down->Draw(x, y);
    if (m_state != XGUI_DISABLED && m_parts.thumb) {
        // The thumb gets its position from the value here, at each draw, which is why the code
        // that changes the value only has to invalidate.
        m_parts.thumb->SetPos(GetX() + m_thumbX, GetY() + m_thumbY);
        m_parts.thumb->Draw(x, y);
    }
}
