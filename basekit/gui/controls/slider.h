#pragma once
// CSlider: the slider of "Slider" definitions. It picks a whole number in
// [minimum, maximum − page + 1] with its arrows, by paging on the track,
// with the wheel and by dragging its thumb, and reports every change made by
// input with GUI message 14. Vertical unless its flags hold CNTRL_HSLIDER.
//
// Arrow and page steps wait on one clock shared by every CSlider: the
// press that starts it steps at once; while the button stays held the next
// arrow step comes once the arrow wait time has passed since the last step,
// the next page once more than the page wait time has. A release stops it.
#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/sliderparts.h"
#include "basekit/export.h"

class BASEKIT_API CSlider : public CSliderBase {
public:
    CSlider();
    ~CSlider() override;

    long Destroy() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    long SetState(long state) override;

    using CControlBase::Create;
    long Create(long id, long x, long y, long width, long height, long minimum, long maximum, long value, long page,
                unsigned long flags);

    long GetValue() const { return m_value; }
    // Clamps, stores and redraws; sends no message.
    long SetValue(long value);
    long GetRange(long& minimum, long& maximum, long& page) const;
    long SetRange(long minimum, long maximum, long page);
    // As SetRange, but the thumb keeps the size of its released bitmap.
    long SetRangeFixedDragBitmap(long minimum, long maximum, long page);
    long SetScrollWaitTime(unsigned long ms);
    // A vertical slider with bitmaps fits its parts to their bitmaps' heights.
    void ResizeToBitmaps();

    long GetThumbLength() const { return m_thumbLength; }

protected:
    void DragAfterMouse();
    void PageUpDown();

    // The shared step clock: true when a step may be taken now (and the
    // clock restarts). A clock that is not running starts and allows it.
    static bool StepDue(unsigned long wait, bool strictlyMore);
    static bool ms_bPressed;
    static Tick ms_lTimeWhenPressed;

private:
    long Breadth() const { return Horizontal() ? GetHeight() : GetWidth(); }
    long Position() const { return Horizontal() ? GetX() : GetY(); }
    long Pointer() const { return Horizontal() ? m_lastX : m_lastY; }
    long ThumbOffset() const;
    void Step(long delta);
    void ResizeThumb();
    void Release();

    long m_minimum = 0;
    long m_maximum = 0;
    long m_value = 0;
    long m_page = 0;
    long m_top = 0;
    long m_buttonLength = 16;
    long m_thumbX = 0;
    long m_thumbY = 0;
    long m_thumbLength = 6;
    unsigned long m_arrowWait = 100;
    long m_pageDirection = 0;
    long m_lastX = 0;
    long m_lastY = 0;
    long m_dragging = 0;
    CRect m_upArea;
    CRect m_downArea;
    unsigned long m_pageWait = 100;
};
