// Canvas: creation and drawing of its bitmap.
#include "basekit/gui/controls/canvas.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"

Canvas::Canvas() = default;

// The bitmap is shared, not copied, so it must outlive both canvases.
Canvas::Canvas(const Canvas& other) : CControlBase(other), m_bitmap(other.m_bitmap) {}

Canvas& Canvas::operator=(const Canvas& other) {
    if (this != &other) {
        CControlBase::operator=(other);
        m_bitmap = other.m_bitmap;
    }
    return *this;
}

Canvas::~Canvas() = default;

long Canvas::Create(long x, long y, long width, long height) {
    if (!CControlBase::Create(0, x, y, width, height, 0)) return 0;
    SetBitmapCoords(0, 0);
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    return 1;
}

long Canvas::SetDefault() { return 1; }

// The base handler is not called either, so messages leave the canvas's state as it is.
MSG_HANDLER_RESPONSE Canvas::GuiMsgHandler(long, long, long, long, void*) { return MSG_NOT_HANDLED; }

void Canvas::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    // A canvas that is hidden or has no bitmap still goes through the base's drawing; just the
    // bitmap is left out.
    if (m_state != XGUI_HIDDEN && m_bitmap) DrawBitmap(m_bitmap, x, y);
}
