// CProgressEx: range and value, the composition of background and bar, and
// drawing.
#include "basekit/gui/controls/progressex.h"

#include <cmath>
#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "basekit/render/templatemanager.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.progressex")

constexpr uint32_t kCaption = CNTRL_CENTERH | CNTRL_CENTERV | CNTRL_RIGHTJUSTIFIED | CNTRL_NOWORDWRAP;
const Rgba kDefaultBar(46, 107, 214, 255);

} // namespace

CProgressEx::CProgressEx() = default;

CProgressEx::CProgressEx(const CProgressEx& other)
    : CControlBase(other),
      m_barTemplate(other.m_barTemplate),
      m_barParameter(other.m_barParameter),
      m_barX(other.m_barX),
      m_barY(other.m_barY),
      m_barWidth(other.m_barWidth),
      m_barHeight(other.m_barHeight),
      m_value(other.m_value),
      m_minimum(other.m_minimum),
      m_maximum(other.m_maximum),
      m_drawnWidth(other.m_drawnWidth),
      m_cache(other.m_cache) {
    // Each control destroys its composed bitmap in Exit, so a copy needs one of its own. Sharing
    // the pointer would destroy the bitmap twice.
    if (other.m_composed) m_composed = BitmapManager::Instance().Create(other.m_composed);
    if (!m_composed) m_drawnWidth = -1;
}

CProgressEx::~CProgressEx() { Exit(); }

// Sets up the control only. The composed bitmap comes from Init, which needs the size given here.
long CProgressEx::Create(long id, long x, long y, long width, long height, long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    SetBitmapCoords(0, 0);
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    return 1;
}

CControlBase* CProgressEx::Clone() { return new (std::nothrow) CProgressEx(*this); }

// The bar takes no input, and messages do not reach the base class either.
MSG_HANDLER_RESPONSE CProgressEx::GuiMsgHandler(long, long, long, long, void*) { return MSG_NOT_HANDLED; }

// May be called again, since Exit first releases the previous bitmap. The range goes back to 0 to
// 1, so SetRange has to come after this call, and an earlier value of 50 is cut to 1.
long CProgressEx::Init(long barX, long barY, long barWidth, long barHeight) {
    Exit();
    m_composed = BitmapManager::Instance().Create(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
    if (!m_composed) {
        Logger().Error("CProgressEx::Init: unable to create the %ld x %ld bitmap of the bar", GetWidth(), GetHeight());
    }
    InitBar(barX, barY, barWidth, barHeight);
    m_minimum = 0.0;
    m_maximum = 1.0;
    // fmax returns the other operand when one is not a number, so such a value becomes the
    // minimum.
    m_value = std::fmin(std::fmax(m_value, m_minimum), m_maximum);
    PrepareBitmap();
    Invalidate();
    return 1;
}

// Stores the geometry without recomposing, so an existing picture keeps the old bar until it is
// next composed.
long CProgressEx::InitBar(long x, long y, long width, long height) {
    m_barX = x;
    m_barY = y;
    m_barWidth = width;
    m_barHeight = height;
    return 1;
}

// Only remembers the template. It takes effect the next time DrawBar runs, so it belongs before
// Init or before a change that alters the bar's width.
void CProgressEx::SetBarBitmap(std::string name, long parameter) {
    m_barTemplate = std::move(name);
    m_barParameter = parameter;
}

long CProgressEx::SetRange(double minimum, double maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    // Run again under the new limits, the old value is clamped and the bar recomposed if its width
    // differs. Value 0.5 on a 200-pixel bar fills 100 pixels for 0 to 1, but 50 for 0 to 2.
    return SetValue(m_value);
}

long CProgressEx::GetRange(double& minimum, double& maximum) {
    minimum = m_minimum;
    maximum = m_maximum;
    return 1;
}

// Recomposes only when the width in whole pixels changes. On a 200-pixel bar with range 0 to 1,
// going from 0.500 to 0.502 stays at 100 pixels, so only the number is stored.
long CProgressEx::SetValue(double value) {
    if (value > m_maximum) value = m_maximum;
    if (value < m_minimum) value = m_minimum;
    const long width = GetCurrentBarWidth(value);
    // Compared with what is shown, so that a new range redraws the bar.
    const long shown = m_composed ? m_drawnWidth : GetCurrentBarWidth(m_value);
    // Assigned after the comparison width is known, because without a composed bitmap that width
    // is worked out from the old value.
    m_value = value;
    if (width == shown) return 1;
    PrepareBitmap();
    Invalidate();
    return 1;
}

// Can be called repeatedly, as the pointer is cleared and -1 marks that nothing is drawn. Range,
// value and bar geometry are kept.
long CProgressEx::Exit() {
    if (m_composed) BitmapManager::Instance().Destroy(m_composed);
    m_composed = nullptr;
    m_drawnWidth = -1;
    return 1;
}

long CProgressEx::GetCurrentBarWidth(double value) {
    // Equal limits would divide by zero below, so they count as an empty bar.
    if (value <= 0.0 || m_maximum == m_minimum) return 0;
    // Adding 0.5 makes the later cut to a whole number round to the nearest pixel. Value 30 in 20
    // to 60 on a 100-pixel bar gives 25.5 and so 25.
    const double width = (value - m_minimum) * static_cast<double>(m_barWidth) / (m_maximum - m_minimum) + 0.5;
    // Not a number (an infinite range) or outside the bar: no bar, or all of it.
    if (!(width >= 1.0)) return 0;
    // Limited while still a double, because converting a value too large for a long is undefined.
    return width >= static_cast<double>(m_barWidth) ? m_barWidth : static_cast<long>(width);
}

void CProgressEx::PrepareBitmap() {
    if (m_composed) DrawBar();
}

void CProgressEx::DrawBar() {
    Render& render = Render::Instance();
    // Composed from scratch, so that a shorter bar leaves nothing of the
    // longer one behind a background that is not opaque.
    m_composed->Clear();
    if (const BitmapClip* normal = m_stateBitmap[STATE_RELEASED_INDEX]) {
        render.Blit(normal, m_composed, 0, 0, 0, 0, static_cast<int>(GetWidth()), static_cast<int>(GetHeight()), 255);
    }
    const long width = GetCurrentBarWidth(m_value);
    // Noted before the early returns, so that an empty bar also counts as drawn and SetValue
    // compares against 0 rather than -1.
    m_drawnWidth = width;
    if (width < 1 || m_barHeight < 1) return;
    // The template is rendered at the exact current width instead of being cut from a full bar.
    // The bitmap is temporary and is destroyed once it has been copied.
    Bitmap* bar =
        TemplateManager::Instance().CreateBitmap(m_barTemplate, static_cast<int>(width), static_cast<int>(m_barHeight));
    if (!bar) return;
    render.Blit(bar, m_composed, static_cast<int>(m_barX), static_cast<int>(m_barY), 0, 0, static_cast<int>(width),
                static_cast<int>(m_barHeight), 255);
    BitmapManager::Instance().Destroy(bar);
}

// With CNTRL_HASBITMAP this only shows the picture composed earlier, so a change to the bar must
// go through PrepareBitmap to be seen. Without it, the width is worked out afresh on each draw.
void CProgressEx::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    if (m_flags & CNTRL_HASBITMAP) {
        DrawBitmap(m_composed, x, y);
    } else {
        // A look without pictures: the bar in the default colour over the
        // control's background, so that the progress is always seen.
        const long width = GetCurrentBarWidth(m_value);
        if (width >= 1 && m_barHeight >= 1) {
            Render::Instance().FillRect(static_cast<int>(GetX() + m_barX + x), static_cast<int>(GetY() + m_barY + y),
                                        static_cast<int>(width), static_cast<int>(m_barHeight), kDefaultBar);
        }
    }
    if (m_text.empty()) return;
    const long width = m_textWidth < 0 ? 0 : m_textWidth;
    m_cache.Draw(this, GetX() + m_textX + x + 1, GetY() + m_textY + y, width, m_textHeight,
                 CaptionFlags(m_flags, kCaption));
}
