// CDragbutton: creation and the mouse state machine of a drag button.
#include "basekit/gui/controls/dragbutton.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmap.h"

CDragbutton::CDragbutton() = default;

CDragbutton::~CDragbutton() = default;

long CDragbutton::Create(long id, const char* text, long x, long y, long width, long height, SpecialKey hotKey,
                         long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    SetBitmapCoords(0, 0);
    SetHotkey(hotKey);
    CControlBase::SetText(text);
    // The right and bottom edges are derived from the size: x 100 and width 20 give the range 100
    // to 120.
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    return 1;
}

bool CDragbutton::Hits(long a, long b) const {
    if (!m_mouseArea.IsPntInRect(a, b)) return false;
    const BitmapClip* released = m_stateBitmap[STATE_RELEASED_INDEX];
    // The rectangle alone decides when there is no bitmap to probe or CNTRL_BTNTRANSCLICK lets
    // transparent pixels count.
    if (!(m_flags & CNTRL_HASBITMAP) || (m_flags & CNTRL_BTNTRANSCLICK) || !released) return true;
    // The bitmap is probed in its own coordinates: pointer 112 on a control at 100 reads column
    // 12.
    const long px = a - GetX();
    const long py = b - GetY();
    if (px < 0 || py < 0 || px >= released->GetWidth() || py >= released->GetHeight()) return false;
    Rgba colour(0, 0, 0, 0);
    // Only alpha 0 misses; a faintly visible pixel still counts as a hit.
    return released->GetPixel(static_cast<int>(px), static_cast<int>(py), colour) && colour.alpha != 0;
}

MSG_HANDLER_RESPONSE CDragbutton::GuiMsgHandler(long msg, long a, long b, long c, void*) {
    if (msg != GUIMSG_MOUSE || m_state == XGUI_DISABLED) return MSG_NOT_HANDLED;
    const bool down = c == 1;
    MSG_HANDLER_RESPONSE answer = MSG_NOT_HANDLED;
    long next = m_state;
    if (Hits(a, b)) {
        if (m_state != XGUI_PRESSED) next = XGUI_HIGHLIGHT;
        // The pointer must first be seen inside with the button up. A button already held on entry
        // therefore highlights the control but cannot press it.
        if (m_pressState == 0 && !down) {
            m_pressState = 1;
        } else if (m_pressState == 1 && down) {
            next = XGUI_PRESSED;
            Notify(GUIMSG_PRESSED);
            answer = MSG_HANDLED;
        } else if (m_pressState == 1 && m_state == XGUI_PRESSED) {
            next = XGUI_HIGHLIGHT;
            Notify(GUIMSG_CLICKED);
            answer = MSG_HANDLED;
        }
    } else if (m_pressState != 2) {
        if (m_state == XGUI_PRESSED) {
            if (!down) {
                m_pressState = 0;
                next = XGUI_RELEASED;  // a release outside is no click
            }
        } else if (down) {
            // This ends the highlight of a pointer that came in with the button held and left
            // again.
            if (m_state == XGUI_HIGHLIGHT && m_pressState == 0) next = XGUI_RELEASED;
        } else {
            m_pressState = 0;
            next = XGUI_RELEASED;
        }
    }
    // The notifications above are sent while m_state still holds the old state.
    if (next != m_state) SetState(next);
    return answer;
}
