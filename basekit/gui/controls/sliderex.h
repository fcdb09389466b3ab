#pragma once
// SliderEx: the scroll bar of text views, combo boxes, lists and trees and
// of dialog scroll controls. Its value is a fraction in [minimum, maximum −
// page + 1] that reads as the nearest whole number; arrows step by the
// button delta, the track pages, the wheel moves by the wheel delta, the
// thumb drags, and held arrows and pages repeat on frame timers. Every
// change of the value is reported with GUI message 14. Its thumb bitmaps
// are laid out from a body (stretched to the thumb) and a centred grip;
// where its look gives neither pictures nor colours it is drawn plain.
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/sliderparts.h"
#include "basekit/export.h"

class Bitmap;
class SliderEx;

// The notices a view (text view, list, tree) hands on to its scroll bar,
// whose parts have the view's id plus kSliderUpId .. kSliderThumbId: a
// press on one of the parts takes the focus to the view and goes to the
// bar, and any press redraws the view; a click takes the focus and goes
// to the bar; a wheel turn goes to the bar. A view without a bar still
// redraws and takes the focus. Other messages are left alone.
BASEKIT_API void PassViewMessageToSlider(CControlBase& view, SliderEx* slider, long msg, long a, long b, long c);

class BASEKIT_API SliderEx : public CSliderBase {
public:
    // Timer periods; a timer is known by its period, so all four differ.
    static constexpr unsigned long kPageDelay = 250;
    static constexpr unsigned long kLineDelay = 251;
    static constexpr unsigned long kPageRepeat = 100;
    static constexpr unsigned long kDefaultLineRepeat = 101;
    static constexpr long kShortestThumb = 15;

    SliderEx();
    ~SliderEx() override;

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    long Destroy() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    long SetState(long state) override;

    using CControlBase::Create;
    // 0 when the control cannot be created; the slider then has no parts.
    long Create(long id, long x, long y, long width, long height, long buttonLength, unsigned long flags);

    // The value rounded, halves up.
    long GetValue() const { return static_cast<long>(m_value + 0.5); }
    double GetExactValue() const { return m_value; }
    // Clamps; a change of at least 0.001 moves the thumb and sends 14.
    long SetValue(double value);
    long GetRange(long& minimum, long& maximum, long& page) const;
    long SetRange(long minimum, long maximum, long page);
    long SetRangeFixedDragBitmap(long minimum, long maximum, long page) { return SetRange(minimum, maximum, page); }
    void SetThumbBitmaps(const BitmapClip* normalBody, const BitmapClip* highlightBody, const BitmapClip* pressedBody,
                         const BitmapClip* normalGrip, const BitmapClip* highlightGrip,
                         const BitmapClip* pressedGrip);
    void SetMouseWheelDelta(long delta) { m_wheelDelta = delta; }
    void SetButtonDelta(long delta) { m_buttonDelta = delta; }
    long SetScrollWaitTime(unsigned long ms);
    // The scroll bar of a view: shown at value 0 when the content starts to
    // overflow, hidden at value 0 when it fits.
    void ShowForOverflow(bool overflows);

    long GetThumbLength() const { return m_thumbLength; }
    long GetThumbOffsetX() const { return m_thumbX; }
    long GetThumbOffsetY() const { return m_thumbY; }
    const Bitmap* GetThumbBitmap(int index) const { return index >= 0 && index < 3 ? m_thumbLook[index] : nullptr; }

protected:
    enum SliderPart { PART_NONE = 0, PART_UP = 1, PART_DOWN = 2, PART_THUMB = 3, PART_TRACK = 4 };

    void UpdateDragPosition();
    int SliderPartHitTest(long x, long y);
    void StartAutoPageScroll();
    void EndAutoPageScroll();
    void StartAutoLineScroll();
    void EndAutoLineScroll();
    void OnDragStart();
    void OnDragEnd();
    void DragAfterMouse();
    void OnMouseMove();
    void OnLButtonDown();
    void OnLButtonUp();
    void PageUpDown();
    void CreateDragBitmaps(int width, int height);
    void CreateAndBlitDragBitmap(int width, int height, Bitmap** target, const BitmapClip* body,
                                 const BitmapClip* grip);

private:
    long Along(const CControlBase* part) const;
    // The track less the thumb: how far the thumb can travel.
    long Travel() const;
    void GiveThumbBitmaps();
    void DestroyThumbBitmaps();
    bool DrawPlain(CControlBase& part, long x, long y, const Rgba& colour);

    long m_minimum = 0;
    long m_maximum = 0;
    long m_page = 0;
    long m_top = 0;
    long m_thumbX = 0;
    long m_thumbY = 0;
    long m_pageDirection = 0;
    double m_value = 1.0;
    long m_pointerX = 0;
    long m_pointerY = 0;
    long m_dragging = 0;
    long m_wheelDelta = 3;
    long m_buttonDelta = 1;
    unsigned long m_pageDelay = kPageDelay;
    unsigned long m_lineDelay = kLineDelay;
    unsigned long m_pageRepeat = kPageRepeat;
    unsigned long m_lineRepeat = kDefaultLineRepeat;
    Bitmap* m_thumbLook[3] = {};  // normal, pressed, highlighted; owned
    long m_thumbLength = kShortestThumb;
    long m_grabY = 0;
    long m_grabX = 0;
    bool m_pageScrolling = false;
    bool m_lineScrolling = false;
    // Normal, highlighted and pressed body, then the grips; not owned.
    const BitmapClip* m_body[3] = {};
    const BitmapClip* m_grip[3] = {};
    // Set once the thumb shows the thumb bitmaps, so that remaking them
    // hands the new ones over.
    bool m_thumbShowsLook = false;
};
