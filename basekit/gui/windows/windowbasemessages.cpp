// CWindowBase: the GUI messages of the window manager (keys, mouse states,
// activation, enabling, paste, wheel, messages for one control), "Gui"
// commands, hit tests and cursors.
#include <algorithm>
#include <vector>

#include "basekit/device/keyboardevent.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"

namespace {

// Queued for the window's owner.
void Notify(CWindowBase* window, long message, long a) {
    if (glb && glb->winCtrl) glb->winCtrl->SendGUIMessage(message, window, a, 0, nullptr);
}

bool IsKey(const KeyboardEvent* event, SpecialKey key) { return event->IsSpecial() && event->GetSpecialKey() == key; }

} // namespace

MSG_HANDLER_RESPONSE CWindowBase::GuiMsgHandler(long msg, long a, long b, long c, void* d) {
    if (IsHidden()) return MSG_NOT_HANDLED;
    switch (msg) {
    case GUIMSG_KEY:
        return HandleKey(msg, a, b, c);
    case GUIMSG_MOUSE:
        return HandleMouse(a, b, c);
    case GUIMSG_ACTIVATE:
        HandleActivation(a, c);
        return MSG_NOT_HANDLED;
    case GUIMSG_ENABLE:
        if (a == m_id) {
            const std::vector<CControlBase*> controls = m_controls;
            const uint64_t generation = m_generation;
            for (CControlBase* control : controls) {
                if (StillListed(control, generation)) control->SetState(c == 1 ? XGUI_RELEASED : XGUI_DISABLED);
            }
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_PASTE:
        if (m_focus && d) {
            const uint32_t flags = GuiFlags(m_focus->GetFlags());
            if ((flags & CNTRL_TABSTOP) && !(flags & CNTRL_READONLY)) {
                m_focus->HandlePasteFromClipboard(static_cast<const char*>(d));
            }
        }
        return MSG_NOT_HANDLED;
    case GUIMSG_WHEEL:
        if (!m_focus) return MSG_NOT_HANDLED;
        return m_focus->GuiMsgHandler(GUIMSG_WHEEL, a, b, c, nullptr) == MSG_HANDLED ? MSG_HANDLED
                                                                                      : MSG_NOT_HANDLED;
    default:
        break;
    }
    if (m_staticControls) return MSG_NOT_HANDLED;
    // c names the control that is to receive the message.
    const std::vector<CControlBase*> controls = m_controls;
    const uint64_t generation = m_generation;
    for (CControlBase* control : controls) {
        if (!StillListed(control, generation)) continue;
        if (control->InternalMsgHandler(c, msg, a, b, c, nullptr) == MSG_HANDLED) return MSG_HANDLED;
    }
    return MSG_NOT_HANDLED;
}

MSG_HANDLER_RESPONSE CWindowBase::HandleKey(long msg, long a, long b, long c) {
    if (m_staticControls) return MSG_NOT_HANDLED;
    const auto* event = reinterpret_cast<const KeyboardEvent*>(c);
    if (!event) return MSG_NOT_HANDLED;

    if (event->IsPressOf(XKEY_TAB)) MoveFocusByTab(msg, a, b, c, event->Holds(KeyboardEvent::MOD_SHIFT));

    const uint32_t focusFlags = m_focus ? GuiFlags(m_focus->GetFlags()) : 0;
    if ((focusFlags & CNTRL_TABSTOP) && !IsKey(event, XKEY_ESC) &&
        (!IsKey(event, XKEY_ENTER) || (focusFlags & CNTRL_MULTILINE))) {
        return m_focus->GuiMsgHandler(msg, a, b, c, nullptr) == MSG_HANDLED ? MSG_HANDLED : MSG_NOT_HANDLED;
    }
    // The focused control first (an open list takes Return and Escape, a
    // focused button Return), then the others in their order.
    const std::vector<CControlBase*> controls = m_controls;
    const uint64_t generation = m_generation;
    CControlBase* focus = m_focus;
    if (focus && focus->GuiMsgHandler(msg, a, b, c, nullptr) == MSG_HANDLED) return MSG_HANDLED;
    for (CControlBase* control : controls) {
        if (control == focus || !StillListed(control, generation)) continue;
        if (control->GuiMsgHandler(msg, a, b, c, nullptr) == MSG_HANDLED) return MSG_HANDLED;
    }
    return MSG_NOT_HANDLED;
}

void CWindowBase::MoveFocusByTab(long msg, long a, long b, long c, bool backwards) {
    std::vector<CControlBase*> controls = m_controls;
    if (backwards) std::reverse(controls.begin(), controls.end());
    const uint64_t generation = m_generation;
    ShowFocusCues();
    CControlBase* first = nullptr;
    // Without a focus the walk starts before the first control (after the
    // last one for Shift+Tab).
    bool passed = m_focus == nullptr;
    for (CControlBase* control : controls) {
        if (!StillListed(control, generation)) continue;
        const bool can = control->AcceptsFocus();
        if (can && !first) first = control;
        if (passed && can) {
            control->GuiMsgHandler(msg, a, b, c, nullptr);
            SetFocus(control);
            return;
        }
        if (control == m_focus) passed = true;
    }
    if (!passed || !m_focus) return;
    m_focus->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 0, nullptr);
    InvalidateFocusArea(m_focus);
    m_focus = nullptr;
    if (first && StillListed(first, generation)) SetFocus(first);
}

MSG_HANDLER_RESPONSE CWindowBase::HandleMouse(long a, long b, long c) {
    const bool inside = m_windowRect.IsPntInRect(a, b) != 0;
    if (!inside) {
        if (c == 1) {
            Notify(this, GUIMSG_CLICKEDOUTSIDE, 0);
        } else if (m_mouseEntered) {
            m_mouseEntered = false;
            Notify(this, GUIMSG_LEAVE, 0);
        }
    }
    if (!m_staticControls) {
        // From the topmost control down; the ones below the taker hear that
        // the pointer is elsewhere.
        const std::vector<CControlBase*> controls = StackedControls();
        const uint64_t generation = m_generation;
        size_t i = controls.size();
        while (i > 0) {
            CControlBase* control = controls[--i];
            if (!StillListed(control, generation)) continue;
            if (control->GuiMsgHandler(GUIMSG_MOUSE, a - m_x, b - m_y, c, nullptr) == MSG_HANDLED) {
                while (i > 0) {
                    CControlBase* below = controls[--i];
                    if (StillListed(below, generation)) below->GuiMsgHandler(GUIMSG_MOUSE, -1, -1, 0, nullptr);
                }
                break;
            }
        }
    }
    if (!inside) return MSG_NOT_HANDLED;
    if (!m_mouseEntered) {
        Notify(this, GUIMSG_ENTER, 0);
        m_mouseEntered = true;
    }
    return MSG_HANDLED;
}

// Deactivated, the window keeps in mind which control had the focus; when
// it is activated again (the window over it has gone, or it is brought to
// the front), that control gets the focus back, or, when it has been
// disabled or hidden meanwhile, the first control that accepts the focus;
// while none does, it stays in mind for the next activation. A focus given
// while the window was not active (it was shown and given its field before
// it came to the front) stays.
void CWindowBase::HandleActivation(long a, long c) {
    if (a == m_id) {
        if (m_activated != c || (c != 0 && !m_focus && m_restoreFocus)) {
            CControlBase* had = m_focus;
            CControlBase* restore = m_restoreFocus;
            if (c == 0) {
                YieldFocus();
            } else if (!had && restore && HasCntrl(restore)) {
                const long state = restore->GetState();
                if (state == XGUI_DISABLED || state == XGUI_HIDDEN) restore = FirstFocusable();
                if (restore) {
                    SetFocus(restore);
                    restore->OnFocusGivenBack();
                }
            }
        }
        Notify(this, GUIMSG_ACTIVATE, c != 0 ? m_id : 0);
        m_activated = static_cast<int>(c);
    } else {
        m_activated = 0;
        Notify(this, GUIMSG_ACTIVATE, a);
    }
}

void CWindowBase::OnGuiMsg(const std::list<std::string>& arguments) {
    if (arguments.size() < 3) return;
    const std::string& resId = arguments.front();
    const std::list<std::string> rest(std::next(arguments.begin()), arguments.end());
    const std::vector<CControlBase*> controls = m_controls;
    const uint64_t generation = m_generation;
    for (size_t i = controls.size(); i > 0; --i) {
        CControlBase* control = controls[i - 1];
        if (StillListed(control, generation) && control->GetResID() == resId) control->OnGuiMsg(rest);
    }
}

bool CWindowBase::GetCurrentCursor(int x, int y, std::string& name) {
    const std::vector<CControlBase*> controls = m_controls;
    for (size_t i = controls.size(); i > 0; --i) {
        if (controls[i - 1]->GetCurrentCursor(static_cast<int>(x - m_x), static_cast<int>(y - m_y), name)) return true;
    }
    return false;
}

HitTestResponse CWindowBase::HitTest(long x, long y) {
    if (IsHidden() || !m_windowRect.IsPntInRect(x, y)) return HIT_NONE;
    for (size_t i = m_controls.size(); i > 0; --i) {
        HitTestResponse r = m_controls[i - 1]->HitTest(x - m_x, y - m_y);
        if (r != HIT_NONE) return r;
    }
    return HIT_CLIENT;
}
