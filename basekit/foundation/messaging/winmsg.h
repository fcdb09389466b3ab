#pragma once
// Handlers of the main window's messages. A handler registers for message
// numbers; the frame's window procedure hands each message to every handler
// registered for it. The devices and the frame both build on this, on the
// main thread.
#include "platform/wintypes.h"
#include "basekit/export.h"

// Base of every window-message handler. The destructor removes every
// registration of the handler.
class BASEKIT_API CWinMsg {
public:
    CWinMsg() = default;
    CWinMsg(const CWinMsg&) = delete;
    CWinMsg& operator=(const CWinMsg&) = delete;
    virtual long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
    virtual ~CWinMsg();
};

// 1 when the handler is registered for message (also when it already was).
BASEKIT_API long RegisterWinMsg(CWinMsg* handler, unsigned long message);
BASEKIT_API void UnRegisterWinMsg(CWinMsg* handler, unsigned long message);
BASEKIT_API void UnRegisterWinMsgAll(CWinMsg* handler);

// Hands a message to every handler registered for it, in the order they
// registered; result is the first nonzero answer. false when no handler
// took it. Handlers may register and unregister while it runs.
BASEKIT_API bool DispatchWinMsg(HWND window, unsigned message, WPARAM wParam, LPARAM lParam, long& result);
// Drops every registration (the frame's exit).
BASEKIT_API void ClearWinMsgRegistrations();
