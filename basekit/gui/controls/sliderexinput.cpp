// SliderEx: input. Arrow presses, paging on the track with its auto-repeat,
// dragging the thumb, the wheel, and the frame timers that repeat held
// arrows and pages.
#include "basekit/gui/controls/sliderex.h"

#include "basekit/gui/windows/windowbase.h"

namespace {

// Turns messages and timer ticks into calls of SetValue. GuiMsgHandler offers each message to the
// parts; press notices carry a part's id in b and start a line repeat or a drag, while mouse
// messages carry the pointer in a and b and the button in c, and start paging on the track. Each
// repeat uses two timers: a delay timer that, once it fires, adds the repeat timer and removes
// itself. m_lineScrolling and m_pageScrolling tell whether a repeat is still wanted, and releasing
// the button ends whatever is running.
bool Inside(const CControlBase* part, long x, long y) {
    return part && x >= part->GetX() && y >= part->GetY() && x < part->GetX() + part->GetWidth() &&
           y < part->GetY() + part->GetHeight();
}

} // namespace

void PassViewMessageToSlider(CControlBase& view, SliderEx* slider, long msg, long a, long b, long c) {
    switch (msg) {
    case GUIMSG_PRESSED:
        // The bar shares the view's id, so for a view with id 500 the parts are 10500 to 10502. A
        // press from elsewhere only redraws.
        if (slider && b >= view.GetID() + kSliderUpId && b <= view.GetID() + kSliderThumbId) {
            view.TakeFocus();
            slider->GuiMsgHandler(msg, a, b, c, nullptr);
        }
        view.Invalidate();
        return;
    case GUIMSG_CLICKED:
        view.TakeFocus();
        if (slider) slider->GuiMsgHandler(msg, a, b, c, nullptr);
        return;
    case GUIMSG_WHEEL:
        if (slider) slider->GuiMsgHandler(msg, a, b, c, nullptr);
        return;
    default:
        return;
    }
}

void SliderEx::TimerHandler(unsigned long period, unsigned long index, bool last) {
    if (period == m_lineDelay) {
        // If the button was let go during the delay the flag is clear and no repeat begins.
        if (m_lineScrolling) AddTimer(m_lineRepeat);
        RemoveTimer(m_lineDelay);
    } else if (period == m_lineRepeat) {
        // The arrow's own state is read on every tick, so the repeat idles while neither arrow is
        // pressed and goes on if one is again.
        if (m_parts.up && m_parts.up->GetState() == XGUI_PRESSED) {
            SetValue(GetValue() - m_buttonDelta);
        } else if (m_parts.down && m_parts.down->GetState() == XGUI_PRESSED) {
            SetValue(GetValue() + m_buttonDelta);
        }
    } else if (period == m_pageDelay) {
        if (m_pageScrolling) AddTimer(m_pageRepeat);
        RemoveTimer(m_pageDelay);
    } else if (period == m_pageRepeat) {
        // m_pressState is 1 while the pointer is over the slider, so paging pauses when it leaves.
        if (m_pressState == 1) PageUpDown();
    } else {
        CControlBase::TimerHandler(period, index, last);
    }
}

void SliderEx::StartAutoPageScroll() {
    m_pageScrolling = true;
    AddTimer(m_pageDelay);
}

void SliderEx::EndAutoPageScroll() {
    // With the direction at 0, a PageUpDown that ends the repeat adds no further page.
    m_pageDirection = 0;
    m_pageScrolling = false;
    RemoveTimer(m_pageDelay);
    RemoveTimer(m_pageRepeat);
}

void SliderEx::StartAutoLineScroll() {
    m_lineScrolling = true;
    AddTimer(m_lineDelay);
}

void SliderEx::EndAutoLineScroll() {
    m_lineScrolling = false;
    RemoveTimer(m_lineDelay);
    RemoveTimer(m_lineRepeat);
}

int SliderEx::SliderPartHitTest(long x, long y) {
    if (!Inside(this, x, y)) return PART_NONE;
    if (Inside(m_parts.thumb.get(), m_pointerX, m_pointerY)) return PART_THUMB;
    if (Inside(m_parts.up.get(), x, y)) return PART_UP;
    if (Inside(m_parts.down.get(), x, y)) return PART_DOWN;
    return PART_TRACK;
}

void SliderEx::OnDragStart() {
    m_dragging = 1;
    if (!m_parts.thumb) return;
    m_parts.thumb->SetState(XGUI_PRESSED);
    // Remembers where on the thumb it was gripped, so that it does not jump to the pointer: a
    // pointer at 200 on a thumb at 192 gives 8.
    m_grabY = m_pointerY - m_parts.thumb->GetY();
    m_grabX = m_pointerX - m_parts.thumb->GetX();
}

void SliderEx::OnDragEnd() {
    if (m_parts.thumb) m_parts.thumb->SetState(XGUI_RELEASED);
    m_dragging = 0;
    m_pageDirection = 0;
    // A drag leaves fractions; this settles on the nearest whole number, so 45.4 becomes 45 and
    // the thumb moves to match.
    SetValue(static_cast<double>(GetValue()));
}

void SliderEx::DragAfterMouse() {
    const double track = static_cast<double>(Travel());
    double value = 0.0;
    if (track > 0) {
        // The reverse of UpdateDragPosition. For a slider at 100 with an arrow of 16, pointer 200
        // and grip 8 give 92, less the arrow 76; with a travel of 152 and values 0 to 90 that is
        // 76 * 90 / 152 = 45. SetValue clamps a pointer beyond the ends.
        const long pointer = Horizontal() ? m_pointerX - m_grabX - GetX() : m_pointerY - m_grabY - GetY();
        value = static_cast<double>(pointer - Along(m_parts.up.get()));
        if (m_top != m_minimum) value *= static_cast<double>(m_top - m_minimum);
        value = value / track + static_cast<double>(m_minimum);
    }
    SetValue(value);
}

void SliderEx::OnMouseMove() {
    if (m_dragging) DragAfterMouse();
}

void SliderEx::OnLButtonDown() {
    // Arrows and thumb act on their own press notices, so only the bare track pages here.
    if (SliderPartHitTest(m_pointerX, m_pointerY) != PART_TRACK) return;
    PageUpDown();
    StartAutoPageScroll();
}

void SliderEx::OnLButtonUp() {
    if (m_dragging) OnDragEnd();
    if (m_pageScrolling) EndAutoPageScroll();
    if (m_lineScrolling) EndAutoLineScroll();
}

void SliderEx::PageUpDown() {
    const long pointer = Horizontal() ? m_pointerX : m_pointerY;
    const long start = (Horizontal() ? GetX() + m_thumbX : GetY() + m_thumbY);
    if (pointer < start) {
        m_pageDirection = -1;
    } else if (pointer > start + m_thumbLength) {
        // For a thumb from 192 to 208 and a pointer at 250, a page of 10 takes 45 to 55. Once the
        // thumb reaches the pointer, the last branch stops the repeat.
        m_pageDirection = 1;
    } else {
        EndAutoPageScroll();
    }
    SetValue(static_cast<double>(GetValue() + m_pageDirection * m_page));
}

MSG_HANDLER_RESPONSE SliderEx::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;
    MSG_HANDLER_RESPONSE result = m_parts.Offer(msg, a, b, c, false) ? MSG_HANDLED : MSG_NOT_HANDLED;
    // In mouse messages b is a coordinate, so these two flags mean something only for press and
    // click notices.
    const bool fromUp = m_parts.up && b == m_parts.up->GetID();
    const bool fromDown = m_parts.down && b == m_parts.down->GetID();

    switch (msg) {
    case GUIMSG_PRESSED:
        if (fromUp || fromDown) {
            SetValue(static_cast<double>(GetValue() + (fromUp ? -m_buttonDelta : m_buttonDelta)));
            StartAutoLineScroll();
        } else if (m_parts.thumb && b == m_parts.thumb->GetID()) {
            OnDragStart();
        }
        Invalidate();
        return MSG_HANDLED;
    case GUIMSG_CLICKED:
        if (fromUp || fromDown) EndAutoLineScroll();
        Invalidate();
        return MSG_HANDLED;
    case GUIMSG_WHEEL:
        if (a < 0) {
            SetValue(static_cast<double>(GetValue() + m_wheelDelta));
        } else if (a > 0) {
            SetValue(static_cast<double>(GetValue() - m_wheelDelta));
        }
        return MSG_HANDLED;
    case GUIMSG_MOUSE:
        break;
    default:
        return result;
    }

    // Compared before the new position is stored, so a drag is worked out again only when the
    // pointer has moved.
    const bool moved = a != m_pointerX || b != m_pointerY;
    m_pointerX = a;
    m_pointerY = b;
    if (moved) OnMouseMove();
    const bool over = m_mouseArea.IsPntInRect(a, b) != 0;
    if (over && m_pressState == 0) {
        m_pressState = 1;
    } else if (!over && m_pressState == 1) {
        m_pressState = 0;
    }
    const bool held = c == 1;
    if (held && m_state != XGUI_PRESSED) {
        // The base version is called on purpose: SliderEx::SetState would press the arrows and the
        // thumb as well.
        CControlBase::SetState(XGUI_PRESSED);
        OnLButtonDown();
    } else if (!held && m_state == XGUI_PRESSED) {
        CControlBase::SetState(XGUI_RELEASED);
        OnLButtonUp();
    }
    if (m_parentWindow && !m_parentWindow->IsActivated() && m_state == XGUI_HIGHLIGHT) {
        m_pageDirection = 0;
        CControlBase::SetState(XGUI_RELEASED);
        m_pressState = 0;
        m_dragging = 0;
    }
    // A drag or repeat keeps claiming the mouse even after the pointer has left the slider.
    if (over || m_dragging || m_pageScrolling || m_lineScrolling) return MSG_HANDLED;
    return result;
}
