/*
 * Carries out IPv4 stream socket calls on file descriptors and reports failures as Winsock
 * numbers. The wrappers turn a failed system call into SOCKET_ERROR or INVALID_SOCKET through
 * Fail, which maps errno into a slot of the calling thread. Select folds its three sets into one
 * list and leaves the waiting to PollSockets, which asks poll and sorts the answers into readable,
 * writable and failed connects. Host names go through ResolveIPv4, whose codes have their own
 * mapping. GetPendingError differs from the rest: it returns the error itself and leaves the slot
 * alone.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/hostinfo.h"

namespace platform {
namespace {

// The calls below do not reset this on success, so it tells something only right after a failure.
thread_local int t_socketError = 0;

// Stores the mapped errno and returns the failure value of the call.
int Fail(SocketCall call = SocketCall::Other) {
    // errno must still be that of the failed call, so nothing that could change it may run before
    // this.
    t_socketError = WinSockErrorFromErrno(errno, call);
    return SOCKET_ERROR;
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

// address and port are written only on success; a failure leaves the caller's values as they were.
int NameOf(SOCKET handle, bool local, uint32_t& address, uint16_t& port) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int rc = local ? getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &len)
                   : getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &len);
    if (rc != 0) return Fail();
    address = ntohl(sa.sin_addr.s_addr);
    port = ntohs(sa.sin_port);
    return 0;
}

// Maps the EAI_ codes of getaddrinfo. EAI_SYSTEM means that the reason is in errno, so this must
// run before errno changes.
int ResolverError(int code) {
    switch (code) {
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WSANO_DATA;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SYSTEM: return WinSockErrorFromErrno(errno);
    default: return WSAHOST_NOT_FOUND;
    }
}

} // namespace

int WSAGetLastError() { return t_socketError; }

void WSASetLastError(int code) { t_socketError = code; }

int WinSockErrorFromErrno(int error, SocketCall call) {
    switch (error) {
    case EINTR:
        // An interrupted non-blocking connect goes on in the background.
        return call == SocketCall::Connect ? WSAEWOULDBLOCK : WSAEINTR;
    // EINPROGRESS from connect thus becomes 10035, from another call 10036.
    case EINPROGRESS: return call == SocketCall::Connect ? WSAEWOULDBLOCK : WSAEINPROGRESS;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this case covers both.
    case EAGAIN: return WSAEWOULDBLOCK;
    case ECONNABORTED:
    case EPROTO:
        // A pending connection that was reset before it was accepted.
        return call == SocketCall::Accept ? WSAECONNRESET : WSAECONNABORTED;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN:
    case EPIPE: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EUSERS: return WSAEUSERS;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return error;
    }
}

// Old handles may stay in the array, as entries at or beyond count are not read.
void FdZero(FdSet& set) { set.count = 0; }

void FdAdd(FdSet& set, SOCKET handle) {
    // A full set drops the handle without an error; FdIsSet tells afterwards whether it got in.
    if (FdIsSet(set, handle) || set.count >= FdSet::kSetSize) return;
    set.handles[set.count++] = handle;
}

bool FdIsSet(const FdSet& set, SOCKET handle) {
    // count is a public field, so the second bound keeps the loop inside the array when a caller
    // has set it too high.
    for (unsigned i = 0; i < set.count && i < FdSet::kSetSize; ++i) {
        if (set.handles[i] == handle) return true;
    }
    return false;
}

// Merges the sets because PollSockets wants each handle once: handle 5 in both read and write
// becomes one entry with two flags, and adds 2 to the result when both are ready.
int Select(FdSet* read, FdSet* write, FdSet* except, uint32_t timeoutMs) {
    FdSet* sets[3] = {read, write, except};
    // Room for the worst case, three full sets without a common handle: 3 * 64 = 192 entries.
    SocketWait waits[3 * FdSet::kSetSize];
    size_t count = 0;
    for (int s = 0; s < 3; ++s) {
        if (!sets[s]) continue;
        if (sets[s]->count > FdSet::kSetSize) sets[s]->count = FdSet::kSetSize;
        for (unsigned i = 0; i < sets[s]->count; ++i) {
            const SOCKET handle = sets[s]->handles[i];
            size_t at = 0;
            while (at < count && waits[at].handle != handle) ++at;
            if (at == count) waits[count++].handle = handle;
            (s == 0 ? waits[at].read : s == 1 ? waits[at].write : waits[at].connect) = true;
        }
    }
    const int ready = PollSockets(waits, count, timeoutMs);
    // The handles are already copied to waits, so the sets can be emptied for the results. This
    // comes before the check of ready, so a time-out or failure leaves them empty too.
    for (FdSet* set : sets) {
        if (set) set->count = 0;
    }
    if (ready <= 0) return ready;
    for (size_t i = 0; i < count; ++i) {
        // No null set is dereferenced here: a result flag is set only where its request flag was,
        // and that came from a set that exists.
        if (waits[i].failed) FdAdd(*except, waits[i].handle);
        if (waits[i].readReady) FdAdd(*read, waits[i].handle);
        if (waits[i].writeReady) FdAdd(*write, waits[i].handle);
    }
    return ready;
}

// fds[i] and waits[i] describe the same entry throughout, which is how the answers of poll find
// their way back.
int PollSockets(SocketWait* waits, size_t count, uint32_t timeoutMs) {
    if (count == 0) {
        t_socketError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    // The usual few handles need no allocation.
    pollfd few[16];
    std::vector<pollfd> many;
    pollfd* fds = few;
    if (count > sizeof few / sizeof few[0]) {
        many.resize(count);
        fds = many.data();
    }
    for (size_t i = 0; i < count; ++i) {
        SocketWait& w = waits[i];
        // Cleared before the wait, so a time-out or a failed poll leaves no results of an earlier
        // call behind.
        w.readReady = w.writeReady = w.failed = false;
        // Errors and hang-ups are always reported.
        fds[i] = pollfd{w.handle, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0};
    }
    // poll takes a signed int and waits forever on a negative one. The cap turns 0xFFFFFFFF into
    // INT_MAX milliseconds, about 24.8 days, instead of -1.
    const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
    const int rc = poll(fds, count, timeout);
    // A signal that interrupts the wait ends it with WSAEINTR; the remaining time is not waited
    // out.
    if (rc < 0) return Fail();
    if (rc == 0) return 0;

    int ready = 0;
    for (size_t i = 0; i < count; ++i) {
        const short ev = fds[i].revents;
        if (ev == 0) continue;
        SocketWait& w = waits[i];
        if (ev & POLLNVAL) {
            // Winsock fails the whole call for a handle that is no socket.
            for (size_t j = 0; j < count; ++j) waits[j].readReady = waits[j].writeReady = waits[j].failed = false;
            t_socketError = WSAENOTSOCK;
            return SOCKET_ERROR;
        }
        const bool broken = (ev & (POLLERR | POLLHUP)) != 0;
        // Reading the pending error clears it. When poll already reports an error or hang-up, the
        // || skips that read and the error stays for the caller to fetch.
        if (w.connect && (broken || GetPendingError(w.handle) != 0)) {
            // A connect in progress that failed: only the exception set has it.
            w.failed = true;
            ++ready;
            continue;
        }
        if (w.read && (ev & (POLLIN | POLLERR | POLLHUP))) {
            w.readReady = true;
            ++ready;
        }
        if (w.write && (ev & (POLLOUT | POLLERR | POLLHUP))) {
            w.writeReady = true;
            ++ready;
        }
    }
    return ready;
}

SOCKET OpenStreamSocket() {
    // SOCK_CLOEXEC sets the flag as the socket is made, so no other thread can start a program in
    // between that inherits it.
    SOCKET handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        Fail();
        return INVALID_SOCKET;
    }
    return handle;
}

int SetNonBlocking(SOCKET handle, bool nonBlocking) {
    // The current flags are read first so that only O_NONBLOCK changes.
    int flags = fcntl(handle, F_GETFL);
    if (flags < 0) return Fail();
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(handle, F_SETFL, flags) == 0 ? 0 : Fail();
}

int SetSocketFlag(SOCKET handle, SocketFlag flag, bool on) {
    int value = on ? 1 : 0;
    int option = flag == SocketFlag::KeepAlive ? SO_KEEPALIVE : SO_REUSEADDR;
    return setsockopt(handle, SOL_SOCKET, option, &value, sizeof value) == 0 ? 0 : Fail();
}

int ConnectIPv4(SOCKET handle, uint32_t address, uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    // On a non-blocking socket SOCKET_ERROR with WSAEWOULDBLOCK means that the connect goes on;
    // its end shows up in Select as writable or, on failure, in the exception set.
    return connect(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : Fail(SocketCall::Connect);
}

int BindIPv4(SOCKET handle, uint32_t address, uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : Fail();
}

int ListenSocket(SOCKET handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : Fail(); }

SOCKET AcceptSocket(SOCKET listener) {
    // On Linux the new socket does not take over O_NONBLOCK from the listener; only the flags
    // given here count.
    SOCKET handle = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle < 0) {
        Fail(SocketCall::Accept);
        return INVALID_SOCKET;
    }
    return handle;
}

int RecvSocket(SOCKET handle, char* buffer, size_t length) {
    // The cap keeps the byte count within the int that is returned.
    if (length > static_cast<size_t>(INT_MAX)) length = INT_MAX;
    ssize_t n = recv(handle, buffer, length, 0);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int SendSocket(SOCKET handle, const char* buffer, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) length = INT_MAX;
    // Without MSG_NOSIGNAL a send on a broken connection would raise SIGPIPE, which ends the
    // process by default. With it the call fails with EPIPE, mapped to WSAESHUTDOWN. Fewer bytes
    // than asked may be sent, so callers go on from the returned count.
    ssize_t n = send(handle, buffer, length, MSG_NOSIGNAL);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int ShutdownSocket(SOCKET handle) { return shutdown(handle, SHUT_RDWR) == 0 ? 0 : Fail(); }

int CloseSocket(SOCKET handle) { return close(handle) == 0 ? 0 : Fail(); }

int GetLocalAddress(SOCKET handle, uint32_t& address, uint16_t& port) { return NameOf(handle, true, address, port); }

int GetPeerAddress(SOCKET handle, uint32_t& address, uint16_t& port) { return NameOf(handle, false, address, port); }

// A failing getsockopt gives its own error the same way, so the caller cannot tell it from a
// pending one.
int GetPendingError(SOCKET handle) {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return WinSockErrorFromErrno(errno);
    return error == 0 ? 0 : WinSockErrorFromErrno(error, SocketCall::Connect);
}

bool ParseDottedIPv4(const std::string& text, uint32_t& address) {
    in_addr addr{};
    // inet_pton wants all four decimal parts, so "127.1" is refused; address is then left
    // unchanged.
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
    address = ntohl(addr.s_addr);
    return true;
}

// Dotted text is answered without a lookup; everything else goes to ResolveIPv4 and may block.
int GetHostAddress(const std::string& host, uint32_t& address) {
    if (host == "255.255.255.255") {
        address = 0xFFFFFFFFu;
        return 0;
    }
    if (ParseDottedIPv4(host, address)) return 0;
    std::vector<uint32_t> found;
    int lookupError = 0;
    if (!ResolveIPv4(host, found, &lookupError)) {
        t_socketError = ResolverError(lookupError);
        return SOCKET_ERROR;
    }
    // Relies on ResolveIPv4 returning true only with at least one address in found, as front() on
    // an empty vector is undefined.
    address = found.front();
    return 0;
}

} // namespace platform
