#pragma once
// The internet-state library "wininet.dll" as the system calls it: two
// entry points looked up by name. Our stand-in plug-in (platform/plugins)
// reports a connection while a network interface other than loopback is up
// and has no dialler.
#include "platform/wintypes.h"

namespace platform {

// Connection kinds of InternetGetConnectedState.
constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
// InternetAutodial: dial without asking the user.
constexpr DWORD INTERNET_AUTODIAL_FORCE_ONLINE = 0x01;

// Nonzero when connected; flags receives the connection kinds.
typedef int (*InternetGetConnectedStateFunc)(DWORD* flags, DWORD reserved);
// Nonzero when a dial-up connection was established.
typedef int (*InternetAutodialFunc)(DWORD flags, HWND parent);

} // namespace platform
