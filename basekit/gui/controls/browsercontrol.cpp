/*
 * Connects an off-screen browser to the control system in both directions. GUI messages enter
 * through GuiMsgHandler, update the control's state and go on to the browser as window messages by
 * way of ToBrowser. Events come back through listeners in m_events: paints invalidate the control,
 * cursor names are applied, and page events are checked against a subscription that may post a
 * message. Create must register the paint and cursor listeners before it starts the browser. Input
 * handling depends on m_state, m_pressState, m_activated and m_buttonDown together.
 */
#include "basekit/gui/controls/browsercontrol.h"

#include "basekit/device/keyboard.h"
#include "basekit/resources/charconvert.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/render.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr uint32_t kRepaintInterval = 33;  // ms between two invalidations by paints

// A window position: y in the high half, x in the low half, each cut to 16 bits.
LPARAM PackPosition(long x, long y) {
    // The masks keep a negative coordinate from spilling into the other half: x -1 and y 20 give
    // 0x0014FFFF.
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// The wheel delta in the high half; no sign extension.
WPARAM WheelParam(long amount) {
    // One wheel step is 120 units. An amount of 1 gives 0x00780000, and -1 gives 0xFF880000.
    return static_cast<WPARAM>((static_cast<uint32_t>(amount * 120) & 0xFFFFu) << 16);
}

} // namespace

BrowserControl::BrowserControl() = default;

BrowserControl::~BrowserControl() {
    // The browser closes before its listeners go with the event manager.
    m_handler.Reset();
}

long BrowserControl::Create(long id, const std::string& url, long x, long y, long width, long height,
                            unsigned long flags, CWindowBase*) {
    flags |= CNTRL_TABSTOP;
    // The bitmap flag goes to the control base only; the log line and the transparency test below
    // use flags without it.
    if (!CControlBase::Create(id, x, y, width, height, static_cast<long>(flags | CNTRL_HASBITMAP))) return 0;
    SetBitmapCoords(0, 0);
    SetMouseAreaXYWH(x, y, width, height);
    SetState(XGUI_RELEASED);
    m_log.Debug("BrowserControl::Create Start. x%ld y%ld w%ld h%ld f %lul", x, y, width, height, flags);

    m_events.painted.Add(new browser::ClassListener<BrowserControl, void, Bitmap*>(this, &BrowserControl::OnRender));
    m_events.cursorChanged.Add(new browser::ClassListener<BrowserControl, void, const std::string&>(
        this, &BrowserControl::OnCursorChanged));

    if (!m_handler.Create(&m_events, static_cast<int>(width), static_cast<int>(height),
                          (flags & CNTRL_BC_TRANSPARENT) != 0))
        return 0;
    // When the start fails the handler is kept, so the control still has its bitmap to draw.
    return m_handler->CreateBrowser(url) ? 1 : 0;
}

bool BrowserControl::NavigateTo(const std::string& url) { return m_handler && m_handler->NavigateTo(url); }

void BrowserControl::Draw(long x, long y) {
    if (m_state == XGUI_HIDDEN) return;
    // The base draws first, so the page lies on top of it.
    CControlBase::Draw(x, y);
    if (m_handler) DrawBitmap(m_handler->GetBitmap(), x, y);
}

long BrowserControl::ToBrowser(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_handler) return 1;
    // GUI messages carry no window handle, so the renderer's window stands in for it.
    return m_handler->HandleWindowMessage(Render::Instance().GetWindow(), message, wParam, lParam);
}

long BrowserControl::WinMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_activated || !m_handler) return 1;
    return m_handler->HandleWindowMessage(window, message, wParam, lParam);
}

// A disabled or hidden control ignores everything, focus changes included. Focus messages are
// answered as not handled even though they change the state here.
MSG_HANDLER_RESPONSE BrowserControl::GuiMsgHandler(long msg, long a, long b, long c, void*) {
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;
    switch (msg) {
    case GUIMSG_WHEEL:
        if (!m_activated) return MSG_NOT_HANDLED;
        ToBrowser(WM_MOUSEWHEEL, WheelParam(a), 0);
        return MSG_HANDLED;
    case GUIMSG_MOUSE:
        return static_cast<MSG_HANDLER_RESPONSE>(OnMouse(a, b, c));
    case GUIMSG_FOCUS:
        // Gaining focus highlights and activates the control, which OnKey requires before it
        // forwards keys. Losing it releases the control and tells the parent, but only if it was
        // not released already.
        if (c == 1) {
            m_activated = true;
            if (m_state != XGUI_HIGHLIGHT) SetState(XGUI_HIGHLIGHT);
            if (m_parentWindow) SendGUIMessage(GUIMSG_FOCUS, m_parentId, m_id, 0, nullptr);
        } else if (m_state != XGUI_RELEASED) {
            SetState(XGUI_RELEASED);
            SendGUIMessage(GUIMSG_CLICKEDOUTSIDE, m_parentId, m_id, 0, nullptr);
            Invalidate();
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_KEY:
        return static_cast<MSG_HANDLER_RESPONSE>(OnKey(a, b, c));
    default:
        return MSG_NOT_HANDLED;
    }
}

// Sends the opposite of what the page last saw: a press if its button is up, a release if it is
// down. Callers therefore check m_buttonDown first, and m_lastButton must be set before a press so
// that the release names the same button. With m_lastButton 1 two calls send WM_LBUTTONDOWN and
// then WM_LBUTTONUP.
void BrowserControl::SendButton(LPARAM position) {
    const bool left = m_lastButton == 1;
    UINT message;
    if (m_buttonDown)
        message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
    else
        message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    ToBrowser(message, 0, position);
    m_buttonDown = !m_buttonDown;
}

// Works out the next state in newState and applies it once at the end, so the tests in between
// still see the old m_state unless a call made here changes it. The result is 0 inside the mouse
// area and 1 outside.
long BrowserControl::OnMouse(long x, long y, long buttons) {
    // Relative to the page's top left corner: with the area's left edge at 100 and no bitmap
    // offset, x 130 becomes 30.
    const LPARAM position = PackPosition(x - m_mouseArea.left - m_bitmapX, y - m_mouseArea.top - m_bitmapY);
    long newState = m_state;
    long result = 1;

    if (!m_mouseArea.IsPntInRect(x, y)) {
        ToBrowser(WM_MOUSELEAVE, 0, 0);
        // A press that began on the page and ends outside it still releases
        // the page's button.
        if (buttons == 0 && m_buttonDown) SendButton(position);
        if (m_pressState != 2) {
            // Dragging a press off the page drops back to highlighted but keeps the control
            // activated.
            if (m_state == XGUI_PRESSED) {
                newState = XGUI_HIGHLIGHT;
                m_activated = true;
            }
            if (buttons != 0) {
                // Leaving without a button resets m_pressState to 0 and keeps the highlight; a
                // button pressed outside after that releases the control. During a drag that began
                // on the page m_pressState is still 1, so the highlight stays.
                if (newState == XGUI_HIGHLIGHT && m_pressState == 0) newState = XGUI_RELEASED;
            } else if (newState == XGUI_HIGHLIGHT || newState == XGUI_RELEASED) {
                m_pressState = 0;
            }
        }
    } else {
        result = 0;
        if (m_state != XGUI_PRESSED) newState = XGUI_HIGHLIGHT;
        SendGUIMessage(GUIMSG_PRESSED, m_parentId, m_id, m_messagingTarget, nullptr);
        // The pointer must first be seen here with no button down. A button already held when it
        // enters leaves m_pressState at 0, so it does not count as a press on the page.
        if (m_pressState == 0 && buttons == 0) {
            m_pressState = 1;
        } else if (m_pressState == 1 && m_parentWindow) {
            if (buttons != 0) {
                newState = XGUI_PRESSED;
                SendGUIMessage(GUIMSG_PRESSED, m_parentId, m_id, m_messagingTarget, nullptr);
                m_parentWindow->SetFocus(this);
                SendGUIMessage(GUIMSG_FOCUS, m_parentId, m_id, 0, nullptr);
                ToBrowser(WM_SETFOCUS, 0, 0);
                // Messages keep coming while the button is held, and a drag can leave and return;
                // the page must get one press for all of them.
                if (!m_buttonDown) {
                    m_lastButton = buttons;
                    SendButton(position);
                }
            } else {
                // A click is reported on the release, and only if the control was still pressed.
                // After a release outside, the state is highlighted and no click follows.
                if (m_state == XGUI_PRESSED) {
                    newState = XGUI_HIGHLIGHT;
                    SendGUIMessage(GUIMSG_CLICKED, m_parentId, m_id, m_messagingTarget, nullptr);
                }
                if (m_buttonDown) SendButton(position);
            }
        }
    }

    if (newState != m_state) {
        SetState(newState);
        if (newState == XGUI_RELEASED) {
            SendGUIMessage(GUIMSG_CLICKEDOUTSIDE, m_parentId, m_id, 0, nullptr);
            // The page loses focus here, on a press elsewhere, rather than when the pointer merely
            // leaves.
            ToBrowser(WM_KILLFOCUS, 0, 0);
        } else if (newState == XGUI_PRESSED) {
            m_activated = true;
        }
        Invalidate();
    }
    // Sent last and in both cases, so the page sees a button change before the move to the same
    // position.
    ToBrowser(WM_MOUSEMOVE, 0, position);
    return result;
}

// The third argument is the address of a KeyboardEvent. Special keys go out as key-down or key-up
// messages, other keys as the converted character. The same address travels as lParam, so it does
// not hold the repeat count and scan code of a real window message. A press that gets through
// returns 0, everything else 1.
long BrowserControl::OnKey(long, long, long event) {
    const auto* key = reinterpret_cast<const KeyboardEvent*>(event);
    if (!key || m_state != XGUI_HIGHLIGHT || !m_activated) return 1;
    const bool pressed = key->GetState() == KeyboardEvent::STATE_PRESSED;
    if (key->IsSpecial()) {
        ToBrowser(pressed ? WM_KEYDOWN : WM_KEYUP, CKeyboard::GetVirtualKeycodeFromSpecialKey(key->GetSpecialKey()),
                  static_cast<LPARAM>(event));
    } else {
        int pos = 0;
        const int code = ConvertUTF8toUSC4Char(key->GetCharacter(), pos);
        // A negative code means the UTF-8 text gave no character, and nothing is sent.
        if (code >= 0)
            ToBrowser(WM_CHAR, static_cast<WPARAM>(CharacterConvert::Instance().Convert2Special(code)),
                      static_cast<LPARAM>(event));
    }
    if (!pressed) return 1;
    SendGUIMessage(GUIMSG_TEXTCHANGED, m_parentId, m_id, 0, nullptr);
    Invalidate();
    return 0;
}

void BrowserControl::OnRender(Bitmap*) {
    Tick now(true);
    // Limits redraws to about 30 a second. After a paint at 1000 ms the next limit is 1033, so
    // paints at 1010 and 1033 are passed over and one at 1034 invalidates again. Draw fetches the
    // handler's bitmap each time, so a skipped paint needs no copy here.
    if (now > m_nextRepaint) {
        m_nextRepaint = now + kRepaintInterval;
        Invalidate();
    }
}

void BrowserControl::OnCursorChanged(const std::string& name) { SetCursor(name); }

void BrowserControl::Post(const browser::Subscription& subscription) {
    // The message carries the subscribed name alone; the URL that matched is not passed on.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(subscription.message));
}

bool BrowserControl::OnBeforeBrowse(browser::RequestEventParams& params) {
    if (m_beforeBrowse.Matches(params.url, &params.postedData)) Post(m_beforeBrowse);
    // False lets the navigation continue, whether or not the patterns matched.
    return false;
}

void BrowserControl::OnLoadEnd(browser::LoadEventParams& params) {
    // Load events have no posted data, hence the null.
    if (m_loadEnd.Matches(params.frameUrl, nullptr)) Post(m_loadEnd);
}

void BrowserControl::OnResourceRedirect(browser::RequestEventParams& params) {
    if (m_redirect.Matches(params.url, nullptr)) Post(m_redirect);
}

void BrowserControl::SubscribeOnBeforeBrowse(const std::string& urlPrefix, const std::string& urlPart,
                                             const std::string& postedPart, const std::string& message) {
    // The listener reads this member when the event fires, so new patterns also apply to listeners
    // added by earlier calls.
    m_beforeBrowse = {urlPrefix, urlPart, postedPart, message};
    m_events.beforeBrowse.Add(new browser::ClassListener<BrowserControl, bool, browser::RequestEventParams&>(
        this, &BrowserControl::OnBeforeBrowse));
}

void BrowserControl::SubscribeOnLoadEnd(const std::string& urlPrefix, const std::string& urlPart,
                                        const std::string& message) {
    m_loadEnd = {urlPrefix, urlPart, std::string(), message};
    m_events.loadEnd.Add(new browser::ClassListener<BrowserControl, void, browser::LoadEventParams&>(
        this, &BrowserControl::OnLoadEnd));
}

void BrowserControl::SubscribeOnResourceRedirect(const std::string& urlPrefix, const std::string& urlPart,
                                                 const std::string& message) {
    // The posted pattern stays empty because redirects are matched on the new URL alone.
    m_redirect = {urlPrefix, urlPart, std::string(), message};
    m_events.resourceRedirect.Add(new browser::ClassListener<BrowserControl, void, browser::RequestEventParams&>(
        this, &BrowserControl::OnResourceRedirect));
}
