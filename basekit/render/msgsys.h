#pragma once
// Synchronous numbered internal messages between handlers. A handler
// registers for a message with a priority; SendMsg calls every handler of
// the message at once, highest priority first, equal priorities in the
// order of registration. Message 2 is the draw message of the renderer.

#include "basekit/export.h"

class BASEKIT_API CMsgSys {
public:
    CMsgSys();
    CMsgSys(const CMsgSys&) = delete;
    CMsgSys& operator=(const CMsgSys&) = delete;
    virtual long MsgHandler(unsigned long message, long a, long b);
    // Removes every registration of this handler.
    virtual ~CMsgSys();
    void UnregisterAllMsgs();

private:
    friend BASEKIT_API int RegisterMsg(CMsgSys* handler, long message, long priority);
    bool m_registered = false;
};

// The draw message: draw what meets the dirty region.
constexpr long MSG_DRAW = 2;

// Nonzero on success; a registration that exists already counts as success.
BASEKIT_API int RegisterMsg(CMsgSys* handler, long message, long priority);
// Calls the handlers of the message; 1 when at least one was called. A
// handler registered during the send is not called by it; one removed or
// destroyed during it is not called any more.
BASEKIT_API int SendMsg(long message, long a, long b);
