// CWinCtrl: GUI messages, delivered at once to a window's control or
// queued for the owners' callbacks, and the named message "Gui".
#include <iterator>

#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"

long CWinCtrl::SendGUIMessage(long message, CWindowBase* window, long a, long b, void* data) {
    if (!window) return 0;
    if (message == GUIMSG_PASTE) {
        // Pasting goes to the activated window.
        for (const EntryPtr& entry : Snapshot()) {
            if (entry->removed || !entry->window->IsActivated()) continue;
            entry->window->GuiMsgHandler(GUIMSG_PASTE, window->GetID(), a, b, data);
            return 1;
        }
    }
    if (message == GUIMSG_TOFRONT) ToFront(window);
    if (b != 0 && message != GUIMSG_KEY) {
        // For the control b of the window.
        if (IsValidWindow(window)) window->GuiMsgHandler(message, window->GetID(), a, b, data);
        return 1;
    }
    m_queue.emplace_back(message, window, a, b, data);
    return 0;
}

void CWinCtrl::DispatchGUIMessages() {
    while (!m_queue.empty()) {
        const GUIMessage message = m_queue.front();
        m_queue.pop_front();
        for (const EntryPtr& entry : m_entries) {
            if (entry->window != message.m_window || !entry->callback) continue;
            GUICallback callback = entry->callback;
            void* data = message.m_data ? message.m_data : entry->userData;
            // The callback may change the list: nothing of it is used after.
            callback(message.m_message, message.m_window->GetID(), message.m_a, message.m_b, data);
            break;
        }
    }
}

void CWinCtrl::OnGuiArguments(const msgcoord::Message::ArgumentList& arguments) {
    OnGuiMsg(std::list<std::string>(arguments.begin(), arguments.end()));
}

void CWinCtrl::OnGuiMsg(const std::list<std::string>& arguments) {
    if (arguments.empty()) return;
    const std::string& resId = arguments.front();
    const std::list<std::string> rest(std::next(arguments.begin()), arguments.end());
    for (const EntryPtr& entry : Snapshot()) {
        if (!entry->removed && entry->window->GetResID() == resId) entry->window->OnGuiMsg(rest);
    }
}
