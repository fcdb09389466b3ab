// SSLBridge: the side towards the server. The TCP connection, the TLS
// client over it with the server's certificate checked, and the reads and
// writes through it. Every call on the TLS connection runs under
// m_sslMutex; the socket is non-blocking and its waits run outside it.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <mutex>

#include "membernote/logger.h"
#include "membernote/sslbridge.h"
#include "membernote/winsockerror.h"
#include "platform/socketbio.h"

namespace membernote {
namespace {

// How long a relay thread waits for the server's socket before it asks the
// TLS connection again: the thread of the other direction may have moved
// the connection on meanwhile (a renegotiation reads in either direction).
constexpr uint32_t kRetryWaitMs = 200;

bool IsRetry(int error) {
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_X509_LOOKUP;
}

} // namespace

Crypt::~Crypt() = default;

void Crypt::FreeSsl::operator()(ssl_st* ssl) const { SSL_free(ssl); }

void Crypt::FreeContext::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

bool SSLBridge::ConnectRemote() {
    Logger& log = Logger::Instance();
    const SOCKET remote = platform::OpenStreamSocket();
    if (remote == INVALID_SOCKET) {
        log.Printf("SSLBridge::Init: Unable to get a socket. socket failed: %s", LastWinsockErrorText());
        return false;
    }
    if (!TakeSocket(m_remoteSocket, m_remoteShut, remote)) return false;
    if (platform::SetSocketFlag(remote, platform::SocketFlag::KeepAlive, true) == SOCKET_ERROR ||
        platform::SetNonBlocking(remote, true) == SOCKET_ERROR) {
        log.Printf("SSLBridge::ConnectRemote: Failed to set up the socket: %s", LastWinsockErrorText());
        return false;
    }
    if (m_serverPort < 1 || m_serverPort > 65535) {
        log.Printf("SSLBridge::ConnectRemote: Invalid server port %d.", m_serverPort);
        return false;
    }
    // A dotted address is taken as it is, never looked up.
    uint32_t address = 0;
    if (platform::GetHostAddress(m_server, address) == SOCKET_ERROR) {
        log.Printf("SSLBridge::ConnectRemote: Unable to resolve %s: %s", m_server.c_str(), LastWinsockErrorText());
        return false;
    }
    int error = 0;
    if (platform::ConnectIPv4(remote, address, static_cast<uint16_t>(m_serverPort)) == SOCKET_ERROR) {
        error = platform::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            // Writable once connected or failed; Stop's shutting down also
            // ends the wait.
            platform::SocketWait wait;
            wait.handle = remote;
            wait.write = true;
            while (platform::PollSockets(&wait, 1, platform::kInfinite) != 1 &&
                   platform::WSAGetLastError() == WSAEINTR) {}
            error = platform::GetPendingError(remote);
            uint32_t peerAddress = 0;
            uint16_t peerPort = 0;
            if (error == 0 && platform::GetPeerAddress(remote, peerAddress, peerPort) == SOCKET_ERROR) {
                error = platform::WSAGetLastError();
            }
        }
    }
    if (error != 0) {
        log.Printf("SSLBridge::ConnectRemote: Failed to connect to %s:%d: %s", m_server.c_str(), m_serverPort,
                   WinsockErrorText(error));
        return false;
    }
    return InitSsl();
}

// Once per process, on the thread that starts a bridge: OpenSSL's clean-up
// at exit then comes after that of the bridge's owner, whose threads are
// gone by then.
void SSLBridge::InitOpenSsl() {
    static std::once_flag initialised;
    std::call_once(initialised,
                   [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr); });
}

bool SSLBridge::InitSsl() {
    Logger& log = Logger::Instance();
    ERR_clear_error();
    std::unique_ptr<ssl_ctx_st, Crypt::FreeContext> context(SSL_CTX_new(TLS_client_method()));
    if (!context) {
        log.Printf("SSLBridge::InitSsl: Failed to create the TLS context. (%s)", GetErrorText().c_str());
        return false;
    }
    SSL_CTX_set_options(context.get(), SSL_OP_ALL);
    // The server's chain must lead to a trusted root; there is no way
    // round it.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context.get()) != 1) {
        log.Printf("SSLBridge::InitSsl: Failed to load the trusted certificates. (%s)", GetErrorText().c_str());
        return false;
    }
    std::unique_ptr<ssl_st, Crypt::FreeSsl> ssl(SSL_new(context.get()));
    if (!ssl || !platform::SetSslSocket(ssl.get(), m_remoteSocket)) {
        log.Printf("SSLBridge::InitSsl: Failed to create the TLS connection. (%s)", GetErrorText().c_str());
        return false;
    }
    // The certificate must name the server: its address when it is given
    // as one (then without SNI), else its host name (also sent as SNI).
    uint32_t address = 0;
    const bool named = platform::ParseDottedIPv4(m_server, address)
                           ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), m_server.c_str()) == 1
                           : SSL_set1_host(ssl.get(), m_server.c_str()) == 1 &&
                                 SSL_set_tlsext_host_name(ssl.get(), m_server.c_str()) == 1;
    if (!named) {
        log.Printf("SSLBridge::InitSsl: Failed to set the name to verify (%s). (%s)", m_server.c_str(),
                   GetErrorText().c_str());
        return false;
    }
    // As much as the socket holds at each read, not one record part at a time.
    SSL_set_read_ahead(ssl.get(), 1);
    SSL_set_connect_state(ssl.get());
    std::lock_guard<std::mutex> lock(m_sslMutex);
    m_crypt.context = std::move(context);
    m_crypt.ssl = std::move(ssl);
    return true;
}

// Runs on the listening thread before the relay starts, so that a server
// that fails the checks never gets a byte of the client, nor the client a
// tunnel.
bool SSLBridge::Handshake() {
    for (;;) {
        int error = SSL_ERROR_NONE;
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m_sslMutex);
            if (!m_crypt.ssl) return false;
            ERR_clear_error();
            platform::WSASetLastError(0);
            const int result = SSL_connect(m_crypt.ssl.get());
            if (result == 1) return true;
            error = SSL_get_error(m_crypt.ssl.get(), result);
            if (!IsRetry(error)) {
                text = FailureText(error);
                const long verified = SSL_get_verify_result(m_crypt.ssl.get());
                if (verified != X509_V_OK) {
                    text += " (";
                    text += X509_verify_cert_error_string(verified);
                    text += ")";
                }
            }
        }
        if (!IsRetry(error)) {
            Logger::Instance().Printf("SSLBridge::InitSsl: TLS handshake with %s:%d failed. (%s)", m_server.c_str(),
                                      m_serverPort, text.c_str());
            return false;
        }
        WaitRemote(error == SSL_ERROR_WANT_WRITE);
    }
}

// Writes the whole block, waiting while the connection cannot take it.
bool SSLBridge::SendRemote(const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        int error = SSL_ERROR_NONE;
        size_t written = 0;
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m_sslMutex);
            if (!m_crypt.ssl) return false;
            ERR_clear_error();
            platform::WSASetLastError(0);
            if (SSL_write_ex(m_crypt.ssl.get(), data + done, size - done, &written) != 1) {
                error = SSL_get_error(m_crypt.ssl.get(), 0);
                if (!IsRetry(error) && error != SSL_ERROR_ZERO_RETURN) text = FailureText(error);
            }
        }
        if (error == SSL_ERROR_NONE) {
            done += written;
        } else if (IsRetry(error)) {
            WaitRemote(error != SSL_ERROR_WANT_READ);
        } else if (error == SSL_ERROR_ZERO_RETURN) {
            Logger::Instance().Printf("SSLBridge::SendRemote: Encrypted connection closed (SSL_write).");
            return false;
        } else {
            Logger::Instance().Printf("SSLBridge::SendRemote: Encrypted connection error (SSL_write). (%s)",
                                      text.c_str());
            return false;
        }
    }
    return true;
}

// The count of bytes read; 0 when the server closed the TLS connection, -1
// on an error.
int SSLBridge::RecvRemote(char* buffer, size_t size) {
    for (;;) {
        int error = SSL_ERROR_NONE;
        size_t got = 0;
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m_sslMutex);
            if (!m_crypt.ssl) return -1;
            ERR_clear_error();
            platform::WSASetLastError(0);
            if (SSL_read_ex(m_crypt.ssl.get(), buffer, size, &got) != 1) {
                error = SSL_get_error(m_crypt.ssl.get(), 0);
                if (!IsRetry(error) && error != SSL_ERROR_ZERO_RETURN) text = FailureText(error);
            }
        }
        if (error == SSL_ERROR_NONE) return static_cast<int>(got);
        if (IsRetry(error)) {
            WaitRemote(error != SSL_ERROR_WANT_READ);
        } else if (error == SSL_ERROR_ZERO_RETURN) {
            Logger::Instance().Printf("SSLBridge::RecvRemote: Encrypted connection closed (SSL_read).");
            return 0;
        } else {
            Logger::Instance().Printf("SSLBridge::RecvRemote: Encrypted connection error (SSL_read). (%s)",
                                      text.c_str());
            return -1;
        }
    }
}

void SSLBridge::WaitRemote(bool forWriting) {
    platform::SocketWait wait;
    wait.handle = m_remoteSocket;
    wait.read = !forWriting;
    wait.write = forWriting;
    platform::PollSockets(&wait, 1, kRetryWaitMs);
}

// The text of the oldest error OpenSSL queued for the calling thread.
std::string SSLBridge::GetErrorText() {
    std::lock_guard<std::mutex> lock(m_errorTextMutex);
    const unsigned long code = ERR_get_error();
    if (code == 0) return std::string();
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Why a TLS call failed: OpenSSL's text, else the socket layer's error of
// a failed system call (the calls clear it before they start).
std::string SSLBridge::FailureText(int sslError) {
    std::string text = GetErrorText();
    if (text.empty() && sslError == SSL_ERROR_SYSCALL && platform::WSAGetLastError() != 0) {
        text = LastWinsockErrorText();
    }
    return text.empty() ? "connection closed unexpectedly" : text;
}

// Sends the closing alert of an established connection; the server's
// answer is not awaited.
void SSLBridge::ShutdownTls() {
    std::lock_guard<std::mutex> lock(m_sslMutex);
    if (m_crypt.ssl && SSL_is_init_finished(m_crypt.ssl.get())) SSL_shutdown(m_crypt.ssl.get());
    ERR_clear_error();
}

void SSLBridge::FreeTls() {
    std::lock_guard<std::mutex> lock(m_sslMutex);
    m_crypt.ssl.reset();
    m_crypt.context.reset();
}

} // namespace membernote
