/*
 * Moves, draws and routes messages for a set of radio buttons through one frame. The shared state
 * is m_members, borrowed pointers in the order of adding, which is also the order of drawing, of
 * message routing and of the arrow keys. Which member is checked is not stored here: it is read
 * from the members' own states each time.
 */
#include "basekit/gui/controls/groupbox.h"

#include <algorithm>

#include "basekit/device/keyboardevent.h"
#include "basekit/gui/controls/radiobutton.h"
#include "basekit/gui/windows/windowbase.h"

CGroupbox::~CGroupbox() = default;

long CGroupbox::Create(long id, const char* text, long x, long y, long width, long height, long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    SetBitmapCoords(0, 0);
    // A std::string must not be built from a null pointer, so null text becomes an empty caption.
    CControlBase::SetText(std::string(text ? text : ""));
    SetMouseAreaXYWH(x, y, width, height);
    m_pressState = 0;
    return 1;
}

// Turns the button's relative position into the group's coordinates: with the group at (100, 50),
// a button at (10, 20) moves to (110, 70). The group therefore needs its place first, and adding a
// button twice would shift it twice. Without a window yet, the parent is handed on later by
// SetParent.
long CGroupbox::Add(CRadiobutton* radio) {
    if (!radio) return 0;
    if (m_parentWindow) radio->SetParent(m_parentId, m_parentWindow, this);
    radio->SetPos(m_x + radio->GetX(), m_y + radio->GetY());
    m_members.push_back(radio);
    if (m_members.size() == 1) radio->SetState(XGUI_CHECKED);
    return 1;
}

// Drops only the pointer: the button keeps its moved position and its state, and no other member
// is checked in its place.
long CGroupbox::Remove(CRadiobutton* radio) {
    auto it = std::find(m_members.begin(), m_members.end(), radio);
    if (it == m_members.end()) return 0;
    m_members.erase(it);
    return 1;
}

CRadiobutton* CGroupbox::Get(long id) {
    for (CRadiobutton* radio : m_members) {
        if (radio->GetID() == id) return radio;
    }
    return nullptr;
}

CRadiobutton* CGroupbox::Clone(long id) {
    CRadiobutton* radio = Get(id);
    return radio ? static_cast<CRadiobutton*>(radio->Clone()) : nullptr;
}

long CGroupbox::GetSelected() {
    for (CRadiobutton* radio : m_members) {
        if (radio->GetState() == XGUI_CHECKED) return radio->GetID();
    }
    return -1;
}

// An id that no member has still unchecks them all.
long CGroupbox::SetSelected(long id) {
    bool found = false;
    // Members may be removed by what the notices start: walk a copy.
    for (CRadiobutton* radio : std::vector<CRadiobutton*>(m_members)) {
        if (radio->GetID() == id) {
            found = true;
            radio->SetState(XGUI_CHECKED);
        } else {
            radio->SetState(XGUI_UNCHECKED);
        }
    }
    return found ? 1 : 0;
}

long CGroupbox::SetParent(long id, CWindowBase* window) {
    CControlBase::SetParent(id, window);
    for (CRadiobutton* radio : m_members) radio->SetParent(id, window, this);
    return 1;
}

long CGroupbox::SetState(long state) {
    for (CRadiobutton* radio : std::vector<CRadiobutton*>(m_members)) radio->SetState(state);
    return CControlBase::SetState(state);
}

long CGroupbox::SetPos(long x, long y) {
    // The distance must be taken before the base class stores the new place. Moving the group from
    // x 100 to 130 gives dx 30, so a member at 110 goes to 140.
    const long dx = x - m_x;
    const long dy = y - m_y;
    CControlBase::SetPos(x, y);
    for (CRadiobutton* radio : m_members) radio->SetPos(radio->GetX() + dx, radio->GetY() + dy);
    SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
    return 1;
}

void CGroupbox::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_flags & CNTRL_HASBITMAP) {
        switch (m_state) {
        case XGUI_PRESSED: DrawBitmap(m_stateBitmap[STATE_PRESSED_INDEX], x, y); break;
        case XGUI_RELEASED: DrawBitmap(m_stateBitmap[STATE_RELEASED_INDEX], x, y); break;
        case XGUI_HIGHLIGHT: DrawBitmap(m_stateBitmap[STATE_HIGHLIGHT_INDEX], x, y); break;
        case XGUI_DISABLED: DrawBitmap(m_stateBitmap[STATE_DISABLED_INDEX], x, y); break;
        default: break;
        }
    }
    for (CRadiobutton* radio : m_members) radio->Draw(x, y);
}

void CGroupbox::Invalidate() {
    for (CRadiobutton* radio : m_members) radio->Invalidate();
}

MSG_HANDLER_RESPONSE CGroupbox::GuiMsgHandler(long msg, long a, long b, long c, void*) {
    if (m_state == XGUI_DISABLED) return MSG_NOT_HANDLED;
    // A copy, because a member's handler may lead to a change of m_members during the walk.
    const std::vector<CRadiobutton*> members = m_members;
    if (msg == GUIMSG_KEY || msg == GUIMSG_MOUSE) {
        for (CRadiobutton* radio : members) {
            if (radio->GuiMsgHandler(msg, a, b, c, nullptr) == MSG_HANDLED) return MSG_HANDLED;
        }
        // The group's own keys come last, after each member has declined the event; c carries the
        // event's pointer.
        if (msg == GUIMSG_KEY && HasFocus()) return OnFocusedKey(reinterpret_cast<const KeyboardEvent*>(c));
        return MSG_NOT_HANDLED;
    }
    if (msg == kGroupMemberChecked) {
        // b is the id of the member that became checked. Members are compared by id, so one that
        // shares it is not unchecked.
        for (CRadiobutton* radio : members) {
            if (radio->GetID() != b) radio->GuiMsgHandler(GUIMSG_UNCHECKED, 0, 0, 0, nullptr);
        }
    }
    return MSG_NOT_HANDLED;
}

// ---- The keys of the focused group ----

bool CGroupbox::AcceptsFocus() {
    if (!(m_state & 2) || !IsVisible()) return false;
    // With no selectable member Current() would be null and the keys would have nothing to act on.
    for (CRadiobutton* radio : m_members) {
        if (radio->IsSelectable()) return true;
    }
    return false;
}

// The member the keys work on: the checked one when it can be picked, else
// the first that can.
CRadiobutton* CGroupbox::Current() const {
    // Only remembered, not returned at once, since a checked member may still follow in the list.
    CRadiobutton* first = nullptr;
    for (CRadiobutton* radio : m_members) {
        if (!radio->IsSelectable()) continue;
        if (radio->GetState() == XGUI_CHECKED) return radio;
        if (!first) first = radio;
    }
    return first;
}

bool CGroupbox::GetFocusArea(CRect& area) {
    CRadiobutton* radio = Current();
    return radio && radio->GetFocusArea(area);
}

// The arrow keys check the next member (Down, Right) or the previous one
// (Up, Left), around the ends and past members that cannot be picked;
// Space checks the current one.
MSG_HANDLER_RESPONSE CGroupbox::OnFocusedKey(const KeyboardEvent* event) {
    if (!event || event->GetState() != KeyboardEvent::STATE_PRESSED) return MSG_NOT_HANDLED;
    if (!event->IsSpecial() && !event->IsSpacePress()) return MSG_NOT_HANDLED;
    int step = 0;
    // Space may arrive as an ordinary character, so it is mapped to XKEY_SPACE to share the switch
    // with the arrows.
    switch (event->IsSpecial() ? event->GetSpecialKey() : XKEY_SPACE) {
    case XKEY_DOWN:
    case XKEY_RIGHT: step = 1; break;
    case XKEY_UP:
    case XKEY_LEFT: step = -1; break;
    case XKEY_SPACE: break;
    default: return MSG_NOT_HANDLED;
    }
    CRadiobutton* current = Current();
    if (!current) return MSG_NOT_HANDLED;
    CRadiobutton* target = current;
    // An arrow steps only from a checked member. If none is checked, the target stays the first
    // selectable one, so Down checks that one and does not skip past it.
    if (step != 0 && current->GetState() == XGUI_CHECKED) {
        const long count = static_cast<long>(m_members.size());
        const long at = static_cast<long>(std::find(m_members.begin(), m_members.end(), current) - m_members.begin());
        for (long i = 1; i < count; ++i) {
            // Adding count before the second % is needed because % keeps the sign in C++. With 3
            // members, at 0 and step -1, the first try is -1 % 3 = -1, then 2, the last member.
            CRadiobutton* radio = m_members[static_cast<size_t>(((at + step * i) % count + count) % count)];
            if (radio->IsSelectable()) {
                target = radio;
                break;
            }
        }
    }
    // The focus area follows Current(), so it is invalidated before the pick for the old member
    // and again afterwards for the new one.
    if (m_parentWindow) m_parentWindow->InvalidateFocusArea(this);
    if (target->GetState() != XGUI_CHECKED) target->Pick();
    if (m_parentWindow) m_parentWindow->InvalidateFocusArea(this);
    return MSG_HANDLED;
}
