/*
 * Runs non-blocking sockets whose state lives in a record (SocketMultiplexBase) taken from the
 * creating thread's comm context. Connect, Listen and Accept obtain handles and set wait and event
 * flags; Recv and Send move data when the matching event flag is set and otherwise return true
 * with the length unchanged. A connect is completed lazily: the first Recv or Send that finds the
 * connect event runs FinalizeConnect, which sends the proxy record, if a proxy host is set, ahead
 * of the caller's data. In Recv, Send and Accept a temporary error clears the event, while a
 * lasting one sets the error event and fails the call.
 */
#include "wirekit/sockets/socketbase.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/process/xglobals.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/hostinfo.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/sockets/proxylocation.h"
#include "wirekit/sockets/socketticker.h"

bool SocketBase::m_tickRemoteClients = true;

namespace {

ZR_MODULE_LOG(Logger, "com.socketbase")

ZR_MODULE_LOG(WinSocketLogger, "com.winsocket")

constexpr unsigned long kProxySendTimeoutMs = 15000;
constexpr unsigned long kProxyWaitMs = 1000;

// Created with the first socket of the process: the socket ticker becomes
// the frame's wait callback, and stops being it when the process ends.
class SocketBaseInit {
public:
    // The spare descriptor held here is the one Accept gives up briefly when descriptors run out,
    // so the limit is raised first and the spare taken afterwards.
    SocketBaseInit() {
        InstallSocketTickerAsWaitCallback(true);
        platform::RaiseDescriptorLimit();
        platform::HoldSpareDescriptor();
    }
    ~SocketBaseInit() { InstallSocketTickerAsWaitCallback(false); }
    SocketBaseInit(const SocketBaseInit&) = delete;
    SocketBaseInit& operator=(const SocketBaseInit&) = delete;
};

// The thread's comm context, or null on a thread without its thread-local
// record (where xGetContext would stop the program).
xCommCtx* ContextOrNull() { return xThreadLocalData_Get() ? xGetContext() : nullptr; }

// Hands out a record marked in use, under an id unique in this context. Records of destroyed
// sockets stay in m_sockets with m_inUse false until the free queue runs empty; then one sweep
// collects them. With ten entries, three of them unused, the sweep queues three, one is handed out
// and two wait for later sockets.
SocketMultiplexBase* AcquireRecord(xCommCtx& context) {
    if (context.m_freeRecords.empty()) {
        // The loop header has no increment: erase already returns the next entry, and the branch
        // for a record in use advances by itself.
        for (auto it = context.m_sockets.begin(); it != context.m_sockets.end();) {
            SocketMultiplexBase* record = it->second;
            if (record->m_inUse) {
                ++it;
                continue;
            }
            record->Close(true);
            context.m_freeRecords.push(record);
            it = context.m_sockets.erase(it);
        }
    }
    SocketMultiplexBase* record;
    if (context.m_freeRecords.empty()) {
        record = new SocketMultiplexBase;
        // The hold stands for the context's own use of the record: ~SocketBase deletes a record
        // when no holder is left.
        record->Hold();
    } else {
        record = context.m_freeRecords.front();
        context.m_freeRecords.pop();
    }
    record->m_inUse = true;
    uint32_t id;
    // A reused record gets a new id too. Drawing repeats until the id is free in this context's
    // map, because the assignment below would replace an entry with the same id.
    do {
        id = static_cast<uint32_t>(xRandForFun());
    } while (context.m_sockets.count(id) != 0);
    record->m_id = id;
    context.m_sockets[id] = record;
    return record;
}

} // namespace

// A temporary code means that the operation may be tried again on the same handle. The set depends
// on the operation: WSAECONNRESET is temporary for Accept, where it concerns a queued connection
// and not the listener, but lasting for Receive and Send. For Connect, WSAEWOULDBLOCK says that
// the connect is under way.
bool SocketErrorIsTemporary(SocketOperation operation, int code) {
    switch (operation) {
    case SocketOperation::Accept:
        return code == WSAEWOULDBLOCK || code == WSAECONNRESET || code == WSAEINTR || code == WSAEINPROGRESS;
    case SocketOperation::Connect: return code == WSAEWOULDBLOCK;
    case SocketOperation::Receive:
    case SocketOperation::Send: return code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAEINPROGRESS;
    case SocketOperation::Select: return code == WSAEINTR || code == WSAEINPROGRESS;
    }
    return false;
}

// Accept asks this after the temporary codes: the process or system lacks descriptors or buffers,
// while the listener itself still works.
bool SocketErrorIsResourceShortage(int code) { return code == WSAEMFILE || code == WSAENOBUFS; }

// ---------------------------------------------------------------------------
// SocketMultiplexBase

void SocketMultiplexBase::Close(bool graceful) {
    if (m_socket != INVALID_SOCKET) {
        if (graceful && IsConnected()) platform::ShutdownSocket(m_socket);
        platform::CloseSocket(m_socket);
    }
    // Runs without an open handle as well, so a second Close merely clears the flags again.
    Reset();
}

// Leaves m_id and m_inUse alone, since the record remains in its context's map and may still
// belong to a socket. The callback is dropped, so an owner that reuses a closed socket has to call
// SetCallback again.
void SocketMultiplexBase::Reset() {
    m_socket = INVALID_SOCKET;
    m_readWait = m_writeWait = m_connectWait = false;
    m_readEvent = m_writeEvent = m_connectEvent = m_errorEvent = false;
    m_callback = nullptr;
    m_readPausedUntil = 0;
}

void SocketMultiplexBase::LogState(std::stringstream& out) const {
    out << "m_id:" << m_id << "socket:" << static_cast<uint32_t>(m_socket) << " read wait:" << m_readWait
        << " write wait:" << m_writeWait << " connect wait:" << m_connectWait << " read event:" << m_readEvent
        << " write event:" << m_writeEvent << " connect event:" << m_connectEvent << " error event:" << m_errorEvent
        << " m_inUse:" << m_inUse << " callback:" << reinterpret_cast<uintptr_t>(m_callback)
        << " connecting:" << IsConnecting() << " connected:" << IsConnected();
}

// ---------------------------------------------------------------------------
// SocketBase: life cycle

SocketBase::SocketBase() {
    // A function-local static is built once, even when several threads create their first socket
    // at the same time, and is destroyed at normal process exit.
    static SocketBaseInit init;
    // A thread without a comm context gets no record; every operation of
    // such a socket fails without touching one.
    if (xCommCtx* context = ContextOrNull()) m_mux = AcquireRecord(*context);
}

SocketBase::~SocketBase() {
    if (!m_mux) return;
    if (m_mux->m_socket != INVALID_SOCKET) {
        Logger().Debug("SocketBase::~SocketBase: Leak warning!! Destructor called on a socket object which is not "
                       "properly closed. The destructor can't call the virtual close method for you.");
    }
    m_mux->Close(true);
    // Clearing the flag is what returns the record: AcquireRecord collects it in a later sweep. It
    // comes after Close, so a record marked unused has no open handle.
    m_mux->m_inUse = false;
    if (m_mux->m_holders == 0) delete m_mux;
}

void SocketBase::Close(bool graceful) {
    if (m_mux) m_mux->Close(graceful);
}

void SocketBase::Close(SocketBase*& socket, bool graceful) {
    if (!socket) return;
    // The virtual Close runs while the object is still whole, so a derived class can take part,
    // which is too late once the destructor of the base has begun. The reference lets the caller's
    // pointer be nulled.
    socket->Close(graceful);
    delete socket;
    socket = nullptr;
}

bool SocketBase::HasRecord(const char* operation) const {
    if (m_mux) return true;
    return Logger().Error("SocketBase::%s: No socket record on this thread.", operation);
}

// Uses m_mux unchecked, so callers test HasRecord first. Without an open handle nothing is reset
// here, and a callback set before the first Connect or Listen is kept by this step.
void SocketBase::CloseForReuse() {
    if (m_mux->m_socket != INVALID_SOCKET) m_mux->Close(true);
}

// ---------------------------------------------------------------------------
// SocketBase: state

bool SocketBase::Connecting() const { return m_mux && m_mux->IsConnecting(); }

bool SocketBase::Connected() const { return m_mux && m_mux->IsConnected(); }

bool SocketBase::GetReadWait() const { return m_mux && m_mux->m_readWait; }

bool SocketBase::GetReadEvent() const { return m_mux && m_mux->m_readEvent; }

// This and the static forms below take a null pointer as a socket that is not connected, and
// answer false.
bool SocketBase::Connected(const SocketBase* socket) { return socket && socket->Connected(); }

bool SocketBase::Connecting(const SocketBase* socket) { return socket && socket->Connecting(); }

bool SocketBase::GetReadWait(const SocketBase* socket) { return socket && socket->GetReadWait(); }

bool SocketBase::GetReadEvent(const SocketBase* socket) { return socket && socket->GetReadEvent(); }

bool SocketBase::Recv(SocketBase* socket, char* buf, unsigned long& len, unsigned long max) {
    return socket && socket->Recv(buf, len, max);
}

bool SocketBase::Send(SocketBase* socket, const char* buf, unsigned long& len, unsigned long total) {
    return socket && socket->Send(buf, len, total);
}

// Stores the endpoint named in the proxy record; the host given to Connect is still the one
// dialled. Set it before the Recv or Send that completes the connect, since FinalizeConnect reads
// it then. An empty host sends no record, and one of 30 characters or more makes the completion
// fail.
void SocketBase::SetProxyConnect(const std::string& host, unsigned short port) {
    m_proxyHost = host;
    m_proxyPort = port;
}

void SocketBase::SetCallback(SocketMultiplexCallback* callback) {
    if (m_mux) m_mux->m_callback = callback;
}

// An empty text gives 0, the IPv4 wildcard address. A text that does not parse leaves the former
// address in place, and a change takes effect at the next Listen.
bool SocketBase::SetBindAddress(const std::string& ip) {
    uint32_t address = 0;
    if (!ip.empty() && !platform::ParseDottedIPv4(ip, address)) {
        return Logger().Error("SocketBase::SetBindAddress: '%s' is not an IPv4 address.", ip.c_str());
    }
    m_bindAddress = address;
    return true;
}

void SocketBase::LogState(std::stringstream& out) const {
    out << "m_mux (" << reinterpret_cast<uintptr_t>(m_mux) << "):\n";
    if (m_mux) {
        m_mux->LogState(out);
        out << "\n";
    }
    out << "m_proxyHost:" << m_proxyHost << "\n";
    out << "m_proxyPort:" << m_proxyPort << "\n";
    out << "m_tickRemoteClients:" << (m_tickRemoteClients ? 1 : 0) << "\n";
}

// ---------------------------------------------------------------------------
// SocketBase: connecting, listening, accepting

bool SocketBase::Connect(const std::string& host, unsigned short port) {
    if (host.empty() || port == 0) {
        return Logger().Error("SocketBase::Connect: Invalid parameters (%s:%u).", host.c_str(), port);
    }
    if (!HasRecord("Connect")) return false;
    unsigned long address = 0;
    // Resolved before CloseForReuse, so a failed lookup leaves an existing connection open.
    if (!GetAddress(host, address)) {
        return Logger().Error("SocketBase::Connect: Failed to get address of '%s'.", host.c_str());
    }
    CloseForReuse();
    m_mux->SetSocket(platform::OpenStreamSocket());
    if (m_mux->m_socket == INVALID_SOCKET) {
        return Logger().Error("SocketBase::Connect: socket function failed ('%s').", WinSockGetError().c_str());
    }
    // Has to precede the connect, which would otherwise hold the thread until the peer answers or
    // the attempt times out.
    if (!SetNonBlocked()) return Logger().Error("SocketBase::Connect: SetNonBlocked failed.");

    if (platform::ConnectIPv4(m_mux->m_socket, static_cast<uint32_t>(address), port) == 0) {
        // Connected at once: recorded as a completed connect, so that the
        // next Recv or Send finalizes it like any other.
        m_mux->SetWriteWait(false);
        m_mux->m_writeEvent = true;
        m_mux->m_connectEvent = true;
        return true;
    }
    const int code = platform::WSAGetLastError();
    if (SocketErrorIsTemporary(SocketOperation::Connect, code)) {
        // A non-blocking connect reports its end as writability, hence the write wait;
        // m_connectWait marks it as the wait for a connect. True therefore means started, not
        // connected.
        m_mux->SetWriteWait(true);
        m_mux->m_connectWait = true;
        return true;
    }
    return Logger().Error("SocketBase::Connect: connect function failed (%d, '%s').", code,
                          WinSockGetError(code).c_str());
}

bool SocketBase::FinalizeConnectCheck() {
    if (!m_mux->m_connectEvent) return true;
    // Cleared before FinalizeConnect, because that calls Send and Send calls this check again:
    // with the event still set, the two would recurse without end.
    m_mux->m_connectEvent = false;
    if (!FinalizeConnect()) {
        m_mux->SetErrorEvent();
        return Logger().Error("SocketBase::FinalizeConnectCheck: FinalizeConnect failed.");
    }
    m_mux->SetReadWait(true);
    // Lets the Send that led here try at once. If the stream has no room, the temporary error
    // there clears the event and asks for a write wait.
    m_mux->m_writeEvent = true;
    return true;
}

// Unlike the other steps this one can hold the caller: it loops until the whole proxy record is
// taken or the time limit is passed. Without a proxy host it just turns on keep-alive.
bool SocketBase::FinalizeConnect() {
    if (!m_proxyHost.empty()) {
        ProxyLocation location;
        if (!location.SetLocation(m_proxyHost, m_proxyPort)) {
            return Logger().Error("SocketBase::FinalizeConnect: Failed to set proxy location.");
        }
        const Tick start(true);
        unsigned long sent = 0;
        // Send adds what it took to sent and returns true even when it took nothing. If 20 of the
        // 48 bytes go first, the next round offers the other 28. A compressing socket counts the
        // bytes once they are in its block, so sent can reach 48 while that block is still being
        // written.
        for (;;) {
            // Through the socket's own Send, so that an encrypting or
            // compressing socket wraps the record like any other data.
            if (!Send(location.Bytes(), sent, ProxyLocation::kSize)) {
                return Logger().Error("SocketBase::FinalizeConnect: Send failed.");
            }
            if (sent >= ProxyLocation::kSize) break;
            if (start.Timeout(kProxySendTimeoutMs)) {
                return Logger().Error("SocketBase::FinalizeConnect: Timeout while sending proxy data.");
            }
            SocketTicker(kProxyWaitMs, *this);
        }
    }
    if (platform::SetSocketFlag(m_mux->m_socket, platform::SocketFlag::KeepAlive, true) != 0) {
        return Logger().Error("SocketBase::FinalizeConnect: Failed to set SO_KEEPALIVE flag.");
    }
    return true;
}

bool SocketBase::Listen(unsigned short port, bool reuseAddress, int backlog) {
    if (!HasRecord("Listen")) return false;
    CloseForReuse();
    m_mux->SetSocket(platform::OpenStreamSocket());
    const SOCKET handle = m_mux->m_socket;
    if (handle == INVALID_SOCKET) {
        return Logger().Error("SocketBase::Listen: socket function failed ('%s').", WinSockGetError().c_str());
    }
    if (!SetNonBlocked()) return Logger().Error("SocketBase::Listen: SetNonBlocked failed.");
    // The flag affects the bind below, so it has to be set before it.
    if (reuseAddress && platform::SetSocketFlag(handle, platform::SocketFlag::ReuseAddress, true) != 0) {
        return Logger().Error("SocketBase::Listen: setsockopt function failed ('%s').", WinSockGetError().c_str());
    }
    // Port 0 is not refused here as it is in Connect: the system then picks a free port, which
    // GetAddressPort reports when local is true.
    if (platform::BindIPv4(handle, m_bindAddress, port) != 0) {
        return Logger().Error("SocketBase::Listen: bind function failed (%u, '%s').", port,
                              WinSockGetError().c_str());
    }
    if (platform::ListenSocket(handle, backlog) != 0) {
        return Logger().Error("SocketBase::Listen: listen function failed with backlog %d ('%s').", backlog,
                              WinSockGetError().c_str());
    }
    // A queued connection makes a listener readable, which is why it waits for reading and Accept
    // looks at m_readEvent.
    m_mux->SetReadWait(true);
    return true;
}

// Takes at most one connection per call. True with a null out means that no socket was produced
// this time; false means that the listener is not connected or has failed. The read event stays
// set after a success, so the caller can call again until the queue is found empty.
bool SocketBase::Accept(SocketBase*& out) {
    out = nullptr;
    if (!Connected()) return Logger().Error("SocketBase::Accept: Not connected.");
    if (!m_mux->m_readEvent) return true;

    const SOCKET handle = platform::AcceptSocket(m_mux->m_socket);
    if (handle != INVALID_SOCKET) {
        // The first success after a shortage ends the stall: the spare descriptor is taken again
        // and the recovery is logged once.
        if (m_acceptStalled) {
            m_acceptStalled = false;
            platform::HoldSpareDescriptor();
            Logger().Info("SocketBase::Accept: accepting connections again.");
        }
        // Virtual, so a listener of a derived class can produce sockets of its own kind, as
        // CompressedSocket does.
        out = NewInstance(handle);
        if (out && out->m_mux) {
            // An accepted connection is already established and has no connect event to finalize,
            // so reading is awaited and writing allowed from the start.
            out->m_mux->SetReadWait(true);
            out->m_mux->m_writeEvent = true;
        } else if (!out) {
            Logger().Error("SocketBase::Accept: Unable to create new instance.");
        }
        return true;
    }
    const int code = platform::WSAGetLastError();
    if (SocketErrorIsTemporary(SocketOperation::Accept, code)) {
        m_mux->m_readEvent = false;
        return true;
    }
    if (SocketErrorIsResourceShortage(code)) {
        // The pending connections stay queued; the listener waits until
        // peers leave instead of failing for good.
        m_mux->m_readEvent = false;
        // Queued connections keep the listener readable, so clearing the event alone would bring
        // the same failure straight back; this sets the time until which reading rests.
        m_mux->m_readPausedUntil = platform::GetClock().MonotonicMs() + kAcceptBackOffMs;
        // The flag stays set until an accept succeeds, so a long shortage renews the pause at each
        // failure but logs one line.
        if (!m_acceptStalled) {
            m_acceptStalled = true;
            // The spare descriptor lets the log file be opened for the line.
            platform::ReleaseSpareDescriptor();
            Logger().Error("SocketBase::Accept: accept function failed (%d, '%s'); pausing %u ms until resources free.",
                           code, WinSockGetError(code).c_str(), kAcceptBackOffMs);
            platform::HoldSpareDescriptor();
        }
        return true;
    }
    Logger().Error("SocketBase::Accept: accept function failed (%d, '%s').", code, WinSockGetError(code).c_str());
    m_mux->SetErrorEvent();
    return false;
}

SocketBase* SocketBase::NewInstance(SOCKET handle) const {
    SocketBase* instance = new Socket;
    AttachInstance(instance, handle);
    return instance;
}

// Given an instance, this settles who owns the handle: it ends up in the instance's record or is
// closed. On failure the instance is deleted and the caller's pointer nulled, which Accept sees as
// a missing instance.
void SocketBase::AttachInstance(SocketBase*& instance, SOCKET handle) const {
    if (!instance) return;
    if (!instance->m_mux) {
        // No record to take the handle: nothing could ever close it.
        platform::CloseSocket(handle);
        delete instance;
        instance = nullptr;
        return;
    }
    // The handle goes into the record first, because SetNonBlocked works on Handle() and the
    // failure path closes through the record.
    instance->m_mux->SetSocket(handle);
    if (!instance->SetNonBlocked()) {
        instance->Close(true);
        delete instance;
        instance = nullptr;
        Logger().Error("SocketBase::AttachInstance: SetNonBlocked failed.");
    }
}

// ---------------------------------------------------------------------------
// SocketBase: moving data

bool SocketBase::Recv(char* buf, unsigned long& len, unsigned long max) {
    if (!HasRecord("Recv")) return false;
    if (!FinalizeConnectCheck()) return Logger().Error("SocketBase::Recv: FinalizeConnectCheck failed.");
    if (!Connected()) return Logger().Error("SocketBase::Recv: Not connected.");
    // Tested after the connect check, so even a call without a buffer can complete a pending
    // connect.
    if (!buf || len >= max || max == 0) return true;
    if (!m_mux->m_readEvent) return true;

    // len counts the bytes already in buf. With len 100 and max 512, up to 412 bytes are read to
    // buf + 100; if 50 arrive, len becomes 150 and the read event is cleared.
    const int n = platform::RecvSocket(m_mux->m_socket, buf + len, max - len);
    if (n > 0) {
        // A short read emptied what the stream held: the next wait reports
        // what comes later, so no call is spent on a read that would block.
        // A full read keeps the event and the next call reads again.
        if (static_cast<unsigned long>(n) < max - len) m_mux->m_readEvent = false;
        len += static_cast<unsigned long>(n);
        return true;
    }
    // At least one byte was asked for, so zero means that the peer ended its stream. The call
    // still returns true with len unchanged: a caller has to ask Connected to tell this from no
    // data yet.
    if (n == 0) {
        Logger().Debug("SocketBase::Recv: Graceful disconnect detected, closing socket.");
        Close(true);
        return true;
    }
    const int code = platform::WSAGetLastError();
    if (SocketErrorIsTemporary(SocketOperation::Receive, code)) {
        m_mux->m_readEvent = false;
        return true;
    }
    Logger().Error("SocketBase::Recv: recv function failed (%d, '%s').", code, WinSockGetError(code).c_str());
    m_mux->SetErrorEvent();
    return false;
}

// May take just part of the data. The caller repeats the call with the same len until it reaches
// total; true by itself does not mean that everything was sent.
bool SocketBase::Send(const char* buf, unsigned long& len, unsigned long total) {
    if (!HasRecord("Send")) return false;
    if (!FinalizeConnectCheck()) return Logger().Error("SocketBase::Send: FinalizeConnectCheck failed.");
    if (!Connected()) return Logger().Error("SocketBase::Send: Not connected.");
    if (!buf || len >= total || total == 0) return true;
    if (!m_mux->m_writeEvent) return true;

    const int n = platform::SendSocket(m_mux->m_socket, buf + len, total - len);
    // The write event stays set even after a partial write, so the next call tries again at once.
    if (n > 0) {
        len += static_cast<unsigned long>(n);
        return true;
    }
    if (n == SOCKET_ERROR) {
        const int code = platform::WSAGetLastError();
        if (SocketErrorIsTemporary(SocketOperation::Send, code)) {
            // Writability is awaited from here, when the stream is full. A wait for it while there
            // is room would return immediately.
            m_mux->SetWriteWait(true);
            m_mux->m_writeEvent = false;
            return true;
        }
        Logger().Error("SocketBase::Send: send function failed (%d, '%s').", code, WinSockGetError(code).c_str());
    } else {
        Logger().Error("SocketBase::Send: Unexpected result value (%d).", n);
    }
    m_mux->SetErrorEvent();
    return false;
}

// Sends first, so a failed Send leaves rbuf and rlen untouched. The two lengths advance
// independently, and both calls are virtual, so a derived socket's own Send and Recv are used.
bool SocketBase::DoIO(char* rbuf, unsigned long& rlen, unsigned long rmax, const char* sbuf, unsigned long& slen,
                      unsigned long stotal) {
    if (!Send(sbuf, slen, stotal)) return false;
    return Recv(rbuf, rlen, rmax);
}

// ---------------------------------------------------------------------------
// Addresses

bool SocketBase::GetAddress(const std::string& host, unsigned long& address) {
    uint32_t resolved = 0;
    // The result goes through a local, so address keeps its value when the lookup fails.
    if (platform::GetHostAddress(host, resolved) != 0) {
        return Logger().Error("SocketBase::GetAddress: gethostbyname failed for '%s' ('%s').", host.c_str(),
                              WinSockGetError().c_str());
    }
    address = resolved;
    return true;
}

// Looks up the machine's own host name, so the answer depends on how that name resolves and can be
// a loopback address.
bool SocketBase::GetAddress(unsigned long& address) {
    std::string name;
    if (!platform::GetHostName(name, 255)) {
        // gethostname reports its failure in errno, which is translated here because
        // WinSockGetError expects a WSA code.
        const int code = platform::WinSockErrorFromErrno(errno);
        return Logger().Error("SocketBase::GetAddress: gethostname failed ('%s').", WinSockGetError(code).c_str());
    }
    return GetAddress(name, address);
}

bool SocketBase::GetAddress(std::string& ip) {
    unsigned long address = 0;
    if (!GetAddress(address)) return Logger().Error("SocketBase::GetAddress: Failed to get numeric address.");
    ip = AddressToIP(address);
    return true;
}

// With local true this reports the socket's own end, otherwise the peer's. Both outputs are
// written after success alone.
bool SocketBase::GetAddressPort(unsigned long& address, unsigned short& port, bool local) {
    uint32_t a = 0;
    uint16_t p = 0;
    const SOCKET handle = Handle();
    if (local ? platform::GetLocalAddress(handle, a, p) != 0 : platform::GetPeerAddress(handle, a, p) != 0) {
        return Logger().Error(local ? "SocketBase::GetAddressPort: getsockname failed ('%s')."
                                    : "SocketBase::GetAddressPort: getpeername failed ('%s').",
                              WinSockGetError().c_str());
    }
    address = a;
    port = p;
    return true;
}

bool SocketBase::IPToAddress(const std::string& ip, unsigned long& address) {
    // Four numbers as "%lu.%lu.%lu.%lu" reads them, each held in 32 bits,
    // shifted into place without range checks.
    uint32_t parts[4];
    const char* p = ip.c_str();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return false;
            ++p;
        }
        char* end = nullptr;
        // strtoul sets errno on overflow but does not clear it on success, so an older ERANGE
        // would be mistaken for one of this number.
        errno = 0;
        unsigned long value = std::strtoul(p, &end, 10);
        if (end == p) return false;
        parts[i] = (errno == ERANGE || value > 0xFFFFFFFFul) ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
        p = end;
    }
    address = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return true;
}

std::string SocketBase::AddressToIP(unsigned long address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xFF),
                  static_cast<unsigned>((address >> 16) & 0xFF), static_cast<unsigned>((address >> 8) & 0xFF),
                  static_cast<unsigned>(address & 0xFF));
    return text;
}

// ---------------------------------------------------------------------------
// Socket

bool Socket::SetNonBlocked() {
    const SOCKET handle = Handle();
    // Recv, Send and Accept rely on this mode. Their event flags can be out of date, as after a
    // read that filled the buffer and emptied the stream, and a blocking call would then stall the
    // thread.
    if (platform::SetNonBlocking(handle, true) != 0) {
        return WinSocketLogger().Error("Socket::SetNonBlocked: Unable to set block mode (%u, '%s').",
                                       static_cast<uint32_t>(handle), WinSockGetError().c_str());
    }
    return true;
}
