#pragma once
// One end of the application-server channel. It talks through its current
// transport: the embedded socket transport, or a loop-back transport to an
// in-process peer (RegisterLoopBack). A server end serving requests that
// arrive through the loop-back overrides LoopBackCallBack.
#include "wirekit/appservercomtransport.h"

class AppServerComm {
public:
    AppServerComm();
    // A copy is a new, empty channel: nothing is copied.
    AppServerComm(const AppServerComm& other);
    AppServerComm& operator=(const AppServerComm& other);
    virtual ~AppServerComm();

    // Called on the peer of a loop-back transport whenever the other end
    // receives: the peer's chance to read what was sent to it and answer.
    virtual bool LoopBackCallBack() { return true; }

    bool Exit();
    // With a peer, the channel talks to that in-process peer from now on;
    // with null, it returns to the socket transport.
    bool RegisterLoopBack(AppServerComm* peer);

protected:
    bool m_bRuntimeInfo = false;
    AppServerCommTransportBase* m_pTransport;
    AppServerCommTransportSocket m_transportSocket;

private:
    // A loop-back transport hands its bytes to the peer's current transport.
    friend class AppServerCommTransportLoopBack;
};
