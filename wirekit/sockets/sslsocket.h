#pragma once
// A socket whose byte stream runs through TLS. Recv and Send make one TLS
// call when the ticker reported the matching event and turn the library's
// want-read and want-write answers into the record's wait and event flags;
// the handshake happens inside the first reads and writes.
//
// A client always verifies the server's certificate chain. When no expected
// common name or organisation name is set, it also verifies that the
// certificate names the host it connected to (an IP address text as an IP
// address, a name as a host name).
#include <string>

#include "wirekit/sockets/socketbase.h"
#include "wirekit/sockets/sslconfig.h"
#include "wirekit/export.h"

typedef struct ssl_st SSL;

class WIREKIT_API SSLSocket : public Socket {
public:
    SSLSocket();
    ~SSLSocket() override;

    bool Connect(const std::string& host, unsigned short port) override;
    bool Recv(char* buf, unsigned long& len, unsigned long max) override;
    bool Send(const char* buf, unsigned long& len, unsigned long total) override;
    void Close(bool graceful) override;
    void LogState(std::stringstream& out) const override;

    // Used before Connect or Listen; a listener hands them to every
    // connection it accepts.
    void SetKeyFile(const std::string& file) { m_keyFile = file; }
    void SetCertificateFile(const std::string& file) { m_certificateFile = file; }
    void SetCAVerifyFile(const std::string& file) { m_CAVerifyFile = file; }
    void SetVerifyPeerCertCommonName(const std::string& name) { m_verifyPeerCertCommonName = name; }
    void SetVerifyPeerCertOrganizationName(const std::string& name) { m_verifyPeerCertOrganizationName = name; }

    // Defaults for sockets constructed later.
    static void SetDefaultCAVerifyFile(const std::string& file) { m_defaultCAVerifyFile = file; }
    static void SetDefaultVerifyPeerCertCommonName(const std::string& name) {
        m_defaultVerifyPeerCertCommonName = name;
    }
    static void SetDefaultVerifyPeerCertOrganizationName(const std::string& name) {
        m_defaultVerifyPeerCertOrganizationName = name;
    }

    static SSLConfig m_config;

protected:
    bool FinalizeConnect() override;
    SocketBase* NewInstance(SOCKET handle) const override;
    void AttachInstance(SocketBase*& instance, SOCKET handle) const override;
    bool CreateSSL(bool server);

private:
    // Recv (read) or Send through the TLS connection.
    bool Transfer(bool read, char* in, const char* out, unsigned long& len, unsigned long end);
    // Frees the connection (after the closing alert when graceful).
    void FreeSSL(bool graceful);

    SSL* m_ssl = nullptr;
    std::string m_keyFile;
    std::string m_certificateFile;
    std::string m_CAVerifyFile;
    std::string m_verifyPeerCertCommonName;
    std::string m_verifyPeerCertOrganizationName;
    // The host given to Connect, which the server's certificate must name
    // when no expected name is set.
    std::string m_connectHost;

    static std::string m_defaultCAVerifyFile;
    static std::string m_defaultVerifyPeerCertCommonName;
    static std::string m_defaultVerifyPeerCertOrganizationName;
};

// The earliest error code of the calling thread's TLS error queue (taken
// from it); 0 when the queue is empty.
WIREKIT_API unsigned long SSLSocketGetErrorCode();
// The library's text of an error code.
WIREKIT_API std::string SSLSocketGetError(unsigned long code);
// The text of SSLSocketGetErrorCode().
WIREKIT_API std::string SSLSocketGetError();
