// SliderEx: creation, range and value, the thumb's place and its bitmaps,
// geometry and drawing.
#include "basekit/gui/controls/sliderex.h"

#include <cmath>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

// Keeps a clamped, fractional scroll value and derives from it where the thumb sits and what is
// painted. SetRange works out the thumb's length and the highest value, m_top, then sends the
// current value through SetValue, which clamps it and, on a real change, moves the thumb and
// notifies the target. Create has to succeed before there are parts to move or draw. The composed
// thumb bitmaps belong to the slider while the thumb part merely points at them, so whoever
// remakes or frees them must think of the part too.
ZR_MODULE_LOG(Logger, "gui.control.slider")

const Rgba kPlainTrack(232, 232, 232, 255);
const Rgba kPlainButton(200, 200, 200, 255);
const Rgba kPlainArrow(64, 64, 64, 255);
const Rgba kPlainThumb(150, 150, 150, 255);

} // namespace

SliderEx::SliderEx() = default;

SliderEx::~SliderEx() { SliderEx::Destroy(); }

long SliderEx::Create(long id, long x, long y, long width, long height, long buttonLength, unsigned long flags) {
    if (!CControlBase::Create(id, x, y, width, height, static_cast<long>(flags))) return 0;
    m_value = 1.0;
    m_pointerX = m_pointerY = 0;
    // One value and a page of one make the thumb fill the track: height 200 with buttonLength 16
    // leaves 200 - 32 = 168, and 168 * 1 / 1 = 168.
    m_minimum = m_maximum = m_page = m_top = 1;
    m_mouseArea = CRect(x, y, x + width, y + height);
    const bool horizontal = Horizontal();
    const long arrow = horizontal ? height : buttonLength;
    m_thumbLength = SliderThumbLength(Length() - 2 * arrow, 1, 1, 1, kShortestThumb, true);
    m_parts.Create(id, x, y, width, height, arrow, horizontal, m_thumbLength);
    // Arrows that the look gives no pictures are drawn plain, and take the
    // pointer on their whole area as they show.
    m_parts.up->EnableClicksWithoutBitmap(true);
    m_parts.down->EnableClicksWithoutBitmap(true);
    m_thumbX = horizontal ? m_parts.up->GetWidth() : 0;
    m_thumbY = horizontal ? 0 : m_parts.up->GetHeight();
    m_parts.thumb->SetBitmap(m_thumbLook[0], m_thumbLook[1], m_thumbLook[2], nullptr);
    return 1;
}

long SliderEx::Destroy() {
    // The thumb part goes first, because it points at the bitmaps freed next.
    m_parts.Reset();
    DestroyThumbBitmaps();
    return CControlBase::Destroy();
}

void SliderEx::DestroyThumbBitmaps() {
    for (Bitmap*& look : m_thumbLook) {
        if (look) BitmapManager::Instance().Destroy(look);
        look = nullptr;
    }
    m_thumbShowsLook = false;
}

long SliderEx::SetValue(double value) {
    value = SliderClamp<double>(value, static_cast<double>(m_minimum), static_cast<double>(m_top));
    if (std::fabs(value - m_value) < 0.001) return 1;
    m_value = value;
    // The thumb moves before the message goes out, so a receiver that reads the slider back finds
    // value and thumb offset in step.
    UpdateDragPosition();
    SendGUIMessage(GUIMSG_VALUECHANGED, m_parentId, m_id, m_messagingTarget, nullptr);
    return 1;
}

long SliderEx::GetRange(long& minimum, long& maximum, long& page) const {
    minimum = m_minimum;
    maximum = m_maximum;
    page = m_page;
    return 1;
}

// A missing part counts as 0 long, so the track arithmetic also works without parts.
long SliderEx::Along(const CControlBase* part) const {
    if (!part) return 0;
    return Horizontal() ? part->GetWidth() : part->GetHeight();
}

long SliderEx::Travel() const {
    return Length() - Along(m_parts.up.get()) - Along(m_parts.down.get()) - m_thumbLength;
}

void SliderEx::ShowForOverflow(bool overflows) {
    if (overflows) {
        // A bar that already shows keeps its value, so content that goes on growing does not jump
        // back to its start.
        if (GetState() != XGUI_HIDDEN) return;
        SetState(XGUI_RELEASED);
    } else {
        SetState(XGUI_HIDDEN);
    }
    // The 0.0 is clamped like any value: a range that starts above 0 ends at its minimum.
    SetValue(0.0);
}

long SliderEx::SetRange(long minimum, long maximum, long page) {
    if (minimum == m_minimum && maximum == m_maximum && page == m_page) return 1;
    m_minimum = minimum;
    m_maximum = maximum;
    m_page = page;
    const long track = Length() - Along(m_parts.up.get()) - Along(m_parts.down.get());
    // With a track of 168, values 0 to 99 and a page of 10 this gives 168 * 10 / 100 = 16, just
    // over kShortestThumb.
    m_thumbLength = SliderThumbLength(track, minimum, maximum, page, kShortestThumb, true);
    if (m_parts.thumb) {
        if (Horizontal()) {
            m_parts.thumb->SetSize(m_thumbLength, GetHeight());
        } else {
            m_parts.thumb->SetSize(GetWidth(), m_thumbLength);
            // The look is rebuilt at the thumb's new size and handed over at once, since
            // rebuilding destroys the bitmaps the part still points at.
            CreateDragBitmaps(static_cast<int>(GetWidth()), static_cast<int>(m_thumbLength));
            m_thumbShowsLook = true;
            GiveThumbBitmaps();
        }
    }
    // For 0 to 99 and a page of 10 the top is 90, so the last page covers 90 to 99. It must be set
    // before SetValue, which clamps against it.
    m_top = maximum - page + 1;
    return SetValue(m_value);
}

void SliderEx::GiveThumbBitmaps() {
    if (!m_parts.thumb) return;
    // The disabled look is the normal one.
    m_parts.thumb->SetBitmap(m_thumbLook[0], m_thumbLook[1], m_thumbLook[2], m_thumbLook[0]);
}

void SliderEx::SetThumbBitmaps(const BitmapClip* normalBody, const BitmapClip* highlightBody,
                               const BitmapClip* pressedBody, const BitmapClip* normalGrip,
                               const BitmapClip* highlightGrip, const BitmapClip* pressedGrip) {
    m_body[0] = normalBody;
    m_body[1] = highlightBody;
    m_body[2] = pressedBody;
    m_grip[0] = normalGrip;
    m_grip[1] = highlightGrip;
    m_grip[2] = pressedGrip;
    // A starting size only: on a vertical slider the next change of range remakes the bitmaps to
    // fit the thumb.
    CreateDragBitmaps(60, 30);
    // A thumb that shows the old bitmaps must not keep them once freed.
    if (m_thumbShowsLook) GiveThumbBitmaps();
}

// Timers are told apart by period alone, so ms must differ from the other three periods. Set it
// while no arrow is repeating, because EndAutoLineScroll removes the timer by the period stored at
// that moment.
long SliderEx::SetScrollWaitTime(unsigned long ms) {
    m_lineRepeat = ms;
    return 1;
}

void SliderEx::CreateDragBitmaps(int width, int height) {
    CreateAndBlitDragBitmap(width, height, &m_thumbLook[0], m_body[0], m_grip[0]);
    // The two arrays differ in order: the looks run normal, pressed, highlighted, the bodies and
    // grips normal, highlighted, pressed. Hence look 1 takes clip 2 and look 2 takes clip 1.
    CreateAndBlitDragBitmap(width, height, &m_thumbLook[1], m_body[2], m_grip[2]);
    CreateAndBlitDragBitmap(width, height, &m_thumbLook[2], m_body[1], m_grip[1]);
}

void SliderEx::CreateAndBlitDragBitmap(int width, int height, Bitmap** target, const BitmapClip* body,
                                       const BitmapClip* grip) {
    // An incomplete pair leaves the target as it was.
    if (!body || !grip) return;
    BitmapManager& manager = BitmapManager::Instance();
    if (*target) manager.Destroy(*target);
    *target = manager.Create(width, height);
    if (!*target) {
        Logger().Error("SliderEx: cannot make a thumb bitmap of %d x %d", width, height);
        return;
    }
    // The body is stretched before it is copied, and the grip goes on last so that it lies on top:
    // a grip 20 wide on a thumb 60 wide starts at (60 - 20) / 2 = 20.
    body->Resize(width, height);
    Render& render = Render::Instance();
    render.Copy(body, *target, 0, 0);
    render.Blit(grip, *target, (width - grip->GetWidth()) / 2, (height - grip->GetHeight()) / 2, 255);
}

void SliderEx::UpdateDragPosition() {
    const long span = m_top - m_minimum;
    double along = (m_value - m_minimum) * static_cast<double>(Travel());
    // With minimum 0, top 90, value 45 and a travel of 152 the thumb lies 45 * 152 / 90 = 76 past
    // the first arrow; an arrow of 16 makes the offset 92. With no span the value equals the
    // minimum, so the product is already 0.
    if (span != 0) along /= static_cast<double>(span);
    const long offset = static_cast<long>(std::trunc(along)) + Along(m_parts.up.get());
    m_thumbX = Horizontal() ? offset : 0;
    m_thumbY = Horizontal() ? 0 : offset;
    if (m_state != XGUI_DISABLED && m_parts.thumb) m_parts.thumb->SetPos(GetX() + m_thumbX, GetY() + m_thumbY);
}

long SliderEx::SetState(long state) {
    // Tested before the base call, so it looks at the state being left, not the new one.
    if (m_state == XGUI_RELEASED) m_pageDirection = 0;
    CControlBase::SetState(state);
    m_parts.SetState(state);
    return 1;
}

// A bar or a part whose look gives it neither a picture nor a colour is
// drawn plain (a light track, grey arrow buttons with dark arrows, a darker
// thumb), so that a list that scrolls always shows it does.
void SliderEx::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    const int index = StateBitmapIndex(m_state);
    const bool bitmap = (m_flags & CNTRL_HASBITMAP) && index >= 0 && m_stateBitmap[index];
    if (!bitmap && m_backgroundColor.alpha == 0) DrawPlain(*this, x, y, kPlainTrack);
    if (bitmap) DrawBitmap(m_stateBitmap[index], x, y);
    const auto arrow = [&](CControlBase* part, ArrowDirection direction) {
        if (!part) return;
        part->Draw(x, y);
        // Only an arrow that had to be filled gets the drawn arrow head; one with its own look is
        // finished here.
        if (!DrawPlain(*part, x, y, kPlainButton)) return;
        DrawPlainArrow(static_cast<int>(part->GetX() + x), static_cast<int>(part->GetY() + y),
                       static_cast<int>(part->GetWidth()), static_cast<int>(part->GetHeight()), direction, kPlainArrow);
    };
    const bool horizontal = Horizontal();
    arrow(m_parts.up.get(), horizontal ? ArrowDirection::Left : ArrowDirection::Up);
    arrow(m_parts.down.get(), horizontal ? ArrowDirection::Right : ArrowDirection::Down);
    if (m_state != XGUI_DISABLED && m_parts.thumb) {
        m_parts.thumb->Draw(x, y);
        DrawPlain(*m_parts.thumb, x, y, kPlainThumb);
    }
}

// Fills a part that shows nothing of its own with the colour; whether it did.
bool SliderEx::DrawPlain(CControlBase& part, long x, long y, const Rgba& colour) {
    if (part.GetBackgroundColor().alpha != 0) return false;
    // The bar's own bitmap was already checked by Draw, so only parts are tested for one. A part
    // whose state maps to no bitmap is judged by its first.
    if (&part != this) {
        const int index = StateBitmapIndex(part.GetState());
        if ((part.GetFlags() & CNTRL_HASBITMAP) && part.GetStateBitmap(index >= 0 ? index : 0)) return false;
    }
    Render::Instance().FillRect(static_cast<int>(part.GetX() + x), static_cast<int>(part.GetY() + y),
                                static_cast<int>(part.GetWidth()), static_cast<int>(part.GetHeight()), colour);
    return true;
}
