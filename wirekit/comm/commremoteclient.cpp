/*
 * Drives one socket connection of a comm object, from set-up through packet transfer to its end.
 * Outgoing connections go through Connect and then ConnectHandler, accepted ones through Adopt;
 * both paths meet in ConnectInit, which announces a location if one is set and registers the
 * client. From then on Handler runs passes: an expected location record first, afterwards
 * SendHandler, a bounded number of PacketTransferHandler steps, and RecvHandler. Each step reads a
 * header or body bytes and writes the packet in flight in one DoIO call. The timeout, the
 * partial-packet budget and the trusted proxy list are shared by all connections of the process.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "basekit/app/appframe.h"
#include "basekit/foundation/logging/log.h"
#include "platform/clock.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/compressedsocket.h"
#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/socketticker.h"

namespace {

ZR_MODULE_LOG(Logger, "com.socket")

constexpr unsigned long kForwardWaitMs = 20;
// The first buffer of a packet; it doubles as bytes arrive.
constexpr unsigned long kFirstRecvBuffer = 64 * 1024;

std::atomic<uint32_t> g_partialTimeoutMs{60000};
std::atomic<uint64_t> g_maxPartialBytes{256ull * 1024 * 1024};
// The sum of m_recvCapacity over all clients, so it counts allocated buffer bytes rather than
// received ones. GrowRecvBuffer adds to it, and DropPartialPacket or a completed packet subtracts;
// any new code that changes m_recvCapacity must adjust this too, or the budget drifts.
std::atomic<uint64_t> g_partialBytes{0};

uint64_t NowMs() { return platform::GetClock().MonotonicMs(); }

// Both vectors hold the same entries in the same order: the texts are what the getter returns, the
// numbers are what peers are compared with. They are read and replaced only under the lock.
struct TrustedProxies {
    std::mutex lock;
    std::vector<std::string> texts{"127.0.0.1"};
    std::vector<unsigned long> addresses{0x7F000001ul};
};

// A function-local static is built on first use, so the list also exists for callers that run
// during static initialisation.
TrustedProxies& Trusted() {
    static TrustedProxies trusted;
    return trusted;
}

// The size field of a header that validated.
unsigned long PacketSize(const SXPacket* packet) {
    unsigned long size = 0;
    packet->GetPacketSize(size);
    return size;
}

} // namespace

// ---- settings ----

// One value serves both checks: the compressed socket's block cap is this
// plus the 409 bytes a block may add.
void CCommRemoteClient::SetMaxPacketSize(unsigned long size) { compressedsocket::SetMaxPacketSize(size); }

unsigned long CCommRemoteClient::GetMaxPacketSize() { return compressedsocket::GetMaxPacketSize(); }

// The value is read at each check, so connections already open follow a change as well.
void CCommRemoteClient::SetPartialPacketTimeout(uint32_t ms) { g_partialTimeoutMs = ms; }

uint32_t CCommRemoteClient::GetPartialPacketTimeout() { return g_partialTimeoutMs; }

// Lowering the limit takes nothing away from packets already partly received; it only makes the
// next growth of a buffer fail.
void CCommRemoteClient::SetMaxPartialPacketBytes(uint64_t bytes) { g_maxPartialBytes = bytes; }

uint64_t CCommRemoteClient::GetMaxPartialPacketBytes() { return g_maxPartialBytes; }

uint64_t CCommRemoteClient::GetPartialPacketBytes() { return g_partialBytes; }

void CCommRemoteClient::SetTrustedProxyAddresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> texts;
    std::vector<unsigned long> numbers;
    for (const std::string& text : addresses) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        char rest = 0;
        if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 || b > 255 ||
            c > 255 || d > 255) {
            Logger().Error("CCommRemoteClient::SetTrustedProxyAddresses: '%s' is not an IPv4 address, ignored.",
                           text.c_str());
            continue;
        }
        texts.push_back(text);
        numbers.push_back((static_cast<unsigned long>(a) << 24) | (b << 16) | (c << 8) | d);
    }
    // Parsing is finished before the lock is taken, and the old lists, now in the local vectors,
    // are freed after it is released. The new list replaces the old one entirely: an empty
    // argument leaves no trusted proxy, not even loopback.
    TrustedProxies& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.lock);
    trusted.texts.swap(texts);
    trusted.addresses.swap(numbers);
}

std::vector<std::string> CCommRemoteClient::GetTrustedProxyAddresses() {
    TrustedProxies& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.lock);
    // The copy is made while the lock is still held, so the caller gets a consistent list of its
    // own.
    return trusted.texts;
}

bool CCommRemoteClient::IsTrustedProxy(unsigned long address) {
    TrustedProxies& trusted = Trusted();
    std::lock_guard<std::mutex> hold(trusted.lock);
    return std::find(trusted.addresses.begin(), trusted.addresses.end(), address) != trusted.addresses.end();
}

// ---- set-up and state ----

CCommRemoteClient::CCommRemoteClient() { std::memset(m_header, 0, sizeof m_header); }

// Closedown frees the transfer buffers once more, which does no harm because the first call left
// them empty and their counters at zero.
CCommRemoteClient::~CCommRemoteClient() {
    FreeTransferBuffers();
    EmptyQues();
    Closedown();
}

// Only Connect reads these values, so a change does not touch a connection that is already open.
void CCommRemoteClient::SetProxy(const std::string& host, unsigned short port, bool compress) {
    m_proxyHost = host;
    m_proxyPort = port;
    m_compressToProxy = compress;
}

// Read by ForwardLocation when a connection is set up, for outgoing and adopted connections alike.
void CCommRemoteClient::SetForwardLocation(const std::string& host, unsigned short port) {
    m_forwardHost = host;
    m_forwardPort = port;
}

void CCommRemoteClient::SetEncryption(bool on) { m_encryption = on; }

bool CCommRemoteClient::IsConnected() { return SocketBase::Connected(m_socket) || SocketBase::Connecting(m_socket); }

bool CCommRemoteClient::IsFlushed() {
    // Without a connection the answer is true even if packets are still queued, so a caller
    // waiting for the flush does not wait for a peer that is gone.
    if (!IsConnected()) return true;
    return !m_sendBuffer && m_sentCount == 0 && m_sendQue.empty() && m_outgoing.empty() &&
           !m_socket->HasPendingOutput();
}

// Apart from the socket's own pending output this looks only at the state of this object, so it
// can be true with no connection, for instance while packets wait for the next one.
bool CCommRemoteClient::NeedProcessing() const {
    // A compressed socket takes a whole packet at once and writes it over
    // later calls: those happen only in passes of this client.
    return (m_socket && m_socket->HasPendingOutput()) || m_recvCount > 0 || m_recvBuffer || m_sendBuffer ||
           m_readAheadBegin < m_readAheadEnd || !m_sendQue.empty() || !m_outgoing.empty() || !m_recvQue.empty() ||
           !m_incoming.empty() ||
           (m_locationFromProxy && m_locationRead < ProxyLocation::kSize);
}

void CCommRemoteClient::DropPartialPacket() {
    delete[] m_recvBuffer;
    m_recvBuffer = nullptr;
    // Returns the buffer's share of the process-wide budget; this must happen before
    // m_recvCapacity is cleared.
    g_partialBytes -= m_recvCapacity;
    m_recvCapacity = 0;
    m_recvCount = 0;
    m_recvState = kRecvIdle;
    // Bytes read ahead follow the dropped packet in the same stream. Without its remainder they
    // cannot be matched to a header, so they go too.
    m_readAheadBegin = m_readAheadEnd = 0;
}

// The packet in flight is freed, not put back in the outgoing list, so one that was partly written
// is lost rather than sent again on the next connection.
void CCommRemoteClient::FreeTransferBuffers() {
    DropPartialPacket();
    FreePacket(m_sendBuffer);
    m_sendBuffer = nullptr;
    m_sentCount = 0;
    m_sendState = kSendIdle;
}

void CCommRemoteClient::EmptyQues() {
    // The lists the transport works on go as well: packets meant for an
    // earlier peer must not reach the next one.
    for (std::list<SXPacket*>* list : {&m_recvQue, &m_sendQue, &m_incoming, &m_outgoing}) {
        // The lists own their packets through plain pointers; clear() alone would leak them.
        for (SXPacket* packet : *list) FreePacket(packet);
        list->clear();
    }
}

// There is nothing to prepare here: the socket comes from Connect or Adopt, and the buffers are
// allocated when first needed.
bool CCommRemoteClient::Startup() {
    LogData(">Startup<", nullptr, 0);
    return true;
}

bool CCommRemoteClient::Closedown() {
    FreeTransferBuffers();
    SocketBase::Close(m_socket, true);
    LogData(">Closedown<", nullptr, 0);
    return true;
}

void CCommRemoteClient::Disconnect() {
    // ConnectExit leaves the transfer buffers alone, so they are freed here first.
    FreeTransferBuffers();
    ConnectExit();
}

void CCommRemoteClient::ConnectExit() {
    SocketBase::Close(m_socket, true);
    UnRegisterRemoteClient();
    LogData(">ConnectExit<", nullptr, 0);
}

// A missing socket is an ordinary case and gives 0 silently; only a failed lookup is logged.
long CCommRemoteClient::Port(bool local) {
    unsigned long address = 0;
    unsigned short port = 0;
    if (!m_socket) return 0;
    if (!m_socket->GetAddressPort(address, port, local)) {
        Logger().Error("CCommRemoteClient::%s: GetAddressPort failed (classname: %s objectname: %s)",
                       local ? "GetLocalPort" : "GetRemotePort", GetClassNameA(), GetObjName());
        return 0;
    }
    return port;
}

long CCommRemoteClient::GetLocalPort() { return Port(true); }

long CCommRemoteClient::GetRemotePort() { return Port(false); }

// ---- outgoing connections ----

bool CCommRemoteClient::Connect() {
    // A packet half sent or half received belongs to the previous connection and cannot be
    // continued on a new one. The queued packets stay and go out to the new peer.
    FreeTransferBuffers();
    if (m_remotePort > 65535) {
        return Logger().Error("CCommRemoteClient::Connect: Invalid port %ld (classname: %s objectname: %s)",
                              m_remotePort, GetClassNameA(), GetObjName());
    }
    // A negative port is not refused: its low 16 bits are used.
    const auto port = static_cast<unsigned short>(m_remotePort & 0xFFFF);
    SocketBase::Close(m_socket, true);
    // The object may have served an accepted connection before. If the flag stayed set with an
    // incomplete record, Handler would wait for a location that no server sends.
    m_locationFromProxy = false;
    const bool viaProxy = !m_proxyHost.empty();
    m_socket = SocketFactory(m_encryption, viaProxy && m_compressToProxy);
    if (!m_socket) {
        return Logger().Error("CCommRemoteClient::Connect: Unable to create socket (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    bool ok;
    // Through a proxy the socket is told the real destination first and then dials the proxy, so
    // the destination has to be set before Connect. Compression depends on the proxy as well: with
    // an empty proxy host, m_compressToProxy has no effect.
    if (viaProxy) {
        m_socket->SetProxyConnect(m_remoteHost, port);
        ok = m_socket->Connect(m_proxyHost, m_proxyPort);
    } else {
        ok = m_socket->Connect(m_remoteHost, port);
    }
    if (!ok) {
        return Logger().Error("CCommRemoteClient::Connect: Connect returned false (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    return true;
}

// Returns true with connected untouched while the connection is still being made, so the caller
// must set it to false beforehand. Stop calling once it reports the connection: each further call
// on a connected socket would run ConnectInit again and send the location record a second time.
bool CCommRemoteClient::ConnectHandler(bool& connected) {
    if (!m_socket) return Logger().Error("CCommRemoteClient::ConnectHandler: No socket.");
    if (m_socket->Connected()) {
        if (!ConnectInit()) {
            ConnectExit();
            return Logger().Error(
                "CCommRemoteClient::BlockedConnectHandler: ConnectInit failed (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        connected = true;
        return true;
    }
    if (m_socket->Connecting()) return true;
    return Logger().Error("CCommRemoteClient::ConnectHandler: Not connecting.");
}

bool CCommRemoteClient::ConnectInit() {
    // The record must be the first bytes the peer sees, so it goes out completely before the
    // connection is registered.
    if (!ForwardLocation()) return Logger().Error("CCommRemoteClient::ConnectInit: ForwardLocation function failed.");
    if (!RegisterRemoteClient()) {
        return Logger().Error(
            "CCommRemoteClient::ConnectInit: RegisterRemoteClient function failed (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    LogData(">ConnectInit<", nullptr, 0);
    return true;
}

bool CCommRemoteClient::ForwardLocation() {
    if (m_forwardHost.empty()) return true;
    ProxyLocation record;
    if (!record.SetLocation(m_forwardHost, m_forwardPort)) {
        return Logger().Error("CCommRemoteClient::ForwardLocation: Failed to set client location.");
    }
    // Unlike the transfer passes, this loop keeps the caller until the whole record is out, a send
    // fails or 30000 ms have passed. Send may take only part of the record; sent carries the
    // position from one try to the next. Completion is tested before the timeout, so a record that
    // finishes late still counts.
    const Tick start(true);
    unsigned long sent = 0;
    for (;;) {
        if (!m_socket->Send(record.Bytes(), sent, ProxyLocation::kSize)) return false;
        if (sent >= ProxyLocation::kSize) return true;
        if (start.Timeout(kForwardTimeoutMs)) {
            return Logger().Error(
                "CCommRemoteClient::ForwardLocation: Timeout of %lu ms reached when trying to forward location.",
                static_cast<unsigned long>(kForwardTimeoutMs));
        }
        SocketTicker(kForwardWaitMs, *m_socket);
    }
}

// ---- accepted connections ----

bool CCommRemoteClient::SetConnectFromServer(CCommRemoteServerBase* server) {
    if (IsConnected()) {
        return Logger().Error(
            "CCommRemoteClient::SetConnectFromServer: connected is true,  this object is already connected "
            "(classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    // The cast gives null for a null server as well as for another kind of server, so the one test
    // below covers both.
    auto* remote = dynamic_cast<CCommRemoteServer*>(server);
    if (!remote || !remote->GetConnectedSocket()) {
        return Logger().Error(
            "CCommRemoteClient::SetConnectFromServer: The server holds no accepted connection (classname: %s "
            "objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    // GetConnectedSocket returns a reference to the server's slot. When Adopt sets it to null, the
    // server no longer holds the socket and ownership lies here.
    return Adopt(remote->GetConnectedSocket(), remote->GetEncryptionFlag(), remote->GetClientLocationFromProxy(),
                 "SetConnectFromServer");
}

bool CCommRemoteClient::SetConnectFromSocket(SocketBase*& socket, bool locationFromProxy) {
    if (IsConnected()) {
        return Logger().Error(
            "CCommRemoteClient::SetConnectFromSocket: connected is true,  this object is already connected "
            "(classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    if (!socket) {
        return Logger().Error("CCommRemoteClient::SetConnectFromSocket: No socket (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    // Passing false for encryption leaves m_encryption as it is; Adopt only ever switches it on.
    return Adopt(socket, false, locationFromProxy, "SetConnectFromSocket");
}

// Ownership of the socket moves at once: the caller's pointer is null even when a later step
// fails, and in that case ConnectExit closes the socket. Unlike Connect, this empties the queues
// too, so an adopted connection starts without packets.
bool CCommRemoteClient::Adopt(SocketBase*& socket, bool encryption, bool locationExpected, const char* function) {
    SocketBase::Close(m_socket, true);
    m_socket = socket;
    socket = nullptr;
    FreeTransferBuffers();
    EmptyQues();
    if (encryption) m_encryption = true;

    m_locationFromProxy = false;
    // Must go back to 0 for each connection; a full count left from an earlier record would make
    // Handler skip the location phase.
    m_locationRead = 0;
    m_clientLocationHost.clear();
    m_clientLocationPort = 0;
    if (locationExpected) {
        // Only a proxy we trust may name the client; anybody else's first
        // bytes must be packets.
        unsigned long address = 0;
        unsigned short port = 0;
        // A peer that is not trusted, or whose address cannot be found, is not refused. The
        // connection goes on with m_locationFromProxy false, and its first bytes are read as a
        // packet header.
        if (m_socket->GetAddressPort(address, port, false) && IsTrustedProxy(address)) {
            m_locationFromProxy = true;
            m_locationStart = Tick(true);
        } else {
            Logger().Warning(
                "CCommRemoteClient::%s: Peer %s is not a trusted proxy, no client location is read from it "
                "(classname: %s objectname: %s)",
                function, SocketBase::AddressToIP(address).c_str(), GetClassNameA(), GetObjName());
        }
    }

    if (!ConnectInit()) {
        ConnectExit();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return Logger().Error("CCommRemoteClient::%s: ConnectInit failed (classname: %s objectname: %s)", function,
                              GetClassNameA(), GetObjName());
#pragma GCC diagnostic pop
    }
    return true;
}

bool CCommRemoteClient::GetClientLocationFromProxy(std::string& host, unsigned short& port) {
    if (!m_locationFromProxy) return false;
    if (m_locationRead < ProxyLocation::kSize) {
        // Applies only while the record is incomplete; once it has been read, the location can
        // still be fetched after the connection ended.
        if (!SocketBase::Connected(m_socket)) return false;
        xHandler();
        Handler();
    }
    // The frame and the pass just run may have changed the connection, and both Connect and Adopt
    // clear this flag, so it is tested again.
    if (!m_locationFromProxy) return false;
    host = m_clientLocationHost;
    port = m_clientLocationPort;
    return true;
}

// ---- transfer ----

bool CCommRemoteClient::LocationFailed(const char* reason) {
    ConnectExit();
    return Logger().Error(
        "CCommRemoteClient::SetConnectFromServer: %s (classname: %s objectname: %s)", reason, GetClassNameA(),
        GetObjName());
}

bool CCommRemoteClient::ReadLocation(bool* activity) {
    // The time runs from the adoption, not from the last byte, so a peer that trickles its record
    // must still complete it within 15000 ms.
    if (m_locationStart.Timeout(kLocationTimeoutMs)) {
        return LocationFailed("Timeout when trying to get client ip/port from proxyserver.");
    }
    // Reads no further than the record's end, so the first packet's header stays in the socket for
    // the transfer steps. m_locationRead keeps the position between passes.
    if (!m_socket->Recv(m_location.Bytes(), m_locationRead, ProxyLocation::kSize)) {
        return LocationFailed("Trying to get client ip/port from proxyserver: xNonBlockedHandler failed.");
    }
    // Comes before the completeness test: a peer that sends its whole record and closes straight
    // away counts as failed.
    if (!SocketBase::Connected(m_socket)) {
        return LocationFailed("Trying to get client ip/port from proxyserver: socket disconnected.");
    }
    if (m_locationRead < ProxyLocation::kSize) return true;
    if (!m_location.Valid()) return LocationFailed("Trying to get client ip/port from proxyserver: Header is invalid.");
    m_location.GetLocation(m_clientLocationHost, m_clientLocationPort);
    if (activity) *activity = true;
    // Packets flow from the next pass on.
    return true;
}

// False means that the connection is down, or has just been ended by ConnectExit. A pass spent on
// the location record moves no packets.
bool CCommRemoteClient::Handler(bool* activity) {
    if (!SocketBase::Connected(m_socket)) return false;
    if (m_locationFromProxy && m_locationRead < ProxyLocation::kSize) return ReadLocation(activity);

    bool transferred = true;
    // A failing SendHandler costs this pass its transfer steps but does not end the connection by
    // itself; RecvHandler still runs.
    if (!SendHandler()) {
        Logger().Error("CCommRemoteClient::Handler: SendHandler failed.");
    } else {
        // The limit keeps one busy connection from holding the thread: 256 steps of 1024000 bytes
        // are about 262 MB per direction. Whatever remains waits for the next pass.
        for (int step = 0; step < kStepsPerPass; ++step) {
            bool moved = false;
            if (!PacketTransferHandler(moved)) {
                transferred = false;
                break;
            }
            if (!moved) break;
            if (activity) *activity = true;
            // The step that would find nothing is not taken.
            if (NothingToTransfer()) break;
        }
    }
    // Tested before RecvHandler runs, because that call may empty these lists.
    if (activity && (!m_recvQue.empty() || !m_incoming.empty())) *activity = true;
    const bool handedOn = RecvHandler();
    if (!handedOn) Logger().Error("CCommRemoteClient::Handler: RecvHandler failed.");
    // A peer that closed its end ends the connection as a failure does,
    // once what it sent was handed on.
    if (!transferred || !handedOn || !SocketBase::Connected(m_socket)) {
        ConnectExit();
        return false;
    }
    return true;
}

// Closes the socket and returns false so that a step can end with its result; Handler then does
// the rest through ConnectExit. The packet being sent stays in m_sendBuffer until
// FreeTransferBuffers runs.
bool CCommRemoteClient::TransferFailed() {
    SocketBase::Close(m_socket, true);
    // What came of the packet being received can never be completed.
    DropPartialPacket();
    return false;
}

bool CCommRemoteClient::GrowRecvBuffer(unsigned long total) {
    // Nothing to do once the buffer holds the whole packet or still has room. Otherwise it
    // doubles, capped at the packet size: a packet of 200000 bytes gets 65536, then 131072, then
    // 200000 bytes, each step only after the previous buffer is full.
    if (m_recvCapacity >= total || m_recvCount < m_recvCapacity) return true;
    const unsigned long capacity =
        m_recvCapacity == 0 ? std::min(total, kFirstRecvBuffer) : std::min(total, m_recvCapacity * 2);
    // Only the growth is charged to the budget: going from 65536 to 131072 adds 65536.
    const uint64_t added = capacity - m_recvCapacity;
    if (g_partialBytes + added > g_maxPartialBytes) {
        Logger().Error(
            "PacketTransferHandler: Partial packets would hold more than %llu bytes, refusing the packet of %lu bytes.",
            static_cast<unsigned long long>(g_maxPartialBytes.load()), total);
        return false;
    }
    // The nothrow form turns a lack of memory into the end of this one connection instead of an
    // exception passing through the ticker.
    char* grown = new (std::nothrow) char[capacity];
    if (!grown) {
        Logger().Error("PacketTransferHandler: Unable to allocate %lu bytes for a packet.", capacity);
        return false;
    }
    if (m_recvBuffer) std::memcpy(grown, m_recvBuffer, m_recvCount);
    delete[] m_recvBuffer;
    m_recvBuffer = grown;
    m_recvCapacity = capacity;
    g_partialBytes += added;
    return true;
}

bool CCommRemoteClient::NothingToTransfer() const {
    // Each condition stands for work that another step could do. A closed socket also gives false,
    // so that one more step is taken, finds the connection gone and reports the failure.
    return SocketBase::Connected(m_socket) && !PartialPacket() && m_recvState != kRecvBody &&
           m_readAheadBegin >= m_readAheadEnd && m_sendState == kSendIdle && !m_sendBuffer && m_outgoing.empty() &&
           !m_socket->GetReadEvent() && !m_socket->HasBufferedInput() && !m_socket->HasPendingOutput();
}

bool CCommRemoteClient::PartialPacket() const {
    // Waiting for a header with no byte received is the normal idle state and does not count;
    // otherwise a quiet peer would run into the stall timeout.
    return m_recvState == kRecvBody || (m_recvState == kRecvHeader && m_recvCount > 0);
}

bool CCommRemoteClient::RecvStalled() const {
    return PartialPacket() && NowMs() - m_recvProgressMs >= g_partialTimeoutMs;
}

// One step in both directions. False means the socket was closed by TransferFailed; true with
// moved false means there was nothing to do, which ends the pass.
bool CCommRemoteClient::PacketTransferHandler(bool& moved) {
    moved = false;
    if (m_recvState < kRecvIdle || m_recvState > kRecvBody || m_sendState < kSendIdle || m_sendState > kSendBusy ||
        !SocketBase::Connected(m_socket)) {
        return TransferFailed();
    }

    // Receive side: the header first, then the whole packet.
    // Waiting for the next header is no progress of its own: a step that
    // only starts to wait ends the pass unless bytes move.
    if (m_recvState == kRecvIdle) {
        // In the idle state the buffer has been handed to m_incoming or dropped. One that is still
        // here would be overwritten and leaked later, so the step fails instead.
        if (m_recvBuffer) return TransferFailed();
        m_recvCount = 0;
        m_recvState = kRecvHeader;
    }
    char* recvInto = m_header;
    unsigned long wanted = SXPacket::kHeaderSize;
    if (m_recvState == kRecvBody) {
        if (!reinterpret_cast<const SXPacket*>(m_recvBuffer)->GetPacketSize(wanted)) {
            Logger().Error("PacketTransferHandler: (recvpacket) GetPacketSize failed.");
            return TransferFailed();
        }
        // Here the buffer grows only if earlier steps filled it, so there is room for the read
        // below.
        if (!GrowRecvBuffer(wanted)) return TransferFailed();
        recvInto = m_recvBuffer;
    }

    // Send side: the next packet of the outgoing list.
    if (!TakeNextSend(moved)) return TransferFailed();
    // With no packet in flight the total is 0, which makes sendUpTo equal to m_sentCount, and DoIO
    // has nothing to write.
    const unsigned long sendTotal = m_sendState == kSendBusy ? PacketSize(m_sendBuffer) : 0;

    const unsigned long recvBefore = m_recvCount;
    const unsigned long sentBefore = m_sentCount;
    // For a body the limit is the buffer's capacity, not the packet's size, so a read cannot run
    // past the buffer: a packet of 200000 bytes is first read only up to 65536.
    const unsigned long recvUpTo =
        std::min(m_recvState == kRecvBody ? m_recvCapacity : wanted, m_recvCount + kStepBytes);
    const unsigned long sendUpTo = std::min(sendTotal, m_sentCount + kStepBytes);
    const char* sendFrom = m_sendBuffer ? reinterpret_cast<const char*>(m_sendBuffer) : nullptr;
    // Bytes read ahead came earlier in the stream than anything still in the socket, so they must
    // be used up before the next read.
    TakeReadAhead(recvInto, recvUpTo);
    if (m_recvCount < recvUpTo && recvUpTo - m_recvCount < kReadAheadBytes) {
        // A small want is read ahead: what comes after it stays for the
        // next steps instead of costing calls of its own.
        if (m_readAhead.empty()) m_readAhead.resize(kReadAheadBytes);
        // Reaching this point means TakeReadAhead could not satisfy the want, so the buffer is
        // used up and can be filled again from its start.
        m_readAheadBegin = m_readAheadEnd = 0;
        if (!m_socket->DoIO(m_readAhead.data(), m_readAheadEnd, kReadAheadBytes, sendFrom, m_sentCount, sendUpTo)) {
            return TransferFailed();
        }
        TakeReadAhead(recvInto, recvUpTo);
    } else if (!m_socket->DoIO(recvInto, m_recvCount, recvUpTo, sendFrom, m_sentCount, sendUpTo)) {
        return TransferFailed();
    }
    // Counts bytes added to the packet itself, including those taken from the read-ahead buffer,
    // so a call to the socket that brought nothing can still be progress.
    const bool received = m_recvCount != recvBefore;
    if (received || m_sentCount != sentBefore) moved = true;
    if (!received && RecvStalled()) {
        Logger().Error("PacketTransferHandler: No bytes of the packet being received for %u ms, ending the connection.",
                       g_partialTimeoutMs.load());
        return TransferFailed();
    }

    if (m_recvState == kRecvHeader && m_recvCount == SXPacket::kHeaderSize) {
        const auto* header = reinterpret_cast<const SXPacket*>(m_header);
        if (!header->ValidateHeader()) {
            Logger().Error(
                "PacketTransferHandler:(ValidateHeader()):Function failed. This is not a valid packet, discarding it.");
            return TransferFailed();
        }
        // The peer's size is checked before anything is allocated.
        const unsigned long total = PacketSize(header);
        if (total > GetMaxPacketSize()) {
            Logger().Error(
                "PacketTransferHandler: Packet of %lu bytes is larger than the maximum packet size of %lu bytes, "
                "discarding it.",
                total, GetMaxPacketSize());
            return TransferFailed();
        }
        if (!GrowRecvBuffer(total)) return TransferFailed();
        // The header becomes the start of the packet buffer and m_recvCount keeps its value, so
        // the body continues right behind it.
        std::memcpy(m_recvBuffer, m_header, SXPacket::kHeaderSize);
        m_recvState = kRecvBody;
        moved = true;
        // What the read-ahead holds of the body is taken in this step.
        TakeReadAhead(m_recvBuffer, std::min(m_recvCapacity, m_recvCount + kStepBytes));
    }

    if (FinishSend()) moved = true;

    // Runs after the header part, so a short packet whose body was read ahead is finished in the
    // same step as its header.
    if (m_recvState == kRecvBody) {
        auto* packet = reinterpret_cast<SXPacket*>(m_recvBuffer);
        if (m_recvCount >= SXPacket::kHeaderSize && m_recvCount == PacketSize(packet)) {
            if (!packet->ValidateHeader()) {
                Logger().Error(
                    "PacketTransferHandler:(ValidateHeader):Function failed. This is not a valid packet, discarding "
                    "it.");
                return TransferFailed();
            }
            // The buffer itself becomes the packet, without a copy, and from here on the list owns
            // it. Its bytes leave the partial-packet budget, which covers unfinished packets only.
            m_incoming.push_back(packet);
            m_recvBuffer = nullptr;
            g_partialBytes -= m_recvCapacity;
            m_recvCapacity = 0;
            m_recvCount = 0;
            m_recvState = kRecvIdle;
            moved = true;
        }
    }
    // Only a packet left partly received needs the time of its progress.
    if (received && PartialPacket()) m_recvProgressMs = NowMs();
    return true;
}

void CCommRemoteClient::TakeReadAhead(char* into, unsigned long upTo) {
    if (m_readAheadBegin >= m_readAheadEnd || m_recvCount >= upTo) return;
    // Copies the smaller of what is wanted and what is held: with 100 bytes wanted and 60 held, 60
    // are copied and the remaining 40 have to come from the socket.
    const unsigned long count = std::min(upTo - m_recvCount, m_readAheadEnd - m_readAheadBegin);
    std::memcpy(into + m_recvCount, m_readAhead.data() + m_readAheadBegin, count);
    m_readAheadBegin += count;
    m_recvCount += count;
}

bool CCommRemoteClient::TakeNextSend(bool& moved) {
    // Goes on past dropped packets until one is in flight or the list is empty. With a packet
    // already in flight the loop does not run and the result is true.
    while (m_sendState == kSendIdle && !m_outgoing.empty()) {
        if (m_sendBuffer) return false;
        SXPacket* packet = m_outgoing.front();
        m_outgoing.pop_front();
        m_sentCount = 0;
        moved = true;
        if (!packet || !packet->ValidateHeader()) {
            // Its length cannot be trusted, and the peer would end the
            // connection at its header: it is dropped, not written.
            Logger().Debug("SEND ERROR: The header is incorrect.");
            FreePacket(packet);
            continue;
        }
        m_sendBuffer = packet;
        m_sendState = kSendBusy;
    }
    return true;
}

bool CCommRemoteClient::FinishSend() {
    // False means not finished yet, not an error.
    if (m_sendState != kSendBusy || m_sentCount < SXPacket::kHeaderSize || m_sentCount < PacketSize(m_sendBuffer)) {
        return false;
    }
    FreePacket(m_sendBuffer);
    m_sendBuffer = nullptr;
    m_sentCount = 0;
    m_sendState = kSendIdle;
    return true;
}

bool CCommRemoteClient::CanWriteAtOnce() const {
    // Behind a packet still in flight, during the location phase, or while
    // the ticker leaves remote clients alone, packets wait for the pass.
    return SocketBase::GetTickRemoteClients() && SocketBase::Connected(m_socket) &&
           !(m_locationFromProxy && m_locationRead < ProxyLocation::kSize) && m_sendState == kSendIdle &&
           !m_sendBuffer && m_outgoing.empty() && !m_socket->HasPendingOutput();
}

void CCommRemoteClient::WriteWhileWhole() {
    // A failed write leaves the socket in error, as an error the ticker
    // reports does: the owner sees the connection down.
    bool moved = false;
    // Stops when the list is empty or a packet did not go out whole. As upTo is capped at
    // kStepBytes, a packet of 1500000 bytes sends at most 1024000 here; it stays in flight and the
    // passes write the rest.
    while (TakeNextSend(moved) && m_sendState == kSendBusy) {
        const unsigned long upTo = std::min(PacketSize(m_sendBuffer), m_sentCount + kStepBytes);
        if (!m_socket->Send(reinterpret_cast<const char*>(m_sendBuffer), m_sentCount, upTo) || !FinishSend()) return;
    }
}

void CCommRemoteClient::PacketQueued() {
    // A packet queued on an idle, writable connection goes out at once
    // rather than a frame later.
    if (!CanWriteAtOnce()) return;
    // Comes first because WriteWhileWhole takes its packets from m_outgoing only.
    SendHandler();
    WriteWhileWhole();
}

// True means this object owns the packet, whether or not the write succeeded; it may already be
// sent and freed, so the caller must not use it afterwards. False leaves it with the caller.
bool CCommRemoteClient::TakePacketAtOnce(SXPacket* packet) {
    // The packet becomes the one in flight, as TakeNextSend would make it
    // (SendPacket validated its header).
    if (!CanWriteAtOnce()) return false;
    m_sendBuffer = packet;
    m_sentCount = 0;
    m_sendState = kSendBusy;
    WriteWhileWhole();
    return true;
}
