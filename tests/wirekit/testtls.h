#pragma once
// Helpers of the TLS tests of the networking library: the peers and
// certificates of tests/support/tlspeers.h, TLS sockets that trust the test
// authority, and nginx's TLS settings.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/tlspeers.h"
#include "tests/wirekit/testhttp.h"
#include "wirekit/sockets/sslsocket.h"

namespace testtls {

// The certificates of WriteCertificates in the current folder.
inline void MakeCertificates() { ASSERT_TRUE(WriteCertificates()); }

// While it lives, TLS sockets made trust the test authority (ca.pem of the
// current folder) and verify the host name.
class TrustTestAuthority {
public:
    TrustTestAuthority() { SSLSocket::SetDefaultCAVerifyFile(Abs("ca.pem")); }
    ~TrustTestAuthority() { SSLSocket::SetDefaultCAVerifyFile(""); }
    TrustTestAuthority(const TrustTestAuthority&) = delete;
    TrustTestAuthority& operator=(const TrustTestAuthority&) = delete;
};

// nginx's TLS settings for one of the certificates above.
inline testhttp::Nginx::Tls NginxTls(const std::string& certificate) {
    return {Abs(certificate), Abs("server.key")};
}

} // namespace testtls
