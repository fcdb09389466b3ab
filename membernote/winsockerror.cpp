/*
 * Turns a socket error code into fixed text for the bridge's log by scanning a constant table from
 * its first row. One function takes a code the caller already holds, as ConnectRemote does with a
 * pending connect error; the other fetches the last socket error and hands it to the first. The
 * table never changes, so lookups need no lock.
 */
#include "membernote/winsockerror.h"

#include <cstddef>

#include "platform/socket.h"

namespace membernote {
namespace {

// The text is a string literal with static storage, so callers may keep the pointer and must not
// free it.
struct ErrorText {
    int code;
    const char* text;
};

// The names are the bridge's own spelling (WSACCESS, WSAEPFNNOSUPPORT and
// WSAEAFNNOSUPPORT included): its log lines have always shown them so.
constexpr ErrorText kTexts[] = {
    {10000, "[0] No Error"},
    {10004, "WSAEINTR: Interrupted system call"},
    {10009, "WSAEBADF: Bad file number"},
    {10013, "WSACCESS: Permission denied"},
    {10014, "WSAEFAULT: Bad address"},
    {10022, "WSAEINVAL: Invalid argument"},
    {10024, "WSAEMFILE: Too many open files"},
    {10035, "WSAEWOULDBLOCK: Operation would block"},
    {10036, "WSAEINPROGRESS: Operation now in progress"},
    {10037, "WSAEALREADY: Operation already in progress"},
    {10038, "WSAENOTSOCK: Socket operation on non-socket"},
    {10039, "WSAEDESTADDRREQ: Destination address required"},
    {10040, "WSAEMSGSIZE: Message too long"},
    {10041, "WSAEPROTOTYPE: Protocol wrong type for socket"},
    {10042, "WSAENOPROTOOPT: Bad protocol option"},
    {10043, "WSAEPROTONOSUPPORT: Protocol not supported"},
    {10044, "WSAESOCKTNOSUPPORT: Socket type not supported"},
    {10045, "WSAEOPNOTSUPP: Operation not supported on socket"},
    {10046, "WSAEPFNNOSUPPORT: Protocol family not supported"},
    {10047, "WSAEAFNNOSUPPORT: Address family not supported by protocol family"},
    {10048, "WSAEADDRINUSE: Address already in use"},
    {10049, "WSAEADDRNOTAVAIL: Can't assign requested address"},
    {10050, "WSAENETDOWN: Network is down"},
    {10051, "WSAENETUNREACH: Network is unreachable"},
    {10052, "WSAENETRESET: Net dropped connection or reset"},
    {10053, "WSAECONNABORTED: Software caused connection abort"},
    {10054, "WSAECONNRESET: Connection reset by peer"},
    {10055, "WSAENOBUFS: No buffer space available"},
    {10056, "WSAEISCONN: Socket is already connected"},
    {10057, "WSAENOTCONN: Socket is not connected"},
    {10058, "WSAESHUTDOWN: Can't send after socket shutdown"},
    {10059, "WSAETOOMANYREFS: Too many references, can't splice"},
    {10060, "WSAETIMEDOUT: Connection timed out"},
    {10061, "WSAECONNREFUSED: Connection refused"},
    {10062, "WSAELOOP: Too many levels of symbolic links"},
    {10063, "WSAENAMETOOLONG: File name too long"},
    {10064, "WSAEHOSTDOWN: Host is down"},
    {10065, "WSAEHOSTUNREACH: No route to host"},
    {10066, "WSAENOTEMPTY: Directory not empty"},
    {10067, "WSAEPROCLIM: Too many processes"},
    {10068, "WSAEUSERS: Too many users"},
    {10069, "WSAEDQUOT: Disc quota exceeded"},
    {10070, "WSAESTALE: Stale NFS file handle"},
    {10071, "WSAEREMOTE: Too many levels of remote in path"},
    {10091, "WSASYSNOTREADY: Network subsystem is unavailable"},
    {10092, "WSAVERNOTSUPPORTED: Winsock version out of range"},
    {10093, "WSANOTINITIALISED: Successful WSAStartup not yet performed"},
    {11001, "WSAHOST_NOT_FOUND: Host not found"},
    {11002, "WSATRY_AGAIN: Non-authoritative host not found"},
    {11003, "WSANO_RECOVERY: Non-recoverable errors: FORMERR, REFUSED, NOTIMP"},
    {11004, "WSANO_DATA: Valid name, no data record of requested type"},
};
// A row added or dropped stops the build until this count follows; a repeated code does not, and
// the earlier row would win.
static_assert(sizeof kTexts / sizeof kTexts[0] == 51, "the bridge's table has 51 rows");

} // namespace

// Code 10061 gives "WSAECONNREFUSED: Connection refused". The result is never null, so it can go
// straight to a %s.
const char* WinsockErrorText(int code) {
    for (const ErrorText& row : kTexts) {
        if (row.code == code) return row.text;
    }
    // Zero ends here too, since the no-error row has code 10000; FailureText tests for a nonzero
    // error before it asks for a text.
    return "Unknown winsocket error";
}

// Call this before any other socket call, which could replace the stored error. As an argument of
// Printf it is evaluated before Printf runs, so logging cannot disturb it.
const char* LastWinsockErrorText() { return WinsockErrorText(platform::WSAGetLastError()); }

} // namespace membernote
