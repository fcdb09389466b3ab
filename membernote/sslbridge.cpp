// SSLBridge: starting and stopping, the listening thread, and the closing
// of a relay's two connections.
#include "membernote/sslbridge.h"

#include "membernote/logger.h"
#include "membernote/winsockerror.h"

namespace membernote {
namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr int kBacklog = 50;

// Exit codes of the listening thread that leave the bridge listening but
// deaf: nothing accepts until the bridge is stopped.
constexpr uint32_t kRemoteFailed = 255;
constexpr uint32_t kOutgoingFailed = 254;
constexpr uint32_t kIncomingFailed = 253;

} // namespace

SSLBridge::SSLBridge() = default;

SSLBridge::~SSLBridge() { Stop(); }

bool SSLBridge::Start(const std::string& server, int port) {
    Stop();
    InitOpenSsl();
    m_server = server;
    m_serverPort = port;
    return Init();
}

bool SSLBridge::Init() {
    Logger& log = Logger::Instance();
    m_listenSocket = platform::OpenStreamSocket();
    if (m_listenSocket == INVALID_SOCKET) {
        log.Printf("SSLBridge::Init: Unable to get a socket. socket failed: %s", LastWinsockErrorText());
        return false;
    }
    if (platform::BindIPv4(m_listenSocket, kLoopback, 0) == SOCKET_ERROR) {
        log.Printf("SSLBridge::Init: Failed to bind socket: %s", LastWinsockErrorText());
        return false;
    }
    uint32_t address = 0;
    uint16_t port = 0;
    if (platform::GetLocalAddress(m_listenSocket, address, port) == SOCKET_ERROR) {
        log.Printf("SSLBridge::Init: Failed to get socket name: %s", LastWinsockErrorText());
        return false;
    }
    if (platform::ListenSocket(m_listenSocket, kBacklog) == SOCKET_ERROR) {
        log.Printf("SSLBridge::Init: Failed to start listening: %s", LastWinsockErrorText());
        return false;
    }
    m_port = port;
    return StartThread(m_listeningThread, &ThreadProc<&SSLBridge::ListeningThread>,
                       "SSLBridge::StartListeningThread: Failed to start listening thread.");
}

bool SSLBridge::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        m_stopping = true;
    }
    // A listener that is shut down wakes the thread waiting in accept; it
    // is closed only once that thread has ended.
    if (m_listenSocket != INVALID_SOCKET) platform::ShutdownSocket(m_listenSocket);
    CloseConnection();
    if (m_listeningThread) {
        m_listeningThread->Wait(platform::kInfinite);
        m_listeningThread.reset();
    }
    EndRelay();
    if (m_listenSocket != INVALID_SOCKET) platform::CloseSocket(m_listenSocket);
    m_listenSocket = INVALID_SOCKET;
    m_port = 0;
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    m_stopping = false;
    return true;
}

// Relays one local connection at a time; after each relay the next local
// connection gets a fresh server connection and TLS state.
uint32_t SSLBridge::ListeningThread() {
    Logger& log = Logger::Instance();
    log.Printf("Starting listening thread\n");
    for (;;) {
        SOCKET accepted = INVALID_SOCKET;
        do {
            accepted = platform::AcceptSocket(m_listenSocket);
        } while (accepted == INVALID_SOCKET && platform::WSAGetLastError() == WSAEINTR);
        if (accepted == INVALID_SOCKET || !TakeSocket(m_localSocket, m_localShut, accepted)) break;
        const uint32_t exitCode = Relay();
        // Whatever ended the relay, the client sees its connection closed.
        CloseConnection();
        EndRelay();
        if (exitCode != 0) return exitCode;
    }
    log.Printf("Ending listening thread\n");
    return 0;
}

// Relays the accepted connection until either side closes. 0 when the
// bridge is to accept the next connection, else the exit code of the
// listening thread.
uint32_t SSLBridge::Relay() {
    // The port is open to every program on the machine; the relay speaks
    // for this user only.
    if (!platform::PeerIsSameUser(m_localSocket)) {
        if (platform::WSAGetLastError() == 0) {
            Logger::Instance().Printf("SSLBridge::ListeningThread: Refused a connection of another user.");
        } else {
            Logger::Instance().Printf("SSLBridge::ListeningThread: Refused a connection whose user is unknown: %s",
                                      LastWinsockErrorText());
        }
        return 0;
    }
    if (!ConnectRemote()) return kRemoteFailed;
    if (!Handshake()) return 0;
    {
        std::lock_guard<std::mutex> lock(m_replyMutex);
        m_replyState = ReplyState::kWaiting;
    }
    if (!StartThread(m_outgoingThread, &ThreadProc<&SSLBridge::OutgoingThread>,
                     "SSLBridge::StartOutoingThread: Failed to start outgoing thread.")) {
        return kOutgoingFailed;
    }
    if (!StartThread(m_incomingThread, &ThreadProc<&SSLBridge::IncomingThread>,
                     "SSLBridge::StartIncomingThread: Failed to start incoming thread.")) {
        CloseConnection();
        m_outgoingThread->Wait(platform::kInfinite);
        return kIncomingFailed;
    }
    m_outgoingThread->Wait(platform::kInfinite);
    m_incomingThread->Wait(platform::kInfinite);
    return 0;
}

bool SSLBridge::StartThread(std::unique_ptr<platform::Thread>& thread, platform::Thread::Proc proc,
                            const char* failure) {
    thread = platform::Thread::Start(proc, this);
    if (thread) return true;
    Logger::Instance().Printf("%s", failure);
    return false;
}

// Makes handle the bridge's local or remote socket; closes it instead when
// the bridge is stopping.
bool SSLBridge::TakeSocket(SOCKET& socket, bool& shut, SOCKET handle) {
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    if (m_stopping) {
        platform::CloseSocket(handle);
        return false;
    }
    socket = handle;
    shut = false;
    return true;
}

// Shuts both connections down, so that every thread blocked on them wakes
// and the peers see them closed; called by both relay threads (the second
// call finds nothing left to do) and by Stop.
void SSLBridge::CloseConnection() {
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    if (m_remoteSocket != INVALID_SOCKET && !m_remoteShut) {
        ShutdownTls();
        platform::ShutdownSocket(m_remoteSocket);
        m_remoteShut = true;
    }
    if (m_localSocket != INVALID_SOCKET && !m_localShut) {
        platform::ShutdownSocket(m_localSocket);
        m_localShut = true;
    }
}

// After the relay threads have ended: frees the TLS state and closes both
// sockets.
void SSLBridge::EndRelay() {
    FreeTls();
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    for (SOCKET* handle : {&m_remoteSocket, &m_localSocket}) {
        if (*handle != INVALID_SOCKET) platform::CloseSocket(*handle);
        *handle = INVALID_SOCKET;
    }
    m_remoteShut = m_localShut = false;
    m_outgoingThread.reset();
    m_incomingThread.reset();
}

} // namespace membernote
