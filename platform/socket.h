#pragma once
// The socket calls of the networking library: IPv4 stream sockets in the
// shape of Windows Sockets 1.1. Failing calls return SOCKET_ERROR (or
// INVALID_SOCKET) and leave a Winsock error number in the thread's socket
// error slot (WSAGetLastError), mapped from the C library's errno.
//
// Differences a caller sees against Winsock:
// - connect's "in progress" is WSAEWOULDBLOCK, its only would-block code.
// - Send never raises SIGPIPE; a send to a closed peer fails instead.
// - Select waits with poll, so handles above 1023 work; a set still holds
//   at most 64 handles (PollSockets has no such limit).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/export.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// The Winsock error numbers.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAENOTEMPTY = 10066,
    WSAEPROCLIM = 10067,
    WSAEUSERS = 10068,
    WSAEDQUOT = 10069,
    WSAESTALE = 10070,
    WSAEREMOTE = 10071,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAEDISCON = 10101,
    WSAECANCELLED = 10103,
    WSAEINVALIDPROCTABLE = 10104,
    WSAEINVALIDPROVIDER = 10105,
    WSAEPROVIDERFAILEDINIT = 10106,
    WSASYSCALLFAILURE = 10107,
    WSASERVICE_NOT_FOUND = 10108,
    WSATYPE_NOT_FOUND = 10109,
    WSA_E_NO_MORE = 10110,
    WSA_E_CANCELLED = 10111,
    WSAEREFUSED = 10112,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
    WSA_QOS_RECEIVERS = 11005,
    WSA_QOS_NO_SENDERS = 11007,
    WSA_QOS_NO_RECEIVERS = 11008,
    WSA_QOS_REQUEST_CONFIRMED = 11009,
    WSA_QOS_ADMISSION_FAILURE = 11010,
    WSA_QOS_POLICY_FAILURE = 11011,
    WSA_QOS_BAD_STYLE = 11012,
    WSA_QOS_BAD_OBJECT = 11013,
    WSA_QOS_TRAFFIC_CTRL_ERROR = 11014,
    WSA_QOS_GENERIC_ERROR = 11015,
    WSA_QOS_ESERVICETYPE = 11016,
    WSA_QOS_EFLOWSPEC = 11017,
    WSA_QOS_EPROVSPECBUF = 11018,
    WSA_QOS_EFILTERSTYLE = 11019,
    WSA_QOS_EFILTERTYPE = 11020,
    WSA_QOS_EFILTERCOUNT = 11021,
    WSA_QOS_EOBJLENGTH = 11022,
    WSA_QOS_EFLOWCOUNT = 11023,
    WSA_QOS_EUNKOWNPSOBJ = 11024,
    WSA_QOS_EPOLICYOBJ = 11025,
    WSA_QOS_EFLOWDESC = 11026,
    WSA_QOS_EPSFLOWSPEC = 11027,
    WSA_QOS_EPSFILTERSPEC = 11028,
    WSA_QOS_ESDMODEOBJ = 11029,
    WSA_QOS_ESHAPERATEOBJ = 11030,
    WSA_QOS_RESERVED_PETYPE = 11031,
};

namespace platform {

// The calling thread's last socket error (a Winsock number).
PLATFORM_API int WSAGetLastError();
PLATFORM_API void WSASetLastError(int code);

// The socket call whose errno is mapped: connect and accept read some
// numbers differently from the other calls.
enum class SocketCall { Other, Connect, Accept };
// The Winsock number of an errno value; numbers without a Winsock twin are
// passed on unchanged.
PLATFORM_API int WinSockErrorFromErrno(int error, SocketCall call = SocketCall::Other);

// A descriptor set as Winsock has it: a count and room for 64 handles.
struct PLATFORM_API FdSet {
    static constexpr unsigned kSetSize = 64;
    unsigned count = 0;
    SOCKET handles[kSetSize] = {};
};
PLATFORM_API void FdZero(FdSet& set);
// Adds the handle unless it is present or the set is full.
PLATFORM_API void FdAdd(FdSet& set, SOCKET handle);
PLATFORM_API bool FdIsSet(const FdSet& set, SOCKET handle);

// Waits up to timeoutMs for the handles of the sets (null sets are empty)
// and keeps in each set only the handles that are ready; returns how many
// set entries are ready (a handle ready in two sets counts twice), 0 on
// time-out, SOCKET_ERROR on failure. As under Winsock, the exception set
// reports a connect that failed (that handle is then in no other set); a
// closed or reset connection is readable and writable, so that the next
// recv or send sees it. All sets empty is WSAEINVAL.
PLATFORM_API int Select(FdSet* read, FdSet* write, FdSet* except, uint32_t timeoutMs);

// One handle of a wait over any number of handles: what it waits for and,
// after PollSockets, what it is ready for (as Select reports it: a failed
// connect only as failed).
struct PLATFORM_API SocketWait {
    SOCKET handle = INVALID_SOCKET;
    bool read = false;
    bool write = false;
    bool connect = false;  // a connect in progress, reported as failed
    bool readReady = false;
    bool writeReady = false;
    bool failed = false;
};
// Select over any number of handles with one wait; each handle appears
// once. Returns the count of ready entries as Select counts them.
PLATFORM_API int PollSockets(SocketWait* waits, size_t count, uint32_t timeoutMs);

// socket(AF_INET, SOCK_STREAM, 0); not inherited by started programs.
PLATFORM_API SOCKET OpenStreamSocket();
// ioctlsocket(FIONBIO).
PLATFORM_API int SetNonBlocking(SOCKET handle, bool nonBlocking);
enum class SocketFlag { KeepAlive, ReuseAddress };
PLATFORM_API int SetSocketFlag(SOCKET handle, SocketFlag flag, bool on);
// Addresses and ports are in host byte order.
PLATFORM_API int ConnectIPv4(SOCKET handle, uint32_t address, uint16_t port);
PLATFORM_API int BindIPv4(SOCKET handle, uint32_t address, uint16_t port);
PLATFORM_API int ListenSocket(SOCKET handle, int backlog);
// Accepts without the peer's address; the new handle is blocking, as
// Winsock hands it out from a listener whose mode was set by ioctlsocket.
PLATFORM_API SOCKET AcceptSocket(SOCKET listener);
// At most INT_MAX bytes per call; the result is the count moved, 0 for a
// peer that closed (recv), or SOCKET_ERROR.
PLATFORM_API int RecvSocket(SOCKET handle, char* buffer, size_t length);
PLATFORM_API int SendSocket(SOCKET handle, const char* buffer, size_t length);
// shutdown in both directions.
PLATFORM_API int ShutdownSocket(SOCKET handle);
PLATFORM_API int CloseSocket(SOCKET handle);
PLATFORM_API int GetLocalAddress(SOCKET handle, uint32_t& address, uint16_t& port);
PLATFORM_API int GetPeerAddress(SOCKET handle, uint32_t& address, uint16_t& port);
// SO_ERROR: the pending error of the socket as a Winsock number (0: none);
// reading it clears it.
PLATFORM_API int GetPendingError(SOCKET handle);
// Whether the other end of a connection on 127.0.0.0/8 belongs to a socket
// of this process's user (its effective user id), asked of the kernel's
// socket table; SO_PEERCRED answers only on local (Unix) sockets, never on
// TCP. false when the peer is another user's (the last socket error is then
// 0) or when its user cannot be told (the last socket error says why: the
// peer lies outside the loopback network, is gone, or a call failed).
PLATFORM_API bool PeerIsSameUser(SOCKET handle);

// The first IPv4 address of a host name or numeric text, as gethostbyname
// after inet_addr: blocks while a name is looked up. "255.255.255.255" is
// all bits set.
PLATFORM_API int GetHostAddress(const std::string& host, uint32_t& address);
// Parses the dotted form a.b.c.d only.
PLATFORM_API bool ParseDottedIPv4(const std::string& text, uint32_t& address);

} // namespace platform
