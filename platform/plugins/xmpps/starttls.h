#pragma once
// The TLS layer of a direct connection (STARTTLS), over OpenSSL with memory
// buffers: the XMPP client hands it the socket's bytes and gets the plain
// stream back. The server's certificate must chain to the system's trusted
// roots (OpenSSL's default paths, which SSL_CERT_FILE and SSL_CERT_DIR
// redirect) and name the server the client connected to (its host name, or
// its address when it is given as one). The handshake completes either
// way; the verdict is the certificate status (CertOk or the reasons), which
// the session's owner sees before it accepts the connection.
#include <gloox/tlsbase.h>

#include <string>

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;

namespace xmpps {

class StartTls : public gloox::TLSBase {
public:
    StartTls(gloox::TLSHandler* handler, const std::string& server);
    ~StartTls() override;

    bool init(const std::string& clientKey = gloox::EmptyString, const std::string& clientCerts = gloox::EmptyString,
              const gloox::StringList& cacerts = gloox::StringList()) override;
    bool encrypt(const std::string& data) override;
    int decrypt(const std::string& data) override;
    void cleanup() override;
    bool handshake() override;
    // The trusted roots are the system's; client certificates are not used.
    void setCACerts(const gloox::StringList&) override {}
    void setClientCert(const std::string&, const std::string&) override {}

    // The server's certificate as PEM, and the text of the verification's
    // result ("ok", or OpenSSL's reason); valid after the handshake.
    const std::string& CertificatePem() const { return pem_; }
    const std::string& VerifyText() const { return verifyText_; }

private:
    void Flush();
    void Finish(bool success);
    void ReadPlain();

    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    bio_st* network_ = nullptr;  // our end of the pair: what goes to and comes from the socket
    bool started_ = false;
    bool done_ = false;
    bool failed_ = false;
    std::string pem_;
    std::string verifyText_;
};

} // namespace xmpps
