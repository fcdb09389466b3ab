#pragma once
// CTimeout: the time-out graphic. It shows how much of a time span is left
// as a black pie over its released state bitmap; its owner counts the span
// down with SetValue. The pie is drawn in software into a white picture of
// the control's size, and its pixels become opaque black in the result.
#include <cstdint>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/timeoutpie.h"
#include "basekit/export.h"

class Bitmap;

class BASEKIT_API CTimeout : public CControlBase {
public:
    CTimeout();
    ~CTimeout() override;
    CTimeout(const CTimeout&) = delete;
    CTimeout& operator=(const CTimeout&) = delete;

    long Destroy() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;

    using CControlBase::Create;
    // The size grows to the next multiple of 4 above it (40 becomes 44).
    long Create(long id, long x, long y, long width, long height, long centreX, long centreY, long radius,
                long flags);
    long SetRange(long minimum, long maximum);
    long GetRange(long& minimum, long& maximum);
    long GetValue() const { return m_value; }
    // Limited to the range; redraws only when the whole percentage of the
    // maximum changes. Always 1.
    long SetValue(long value);

    const Bitmap* GetResult() const { return m_result; }

private:
    long m_value = 0;
    long m_maximum = 0;
    long m_minimum = 0;
    TimeoutPie m_pie;
    long m_bitsPerPixel = 0;
    long m_dibWidth = 0;
    long m_dibHeight = 0;
    bool m_backgroundCopied = false;
    std::vector<uint32_t> m_dib;  // the pie picture, rows m_dibWidth apart
    Bitmap* m_result = nullptr;
};
