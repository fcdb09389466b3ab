// The TLS layer of a direct connection: OpenSSL over memory buffers, the
// server's certificate checked against the system's roots and the server's
// name, and the verdict handed to the XMPP client with the handshake.
#include "platform/plugins/xmpps/starttls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "platform/plugins/xmpps/scram.h"

namespace xmpps {
namespace {

// Runs the client side of TLS without touching a socket: decrypt() puts received bytes into one
// memory buffer, and Flush() drains the other to the handler as encrypted data. handshake() sends
// the opening message, and later decrypt() calls carry the exchange on until Finish() reports the
// result and the certificate's status. From then on ReadPlain() delivers plain text and encrypt()
// accepts it. A handler callback may clean up this layer, so the loops test ssl_ again on each
// pass.
struct FreeX509 {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

std::string NameText(const X509_NAME* name) {
    std::unique_ptr<BIO, int (*)(BIO*)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || !name) return "";
    // With the MSB escape flag removed, letters beyond ASCII stay readable UTF-8: "ü" is not
    // written as \C3\BC.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The data still belongs to the BIO, so it is copied into the string before the BIO is freed.
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string PemText(X509* certificate) {
    std::unique_ptr<BIO, int (*)(BIO*)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return "";
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

int UnixTime(const ASN1_TIME* time) {
    tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return 0;
    // Certificate times are in UTC, which timegm expects; mktime would shift them by the local
    // zone. A missing or unreadable time has already given 0.
    return static_cast<int>(timegm(&parts));
}

// gloox's certificate status bits for OpenSSL's verification result.
int StatusOf(long verified) {
    switch (verified) {
    case X509_V_OK:
        return gloox::CertOk;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return gloox::CertWrongPeer;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return gloox::CertExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return gloox::CertNotActive;
    case X509_V_ERR_CERT_REVOKED:
        return gloox::CertRevoked;
    case X509_V_ERR_INVALID_CA:
        return gloox::CertInvalid | gloox::CertSignerNotCa;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return gloox::CertInvalid | gloox::CertSignerUnknown;
    default:
        // Any result not listed counts as invalid, so an unexpected code cannot turn into CertOk.
        return gloox::CertInvalid;
    }
}

bool IsAddress(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

StartTls::StartTls(gloox::TLSHandler* handler, const std::string& server) : gloox::TLSBase(handler, server) {}

StartTls::~StartTls() {
    cleanup();
    SSL_CTX_free(context_);
}

bool StartTls::init(const std::string&, const std::string&, const gloox::StringList&) {
    // handshake() calls this each time, so an existing context is kept and the first outcome
    // returned again. cleanup() leaves the context alone, and only the destructor frees it.
    if (context_) return m_valid;
    context_ = SSL_CTX_new(TLS_client_method());
    m_valid = context_ && SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_default_verify_paths(context_) == 1;
    // The handshake completes whatever the certificate; its verdict is
    // judged afterwards (see StatusOf), before a byte of the stream is sent.
    if (context_) SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    // OpenSSL's error queue belongs to the thread, and SSL_get_error consults it: an entry left
    // behind could make a later, harmless result look like a failure.
    ERR_clear_error();
    return m_valid;
}

bool StartTls::handshake() {
    if (!init() || started_) return false;
    ssl_ = SSL_new(context_);
    BIO* incoming = BIO_new(BIO_s_mem());
    BIO* outgoing = BIO_new(BIO_s_mem());
    if (!ssl_ || !incoming || !outgoing) {
        // Until SSL_set_bio the two buffers are still ours to free, and BIO_free accepts null.
        // Afterwards ssl_ owns them, and network_ is only a borrowed pointer.
        BIO_free(incoming);
        BIO_free(outgoing);
        return false;
    }
    // An empty buffer must mean "try again" and not the end of the stream, as more bytes come with
    // the next decrypt().
    BIO_set_mem_eof_return(incoming, -1);
    SSL_set_bio(ssl_, incoming, outgoing);
    network_ = outgoing;
    // An address is compared with the certificate's IP entries. A host name is also sent to the
    // server (SNI), which has no form for addresses.
    const bool named = IsAddress(m_server)
                           ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), m_server.c_str()) == 1
                           : SSL_set1_host(ssl_, m_server.c_str()) == 1 &&
                                 SSL_set_tlsext_host_name(ssl_, m_server.c_str()) == 1;
    if (!named) return false;
    SSL_set_connect_state(ssl_);
    started_ = true;
    // This cannot finish yet, since nothing has come from the server. It only writes the opening
    // message, which Flush() sends, so the result is not looked at.
    SSL_do_handshake(ssl_);
    Flush();
    return true;
}

void StartTls::Flush() {
    char buffer[16384];
    while (ssl_ && BIO_ctrl_pending(network_) > 0) {
        // Larger output goes out in pieces: 20000 pending bytes make two calls of the handler,
        // with 16384 and 3616 bytes.
        const int n = BIO_read(network_, buffer, sizeof buffer);
        if (n <= 0) break;
        m_handler->handleEncryptedData(this, std::string(buffer, static_cast<size_t>(n)));
    }
}

void StartTls::Finish(bool success) {
    m_certInfo = gloox::CertInfo();
    // Starting from invalid means that a handshake without a certificate is not reported as
    // CertOk.
    m_certInfo.status = gloox::CertInvalid;
    std::unique_ptr<X509, FreeX509> peer(SSL_get1_peer_certificate(ssl_));
    if (peer) {
        const long verified = SSL_get_verify_result(ssl_);
        m_certInfo.status = StatusOf(verified);
        m_certInfo.chain = verified == X509_V_OK || verified == X509_V_ERR_HOSTNAME_MISMATCH ||
                           verified == X509_V_ERR_IP_ADDRESS_MISMATCH;
        m_certInfo.issuer = NameText(X509_get_issuer_name(peer.get()));
        m_certInfo.server = NameText(X509_get_subject_name(peer.get()));
        m_certInfo.date_from = UnixTime(X509_get0_notBefore(peer.get()));
        m_certInfo.date_to = UnixTime(X509_get0_notAfter(peer.get()));
        verifyText_ = X509_verify_cert_error_string(verified);
        pem_ = PemText(peer.get());
    } else {
        verifyText_ = "no certificate";
    }
    m_certInfo.protocol = SSL_get_version(ssl_);
    m_certInfo.cipher = SSL_get_cipher_name(ssl_);
    m_certInfo.compression = "NULL";
    m_secure = success;
    // The flags change before the handler hears of the result, because encrypt() refuses text
    // until done_ is set.
    done_ = success;
    failed_ = !success;
    ERR_clear_error();
    m_handler->handleHandshakeResult(this, success, m_certInfo);
}

void StartTls::ReadPlain() {
    char buffer[16384];
    while (ssl_ && done_) {
        size_t got = 0;
        if (SSL_read_ex(ssl_, buffer, sizeof buffer, &got) != 1) {
            // SSL_read_ex returns 0 when it fails, hence the 0 here. The error must be fetched
            // before the queue is cleared.
            const int error = SSL_get_error(ssl_, 0);
            ERR_clear_error();
            if (error == SSL_ERROR_WANT_WRITE) Flush();
            break;
        }
        Flush();
        m_handler->handleDecryptedData(this, std::string(buffer, got));
    }
    Flush();
}

int StartTls::decrypt(const std::string& data) {
    if (!ssl_ || failed_) return -1;
    // Part of a record waits in the buffer for the rest: of 100 bytes arriving as 60 and 40, the
    // text comes out with the second call.
    BIO_write(SSL_get_rbio(ssl_), data.data(), static_cast<int>(data.size()));
    if (!done_) {
        const int result = SSL_do_handshake(ssl_);
        // Sent before the result is judged, so that an alert written by a failed handshake still
        // reaches the server.
        Flush();
        if (result == 1) {
            Finish(true);
        } else {
            const int error = SSL_get_error(ssl_, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
            Finish(false);
            return -1;
        }
    }
    // The handshake's result may have ended the connection (and this layer).
    ReadPlain();
    return static_cast<int>(data.size());
}

bool StartTls::encrypt(const std::string& plain) {
    if (!ssl_ || !done_) return false;
    const std::string data = FixScramHeader(plain);
    size_t written = 0;
    // Empty text succeeds without calling OpenSSL. Partial writes are not enabled, so success
    // means that all the data was taken.
    const bool ok = data.empty() || SSL_write_ex(ssl_, data.data(), data.size(), &written) == 1;
    ERR_clear_error();
    Flush();
    return ok;
}

// The certificate's PEM and the verification text are kept, so they can still be read after the
// layer has been cleaned up.
void StartTls::cleanup() {
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    network_ = nullptr;
    started_ = false;
    done_ = false;
    failed_ = false;
    m_secure = false;
}

} // namespace xmpps
