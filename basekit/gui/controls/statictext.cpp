// CStatic: creation, drawing of its bitmap and caption, and its tooltip.
#include "basekit/gui/controls/statictext.h"

#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/fontsystem/font.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/gui/windows/winctrl.h"

namespace {

// Paints a bitmap with a caption over it and runs an optional tooltip from mouse messages. The
// tooltip exists only once SetTooltip has made it; until then the other tooltip calls do nothing
// and messages are declined. m_pressState remembers whether the pointer was inside, so the tooltip
// starts and stops only when the pointer crosses the edge.
ZR_MODULE_LOG(Logger, "gui.control.static")

constexpr uint32_t kStaticCaption = CNTRL_CENTERH | CNTRL_CENTERV | CNTRL_RIGHTJUSTIFIED | CNTRL_NOWORDWRAP;

} // namespace

CStatic::CStatic() = default;

// m_tooltip is left out and so starts empty; a copy needs its own SetTooltip call.
CStatic::CStatic(const CStatic& other) : CControlBase(other), m_cache(other.m_cache) {}

CStatic::~CStatic() = default;

long CStatic::Create(const char* text, long x, long y, long width, long height, unsigned long flags) {
    if (!CControlBase::Create(kId, x, y, width, height, static_cast<long>(flags))) return 0;
    SetBitmapCoords(0, 0);
    // Without a window manager the font stays null, and GetTextWidth then logs an error and
    // returns 0.
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    SetText(text);
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    return 1;
}

// Returns null when there is no memory for the copy.
CControlBase* CStatic::Clone() {
    // Tooltips do not clone themselves, so the clone has none.
    return new (std::nothrow) CStatic(*this);
}

CTooltip* CStatic::GetTooltip() { return m_tooltip.get(); }

long CStatic::SetDefault() { return 1; }

long CStatic::GetTextWidth() {
    if (!m_font) {
        Logger().Error("CStatic::GetTextWidth() Not a valid CFont object");
        return 0;
    }
    return static_cast<long>(m_font->GetTextWidth(GetText().c_str(), -1, -1, 0));
}

void CStatic::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    const int index = StateBitmapIndex(m_state);
    if ((m_flags & CNTRL_HASBITMAP) && index >= 0) DrawBitmap(m_stateBitmap[index], x, y);
    if (m_text.empty()) return;
    // Adds the control's place, the text's offset in it and the caller's drawing offset: 100 + 4 +
    // 10 starts the text at 114.
    const long tx = GetX() + m_textX + x;
    const long ty = GetY() + m_textY + y;
    const long width = m_textWidth < 0 ? 0 : m_textWidth;
    m_cache.Draw(this, tx, ty, width, m_textHeight, CaptionFlags(m_flags, kStaticCaption));
}

MSG_HANDLER_RESPONSE CStatic::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    // Without a tooltip not even the base class sees the message.
    if (!m_tooltip) return MSG_NOT_HANDLED;
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_HIDDEN || msg != GUIMSG_MOUSE) return MSG_NOT_HANDLED;
    if (m_mouseArea.IsPntInRect(a, b)) {
        // Only the first message inside restarts the tooltip; later moves leave it running.
        if (m_pressState == 0) {
            m_pressState = 1;
            m_tooltip->Stop(false);
            m_tooltip->Start();
        }
        return MSG_HANDLED;
    }
    if (m_pressState == 1) {
        m_pressState = 0;
        m_tooltip->Stop(true);
    }
    return MSG_NOT_HANDLED;
}

long CStatic::SetTooltip(long id, const char* text, long x, long y, long w, long h, long flags) {
    // A second call keeps the same tooltip object and creates it anew with the new settings.
    if (!m_tooltip) {
        m_tooltip.reset(new (std::nothrow) CTooltip);
        if (!m_tooltip) return Logger().Error("CStatic::SetTooltip: Out of memory.");
    }
    m_tooltip->Create(id, text, x, y, w, h, flags);
    m_tooltip->SetButtonParent(this);
    return 1;
}

// Text given before SetTooltip is dropped, not kept for later.
void CStatic::SetTooltipText(const char* text) {
    if (m_tooltip) m_tooltip->SetText(text);
}

void CStatic::SetTooltipPosition(long x, long y) {
    if (m_tooltip) m_tooltip->SetPos(x, y);
}

void CStatic::ShowTooltip(std::string text, long timeout) {
    if (m_tooltip) m_tooltip->Show(text, timeout);
}

void CStatic::HideTooltip() {
    // m_pressState is left alone, so while the pointer stays inside, mouse moves do not start the
    // tooltip again; it has to leave and return.
    if (m_tooltip) m_tooltip->Stop(true);
}

void CStatic::EnableToolTip(bool on) {
    if (m_tooltip) m_tooltip->Enable(on);
}
