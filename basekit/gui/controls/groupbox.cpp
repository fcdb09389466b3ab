#include "basekit/gui/controls/groupbox.h"

#include <algorithm>

#include "basekit/gui/controls/radiobutton.h"

CGroupbox::~CGroupbox() = default;

long CGroupbox::Create(long id, const char* text, long x, long y, long width, long height, long flags) {
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    SetBitmapCoords(0, 0);
    CControlBase::SetText(std::string(text ? text : ""));
    SetMouseAreaXYWH(x, y, width, height);
    m_pressState = 0;
    return 1;
}

long CGroupbox::Add(CRadiobutton* radio) {
    if (!radio) return 0;
    if (m_parentWindow) radio->SetParent(m_parentId, m_parentWindow, this);
    radio->SetPos(m_x + radio->GetX(), m_y + radio->GetY());
    m_members.push_back(radio);
    if (m_members.size() == 1) radio->SetState(XGUI_CHECKED);
    return 1;
}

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
    const std::vector<CRadiobutton*> members = m_members;
    if (msg == GUIMSG_KEY || msg == GUIMSG_MOUSE) {
        for (CRadiobutton* radio : members) {
            if (radio->GuiMsgHandler(msg, a, b, c, nullptr) == MSG_HANDLED) return MSG_HANDLED;
        }
        return MSG_NOT_HANDLED;
    }
    if (msg == kGroupMemberChecked) {
        for (CRadiobutton* radio : members) {
            if (radio->GetID() != b) radio->GuiMsgHandler(GUIMSG_UNCHECKED, 0, 0, 0, nullptr);
        }
    }
    return MSG_NOT_HANDLED;
}
