/*
 * Moves the bytes of an application-server channel over one owned socket, opened directly or
 * through a proxy. Connect or Attach fills m_socket, Send and Receive then work on it with a
 * position the caller keeps, and Disconnect closes it. A connect without block only starts the
 * attempt, so the caller polls ConnectHandler and services the socket through the wait methods in
 * between. A failed send or receive drops the socket, so IsConnected tells the caller whether the
 * connection was lost or is merely slow.
 */
#include "wirekit/appserver/appservercomtransport.h"
#include "wirekit/sockets/compressedsocket.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/formats/xstring.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/socketticker.h"

namespace {

ZR_MODULE_LOG(Logger, "com.appservercomtransportsocket")

const char* OrNA(const char* text) { return text ? text : "N/A"; }

// The socket of the kind the settings ask for.
} // namespace

AppServerCommTransportSocket::AppServerCommTransportSocket() : AppServerCommTransportBase(APP_TRANSPORT_TYPE_SOCKET) {}

AppServerCommTransportSocket::~AppServerCommTransportSocket() {
    if (!Exit()) Logger().Error("AppServerCommTransportSocket::~AppServerCommTransportSocket: Exit call failed.");
}

bool AppServerCommTransportSocket::Exit() {
    if (!Disconnect()) return Logger().Error("AppServerCommTransportSocket::Exit: Disconnect failed.");
    return true;
}

// Drops the old socket before anything else, so a failed attempt leaves no earlier connection
// behind. Without block, true means only that the attempt has started.
bool AppServerCommTransportSocket::Connect(AppServerConnectInfo& info, bool block) {
    if (!Disconnect()) return Logger().Error("AppServerCommTransportSocket::Connect: Disconnect failed.");
    if (!info.GetHost()) return Logger().Error("AppServerCommTransportSocket::Connect: No host.");
    // Every attempt may go to another entry of the lists.
    info.CreateNewHost();
    info.CreateNewProxyHost();
    // The picks above are not judged by their results: a failed host pick shows here as a null
    // current host, and a missing proxy is a normal case.
    if (!info.GetCurrentHost()) return Logger().Error("AppServerCommTransportSocket::Connect: No host.");

    // Both are needed: the stored list says that a proxy is wanted, the current proxy host that
    // the list gave an entry. Otherwise the connection goes straight to the server, without proxy
    // compression.
    const bool proxy = xStrHasContent(info.GetProxyHost()) && info.GetCurrentProxyHost();
    m_socket = SocketFactory(info.GetSSL(), proxy && info.GetCompressProxy());
    bool started = false;
    if (m_socket) {
        const auto port = static_cast<unsigned short>(info.GetPort());
        if (proxy) {
            // Connect is given the proxy's address, so the socket has to learn the real target
            // before that call.
            m_socket->SetProxyConnect(info.GetCurrentHost(), port);
            started = m_socket->Connect(info.GetCurrentProxyHost(), static_cast<unsigned short>(info.GetProxyPort()));
        } else {
            started = m_socket->Connect(info.GetCurrentHost(), port);
        }
    }
    if (!started) {
        SocketBase::Close(m_socket, true);
        return Logger().Error("AppServerCommTransportSocket::Connect: Failed to connect socket.");
    }
    if (!block) return true;

    Tick start(true);
    const unsigned long frame = glb ? static_cast<unsigned long>(glb->minFrameTime) : 0;
    for (;;) {
        SocketTicker(frame, *m_socket);
        if (m_socket->Connected()) return true;
        // Neither connected nor connecting means that the attempt failed. The socket stays in
        // m_socket until the next Connect, Attach or Disconnect.
        if (!m_socket->Connecting()) {
            Logger().Error("AppServerCommTransportSocket::Connect: Blocked connect handler failed (host: %s, port: "
                           "%lu, proxy host: %s, proxy port: %lu, SSL: %u, connect timeout: %lu).",
                           OrNA(info.GetCurrentHost()), info.GetPort(), OrNA(info.GetCurrentProxyHost()),
                           info.GetProxyPort(), static_cast<unsigned>(info.GetSSL()), info.GetConnectTimeout());
            return false;
        }
        // With 30000 ms set, the wait ends at the first check past 30000, so it can overrun by one
        // round of SocketTicker.
        if (start.Elapsed() > info.GetConnectTimeout()) return false;
    }
}

// Only reads the socket's state; it neither services the socket nor measures time.
// AppServerRequest does both around it, with WaitForEvent in Ask and the time-out in
// StepConnectHandler.
APP_CONNECT_HANDLER_RESULT_TYPE AppServerCommTransportSocket::ConnectHandler(const AppServerConnectInfo& info) {
    if (!info.GetCurrentHost()) {
        Logger().Error("AppServerCommTransportSocket::ConnectHandler: No host.");
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    if (SocketBase::Connected(m_socket)) return APP_CONNECT_HANDLER_RESULT_CONNECTED;
    if (!SocketBase::Connecting(m_socket)) {
        Logger().Error("AppServerCommTransportSocket::ConnectHandler: Non blocked handler call failed (host: %s, port: "
                       "%lu, proxy host: %s, proxy port: %lu, SSL: %u).",
                       OrNA(info.GetCurrentHost()), info.GetPort(), OrNA(info.GetCurrentProxyHost()),
                       info.GetProxyPort(), static_cast<unsigned>(info.GetSSL()));
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    return APP_CONNECT_HANDLER_RESULT_CONNECTING;
}

// The old connection is gone even when no new socket is given.
bool AppServerCommTransportSocket::Attach(SocketBase*& socket) {
    if (!Disconnect()) return Logger().Error("AppServerCommTransportSocket::Attach: Disconnect failed.");
    if (!socket) return Logger().Error("AppServerCommTransportSocket::Attach: Socket not given.");
    m_socket = socket;
    socket = nullptr;
    return true;
}

bool AppServerCommTransportSocket::IsConnected() { return SocketBase::Connected(m_socket); }

bool AppServerCommTransportSocket::Disconnect() {
    SocketBase::Close(m_socket, true);
    return true;
}

bool AppServerCommTransportSocket::Receive(unsigned char* dest, unsigned long& pos, unsigned long size) {
    if (!m_socket) return Logger().Error("AppServerCommTransportSocket::Receive: No socket.");
    if (!dest || size == 0) {
        return Logger().Error("AppServerCommTransportSocket::Receive: No buffer (pubDest: -, ulSize: %lu).", size);
    }
    // A full buffer is an error, not an empty read: pos 4096 with size 4096 fails, so the caller
    // must make room first.
    if (pos >= size) {
        return Logger().Error(
            "AppServerCommTransportSocket::Receive: Position is larger or equal to size (ulPos: %lu, ulSize: %lu).", pos,
            size);
    }
    // A peer that closed shows as a socket that is no longer connected.
    if (!m_socket->Recv(reinterpret_cast<char*>(dest), pos, size) || !m_socket->Connected()) {
        // When the peer has closed, the result is false even if this call still moved pos.
        SocketBase::Close(m_socket, true);
        if (m_bRuntimeInfo) Logger().Info("AppServerCommTransportSocket::Receive: Disconnect.");
        return false;
    }
    return true;
}

// Without block, true can mean a partial send: of 1000 bytes the socket may take 600, and the
// caller calls again with pos at 600. With block the loop below carries on from 600 to 1000.
bool AppServerCommTransportSocket::Send(unsigned char* source, unsigned long& pos, unsigned long size, bool block) {
    if (!m_socket) return Logger().Error("AppServerCommTransportSocket::Send: No socket.");
    if (!source || size == 0) {
        return Logger().Error("AppServerCommTransportSocket::Send: No buffer (pubSource: -, ulSize: %lu).", size);
    }
    if (pos >= size) {
        return Logger().Error(
            "AppServerCommTransportSocket::Send: Position is larger or equal to size (ulPos: %lu, ulSize: %lu).", pos,
            size);
    }
    const char* bytes = reinterpret_cast<const char*>(source);
    if (!m_socket->Send(bytes, pos, size)) {
        Logger().Error("AppServerCommTransportSocket::Send: Send failed.");
        SocketBase::Close(m_socket, true);
        return false;
    }
    // No time-out applies here: the loop ends when everything is sent or the socket reports a
    // failure.
    while (block && pos < size) {
        SocketTicker(20, *m_socket);
        if (!m_socket->Send(bytes, pos, size)) {
            Logger().Error("AppServerCommTransportSocket::Send: Repeated Send failed.");
            SocketBase::Close(m_socket, true);
            return false;
        }
    }
    return true;
}

void AppServerCommTransportSocket::WaitForEvent(unsigned long ms) {
    if (m_socket) SocketTicker(ms, *m_socket);
}

void AppServerCommTransportSocket::WaitForReadEvent(unsigned long ms) {
    if (m_socket && m_socket->GetReadWait()) SocketTicker(ms, *m_socket);
}

void AppServerCommTransportSocket::StateDump() {
    AppServerCommTransportBase::StateDump();
    Logger().Info("AppServerCommTransportSocket::m_socket: %lu",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_socket)));
}
