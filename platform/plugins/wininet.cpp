// Stand-in for the internet-state library: loaded as "wininet.dll".
#include <ifaddrs.h>
#include <net/if.h>

#include "platform/wininet.h"

#define WININET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// True while an interface other than loopback is up and has an address.
bool HasUpInterface() {
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool up = false;
    for (struct ifaddrs* entry = list; entry && !up; entry = entry->ifa_next) {
        up = entry->ifa_addr && (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return up;
}

} // namespace

WININET_EXPORT int InternetGetConnectedState(DWORD* flags, DWORD /*reserved*/) {
    bool connected = HasUpInterface();
    if (flags) *flags = connected ? platform::INTERNET_CONNECTION_LAN : 0;
    return connected ? 1 : 0;
}

// There is no modem to dial.
WININET_EXPORT int InternetAutodial(DWORD /*flags*/, HWND /*parent*/) { return 0; }
