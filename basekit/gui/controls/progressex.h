#pragma once
// CProgressEx: a progress bar over a floating-point range. It shows a
// composed bitmap of its size: its normal bitmap as the background and,
// inside the bar area, a bar built from a composite bitmap template at
// exactly the width the value gives, so that the template's end pieces stay
// whole at every width. The composition is rebuilt only when the bar's
// pixel width changes. The control's text is drawn over it.
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class Bitmap;

class BASEKIT_API CProgressEx : public CControlBase {
public:
    CProgressEx();
    // Copies take every field and their own copy of the composed bitmap.
    CProgressEx(const CProgressEx& other);
    CProgressEx& operator=(const CProgressEx&) = delete;

    ~CProgressEx() override;
    using CControlBase::Create;
    long Create(long id, long x, long y, long width, long height, long flags) override;
    CControlBase* Clone() override;
    // Takes no message and sends none.
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;

    // Makes the composed bitmap, sets the bar area and the range 0.0 to 1.0
    // and composes the background. 1, also when the bitmap cannot be made
    // (logged): the bar then shows nothing.
    long Init(long barX, long barY, long barWidth, long barHeight);
    // The name of the bar's composite template; the parameter is kept and
    // cloned but has no effect. Takes effect at the next width change.
    void SetBarBitmap(std::string name, long parameter);
    long SetRange(double minimum, double maximum);
    long GetRange(double& minimum, double& maximum);
    // Limited to the range; recomposes only when the bar width changes.
    long SetValue(double value);
    double GetValue() const { return m_value; }
    long Exit();

    const Bitmap* GetComposedBitmap() const { return m_composed; }

protected:
    long InitBar(long x, long y, long width, long height);
    // The bar's pixel width for the value: 0 for a value of 0 or less
    // (whatever the minimum) and for an empty range.
    long GetCurrentBarWidth(double value);
    void PrepareBitmap();
    void DrawBar();

private:
    Bitmap* m_composed = nullptr;
    std::string m_barTemplate;
    long m_barParameter = 0;
    long m_barX = 0;
    long m_barY = 0;
    long m_barWidth = 0;
    long m_barHeight = 0;
    double m_value = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    // The bar width in the composed bitmap; -1 before the first composition.
    long m_drawnWidth = -1;
    FontDrawingCache m_cache;
};
