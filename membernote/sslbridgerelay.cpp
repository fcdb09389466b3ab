// SSLBridge: the two relay threads of a connection. The outgoing thread
// takes the client's tunnel request, answers it and carries the client's
// bytes to the server; the incoming thread carries the server's bytes to
// the client. Each block is passed on whole before the next is read.
#include <string>

#include "membernote/logger.h"
#include "membernote/proxyrequest.h"
#include "membernote/sslbridge.h"
#include "membernote/winsockerror.h"

namespace membernote {
namespace {

// The most a relay thread reads at once.
constexpr size_t kBlockSize = 2048;
// The answer to every tunnel request.
constexpr char kProxyReply[] = "HTTP/1.1 200 OK\r\n\r\n";

// Sends every byte on the client's (blocking) socket.
bool SendAll(SOCKET handle, const char* data, size_t size) {
    while (size > 0) {
        const int sent = platform::SendSocket(handle, data, size);
        if (sent == SOCKET_ERROR) {
            if (platform::WSAGetLastError() == WSAEINTR) continue;
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

int Receive(SOCKET handle, char* buffer, size_t size) {
    for (;;) {
        const int got = platform::RecvSocket(handle, buffer, size);
        if (got != SOCKET_ERROR || platform::WSAGetLastError() != WSAEINTR) return got;
    }
}

} // namespace

uint32_t SSLBridge::OutgoingThread() {
    Logger& log = Logger::Instance();
    log.Printf("Starting outgoing thread\n");
    ProxyRequest request;
    char buffer[kBlockSize];
    for (;;) {
        const bool tunnelled = request.GetState() == ProxyRequest::State::kComplete;
        // The request is read no further than its longest.
        const int got = Receive(m_localSocket, buffer, tunnelled ? sizeof buffer : request.Room());
        if (got == 0) {
            log.Printf("SSLBridge::OutgoingThread: Socket has been closed.\n");
            break;
        }
        if (got < 0) {
            log.Printf("SSLBridge::OutgoingThread: Connection error(read): recv failed: %s\n", LastWinsockErrorText());
            break;
        }
        if (tunnelled ? !SendRemote(buffer, static_cast<size_t>(got))
                      : !AnswerProxyRequest(request, buffer, static_cast<size_t>(got))) {
            break;
        }
    }
    SetReplyState(ReplyState::kNever);
    CloseConnection();
    log.Printf("Ending outgoing thread\n");
    return 0;
}

// Takes the next bytes of the tunnel request; once it is whole, answers it
// and relays what came after it. false when the relay is to end.
bool SSLBridge::AnswerProxyRequest(ProxyRequest& request, const char* data, size_t size) {
    Logger& log = Logger::Instance();
    switch (request.Add(data, size)) {
    case ProxyRequest::State::kIncomplete: return true;
    case ProxyRequest::State::kTooLong:
        log.Printf("SSLBridge::OutgoingThread: Fake Firewall request has no end within %zu bytes.",
                   ProxyRequest::kMaxSize);
        return false;
    case ProxyRequest::State::kComplete: break;
    }
    if (!SendAll(m_localSocket, kProxyReply, sizeof kProxyReply - 1)) {
        log.Printf("SSLBridge::OutgoingThread: Connection error(write): send failed: %s\n", LastWinsockErrorText());
        return false;
    }
    log.Printf("SSLBridge::OutgoingThread: Fake Firewall request: %s", request.Text().c_str());
    log.Printf("SSLBridge::OutgoingThread: Fake Firewall reply: %s", kProxyReply);
    SetReplyState(ReplyState::kSent);
    const std::string rest = request.Rest();
    return rest.empty() || SendRemote(rest.data(), rest.size());
}

uint32_t SSLBridge::IncomingThread() {
    Logger& log = Logger::Instance();
    log.Printf("Starting incoming thread\n");
    char buffer[kBlockSize];
    for (;;) {
        const int got = RecvRemote(buffer, sizeof buffer);
        if (got == 0) {
            log.Printf("SSLBridge::IncomingThread: Socket has been closed.\n");
            break;
        }
        if (got < 0) {
            log.Printf("SSLBridge::IncomingThread: Connection error(read): recv failed: %s\n", LastWinsockErrorText());
            break;
        }
        // The client hears the tunnel's answer before any byte of the
        // server; without a tunnel it hears nothing.
        if (WaitForReply() != ReplyState::kSent) break;
        if (!SendAll(m_localSocket, buffer, static_cast<size_t>(got))) {
            log.Printf("SSLBridge::IncomingThread: Connection error(write): send failed: %s\n", LastWinsockErrorText());
            break;
        }
    }
    CloseConnection();
    log.Printf("Ending incoming thread\n");
    return 0;
}

// The first state set after a relay starts holds for the rest of it.
void SSLBridge::SetReplyState(ReplyState state) {
    std::lock_guard<std::mutex> lock(m_replyMutex);
    if (m_replyState != ReplyState::kWaiting) return;
    m_replyState = state;
    m_replyChanged.notify_all();
}

SSLBridge::ReplyState SSLBridge::WaitForReply() {
    std::unique_lock<std::mutex> lock(m_replyMutex);
    m_replyChanged.wait(lock, [this] { return m_replyState != ReplyState::kWaiting; });
    return m_replyState;
}

} // namespace membernote
