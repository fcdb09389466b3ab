#pragma once
// Controls and windows for the window-manager tests: a control that records
// the messages it receives and answers as told, and a window whose test
// hooks run inside its message handling.
#include <functional>
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/window.h"

struct ProbeMessage {
    long msg;
    long a;
    long b;
    long c;
    bool operator==(const ProbeMessage& o) const { return msg == o.msg && a == o.a && b == o.b && c == o.c; }
};

inline std::ostream& operator<<(std::ostream& out, const ProbeMessage& m) {
    return out << "{" << m.msg << ", " << m.a << ", " << m.b << ", " << m.c << "}";
}

class ProbeControl : public CControlBase {
public:
    // A control of the given size at (x, y) with its mouse area on it.
    ProbeControl(long id, long x, long y, long w, long h, long flags = 0) {
        Create(id, x, y, w, h, flags);
        SetMouseAreaXYWH(x, y, w, h);
    }
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override {
        received.push_back({msg, a, b, c});
        if (msg == GUIMSG_KEY && c) keys.push_back(*reinterpret_cast<const KeyboardEvent*>(c));
        if (onMessage) onMessage(msg);
        CControlBase::GuiMsgHandler(msg, a, b, c, data);
        if (msg == GUIMSG_MOUSE) return takeMouse && a >= 0 && m_mouseArea.IsPntInRect(a, b) ? MSG_HANDLED : MSG_NOT_HANDLED;
        if (msg == GUIMSG_KEY) return takeKeys ? MSG_HANDLED : MSG_NOT_HANDLED;
        return answer;
    }
    HitTestResponse HitTest(long x, long y) override {
        HitTestResponse r = CControlBase::HitTest(x, y);
        return r == HIT_CLIENT && dragHandle ? HIT_DRAGHANDLE : r;
    }
    void OnGuiCommandMsg(std::string command, const std::list<std::string>& args) override {
        commands.push_back(command);
        for (const std::string& arg : args) commands.push_back(arg);
    }
    // The messages of one number.
    std::vector<ProbeMessage> Of(long msg) const {
        std::vector<ProbeMessage> out;
        for (const ProbeMessage& m : received) {
            if (m.msg == msg) out.push_back(m);
        }
        return out;
    }
    using CControlBase::SendGUIMessage;

    std::vector<ProbeMessage> received;
    std::vector<KeyboardEvent> keys;
    std::vector<std::string> commands;
    std::function<void(long)> onMessage;
    bool takeMouse = false;
    bool takeKeys = false;
    bool dragHandle = false;
    MSG_HANDLER_RESPONSE answer = MSG_NOT_HANDLED;
};

// A window created at once with its resource id.
class ProbeWindow : public CWindow {
public:
    ProbeWindow(long id, long x, long y, long w, long h, long flags = 0) {
        Create("", id, x, y, w, h, flags);
        SetResID("WIN" + std::to_string(id));
    }
};
