// CButton: creation, copies, drawing, the mouse and hot-key state machine,
// "Gui" commands and the tooltip operations.
#include "basekit/gui/controls/button.h"

#include <new>

#include "basekit/device/keyboardevent.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.button")

constexpr uint32_t kButtonCaption = CNTRL_CENTERH | CNTRL_CENTERV | CNTRL_RIGHTJUSTIFIED;

// A colour of the disabled look: its brightness, washed half-way towards a
// middle grey.
uint8_t GreyOf(int red, int green, int blue) { return static_cast<uint8_t>((red * 30 + green * 59 + blue * 11) / 200 + 64); }

// Black gives 0 / 200 + 64 = 64 and white 25500 / 200 + 64 = 191, so components of 0 to 255 stay
// well inside a byte. The alpha is kept, so a see-through colour stays see-through.
Rgba Greyed(const Rgba& colour) {
    const uint8_t grey = GreyOf(colour.red, colour.green, colour.blue);
    return Rgba(grey, grey, grey, colour.alpha);
}

TRGBA Greyed(const TRGBA& colour) {
    const uint8_t grey = GreyOf(colour.red, colour.green, colour.blue);
    return TRGBA(grey, grey, grey, colour.alpha);
}

} // namespace

CButton::CButton() = default;

// m_tooltip is left out and starts null. The overlays are copied as plain pointers, so both
// buttons show the same clips and these must outlive both.
CButton::CButton(const CButton& other)
    : CControlBase(other),
      m_cache(other.m_cache),
      m_releaseMessage(other.m_releaseMessage),
      m_lastClick(other.m_lastClick),
      m_moveText(other.m_moveText),
      m_clicksWithoutBitmap(other.m_clicksWithoutBitmap) {
    for (int i = 0; i < 4; ++i) m_overlay[i] = other.m_overlay[i];
}

CButton& CButton::operator=(const CButton& other) {
    if (this == &other) return *this;
    CControlBase::operator=(other);
    // The old tooltip is deleted here, so a pointer taken earlier from GetTooltip must not be used
    // after an assignment. The self-assignment test above keeps a button from losing its own
    // tooltip this way.
    m_tooltip.reset();
    m_cache = other.m_cache;
    m_releaseMessage = other.m_releaseMessage;
    for (int i = 0; i < 4; ++i) m_overlay[i] = other.m_overlay[i];
    m_lastClick = other.m_lastClick;
    m_moveText = other.m_moveText;
    m_clicksWithoutBitmap = other.m_clicksWithoutBitmap;
    return *this;
}

CButton::~CButton() = default;

long CButton::Create(long id, const char* text, long x, long y, long width, long height, SpecialKey hotKey,
                     long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    SetBitmapCoords(0, 0);
    m_moveText = true;
    SetHotkey(hotKey);
    SetText(text);
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;
    m_lastClick = Tick();
    return 1;
}

CControlBase* CButton::Clone() {
    // Tooltips do not clone themselves, so the clone has none.
    return new (std::nothrow) CButton(*this);
}

CTooltip* CButton::GetTooltip() { return m_tooltip.get(); }

long CButton::SetDefault() { return 1; }

long CButton::SetSize(long w, long h) {
    if (!CControlBase::SetSize(w, h)) return 0;
    for (const BitmapClip* overlay : m_overlay) {
        if (overlay) overlay->Resize(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
    }
    return 1;
}

// Draw uses one index for both m_stateBitmap and m_overlay, so the order released, pressed,
// highlight, disabled must stay the same in both.
void CButton::SetOverlayBitmaps(const BitmapClip* released, const BitmapClip* pressed, const BitmapClip* highlight,
                                const BitmapClip* disabled) {
    m_overlay[0] = released;
    m_overlay[1] = pressed;
    m_overlay[2] = highlight;
    m_overlay[3] = disabled;
}

void CButton::Draw(long x, long y) {
    if (m_state == XGUI_HIDDEN) return;
    const int index = StateBitmapIndex(m_state);
    // A disabled button whose look gives no disabled bitmap is drawn in
    // grey, so that it never looks like one that takes a click.
    const bool greyed = m_state == XGUI_DISABLED && !((m_flags & CNTRL_HASBITMAP) && m_stateBitmap[index]);
    // The grey goes into the members for the length of this call and the saved colours are put
    // back afterwards. A return added between here and the last line would leave the button grey
    // after it is enabled again.
    const Rgba background = m_backgroundColor;
    const TRGBA text = m_textColor;
    if (greyed) {
        m_backgroundColor = Greyed(background);
        m_textColor = Greyed(text);
    }
    CControlBase::Draw(x, y);
    m_backgroundColor = background;
    if ((m_flags & CNTRL_HASBITMAP) && index >= 0) {
        DrawBitmap(m_stateBitmap[index], x, y);
        DrawBitmap(m_overlay[index], x, y);
    }
    if (!m_text.empty()) {
        long tx = GetX() + m_textX + x;
        long ty = GetY() + m_textY + y;
        // The caption of a pressed button moves one pixel right and down: with GetX() 100, m_textX
        // 5 and x 0 it starts at 106 instead of 105.
        if (m_state == XGUI_PRESSED && m_moveText) {
            ++tx;
            ++ty;
        }
        m_cache.Draw(this, tx, ty, m_textWidth, m_textHeight, CaptionFlags(m_flags, kButtonCaption));
    }
    m_textColor = text;
}

void CButton::Notify(long msg) { SendGUIMessage(msg, m_parentId, m_id, m_messagingTarget, nullptr); }

void CButton::PublishRelease() {
    if (m_releaseMessage.empty()) return;
    msgcoord::Message message(m_releaseMessage.front());
    for (size_t i = 1; i < m_releaseMessage.size(); ++i) message.AddArgument(m_releaseMessage[i]);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

void CButton::StopTooltip(bool clearShownOnce) {
    if (m_tooltip) m_tooltip->Stop(clearShownOnce);
}

// The test narrows step by step: the mouse rectangle, then whether the area alone is enough, then
// the pixel of the highlight bitmap, whatever the present state. missingBitmap lets the caller
// tell a button that cannot be tested from a plain miss, which would disarm it.
bool CButton::Hits(long a, long b, bool& missingBitmap) {
    missingBitmap = false;
    if (!m_mouseArea.IsPntInRect(a, b)) return false;
    if (!(m_flags & CNTRL_HASBITMAP) || (m_flags & CNTRL_BTNTRANSCLICK)) return true;
    const BitmapClip* highlight = m_stateBitmap[2];
    if (!highlight && m_clicksWithoutBitmap) return true;
    if (!highlight) {
        Logger().Error("Warning no valid pointer exiting with FALSE");
        missingBitmap = true;
        return false;
    }
    // The point is turned into bitmap coordinates: a of 130 with GetX() 100 and m_bitmapX 4 gives
    // px 26. The mouse area may be larger than the bitmap, so 26 on a bitmap 24 wide is a miss and
    // no pixel is read.
    const long px = a - GetX() - m_bitmapX;
    const long py = b - GetY() - m_bitmapY;
    if (px < 0 || py < 0 || px >= highlight->GetWidth() || py >= highlight->GetHeight()) return false;
    Rgba colour(0, 0, 0, 0);
    if (highlight->GetPixel(static_cast<int>(px), static_cast<int>(py), colour) && colour.alpha != 0) return true;
    // The point is inside the mouse rectangle but on a clear or unreadable pixel, so the
    // mouse-over mark is taken off; the earlier misses leave it alone.
    m_mouseOver = 0;
    return false;
}

// Its hot key presses the button; so do Space and Return while it has the
// focus.
bool CButton::IsFocusKey(const KeyboardEvent& event) const {
    if (!HasFocus()) return false;
    if (event.IsSpacePress()) return true;
    return event.IsSpecial() && (event.GetSpecialKey() == XKEY_SPACE || event.GetSpecialKey() == XKEY_ENTER);
}

bool CButton::AcceptsFocus() { return (m_state == XGUI_RELEASED || m_state == XGUI_HIGHLIGHT) && IsVisible(); }

bool CButton::GetFocusArea(CRect& area) {
    area.Set(m_x, m_y, m_x + m_width, m_y + m_height);
    return m_width > 0 && m_height > 0;
}

// m_pressState is 0 while nothing is armed, 1 once the pointer has been over the button unheld,
// and 2 while a key holds it. A mouse click therefore takes three messages: unheld over the button
// (0 to 1, highlighted), held (pressed), unheld again (clicked). A pointer that comes in with its
// button already down finds 0 and presses nothing.
MSG_HANDLER_RESPONSE CButton::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    CControlBase::GuiMsgHandler(msg, a, b, c, data);
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;

    if (msg == GUIMSG_KEY) {
        const auto* event = reinterpret_cast<const KeyboardEvent*>(c);
        if (!event) return MSG_NOT_HANDLED;
        const bool hot = IsHotKey(*event);
        if (!hot && !IsFocusKey(*event)) return MSG_NOT_HANDLED;
        if (event->GetState() == KeyboardEvent::STATE_PRESSED) {
            // Space comes as its blank and may come as its key too.
            if (!hot && m_pressState == 2) return MSG_HANDLED;
            SetState(XGUI_PRESSED);
            m_pressState = 2;
            Notify(GUIMSG_PRESSED);
            return MSG_HANDLED;
        }
        // A release counts when this button also took the press. The state is set before the
        // notice, so a receiver that disables the button keeps its change. m_pressState is written
        // after the notice, so the button must still exist when Notify returns.
        if (event->GetState() == KeyboardEvent::STATE_RELEASED && m_pressState == 2) {
            PublishRelease();
            SetState(XGUI_RELEASED);
            Notify(GUIMSG_CLICKED);
            m_pressState = 0;
            return MSG_HANDLED;
        }
        return MSG_NOT_HANDLED;
    }
    if (msg != GUIMSG_MOUSE) return MSG_NOT_HANDLED;

    const bool held = c == 1;
    MSG_HANDLER_RESPONSE answer = MSG_NOT_HANDLED;
    long next = m_state;
    bool missingBitmap = false;
    const bool hit = Hits(a, b, missingBitmap);
    if (missingBitmap) return MSG_NOT_HANDLED;

    if (!hit) {
        // While a key holds the button, a pointer elsewhere must not release it.
        if (m_pressState != 2) {
            if (m_state == XGUI_PRESSED) {
                // Dragging out while held shows the highlight but leaves m_pressState at 1, so
                // dragging back in presses again and sends GUIMSG_PRESSED once more.
                next = XGUI_HIGHLIGHT;
                Invalidate();
            }
            if (held) {
                if (m_state == XGUI_HIGHLIGHT && m_pressState == 0) {
                    Notify(GUIMSG_HIGHLIGHTENDED);
                    next = XGUI_RELEASED;
                    StopTooltip(true);
                }
            } else {
                if (m_state == XGUI_HIGHLIGHT) {
                    Notify(GUIMSG_HIGHLIGHTENDED);
                    StopTooltip(true);
                }
                // Letting go outside cancels the press: the button is disarmed and no click is
                // sent.
                m_pressState = 0;
                next = XGUI_RELEASED;
            }
            if (next != m_state) Invalidate();
        }
    } else {
        if (m_state != XGUI_PRESSED && !held) {
            next = XGUI_HIGHLIGHT;
            if (m_state == XGUI_RELEASED) {
                Notify(GUIMSG_HIGHLIGHTED);
                if (m_tooltip) {
                    m_tooltip->Stop(false);
                    m_tooltip->Start();
                }
            }
            if (m_state != XGUI_HIGHLIGHT) Invalidate();
            answer = MSG_HANDLED;
        }
        if (m_state == XGUI_PRESSED && held) answer = MSG_HANDLED;
        if (m_pressState == 0 && !held) {
            m_pressState = 1;  // armed: a press may start here now
        } else if (m_pressState == 1 && !held && m_state == XGUI_PRESSED) {
            // The pointer is still over the button, so it goes back to highlighted, and
            // m_pressState stays 1 so that the next press can follow at once. The release message
            // is handed over before the owner hears of the click.
            next = XGUI_HIGHLIGHT;
            PublishRelease();
            Notify(GUIMSG_CLICKED);
            answer = MSG_HANDLED;
            // A notice delivered at once may have disabled or hidden the button.
            if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) next = m_state;
            // The double click comes in addition to GUIMSG_CLICKED and does not move m_lastClick.
            // With a click recorded at 1000 ms, one at 1200 is a double click (200 < 300), and one
            // at 1350 is recorded as a new first click (350), since it is still measured from
            // 1000.
            if (m_lastClick.Elapsed() < kDoubleClickMs) {
                Notify(GUIMSG_DOUBLECLICK);
            } else {
                m_lastClick = Tick();
            }
            Invalidate();
        } else if (m_pressState == 1 && held && m_state != XGUI_PRESSED) {
            next = XGUI_PRESSED;
            Notify(GUIMSG_PRESSED);
            answer = MSG_HANDLED;
            Invalidate();
            StopTooltip(false);
        }
    }

    // In a window that is not active the highlight is withdrawn unless HighLightIfInactive permits
    // it. The branches above may have sent GUIMSG_HIGHLIGHTED already, so its counterpart is sent
    // here.
    if (m_parentWindow && !m_parentWindow->IsActivated() && next == XGUI_HIGHLIGHT && !HighLightIfInactive()) {
        next = XGUI_RELEASED;
        Notify(GUIMSG_HIGHLIGHTENDED);
        StopTooltip(true);
    }
    SetState(next);
    return answer;
}

// A command sends just the notice: it changes neither the state nor m_pressState, and "release"
// publishes no release message. Other words are ignored.
void CButton::OnGuiCommandMsg(std::string command, const std::list<std::string>&) {
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return;
    if (command == "press") {
        Notify(GUIMSG_PRESSED);
    } else if (command == "release") {
        Notify(GUIMSG_CLICKED);
    } else if (command == "highlight") {
        Notify(GUIMSG_HIGHLIGHTED);
    } else if (command == "nohighlight") {
        Notify(GUIMSG_HIGHLIGHTENDED);
    }
}

// A second call reuses the same tooltip object, so pointers from GetTooltip stay valid.
long CButton::SetTooltip(long id, const char* text, long x, long y, long w, long h, long flags) {
    if (!m_tooltip) {
        m_tooltip.reset(new (std::nothrow) CTooltip);
        if (!m_tooltip) return Logger().Error("CButton::SetTooltip: Out of memory.");
    }
    m_tooltip->Create(id, text, x, y, w, h, flags);
    m_tooltip->SetButtonParent(this);
    return 1;
}

void CButton::SetTooltipText(const char* text) {
    if (m_tooltip) m_tooltip->SetText(text);
}

void CButton::SetTooltipMessage(std::string text) {
    if (m_tooltip) m_tooltip->SetText(text);
}

void CButton::SetTooltipPosition(long x, long y) {
    if (m_tooltip) m_tooltip->SetPos(x, y);
}

void CButton::ShowTooltip(std::string text, long timeout) {
    if (m_tooltip) m_tooltip->Show(text, timeout);
}

void CButton::HideTooltip() { StopTooltip(true); }

void CButton::EnableToolTip(bool on) {
    if (m_tooltip) m_tooltip->Enable(on);
}

int CButton::IsTooltipVisible() { return m_tooltip && m_tooltip->IsVisable() ? 1 : 0; }
