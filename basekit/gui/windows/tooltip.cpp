// CTooltip: layout, the show delay and time-out timers, fading, drawing and
// the pointer.
#include "basekit/gui/windows/tooltip.h"

#include <algorithm>

#include "basekit/fontsystem/font.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

// The frame timer of fades and of explicitly shown texts.
constexpr unsigned long kFramePeriod = 1;

constexpr uint32_t kAllCaptionFlags = CNTRL_CENTERH | CNTRL_CENTERV | CNTRL_RIGHTJUSTIFIED | CNTRL_NOWORDWRAP;

} // namespace

CTooltip::CTooltip() = default;

// Both bitmaps destroyed here were made by this class through the manager. The background is a
// borrowed pointer and is left alone.
CTooltip::~CTooltip() {
    BitmapManager& manager = BitmapManager::Instance();
    if (m_flipped) manager.Destroy(m_flipped);
    if (m_fadeBitmap) manager.Destroy(m_fadeBitmap);
}

// The base control is created at (0, 0) because the real place depends on the owner. x and y are
// kept as the anchor and applied later by SetPos and Layout.
long CTooltip::Create(long id, const char* text, long x, long y, long width, long height, long flags) {
    // The base makes the margins (0, 0, width, height).
    if (!CControlBase::Create(id, 0, 0, width, height, flags)) return 0;
    m_configuredText = text ? text : "";
    m_anchorX = x;
    m_anchorY = y;
    m_mouseArea = CRect();
    // Calling the base version leaves m_currentText as it was; Start copies the configured text
    // into it when a hover begins.
    CControlBase::SetText(m_configuredText);
    SetBitmapCoords(0, 0);
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_fadeStep = m_fadeSteps = m_fadeDirection = m_fading = 0;
    if (m_fadeBitmap) BitmapManager::Instance().Destroy(m_fadeBitmap);
    return 1;
}

// Despite their names, m_textWidth and m_textHeight hold the right and bottom margins. Layout adds
// them to the measured text, and Draw subtracts the right one from the control's width.
long CTooltip::SetTextArea(long left, long top, long right, long bottom) {
    m_textX = left;
    m_textY = top;
    m_textWidth = right;
    m_textHeight = bottom;
    return 1;
}

long CTooltip::SetPos(long x, long y) {
    m_anchorX = x;
    m_anchorY = y;
    // Without an owner the anchor is just remembered; Layout uses it once an owner has been set.
    if (!m_owner) return 1;
    return CControlBase::SetPos(m_owner->GetX() + x, m_owner->GetY() + y);
}

void CTooltip::SetBitmap(const BitmapClip* background) {
    if (!background) return;
    m_background = background;
    MakeFlipped();
}

// The flipped copy is made from the background as it is now, so this must run again after each
// change or resize of the background.
void CTooltip::MakeFlipped() {
    BitmapManager& manager = BitmapManager::Instance();
    if (m_flipped) manager.Destroy(m_flipped);
    if (!m_background) return;
    m_flipped = manager.Create(m_background);
    if (m_flipped) Render::Instance().VerticalFlip(m_background, m_flipped);
}

void CTooltip::Enable(bool on) {
    if (!on) {
        SetState(XGUI_DISABLED);
    } else if (m_state == XGUI_DISABLED) {
        // Only a disabled tooltip changes state here, so enabling one that is already showing does
        // not hide it.
        SetState(XGUI_HIDDEN);
    }
}

std::string CTooltip::GetText() { return m_currentText; }

// Unlike the std::string overload, this one does not lay the tooltip out; its size follows the new
// text at the next Layout.
bool CTooltip::SetText(const char* text) {
    m_configuredText = m_currentText = text ? text : "";
    return CControlBase::SetText(m_currentText);
}

bool CTooltip::SetText(const std::string& text) {
    m_configuredText = m_currentText = text;
    Layout(text, false);
    return CControlBase::SetText(text);
}

// Example: text 60 wide and 12 high with margins 5, 3, 5, 3 gives a width of 60 + 2 + 5 + 5 = 72
// and a height of 12 + 3 + 3 = 18, or 24 with the extra height. With the owner at (100, 200) and a
// zero anchor, it is placed at (100, 176), mirrored at (28, 176), and downward at (100, 200).
void CTooltip::Layout(const std::string& text, bool extraHeight) {
    // Without a font these values stand, and the size comes from the margins almost alone.
    long tw = 2;
    long th = 0;
    if (m_font) {
        tw = m_font->GetTextWidth(text.c_str(), -1, -1, 0) + 2;
        th = m_font->GetTextHeight(text.c_str(), static_cast<short>(tw), -1, 0);
    }
    const long width = tw + m_textX + m_textWidth;
    const long height = th + m_textY + m_textHeight + (extraHeight ? kShowExtraHeight : 0);
    if (m_owner) {
        // The anchor is the bottom-left corner; downward the top-left,
        // mirrored the bottom-right.
        const long x = m_owner->GetX() + m_anchorX - (m_mirrored ? width : 0);
        const long y = m_owner->GetY() + m_anchorY - (m_downward ? 0 : height);
        CControlBase::SetPos(x, y);
    }
    CControlBase::SetSize(width, height);
    if (m_background) {
        m_background->Resize(static_cast<int>(width), static_cast<int>(height));
        MakeFlipped();
    }
}

void CTooltip::Show() {
    if (m_state == XGUI_DISABLED) return;
    m_visible = true;
    SetText(m_currentText);
    SetState(XGUI_RELEASED);
    // SetText has just laid the text out without the extra height, so this second pass must come
    // after it to give the final size.
    Layout(m_currentText, true);
    Invalidate();
}

void CTooltip::Hide() {
    m_visible = false;
    if (m_state != XGUI_DISABLED) SetState(XGUI_HIDDEN);
}

void CTooltip::Start() {
    // A hover that is waiting, visible or already shown is not started again. m_shownOnce is
    // cleared by Stop(true) and by the time-out.
    if (m_visible || m_pending || m_shownOnce) return;
    m_timeout = static_cast<long>(m_defaultTimeout);
    // The period is what identifies a timer. It is saved because SetDelay may change m_delay while
    // this timer runs, and Stop and TimerHandler must still recognise it.
    m_delayPeriod = m_delay;
    AddTimer(m_delay, false, false);
    m_pending = true;
    m_currentText = m_configuredText;
}

// In message mode the timers and the text are left alone, but clearShownOnce still takes effect.
void CTooltip::Stop(bool clearShownOnce) {
    if ((m_pending || m_visible) && !m_messageMode) {
        RemoveTimer(m_delayPeriod);
        RemoveTimer(static_cast<unsigned long>(m_timeout));
        m_pending = false;
        StopFading();
        Hide();
    }
    if (clearShownOnce) m_shownOnce = false;
}

// The text does not appear here. The one-shot frame timer brings TimerHandler to its show branch,
// which calls the private Show and starts the time-out.
void CTooltip::Show(const std::string& text, long timeout) {
    if (m_fading) StopFading();
    AddTimer(kFramePeriod, false, false);
    m_pending = true;
    m_messageMode = true;
    m_timeout = timeout;
    m_currentText = text;
}

// One handler serves three timers: the time-out hides, the delay or the first frame of an explicit
// text shows, and the repeating frame timer advances a fade.
void CTooltip::TimerHandler(unsigned long period, unsigned long, bool) {
    // Timers are told apart by their period only, so the time-out comes
    // first: a time-out equal to the delay hides the tooltip as it appears.
    if (m_timeout != -1 && period == static_cast<unsigned long>(m_timeout)) {
        RemoveTimer(period);
        m_shownOnce = false;
        m_messageMode = false;
        Hide();
        return;
    }
    // The frame period shows the tooltip only for an explicit text without a fade. During a fade
    // the same period means a step and is handled further down.
    if (period == m_delayPeriod || (period == kFramePeriod && m_messageMode && !m_fading)) {
        RemoveTimer(period);
        m_shownOnce = true;
        // This is the end of the delay of a fade started with immediate false; from here on the
        // frame timer drives it.
        if (m_messageMode && m_fading) {
            AddTimer(kFramePeriod, true, false);  // one fade step per frame
        } else if (!m_messageMode || m_timeout != -1) {
            // An explicit text with time-out -1 gets no timer and so stays up.
            AddTimer(static_cast<unsigned long>(m_timeout), false, false);
        }
        m_pending = false;
        Show();
        return;
    }
    if (period != kFramePeriod || !m_fading) return;
    bool finished;
    long step = m_fadeStep;
    if (m_fadeDirection == 1) {
        // Step 0 is opaque and step m_fadeSteps is transparent, so fading in counts down and
        // fading out counts up.
        finished = --step <= 0;
    } else {
        finished = ++step >= m_fadeSteps;
    }
    SetFadeStep(step);
    if (finished) {
        // After a full fade-out the window manager must stop drawing the tooltip, and it asks
        // IsVisable. StopFading leaves m_opacity untouched.
        if (m_opacity == 0) m_visible = false;
        StopFading();
    }
}

// Any direction but 1 or -1 returns before a field changes. Example: opacity 0, direction 1 and 10
// steps start at step 10; the first frame gives step 9 and opacity 255 - 229 = 26, and the tenth
// reaches step 0 and opacity 255.
void CTooltip::StartFade(int opacity, int direction, bool immediate, int steps) {
    opacity = std::clamp(opacity, 0, 255);
    if (direction != 1 && direction != -1) return;
    // A fade has no time-out; -1 also keeps the time-out branch of TimerHandler from matching.
    m_timeout = -1;
    m_opacity = opacity;
    m_fadeSteps = steps;
    m_fading = 1;
    m_fadeDirection = direction;
    m_messageMode = true;
    Show();
    SetState(XGUI_RELEASED);
    SetFadeStep(EstimateFadeStep());
    m_visible = true;
    // A frame timer left from an explicit Show or an earlier fade is taken out before the new
    // schedule is set.
    RemoveTimer(kFramePeriod);
    if (immediate) {
        AddTimer(kFramePeriod, true, false);
    } else {
        RemoveTimer(m_delayPeriod);
        m_delayPeriod = m_delay;
        AddTimer(m_delay, false, false);
    }
}

// All timers go, including a waiting delay or time-out. A caller that needs one afterwards must
// add it after this call, as Show(text, timeout) does.
void CTooltip::StopFading() {
    m_fadeStep = 0;
    m_fadeDirection = 0;
    m_fading = 0;
    RemoveAllTimers();
}

void CTooltip::SetFadeStep(long step) {
    m_fadeStep = step;
    // Until a fade sets its step count there is none: count it as one step.
    const long steps = std::max(1L, m_fadeSteps);
    m_opacity = static_cast<int>(std::clamp(255 - step * 255 / steps, 0L, 255L));
    Invalidate();
}

// The inverse of SetFadeStep, rounded down. With 10 steps, opacity 128 gives 127 * 10 / 255 = step
// 4, which SetFadeStep turns into opacity 153, so a fade begins on a whole step rather than at the
// exact opacity asked for.
long CTooltip::EstimateFadeStep() {
    if (m_opacity <= 0) return m_fadeSteps;
    if (m_opacity >= 255) return 0;
    return (255 - m_opacity) * m_fadeSteps / 255;
}

void CTooltip::Draw(long x, long y) {
    if (m_state == XGUI_DISABLED) return;
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    Render& render = Render::Instance();
    const int px = static_cast<int>(GetX() + x);
    const int py = static_cast<int>(GetY() + y);
    if ((m_flags & CNTRL_HASBITMAP) && m_background) {
        if (m_downward && m_flipped) {
            render.Blit(m_flipped, px, py, m_opacity);
        } else if (!m_downward) {
            render.Blit(m_background, px, py, m_opacity);
        }
    }
    const long flags = CaptionFlags(m_flags, kAllCaptionFlags);
    const long left = GetX() + m_textX + x;
    const long top = GetY() + m_textY + y;
    // Opaque text goes through the font cache. Translucent text is first drawn into a bitmap of
    // its own, which is then blitted as a whole with the opacity.
    if (m_opacity >= 255) {
        m_cache.Draw(this, left, top, GetWidth() - m_textX - m_textWidth + 1, GetHeight() - m_textY, flags);
        return;
    }
    if (!m_font) return;
    BitmapManager& manager = BitmapManager::Instance();
    if (!m_fadeBitmap) m_fadeBitmap = manager.Create(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
    if (!m_fadeBitmap) return;
    // The bitmap is kept between frames, so the last frame's text must be wiped first.
    m_fadeBitmap->Clear();
    TRGBA colour = m_textColor;
    m_font->Text(m_fadeBitmap, m_currentText.c_str(), 0, 0, static_cast<short>(m_fadeBitmap->GetWidth()),
                 static_cast<short>(m_fadeBitmap->GetHeight()), &colour, nullptr, flags);
    render.Blit(m_fadeBitmap, static_cast<int>(left), static_cast<int>(top), 0, 0, m_fadeBitmap->GetWidth(),
                m_fadeBitmap->GetHeight(), m_opacity);
}

// a and b are the pointer position, and c is 1 while the button is held. The answer is
// MSG_NOT_HANDLED on every path, so the tooltip never claims a mouse message.
MSG_HANDLER_RESPONSE CTooltip::GuiMsgHandler(long msg, long a, long b, long c, void*) {
    if (msg != GUIMSG_MOUSE || m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;
    const bool held = c == 1;
    if (m_mouseArea.IsPntInRect(a, b)) {
        if (!held && m_state != XGUI_PRESSED) {
            SetState(XGUI_HIGHLIGHT);
            // A click hides in stages: the press sets m_dismissed, the release turns the state
            // back to highlight, and the next message with the button up gets here. Message mode
            // must be cleared first, or Stop would ignore the call.
            if (m_dismissed) {
                m_messageMode = false;
                Stop(false);
                m_dismissed = false;
            }
        }
        // The pointer must first be seen inside with the button up. A button pressed elsewhere and
        // dragged in therefore does not count as a click.
        if (m_pressState == 0 && !held) {
            m_pressState = 1;
        } else if (m_pressState == 1 && held) {
            SetState(XGUI_PRESSED);
            m_dismissed = true;
        } else if (m_pressState == 1 && m_state == XGUI_PRESSED) {
            SetState(XGUI_HIGHLIGHT);
        }
    } else {
        // Leaving the area cancels a dismissal that has not been carried out yet.
        m_dismissed = false;
        if (m_pressState != 2) {
            if (m_state == XGUI_PRESSED) SetState(XGUI_HIGHLIGHT);
            if (!held) {
                SetState(XGUI_RELEASED);
                m_pressState = 0;
            } else if (m_state == XGUI_HIGHLIGHT && m_pressState == 0) {
                SetState(XGUI_RELEASED);
            }
        }
    }
    if (m_parentWindow && !m_parentWindow->IsActivated() && m_state == XGUI_HIGHLIGHT && !HighLightIfInactive()) {
        SetState(XGUI_RELEASED);
    }
    return MSG_NOT_HANDLED;
}
