#pragma once
// The 48-byte "PLOC" record that a connection through a forwarding proxy
// carries as its first bytes: an endpoint as an IPv4 address text and a
// port text. The object is the record: it is sent and received as its 48
// bytes.
//
//   offset  0  4 bytes  "PLOC"
//   offset  4  8 bytes  zero
//   offset 12 30 bytes  address text, zero-padded (byte 41 always zero)
//   offset 42  6 bytes  port as decimal text, zero-terminated (byte 47 zero)
#include <cstddef>
#include <string>

#include "wirekit/export.h"

class WIREKIT_API ProxyLocation {
public:
    static constexpr size_t kSize = 48;
    static constexpr size_t kAddressOffset = 12;
    static constexpr size_t kAddressSize = 30;
    static constexpr size_t kPortOffset = 42;
    static constexpr size_t kPortSize = 6;

    // "PLOC" and 44 zero bytes: an empty address and port 0, but valid.
    ProxyLocation();
    ProxyLocation(const ProxyLocation& other) = default;
    ProxyLocation& operator=(const ProxyLocation& other) = default;

    // The magic is "PLOC" and the two fields are terminated.
    bool Valid() const;
    // Fails for an address of 30 characters or more, leaving the record as
    // it was; the address is not checked to be an IPv4 text.
    bool SetLocation(const std::string& address, unsigned short port);
    // Fails, touching neither output, for a record that is not valid.
    bool GetLocation(std::string& address, unsigned short& port) const;

    const char* Bytes() const { return m_bytes; }
    // For receiving a record into the object.
    char* Bytes() { return m_bytes; }

private:
    char m_bytes[kSize];
};
static_assert(sizeof(ProxyLocation) == ProxyLocation::kSize, "the record is its 48 bytes");
