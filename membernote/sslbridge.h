#pragma once
// The local TLS bridge of the messaging channel: it listens on 127.0.0.1 at
// a free port, answers a local client's HTTP tunnel request itself, opens a
// verified TLS connection to the configured server and relays the bytes of
// both directions until either side closes; then it accepts the next local
// connection with a fresh server connection and TLS state. The XMPP client
// thus speaks plain XMPP to the bridge as to a proxy.
//
// Only a client of the same user is served. The server's certificate must
// chain to the system's trusted roots (OpenSSL's default paths, which
// SSL_CERT_FILE and SSL_CERT_DIR redirect) and name the server: its host
// name, or its address when the server is given as a dotted address.
//
// Threads: Start and Stop belong to the owner's thread. The bridge runs a
// listening thread and, while it relays, one thread per direction.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "membernote/export.h"
#include "platform/socket.h"
#include "platform/thread.h"

struct ssl_st;
struct ssl_ctx_st;

namespace membernote {

class ProxyRequest;

// The TLS state of the bridge's current relay: the connection and its
// context, both null between relays (the listening thread frees them after
// each relay).
class MEMBERNOTE_API Crypt {
public:
    virtual ~Crypt();

    struct FreeSsl {
        void operator()(ssl_st* ssl) const;
    };
    struct FreeContext {
        void operator()(ssl_ctx_st* context) const;
    };
    std::unique_ptr<ssl_st, FreeSsl> ssl;
    std::unique_ptr<ssl_ctx_st, FreeContext> context;
};

class MEMBERNOTE_API SSLBridge {
public:
    SSLBridge();
    // Stops the bridge.
    ~SSLBridge();
    SSLBridge(const SSLBridge&) = delete;
    SSLBridge& operator=(const SSLBridge&) = delete;

    // Stops whatever the bridge was doing, then listens for local clients
    // that are to be relayed to server (a host name or a dotted address) at
    // port. false, with the reason in the log, when it cannot listen.
    bool Start(const std::string& server, int port);
    // The local port (host order) of a started bridge; 0 when not listening.
    uint16_t GetPort() const { return m_port; }
    // Ends the relay, stops listening and waits for the bridge's threads.
    // Always true, also for a bridge that never started.
    bool Stop();

private:
    // Listening.
    bool Init();
    uint32_t ListeningThread();
    uint32_t Relay();
    bool TakeSocket(SOCKET& socket, bool& shut, SOCKET handle);
    void EndRelay();
    // Threads run a member function of the bridge.
    template <uint32_t (SSLBridge::*Body)()>
    static uint32_t ThreadProc(void* bridge) {
        return (static_cast<SSLBridge*>(bridge)->*Body)();
    }
    bool StartThread(std::unique_ptr<platform::Thread>& thread, platform::Thread::Proc proc, const char* failure);

    // The server's side.
    static void InitOpenSsl();
    bool ConnectRemote();
    bool InitSsl();
    bool Handshake();
    bool SendRemote(const char* data, size_t size);
    int RecvRemote(char* buffer, size_t size);
    void WaitRemote(bool forWriting);
    std::string GetErrorText();
    std::string FailureText(int sslError);
    void ShutdownTls();
    void FreeTls();

    // The relays.
    uint32_t OutgoingThread();
    uint32_t IncomingThread();
    bool AnswerProxyRequest(ProxyRequest& request, const char* data, size_t size);
    // Whether the client got the tunnel's answer.
    enum class ReplyState { kWaiting, kSent, kNever };
    void SetReplyState(ReplyState state);
    ReplyState WaitForReply();

    void CloseConnection();

    SOCKET m_listenSocket = INVALID_SOCKET;
    uint16_t m_port = 0;
    // The client's connection and the server's; both are shut down by
    // CloseConnection (which wakes every thread blocked on them) and closed
    // only once no thread uses them any more.
    SOCKET m_localSocket = INVALID_SOCKET;
    SOCKET m_remoteSocket = INVALID_SOCKET;
    bool m_localShut = false;
    bool m_remoteShut = false;
    bool m_stopping = false;
    std::unique_ptr<platform::Thread> m_outgoingThread;
    std::unique_ptr<platform::Thread> m_incomingThread;
    std::unique_ptr<platform::Thread> m_listeningThread;
    // Guards the sockets above and their shutting down (and m_stopping).
    std::mutex m_connectionMutex;
    // Guards the taking of OpenSSL's error texts.
    std::mutex m_errorTextMutex;
    // Every call on the TLS connection runs under this lock: one connection
    // must not be read and written by two threads at once. The remote
    // socket is non-blocking and the waits for it run outside the lock.
    std::mutex m_sslMutex;
    // The client gets the tunnel's answer before any byte of the server.
    std::mutex m_replyMutex;
    std::condition_variable m_replyChanged;
    ReplyState m_replyState = ReplyState::kWaiting;
    Crypt m_crypt;
    std::string m_server;
    int m_serverPort = 0;
};

} // namespace membernote
