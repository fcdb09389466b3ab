// CControlContainer: placing, moving and switching the children, and the
// container's own bitmap and caption.
#include "basekit/gui/controls/controlcontainer.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/winctrl.h"

namespace {

constexpr uint32_t kContainerCaption = CNTRL_CENTERH | CNTRL_CENTERV;

} // namespace

CControlContainer::CControlContainer() = default;

CControlContainer::~CControlContainer() = default;

int CControlContainer::Create(long id, long x, long y, long width, long height, SpecialKey hotKey, long flags) {
    // When the base class refuses, the mouse area, hotkey and font are left untouched.
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    SetBitmapCoords(0, 0);
    m_mouseArea = CRect(x, y, x + width, y + height);
    SetHotkey(hotKey);
    m_pressState = 0;
    // Without a window manager the font is null.
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    return 1;
}

// The child's position is read as relative only here: created at (10, 5), in a container at (100,
// 50), it ends at (110, 55). Add a child once, since a second call would shift it again. The
// pointer must stay valid while the container can still move or change state.
void CControlContainer::Add(CControlBase* child) {
    if (!child) return;
    child->SetPos(child->GetX() + GetX(), child->GetY() + GetY());
    child->SetState(GetState());
    m_children.push_back(child);
}

long CControlContainer::SetState(long state) {
    for (CControlBase* child : m_children) {
        if (child) child->SetState(state);
    }
    return CControlBase::SetState(state);
}

long CControlContainer::SetPos(long x, long y) {
    // Taken before the base call changes the position: from (100, 50) to (120, 40), a child at
    // (110, 55) goes to (130, 45).
    const long dx = x - GetX();
    const long dy = y - GetY();
    for (CControlBase* child : m_children) {
        if (child) child->SetPos(child->GetX() + dx, child->GetY() + dy);
    }
    CControlBase::SetPos(x, y);
    return 1;
}

void CControlContainer::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    const int index = StateBitmapIndex(m_state);
    // A state with a negative index draws no bitmap, but the caption still follows.
    if ((m_flags & CNTRL_HASBITMAP) && index >= 0) DrawBitmap(m_stateBitmap[index], x, y);
    if (m_text.empty()) return;
    long tx = GetX() + x;
    long ty = GetY() + y;
    // A pressed container's caption moves one pixel right and down; its bitmap stays.
    if (m_state == XGUI_PRESSED) {
        ++tx;
        ++ty;
    }
    m_cache.Draw(this, tx, ty, GetWidth(), GetHeight(), CaptionFlags(m_flags, kContainerCaption));
}
