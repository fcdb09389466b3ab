#pragma once
// What a server's certificate says, asked of the server itself: a TLS
// handshake (with the host's name as SNI) that takes the peer's chain and
// verifies it against the system's trusted certificates and the host's
// name, for the certificate page of a refused certificate. OpenSSL is
// opened on first use.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/webbackend.h"
#include "platform/export.h"

namespace platform {
namespace web {

// The certificate status bits the probe sets.
enum : uint32_t {
    kCertCommonNameInvalid = 0x1,
    kCertDateInvalid = 0x2,
    kCertAuthorityInvalid = 0x4,
    kCertRevoked = 0x40,
    kCertInvalid = 0x80,
};

// Fills the record from a chain of DER certificates (the server's first):
// the display names, serial and validity of the first, and the chain as
// DER and PEM. False when the chain is empty or its first entry is not a
// certificate; entries after it that are not certificates are left out.
// The status bits stay as they are.
PLATFORM_API bool ReadCertificateChain(const std::vector<std::vector<uint8_t>>& der, CertificateRecord& record);

// One probe of host:port, advanced without waiting.
class PLATFORM_API CertificateProbe {
public:
    enum class State { Running, Done, Failed };

    CertificateProbe();
    ~CertificateProbe();
    CertificateProbe(const CertificateProbe&) = delete;
    CertificateProbe& operator=(const CertificateProbe&) = delete;

    // Starts the probe; it fails once timeoutMs have passed on the clock.
    void Start(const std::string& host, uint16_t port, uint32_t timeoutMs);
    // Advances it; Done when the record holds the chain and status.
    State Step();
    const CertificateRecord& Record() const;
    // Why it failed.
    const std::string& Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
}  // namespace platform
