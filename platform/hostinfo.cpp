/*
 * Finds this machine's name and IPv4 addresses and picks one address to stand for it. The address
 * lists hold values in host byte order, and ChooseMachineAddress weighs looked-up addresses
 * against those of the interfaces.
 */
#include "platform/hostinfo.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace platform {

bool GetHostName(std::string& name, size_t maxLength) {
    char buffer[256] = {};
    // One byte is held back, so the zeroed buffer stays terminated even when the name is cut.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
    name.assign(buffer, std::min(std::strlen(buffer), maxLength));
    return true;
}

bool ResolveIPv4(const std::string& host, std::vector<uint32_t>& addresses, int* lookupError) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type avoids an entry per type for the same address.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // Also set when the lookup succeeds, so it has meaning only after a false return.
    if (lookupError) *lookupError = rc != 0 ? rc : EAI_NONAME;
    if (rc != 0 || !found) return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        uint32_t value = ntohl(in->sin_addr.s_addr);
        bool seen = false;
        for (uint32_t v : addresses) seen = seen || v == value;
        if (!seen) addresses.push_back(value);
    }
    ::freeaddrinfo(found);
    return !addresses.empty();
}

std::vector<uint32_t> InterfaceIPv4Addresses() {
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface may have no address at all, hence the null test.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        addresses.push_back(ntohl(in->sin_addr.s_addr));
    }
    ::freeifaddrs(list);
    return addresses;
}

// Prefers the first resolved address that is not loopback, then such an interface address.
// Otherwise it returns the first resolved one, so resolved must not be empty.
uint32_t ChooseMachineAddress(const std::vector<uint32_t>& resolved, const std::vector<uint32_t>& interfaces) {
    for (const std::vector<uint32_t>* list : {&resolved, &interfaces}) {
        for (uint32_t address : *list) {
            if (!IsLoopbackIPv4(address)) return address;
        }
    }
    return resolved.front();
}

} // namespace platform
