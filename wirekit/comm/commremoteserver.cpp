/*
 * Listens on one socket and offers incoming connections to a callback. StartListen opens the
 * listener; after that, repeated calls to Handler accept connections into m_acceptedSocket and
 * pass them on through ExecuteCallback. A callback that keeps a connection must take it out of
 * m_acceptedSocket before returning, because Handler closes whatever is still there. SetEncryption
 * only stores its values, and StartListen reads them, so a change takes effect at the next
 * StartListen.
 */
#include "basekit/foundation/logging/log.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

ZR_MODULE_LOG(Logger, "com.socket")

ZR_MODULE_LOG(NodeLogger, "com.commnode")

} // namespace

// ---- CCommRemoteServerBase ----

void CCommRemoteServerBase::SetCallbackFunction(RemoteServerCallback callback, void* context, long number) {
    // A null callback becomes RejectConnection, so passing null never leaves ExecuteCallback with
    // a null pointer to call.
    m_callback = callback ? callback : &RejectConnection;
    m_callbackContext = context;
    m_callbackNumber = number;
}

bool CCommRemoteServerBase::ExecuteCallback() {
    if (!RemoteServerRunning()) {
        return NodeLogger().Error(
            "CCommRemoteServerBase::ExecuteCallback: server is not running, this object is not listening (classname: "
            "%s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    return m_callback(this, m_callbackContext, m_callbackNumber);
}

// ---- CCommRemoteServer ----

CCommRemoteServer::~CCommRemoteServer() {
    Close();
    // Close covers only the listener, so the accepted socket needs its own call.
    SocketBase::Close(m_acceptedSocket, true);
}

void CCommRemoteServer::SetEncryption(bool on, const std::string& privateKeyFile, const std::string& certificateFile) {
    m_encryption = on;
    m_privateKeyFile = privateKeyFile;
    m_certificateFile = certificateFile;
}

void CCommRemoteServer::Close() { SocketBase::Close(m_listenSocket, true); }

bool CCommRemoteServer::RemoteServerRunning() { return SocketBase::Connected(m_listenSocket); }

bool CCommRemoteServer::StartListen() {
    if (m_port > 65535) {
        return Logger().Error("CCommRemoteServer::StartListen: Invalid port %ld (classname: %s objectname: %s)", m_port,
                              GetClassNameA(), GetObjName());
    }
    // Drops an earlier listener when called again. This comes after the port check, so an invalid
    // port leaves a running listener untouched.
    Close();
    // A listening socket is never compressed.
    m_listenSocket = SocketFactory(m_encryption, false);
    if (!m_listenSocket) {
        return Logger().Error("CCommRemoteServer::StartListen: Unable to create socket (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    if (m_encryption) {
        // Handed to every socket the listener accepts.
        auto* ssl = static_cast<SSLSocket*>(m_listenSocket);
        ssl->SetKeyFile(m_privateKeyFile);
        ssl->SetCertificateFile(m_certificateFile);
    }
    // A negative port is not refused: its low 16 bits are used.
    const auto port16 = static_cast<unsigned short>(m_port & 0xFFFF);
    if (!m_listenSocket->SetBindAddress(m_bindAddress)) return false;
    const bool listening = m_listenSocket->Listen(port16, m_reuseAddress, kBacklog);
    unsigned long address = 0;
    unsigned short port = 0;
    // Stores the port the socket reports: after a request for port 0, m_port holds the one the
    // system chose, and a later StartListen asks for that same port.
    if (m_listenSocket->GetAddressPort(address, port, true)) {
        m_port = port;
    } else {
        Logger().Error("CCommRemoteServer::StartListen: GetAddressPort failed (classname: %s objectname: %s)",
                       GetClassNameA(), GetObjName());
    }
    // The result is that of Listen alone; a failed GetAddressPort is logged and leaves m_port as
    // it was.
    return listening;
}

bool CCommRemoteServer::Handler() {
    // The bound keeps a burst of connections from holding the caller; the rest wait for the next
    // call.
    for (int i = 0; i < kConnectionsPerCall; ++i) {
        // Tested on every round, because the callback receives this object and may have closed the
        // listener.
        if (!RemoteServerRunning()) {
            return Logger().Error(
                "CCommRemoteServer::NonBlockedHandler: running is false, this object is not listening (classname: %s "
                "objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        SocketBase::Close(m_acceptedSocket, true);
        if (!m_listenSocket->Accept(m_acceptedSocket)) {
            return Logger().Error(
                "CCommRemoteServer::NonBlockedHandler: Accept returned false (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        // Accept can succeed without delivering a socket; that ends the call as a success.
        if (!m_acceptedSocket) return true;
        // A rejection is no failure of Handler: the loop goes on to the next connection.
        if (!ExecuteCallback()) {
            Logger().Debug(
                "CCommRemoteServer::NonBlockedHandler: connection was rejected (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        // A connection the callback did not take is shut.
        SocketBase::Close(m_acceptedSocket, true);
    }
    return true;
}
