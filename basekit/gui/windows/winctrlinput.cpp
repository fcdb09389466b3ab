// CWinCtrl: the per-frame input step: the mouse state to the windows front
// to back with cursors, activation and the wheel, dragging windows by their
// handles, and the keyboard's events to the active window.
#include <string>

#include "basekit/device/keyboard.h"
#include "basekit/device/mouse.h"
#include "basekit/device/mousebase.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/render.h"

namespace {

bool IsArrow(const std::string& name) { return xStricmp(name.c_str(), CMouse::CURSOR_ARROW) == 0; }

bool IsSpace(const KeyboardEvent& event) { return event.IsSpecial() && event.GetSpecialKey() == XKEY_SPACE; }

// Special keys other than these reach every window that is offered keys
// and never count as taken.
bool IsPassedOn(const KeyboardEvent& event) {
    if (!event.IsSpecial()) return false;
    switch (event.GetSpecialKey()) {
    case XKEY_BSPACE:
    case XKEY_TAB:
    case XKEY_ENTER:
    case XKEY_HOME:
    case XKEY_END: return false;
    default: return true;
    }
}

} // namespace

long CWinCtrl::GuiMsgHandler() {
    if (m_entries.empty() || !glb || !glb->mouse) return 0;
    ++m_inputDepth;
    if (glb->mouse->IsDirty()) HandleMouse();
    HandleKeyboard();
    DispatchGUIMessages();
    // Queued key notices point at this frame's events: they live until the
    // queue is delivered.
    if (--m_inputDepth == 0 && m_queue.empty()) m_keyEvents.clear();
    return 1;
}

void CWinCtrl::HandleMouse() {
    CMouseBase* mouse = glb->mouse;
    long x = 0, y = 0, wheel = 0;
    signed char buttons = 0;
    mouse->GetState(&x, &y, &buttons, &wheel);

    // A button takes a press only where the pointer rested before it. A
    // press that comes with no rest at its place before it (the pointer
    // stood there as the window under it appeared, or moved and pressed
    // within one frame) is shown as a rest there first, so that no first
    // click is lost.
    if (buttons != 0 && m_lastButtons == 0 && !m_dragWindow) OfferMouse(x, y, 0, nullptr);
    m_lastButtons = buttons;

    std::string cursor = CMouse::CURSOR_ARROW;
    const bool taken = OfferMouse(x, y, buttons, &cursor);

    if (m_dragWindow) {
        mouse->SetCursor(CMouse::CURSOR_SIZEALL);
    } else {
        if (wheel != 0 && m_lastClicked) m_lastClicked->GuiMsgHandler(GUIMSG_WHEEL, wheel, 0, 0, nullptr);
        mouse->SetCursor(cursor);
        if (buttons != 0 && !taken) SendActivation(nullptr, 0);
    }
    mouse->Clean();
}

bool CWinCtrl::OfferMouse(long x, long y, signed char buttons, std::string* cursor) {
    int passed = 0;
    CWindowBase* modal = GetTopmostModalWindow();
    const EntryList entries = Snapshot();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->removed) continue;
        CWindowBase* window = entries[i]->window;
        if (window->IsHidden()) {
            ++passed;
            continue;
        }
        if (HandleDragging(window, x, y, buttons)) return false;
        const MSG_HANDLER_RESPONSE r = window->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr);
        if (entries[i]->removed) continue;
        if (r != MSG_HANDLED && window != modal) {
            if (cursor) {
                std::string name = CMouse::CURSOR_ARROW;
                window->GetCurrentCursor(static_cast<int>(x), static_cast<int>(y), name);
                if (!IsArrow(name) && IsArrow(*cursor)) *cursor = name;
            }
            ++passed;
            continue;
        }
        // The window took the state, or it is modal and takes every state.
        if (cursor && (!modal || window == modal)) {
            window->GetCurrentCursor(static_cast<int>(x), static_cast<int>(y), *cursor);
        }
        if (buttons != 0 && !(GuiFlags(window->GetFlags()) & XWIN_ISSTATIC) && passed == 0) {
            window->GuiMsgHandler(GUIMSG_ACTIVATE, window->GetID(), 0, 1, nullptr);
        }
        if (buttons == 1 && !entries[i]->removed) m_lastClicked = window;
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (!entries[j]->removed && !entries[j]->window->IsHidden()) {
                entries[j]->window->GuiMsgHandler(GUIMSG_MOUSE, -1, -1, 0, nullptr);
            }
        }
        return true;
    }
    return false;
}

int CWinCtrl::HandleDragging(CWindowBase* window, long x, long y, signed char buttons) {
    if (m_dragWindow) {
        if ((m_dragButtons & 1) && !(buttons & 1)) {
            m_dragWindow = nullptr;
            m_dragButtons = 0;
        } else if (!IsValidWindow(m_dragWindow) || m_dragWindow->IsHidden()) {
            m_dragWindow = nullptr;
        }
    }
    if (m_dragWindow) {
        const long dx = x - m_dragX;
        const long dy = y - m_dragY;
        CRect area;
        m_dragWindow->GetDragArea(area);
        if (area.IsEmpty()) {
            const Render& render = Render::Instance();
            area.Set(0, 0, render.GetActiveWidth(), render.GetActiveHeight());
        }
        // Limited by the area's size, not its right and bottom edges.
        long newX = std::min(m_dragWindow->GetX() + dx, area.Width() - m_dragWindow->GetWidth());
        newX = std::max(newX, static_cast<long>(area.left));
        long newY = std::min(m_dragWindow->GetY() + dy, area.Height() - m_dragWindow->GetHeight());
        newY = std::max(newY, static_cast<long>(area.top));
        m_dragWindow->SetPos(newX, newY);
        m_dragX = x;
        m_dragY = y;
        m_dragButtons = buttons;
    }
    if (!(m_dragButtons & 1) && (buttons & 1) && !m_dragWindow && window) {
        HitTestResponse r = window->HitTest(x, y);
        CWindowBase* modal = GetTopmostModalWindow();
        if (modal && modal != window) r = HIT_NONE;
        if (r == HIT_DRAGHANDLE) {
            m_dragX = x;
            m_dragY = y;
            m_dragButtons = buttons;
            m_dragWindow = window;
            m_lastClicked = window;
            SendGUIMessage(GUIMSG_CLICKED, window, 0, 0, nullptr);
        }
    }
    return m_dragWindow ? 1 : 0;
}

void CWinCtrl::HandleKeyboard() {
    CKeyboardBase* keyboard = glb->keyboard;
    if (!keyboard) return;
    bool lastTaken = false;
    KeyboardEvent heldBack;
    bool holding = false;
    for (;;) {
        KeyboardEvent next;
        if (holding) {
            next = heldBack;
            holding = false;
        } else {
            if (!keyboard->GetNextEvent(next)) break;
            // SPACE waits behind the event after it (its character), so that
            // a window that takes the character keeps the key too.
            KeyboardEvent other;
            if (IsSpace(next) && keyboard->GetNextEvent(other)) {
                heldBack = next;
                holding = true;
                next = other;
            }
        }
        m_keyEvents.push_back(next);
        KeyboardEvent* event = &m_keyEvents.back();
        bool taken = false;
        if (IsSpace(*event) && lastTaken) {
            lastTaken = false;
        } else {
            const bool outer = m_dispatchingKey;  // a frame run from a key's handler
            m_dispatchingKey = true;
            taken = DispatchKeyEvent(event);
            m_dispatchingKey = outer;
        }
        lastTaken = taken;
        keyboard->NotifyEventListeners(*event, taken);
    }
}

bool CWinCtrl::DispatchKeyEvent(KeyboardEvent* event) {
    CWindowBase* target = GetActiveWindow();
    if (!target && m_frontEntry) target = m_frontEntry->window;
    if (!target) return false;
    const bool passedOn = IsPassedOn(*event);
    const long c = reinterpret_cast<long>(event);
    if (!target->IsHidden()) {
        const bool hadFocus = target->GetFocus() != nullptr;
        const MSG_HANDLER_RESPONSE r = target->GuiMsgHandler(GUIMSG_KEY, 0, 0, c, nullptr);
        // A Tab that gave the window its first focus was taken too.
        const bool holdsFocus = hadFocus || target->GetFocus() != nullptr;
        if (!passedOn && (r == MSG_HANDLED || target->IsModal() || holdsFocus)) return true;
    }
    for (const EntryPtr& entry : Snapshot()) {
        CWindowBase* window = entry->window;
        if (entry->removed || window == target || window->IsHidden()) continue;
        if (!(GuiFlags(window->GetFlags()) & XWIN_HIGHLIGHTIFINACTIVE)) continue;
        const MSG_HANDLER_RESPONSE r = window->GuiMsgHandler(GUIMSG_KEY, 0, 0, c, nullptr);
        if (!passedOn && r == MSG_HANDLED) return true;
    }
    return false;
}
