/*
 * Switches a channel between its embedded socket transport and a heap-allocated loop-back to an
 * in-process peer. The current-transport pointer owns its target only for a loop-back, so the
 * transport's type decides whether a switch deletes it.
 */
#include "wirekit/appservercomm.h"

#include "basekit/foundation/log.h"

namespace {

const zr::log::Log& Logger() {
    static const zr::log::Log l("com.appservercom");
    return l;
}

} // namespace

AppServerComm::AppServerComm() : m_pTransport(&m_transportSocket) {}

// Copying the pointer would aim it at the other object's embedded socket, so the copy starts on
// its own.
AppServerComm::AppServerComm(const AppServerComm&) : AppServerComm() {}

AppServerComm& AppServerComm::operator=(const AppServerComm&) { return *this; }

AppServerComm::~AppServerComm() {
    if (!Exit()) Logger().Error("CAppServerComm::~CAppServerComm: Exit call failed.");
}

bool AppServerComm::Exit() {
    bool ok = true;
    // Returning to the socket transport first also ends and deletes a loop-back; the socket is
    // then exited on either outcome.
    if (!RegisterLoopBack(nullptr)) ok = Logger().Error("CAppServerComm::Exit: Failed to switch to default transport.");
    if (!m_transportSocket.Exit()) ok = Logger().Error("CAppServerComm::Exit: Failed to exit default transport object.");
    return ok;
}

bool AppServerComm::RegisterLoopBack(AppServerComm* peer) {
    if (!m_pTransport) {
        Logger().Error("CAppServerComm::RegisterLoopBack: No current transport.");
    } else if (m_pTransport->GetType() == APP_TRANSPORT_TYPE_LOOPBACK) {
        bool exited = m_pTransport->Exit();
        if (!exited) Logger().Error("CAppServerComm::RegisterLoopBack: Failed to exit previous loopback.");
        delete m_pTransport;
        m_pTransport = nullptr;
        if (!exited) return false;
    }
    if (!peer) {
        m_pTransport = &m_transportSocket;
        return true;
    }
    m_pTransport = new AppServerCommTransportLoopBack(peer);
    if (!m_pTransport->Init(m_bRuntimeInfo)) {
        return Logger().Error("CAppServerComm::RegisterLoopBack: Failed to init transport.");
    }
    return true;
}
