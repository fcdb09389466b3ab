// DragHandle: creation and its hit test.
#include "basekit/gui/controls/draghandle.h"

#include "basekit/device/mouse.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"

DragHandle::DragHandle() = default;

DragHandle::~DragHandle() = default;

long DragHandle::Create(long x, long y, long width, long height) {
    // The handle has no id of its own and no flags: both are passed as 0. If the base refuses,
    // nothing further is set up.
    if (!CControlBase::Create(0, x, y, width, height, 0)) return 0;
    SetBitmapCoords(0, 0);
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    SetCursor(CMouse::CURSOR_SIZEALL);
    return 1;
}

MSG_HANDLER_RESPONSE DragHandle::GuiMsgHandler(long, long, long, long, void*) { return MSG_NOT_HANDLED; }

void DragHandle::Draw(long, long) {}

HitTestResponse DragHandle::HitTest(long x, long y) {
    // The base decides first. Only its HIT_CLIENT becomes HIT_DRAGHANDLE; other results, such as a
    // miss, go back unchanged.
    const HitTestResponse hit = CControlBase::HitTest(x, y);
    return hit == HIT_CLIENT ? HIT_DRAGHANDLE : hit;
}
