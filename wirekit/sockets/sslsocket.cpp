/*
 * Runs one connection's bytes through OpenSSL, paced by the event flags of the socket record
 * m_mux. CreateSSL makes the SSL object from a context shared through m_config: FinalizeConnect
 * calls it for a client, AttachInstance for an accepted connection. Recv and Send both end in
 * Transfer, which makes at most one SSL call and turns its outcome into a new len, a flag to wait
 * on, a close or an error event. FreeSSL is the one place that releases the SSL object. OpenSSL's
 * error queue belongs to the thread and not to the connection, so its text has to be read before
 * anything clears it.
 */
#include "wirekit/sockets/sslsocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/logging/log.h"
#include "platform/socket.h"
#include "platform/socketbio.h"

SSLConfig SSLSocket::m_config;
std::string SSLSocket::m_defaultCAVerifyFile;
std::string SSLSocket::m_defaultVerifyPeerCertCommonName;
std::string SSLSocket::m_defaultVerifyPeerCertOrganizationName;

namespace {

ZR_MODULE_LOG(Logger, "com.sslsocket")

bool g_configNotInitialised = true;

// A certificate found twice in the trust store is not a failure.
bool IsCertAlreadyInHashTable() {
    // Peeking leaves the entry queued, so Transfer can still log it when this test says no. An
    // empty queue gives code 0, which does not match.
    const unsigned long code = ERR_peek_error();
    return ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_CERT_ALREADY_IN_HASH_TABLE;
}

// Only whether the text parses matters; the address itself is dropped. CreateSSL uses the answer
// to choose between the IP and the host name check.
bool IsIPLiteral(const std::string& host) {
    uint32_t address = 0;
    return platform::ParseDottedIPv4(host, address);
}

// SSL_read and SSL_write take an int length. A remainder of 3,000,000,000 bytes is cut to
// 2,147,483,647 instead of turning negative; the rest follows in later calls, as len only grows by
// what was moved.
int ClampLength(unsigned long length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

} // namespace

unsigned long SSLSocketGetErrorCode() { return ERR_get_error(); }

// ERR_error_string_n cuts a text that is too long for the buffer and still terminates it.
std::string SSLSocketGetError(unsigned long code) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string SSLSocketGetError() { return SSLSocketGetError(SSLSocketGetErrorCode()); }

// The defaults are copied, so changing one later leaves existing sockets alone. Accepted sockets
// are built here too, but AttachInstance then replaces these values with the listener's.
SSLSocket::SSLSocket()
    : m_CAVerifyFile(m_defaultCAVerifyFile),
      m_verifyPeerCertCommonName(m_defaultVerifyPeerCertCommonName),
      m_verifyPeerCertOrganizationName(m_defaultVerifyPeerCertOrganizationName) {
    if (g_configNotInitialised) {
        g_configNotInitialised = false;
        if (!m_config.Init(GetThreadSafe())) {
            Logger().Error("SSLSocket::SSLSocket: Init of config object failed.");
            std::exit(0);
        }
    }
}

// A socket deleted without the static Close still lets go of its TLS
// connection (without the closing alert); the base closes the handle.
SSLSocket::~SSLSocket() { FreeSSL(false); }

bool SSLSocket::Connect(const std::string& host, unsigned short port) {
    // Stored before the base connects, because CreateSSL reads it for the certificate check.
    m_connectHost = host;
    return Socket::Connect(host, port);
}

// Does nothing without an SSL object, so Close, the destructor and CreateSSL can each call it at
// any time.
void SSLSocket::FreeSSL(bool graceful) {
    if (!m_ssl) return;
    // The slots point at strings inside this socket, so they are emptied before the SSL object is
    // given up.
    SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertCommonNameIndex(), nullptr);
    SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertOrganizationNameIndex(), nullptr);
    // Sends the closing alert; the peer's answer is not awaited.
    if (graceful && SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
    m_ssl = nullptr;
    // Also wipes the thread's pending error texts, so a caller that wants to log one must fetch it
    // before calling FreeSSL.
    ERR_clear_error();
}

void SSLSocket::Close(bool graceful) {
    // TLS goes first: the closing alert still needs the open handle.
    FreeSSL(graceful);
    Socket::Close(graceful);
}

// On each failure path the SSL object is gone, the error event is set and false is returned, so
// m_ssl is either fully set up or null.
bool SSLSocket::CreateSSL(bool server) {
    FreeSSL(false);
    SSL_CTX* context = m_config.GetContext(server, m_keyFile, m_certificateFile, m_CAVerifyFile);
    if (!context) {
        Logger().Error("SSLSocket::CreateSSL: No context.");
        m_mux->SetErrorEvent();
        return false;
    }
    m_ssl = SSL_new(context);
    if (!m_ssl) {
        Logger().Error("SSLSocket::CreateSSL: SSL_new failed ('%s').", SSLSocketGetError().c_str());
        m_mux->SetErrorEvent();
        return false;
    }
    if (!platform::SetSslSocket(m_ssl, Handle())) {
        Logger().Error("SSLSocket::CreateSSL: SSL_set_fd failed ('%s').", SSLSocketGetError().c_str());
        FreeSSL(false);
        m_mux->SetErrorEvent();
        return false;
    }
    bool ok = true;
    // The slot gets the address of the member, not a copy, so the string must outlive the SSL
    // object. With an empty name the slot stays null.
    if (!m_verifyPeerCertCommonName.empty() &&
        SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertCommonNameIndex(), &m_verifyPeerCertCommonName) != 1) {
        Logger().Error("SSLSocket::CreateSSL: Failed to set ex data 0.");
        ok = false;
    }
    if (ok && !m_verifyPeerCertOrganizationName.empty() &&
        SSL_set_ex_data(m_ssl, SSLConfig::GetCerifyPeerCertOrganizationNameIndex(),
                        &m_verifyPeerCertOrganizationName) != 1) {
        Logger().Error("SSLSocket::CreateSSL: Failed to set ex data 1.");
        ok = false;
    }
    // Without an expected name the server's certificate must name the host
    // connected to.
    if (ok && !server && m_verifyPeerCertCommonName.empty() && m_verifyPeerCertOrganizationName.empty() &&
        !m_connectHost.empty()) {
        // An IP address is matched against the certificate's IP entries and sent without a server
        // name, since that TLS extension carries host names only.
        if (IsIPLiteral(m_connectHost)) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), m_connectHost.c_str()) == 1;
        } else {
            // The first call sets the name the certificate must match; the second sends it in the
            // handshake, so that a server with several certificates can pick the right one.
            ok = SSL_set1_host(m_ssl, m_connectHost.c_str()) == 1 &&
                 SSL_set_tlsext_host_name(m_ssl, m_connectHost.c_str()) == 1;
        }
        if (!ok) {
            Logger().Error("SSLSocket::CreateSSL: Failed to set the host to verify ('%s', '%s').",
                           m_connectHost.c_str(), SSLSocketGetError().c_str());
        }
    }
    if (!ok) {
        FreeSSL(false);
        m_mux->SetErrorEvent();
        return false;
    }
    // This only fixes the role. The handshake starts with the first SSL_read or SSL_write.
    if (server) {
        SSL_set_accept_state(m_ssl);
    } else {
        SSL_set_connect_state(m_ssl);
    }
    return true;
}

bool SSLSocket::FinalizeConnect() {
    if (!CreateSSL(false)) return Logger().Error("SSLSocket::FinalizeConnect: CreateSSL failed.");
    return SocketBase::FinalizeConnect();
}

SocketBase* SSLSocket::NewInstance(SOCKET handle) const {
    SocketBase* instance = new SSLSocket;
    // AttachInstance may delete the object and null the pointer, so the result can be null.
    AttachInstance(instance, handle);
    return instance;
}

void SSLSocket::AttachInstance(SocketBase*& instance, SOCKET handle) const {
    SocketBase::AttachInstance(instance, handle);
    if (!instance) return;
    // The cast relies on the instance having been made as an SSLSocket, as NewInstance does.
    auto* accepted = static_cast<SSLSocket*>(instance);
    // The settings must be in place before CreateSSL, which picks the context by the three files
    // and registers the names.
    accepted->m_keyFile = m_keyFile;
    accepted->m_certificateFile = m_certificateFile;
    accepted->m_CAVerifyFile = m_CAVerifyFile;
    accepted->m_verifyPeerCertCommonName = m_verifyPeerCertCommonName;
    accepted->m_verifyPeerCertOrganizationName = m_verifyPeerCertOrganizationName;
    if (!accepted->CreateSSL(true)) {
        instance->Close(true);
        delete instance;
        // The caller's pointer is reset, so it does not keep the deleted object.
        instance = nullptr;
        Logger().Error("SSLSocket::AttachInstance: CreateSSL failed.");
    }
}

bool SSLSocket::Recv(char* buf, unsigned long& len, unsigned long max) {
    return Transfer(true, buf, nullptr, len, max);
}

bool SSLSocket::Send(const char* buf, unsigned long& len, unsigned long total) {
    return Transfer(false, nullptr, buf, len, total);
}

// len is both the offset to start at and the running total; end is the total to reach. A true
// result with len unchanged means that nothing moved this time, not that the transfer is complete.
bool SSLSocket::Transfer(bool read, char* in, const char* out, unsigned long& len, unsigned long end) {
    const char* name = read ? "Recv" : "Send";
    if (!m_mux) return Logger().Error("SSLSocket::%s: No socket record on this thread.", name);
    if (!FinalizeConnectCheck()) return Logger().Error("SSLSocket::%s: FinalizeConnectCheck failed.", name);
    if (!Connected() || !m_ssl) return Logger().Error("SSLSocket::%s: Not connected.", name);
    // Past this test len is below end, so end - len cannot wrap and the SSL call gets a length
    // above zero.
    if (!(read ? static_cast<const char*>(in) : out) || len >= end || end == 0) return true;
    if (!(read ? m_mux->m_readEvent : m_mux->m_writeEvent)) return true;

    // A stale error of another connection must not turn a want-read into a
    // failure.
    ERR_clear_error();
    // With len 100 and end 4096 at most 3996 bytes are asked for, starting at offset 100; if 500
    // are moved, len becomes 600. After an unfinished SSL_write OpenSSL expects the same data
    // again, which the unchanged len provides as long as the caller keeps its buffer.
    const int n = read ? SSL_read(m_ssl, in + len, ClampLength(end - len))
                       : SSL_write(m_ssl, out + len, ClampLength(end - len));
    if (n >= 1) {
        len += static_cast<unsigned long>(n);
        return true;
    }
    bool result = true;
    // Must directly follow the SSL call, because SSL_get_error also looks at the thread's error
    // queue.
    const int error = SSL_get_error(m_ssl, n);
    if (error == SSL_ERROR_ZERO_RETURN) {
        Logger().Debug("SSLSocket::%s: Graceful disconnect detected, closing socket.", name);
        // Close frees m_ssl, so nothing below may use it on this path. The result stays true.
        Close(true);
    } else if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
        if (!IsCertAlreadyInHashTable()) {
            // Peeked first, because SSLSocketGetError takes the entry off the queue.
            const unsigned long code = ERR_peek_error();
            const std::string text = SSLSocketGetError();
            if (read) {
                Logger().Error("SSLSocket::Recv: SSL_read failed (%d, %lu, %d, '%s').", n, code, error, text.c_str());
            } else {
                Logger().Error("SSLSocket::Send: SSL_write failed (%d, '%s').", error, text.c_str());
            }
            // The handshake runs inside the first read or write: say so when
            // it was the server's certificate that was refused.
            const long verified = SSL_get_verify_result(m_ssl);
            if (verified != X509_V_OK) {
                Logger().Error("SSLSocket::%s: The certificate of %s was refused: %s.", name,
                               m_connectHost.empty() ? "the peer" : m_connectHost.c_str(),
                               X509_verify_cert_error_string(verified));
            }
            // m_ssl is kept here; a later Close or the destructor frees it.
            m_mux->SetErrorEvent();
            result = false;
        }
    } else if (read ? error == SSL_ERROR_WANT_WRITE : error != SSL_ERROR_WANT_READ) {
        // The library must write before it can go on.
        m_mux->SetWriteWait(true);
        m_mux->m_writeEvent = false;
    } else {
        // The flag follows what TLS needs, not the direction of the call: a Send that must first
        // read handshake data clears m_readEvent and leaves m_writeEvent set.
        m_mux->m_readEvent = false;
    }
    ERR_clear_error();
    return result;
}

// A value of 0 for m_ssl means there is no TLS connection. The defaults are printed beside the
// socket's own values, so the two can be compared.
void SSLSocket::LogState(std::stringstream& out) const {
    out << "m_ssl:" << reinterpret_cast<uintptr_t>(m_ssl) << "\n";
    out << "m_keyFile:" << m_keyFile << "\n";
    out << "m_certificateFile:" << m_certificateFile << "\n";
    out << "m_CAVerifyFile:" << m_CAVerifyFile << "\n";
    out << "m_verifyPeerCertCommonName:" << m_verifyPeerCertCommonName << "\n";
    out << "m_verifyPeerCertOrganizationName:" << m_verifyPeerCertOrganizationName << "\n";
    out << "m_defaultCAVerifyFile:" << m_defaultCAVerifyFile << "\n";
    out << "m_defaultVerifyPeerCertCommonName:" << m_defaultVerifyPeerCertCommonName << "\n";
    out << "m_defaultVerifyPeerCertOrganizationName:" << m_defaultVerifyPeerCertOrganizationName << "\n";
    SocketBase::LogState(out);
}
