// The parts of the sliders and the thumb arithmetic they share.
#include "basekit/gui/controls/sliderparts.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"

// Builds a slider's arrows and thumb, sizes the thumb and keeps the parts in line with their
// slider. The CSliderBase overrides change the control itself and then pass the change on to
// SliderParts, because the parts hold window coordinates and targets of their own. Before Create
// and after Reset the part pointers are null, and the forwarding calls then do nothing.
long SliderThumbLength(long track, long minimum, long maximum, long page, long shortest, bool emptyIsZero) {
    const long values = maximum - minimum + 1;
    long length;
    if (values >= 1) {
        // Multiplied before dividing, since whole-number division of a page of 10 by 100 values
        // would give 0; 168 * 10 / 100 gives 16.
        length = track * page / values;
    } else {
        // An empty range such as 0 to -1 has 0 values and must not reach the division.
        length = emptyIsZero ? 0 : track * page;
    }
    return length < shortest ? shortest : length;
}

void SliderParts::Create(long id, long x, long y, long width, long height, long buttonLength, bool horizontal,
                         long thumbLength) {
    up = std::make_unique<CButton>();
    down = std::make_unique<CButton>();
    thumb = std::make_unique<CDragbutton>();
    if (horizontal) {
        // buttonLength is not used here: height serves as both sides of the arrows.
        up->Create(id + kSliderUpId, "", x, y, height, height, XKEY_NONE, 0);
        down->Create(id + kSliderDownId, "", x + width - height, y, height, height, XKEY_NONE, 0);
        thumb->Create(id + kSliderThumbId, "", x + up->GetWidth(), y, thumbLength, height, XKEY_NONE, 0);
    } else {
        up->Create(id + kSliderUpId, "", x, y, width, buttonLength, XKEY_NONE, CNTRL_HASBITMAP);
        // Ends flush with the slider: y 100, height 200 and buttonLength 16 put it at 284.
        down->Create(id + kSliderDownId, "", x, y + height - buttonLength, width, buttonLength, XKEY_NONE,
                     CNTRL_HASBITMAP);
        if (glb && glb->winCtrl) {
            const BitmapClip* const* a = glb->winCtrl->GetDefaultArrowUp();
            const BitmapClip* const* b = glb->winCtrl->GetDefaultArrowDown();
            up->SetBitmap(a[0], a[1], a[2], a[3]);
            down->SetBitmap(b[0], b[1], b[2], b[3]);
        }
        // The thumb shows the bitmaps it is given, as the arrows do.
        thumb->Create(id + kSliderThumbId, "", x, y + up->GetHeight(), width, thumbLength, XKEY_NONE,
                      CNTRL_HASBITMAP);
    }
    // Comes last, as it reaches only parts that exist. It brings their press notices to the
    // slider's own GuiMsgHandler.
    SetMessaging(id);
}

void SliderParts::Reset() {
    up.reset();
    down.reset();
    thumb.reset();
}

namespace {

template <typename F>
void Each(SliderParts& parts, F f) {
    if (parts.up) f(*parts.up);
    if (parts.down) f(*parts.down);
    if (parts.thumb) f(*parts.thumb);
}

} // namespace

void SliderParts::MoveBy(long dx, long dy) {
    Each(*this, [&](CControlBase& c) { c.SetPos(c.GetX() + dx, c.GetY() + dy); });
}

void SliderParts::SetParent(long id, CWindowBase* window) {
    Each(*this, [&](CControlBase& c) { c.SetParent(id, window); });
}

void SliderParts::SetMessaging(long target) {
    Each(*this, [&](CControlBase& c) { c.SetCntrlMessagingSystem(target); });
}

void SliderParts::Invalidate() {
    Each(*this, [](CControlBase& c) { c.Invalidate(); });
}

void SliderParts::SetState(long state) {
    Each(*this, [&](CControlBase& c) { c.SetState(state); });
}

int SliderParts::Offer(long msg, long a, long b, long c, bool stopAtArrow) {
    int taken = 0;
    for (CButton* arrow : {up.get(), down.get()}) {
        if (!arrow || arrow->GuiMsgHandler(msg, a, b, c, nullptr) != MSG_HANDLED) continue;
        if (stopAtArrow) return 1;
        taken = 1;
    }
    // The thumb's handler is called before taken is tested, so the thumb sees the message even
    // when an arrow took it; the result then stays 1.
    if (thumb && thumb->GuiMsgHandler(msg, a, b, c, nullptr) == MSG_HANDLED && !taken) taken = 3;
    return taken;
}

long CSliderBase::SetPos(long x, long y) {
    // Called at the old place and again at the new one, so that both are redrawn.
    Invalidate();
    // The distance must be taken before the base call overwrites the position; the parts move by
    // it and keep their places within the slider.
    const long dx = x - GetX();
    const long dy = y - GetY();
    CControlBase::SetPos(x, y);
    m_parts.MoveBy(dx, dy);
    m_mouseArea = CRect(x, y, x + GetWidth(), y + GetHeight());
    Invalidate();
    return 1;
}

long CSliderBase::SetSize(long w, long h) {
    // Read before the resize: growing from 200 to 260 moves the down arrow on by 60.
    const long before = Length();
    CControlBase::SetSize(w, h);
    const long change = Length() - before;
    if (CButton* down = m_parts.down.get()) {
        if (Horizontal()) {
            down->SetPos(down->GetX() + change, down->GetY());
        } else {
            down->SetPos(down->GetX(), down->GetY() + change);
        }
    }
    return 1;
}

long CSliderBase::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    m_parts.SetParent(id, window);
    return 1;
}

// Replaces the slider's id as the target of the parts. Their notices then go to the given target,
// which has to hand them back to the slider, as PassViewMessageToSlider does for a view.
long CSliderBase::SetCntrlMessagingSystem(long target) {
    CControlBase::SetCntrlMessagingSystem(target);
    m_parts.SetMessaging(target);
    return 1;
}

void CSliderBase::Invalidate() {
    CControlBase::Invalidate();
    m_parts.Invalidate();
}
