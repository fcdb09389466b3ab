/*
 * Lays out a box and its optional caption as one control and keeps the two in step. CreateBox
 * stores the box width before it hands a caption to SetCaption, which computes the caption's place
 * from that width. Later changes of position and size go to the control base, then to the caption,
 * and end in UpdateMouseArea, which the derived class supplies. The focus area is derived from the
 * measured caption text, while DrawText draws the control's own text through the font cache.
 */
#include "basekit/gui/controls/boxcontrol.h"

#include <algorithm>

#include "basekit/fontsystem/font.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/windows/winctrl.h"

// The caption has a single owner, so the copy needs a clone of its own. The check mark is not
// owned, and both boxes point at the same bitmap.
CBoxControl::CBoxControl(const CBoxControl& other)
    : CControlBase(other),
      m_checkMark(other.m_checkMark),
      m_boxWidth(other.m_boxWidth),
      m_toggled(other.m_toggled),
      m_noCaption(other.m_noCaption),
      m_caption(other.m_caption ? other.m_caption->Clone() : nullptr),
      m_cache(other.m_cache) {}

CBoxControl::~CBoxControl() = default;

long CBoxControl::CreateBox(long id, const char* text, long x, long y, long width, long height, long boxWidth,
                            SpecialKey hotkey, long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    m_boxWidth = boxWidth;
    m_noCaption = boxWidth == 0 ? 1 : 0;
    SetBitmapCoords(0, 0);
    SetHotkey(hotkey);
    // The text is also kept in the control itself, whether or not a caption is made from it below.
    CControlBase::SetText(std::string(text ? text : ""));
    if (glb && glb->winCtrl) {
        m_font = glb->winCtrl->GetDefaultFont();
        m_checkMark = glb->winCtrl->GetDefaultCheck();
    }
    m_pressState = 0;
    m_toggled = 0;
    // With a box width the text is a static caption to the right of the box.
    if (boxWidth != 0) {
        auto caption = std::make_unique<CStatic>();
        // If the caption cannot be created, the unique_ptr deletes it and the box goes on without
        // one. For x 10, width 100 and box width 16 the caption starts at 26 and is 84 wide.
        if (caption->Create(text ? text : "", x + boxWidth, y, width - boxWidth, height, 0))
            SetCaption(caption.release());
    }
    // SetCaption has already done this for a box with a caption, but a box without one does not
    // pass through there.
    UpdateMouseArea();
    return 1;
}

// Deletes the previous caption; null just removes it. The parent is passed on only if the box
// already has one.
void CBoxControl::SetCaption(CControlBase* caption) {
    m_caption.reset(caption);
    if (m_caption) {
        m_caption->SetPos(m_x + m_boxWidth, m_y);
        m_caption->SetSize(m_width - m_boxWidth, m_height);
        if (m_parentWindow) m_caption->SetParent(m_parentId, m_parentWindow);
    }
    UpdateMouseArea();
}

void CBoxControl::TimerHandler(unsigned long, unsigned long, bool) {}

long CBoxControl::SetTextColor(TRGBA colour) {
    CControlBase::SetTextColor(colour);
    if (m_caption) m_caption->SetTextColor(colour);
    return 1;
}

long CBoxControl::SetPos(long x, long y) {
    CControlBase::SetPos(x, y);
    if (m_caption) m_caption->SetPos(x + m_boxWidth + 1, y);
    UpdateMouseArea();
    return 1;
}

long CBoxControl::SetSize(long width, long height) {
    CControlBase::SetSize(width, height);
    if (m_caption) m_caption->SetSize(width - m_boxWidth - 1, height);
    UpdateMouseArea();
    return 1;
}

void CBoxControl::CaptionTextSize(long& width, long& height) const {
    width = 0;
    height = 0;
    // Without a caption or any font both sizes stay 0, which GetFocusArea relies on when it adds
    // the width.
    CFont* font = m_caption && m_caption->GetFont() ? m_caption->GetFont() : m_font;
    if (!m_caption || !font) return;
    long cw = 0, ch = 0;
    m_caption->GetSize(cw, ch);
    const std::string text = m_caption->GetText();
    width = font->GetTextWidth(text.c_str(), static_cast<short>(cw), 0, 0);
    height = font->GetTextHeight(text.c_str(), static_cast<short>(cw), 0, 0);
}

// The box with its caption's text as drawn (in its text area), at the
// control's height; the control without a caption.
bool CBoxControl::GetFocusArea(CRect& area) {
    long right = m_x + m_width;
    if (m_caption) {
        long tx = 0, ty = 0, tw = 0, th = 0, width = 0, height = 0;
        m_caption->GetTextArea(tx, ty, tw, th);
        CaptionTextSize(width, height);
        // The right edge follows the text but stops at the caption's edge. With the caption at 26,
        // 84 wide, a text offset of 2 and a text width of 40, it is min(110, 69) = 69. The next
        // line keeps it from falling left of the box's own right edge.
        right = std::min(m_caption->GetX() + m_caption->GetWidth(), m_caption->GetX() + tx + width + 1);
        right = std::max(right, m_x + m_boxWidth);
    }
    area.Set(m_x, m_y, right, m_y + m_height);
    // The area is filled in even when the result is false for an empty rectangle.
    return m_height > 0 && right > m_x;
}

void CBoxControl::DrawText(long x, long y, bool shifted) {
    if (m_text.empty() || m_state == XGUI_HIDDEN) return;
    const long shift = shifted ? 1 : 0;
    m_cache.Draw(this, GetX() + m_textX + x + shift, GetY() + m_textY + y + shift, m_textWidth, m_textHeight,
                 CaptionFlags(m_flags, CNTRL_CENTERH | CNTRL_CENTERV));
}

void CBoxControl::Notify(long message) { SendGUIMessage(message, m_parentId, m_id, m_messagingTarget, nullptr); }
