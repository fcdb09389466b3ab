#pragma once
// CTooltip: the tooltip of a control, drawn by the window manager above all
// windows while it is showing. What the window manager and the control base
// need of it: whether it shows, and stopping it.
#include "basekit/gui/controlbase.h"

class CTooltip : public CControlBase {
public:
    CTooltip() = default;
    ~CTooltip() override = default;

    // Whether the tooltip is showing.
    bool IsVisable() const { return m_visible; }
    // Hides the tooltip; with reset it may show again on the next hover.
    virtual void Stop(bool reset);

protected:
    bool m_visible = false;
};
