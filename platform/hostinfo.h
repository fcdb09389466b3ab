#pragma once
// The machine's name and its IPv4 addresses.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {

// At most maxLength characters; false when the name cannot be read.
PLATFORM_API bool GetHostName(std::string& name, size_t maxLength);
// The IPv4 addresses the name resolves to, in resolver order, each as four
// bytes first byte first; false when it does not resolve. lookupError, when
// given, receives getaddrinfo's code of a failed lookup.
PLATFORM_API bool ResolveIPv4(const std::string& host, std::vector<uint32_t>& addresses, int* lookupError = nullptr);
// The IPv4 addresses of the machine's interfaces that are up.
PLATFORM_API std::vector<uint32_t> InterfaceIPv4Addresses();

// 127.0.0.0/8 (with the value's first byte in the top bits).
PLATFORM_API inline bool IsLoopbackIPv4(uint32_t address) { return (address >> 24) == 127; }

// The machine's address for the server: the first resolved address that is
// not loopback, else the first such address of an interface, else the first
// resolved one (resolved must not be empty).
PLATFORM_API uint32_t ChooseMachineAddress(const std::vector<uint32_t>& resolved, const std::vector<uint32_t>& interfaces);

} // namespace platform
