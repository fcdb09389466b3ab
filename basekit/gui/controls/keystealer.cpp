/*
 * Claims a key message without looking at the key; other messages are left unhandled.
 */
#include "basekit/gui/controls/keystealer.h"

CKeyStealer::~CKeyStealer() = default;

MSG_HANDLER_RESPONSE CKeyStealer::GuiMsgHandler(long msg, long, long, long, void*) {
    if (msg == GUIMSG_KEY && m_state != XGUI_DISABLED && m_state != XGUI_HIDDEN) return MSG_HANDLED;
    return MSG_NOT_HANDLED;
}
