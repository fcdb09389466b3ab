#pragma once
// What the two sliders share: the three parts each creates and owns (the up
// or left arrow, the down or right arrow and the thumb) and the arithmetic
// of the thumb along the track.
#include <memory>

#include "basekit/gui/controls/button.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/dragbutton.h"
#include "basekit/export.h"

class CWindowBase;

// The ids of the parts are the slider's id plus these.
constexpr long kSliderUpId = 10000;
constexpr long kSliderDownId = 10001;
constexpr long kSliderThumbId = 10002;

// The thumb's length along the track: track × page over the number of
// values, at least shortest. With fewer than one value the division is left
// out: the product stands, or 0 when emptyIsZero.
BASEKIT_API long SliderThumbLength(long track, long minimum, long maximum, long page, long shortest, bool emptyIsZero);

// The value clamped into [minimum, top]; the upper bound is taken first, so
// a top below the minimum ends at the minimum.
template <typename T>
BASEKIT_API T SliderClamp(T value, T minimum, T top) {
    if (value > top) value = top;
    if (value < minimum) value = minimum;
    return value;
}

struct BASEKIT_API SliderParts {
    // Constructs and creates the three parts for a slider of the given id
    // and rectangle (window coordinates). A vertical slider's arrows are
    // buttonLength long and show the window manager's default arrows; a
    // horizontal slider's arrows are squares of its height without bitmaps.
    // The thumb starts after the first arrow, thumbLength long, and shows
    // bitmaps as the arrows do. Every part
    // reports to the slider's id.
    void Create(long id, long x, long y, long width, long height, long buttonLength, bool horizontal,
                long thumbLength);
    void Reset();

    // Each applies to the up arrow, the down arrow and the thumb, in this
    // order.
    void MoveBy(long dx, long dy);
    void SetParent(long id, CWindowBase* window);
    void SetMessaging(long target);
    void Invalidate();
    void SetState(long state);
    // Offers a message in that order: 1 when an arrow took it, 3 when only
    // the thumb did, 0 when none did. With stopAtArrow an arrow that takes
    // it ends the offer.
    int Offer(long msg, long a, long b, long c, bool stopAtArrow);

    std::unique_ptr<CButton> up;
    std::unique_ptr<CButton> down;
    std::unique_ptr<CDragbutton> thumb;
};

// The control both sliders are: it moves, sizes, parents and invalidates its
// parts along with itself.
class BASEKIT_API CSliderBase : public CControlBase {
public:
    long SetPos(long x, long y) override;
    // The down arrow keeps its place at the end of the track.
    long SetSize(long w, long h) override;
    long SetParent(long id, CWindowBase* window) override;
    long SetCntrlMessagingSystem(long target) override;
    void Invalidate() override;

    CButton* GetUpButton() const { return m_parts.up.get(); }
    CButton* GetDownButton() const { return m_parts.down.get(); }
    CDragbutton* GetThumb() const { return m_parts.thumb.get(); }

protected:
    bool Horizontal() const { return (m_flags & CNTRL_HSLIDER) != 0; }
    long Length() const { return Horizontal() ? GetWidth() : GetHeight(); }

    SliderParts m_parts;
};
