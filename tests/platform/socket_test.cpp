/*
 * Checks that the platform socket calls, built on POSIX descriptors, behave like Winsock in error
 * numbers, address lookup and select results. Most select tests pair a plain POSIX listener on
 * loopback with a non-blocking client made through the platform layer, then wait in Select for the
 * connect to finish or fail. Select narrows each set to the handles that are ready, so a test
 * reads the outcome from the sets and the returned count. After a failed call the error is read
 * before another platform call is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// A plain blocking listener on 127.0.0.1 and an ephemeral port.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(kLoopback);
        socklen_t len = sizeof sa;
        // The port is still 0 at bind, so the system picks a free one, and getsockname must come
        // after to learn which.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
            ADD_FAILURE() << "listener: " << errno;
        }
        port_ = ntohs(sa.sin_port);
    }
    ~Listener() { Close(); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        // Reset to -1 so that the destructor does not close the same number again after an
        // explicit Close; by then it could belong to another socket.
        fd_ = -1;
    }
    uint16_t Port() const { return port_; }
    int Accept() { return accept(fd_, nullptr, nullptr); }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A non-blocking client whose connect to the port has been started.
SOCKET StartConnect(uint16_t port) {
    SOCKET s = platform::OpenStreamSocket();
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(platform::SetNonBlocking(s, true), 0);
    int rc = platform::ConnectIPv4(s, kLoopback, port);
    // A loopback connect may finish at once with 0; otherwise it must report that it is still
    // under way.
    if (rc != 0) {
        EXPECT_EQ(platform::WSAGetLastError(), WSAEWOULDBLOCK);
    }
    return s;
}

TEST(SocketErrors, MapErrnoToWinsockNumbers) {
    using platform::SocketCall;
    // The call is part of each case because one errno can map to different numbers: EINPROGRESS
    // gives WSAEWOULDBLOCK for Connect but WSAEINPROGRESS for Other.
    struct Case {
        int error;
        SocketCall call;
        int expected;
    } cases[] = {
        {EINPROGRESS, SocketCall::Connect, WSAEWOULDBLOCK},  // connect's only would-block code
        {EINPROGRESS, SocketCall::Other, WSAEINPROGRESS},
        {EINTR, SocketCall::Connect, WSAEWOULDBLOCK},  // the connect goes on in the background
        {EINTR, SocketCall::Other, WSAEINTR},
        {EAGAIN, SocketCall::Other, WSAEWOULDBLOCK},
        {EWOULDBLOCK, SocketCall::Accept, WSAEWOULDBLOCK},
        {ECONNABORTED, SocketCall::Accept, WSAECONNRESET},  // a pending connection reset before accept
        {ECONNABORTED, SocketCall::Other, WSAECONNABORTED},
        {ECONNRESET, SocketCall::Other, WSAECONNRESET},
        {EPIPE, SocketCall::Other, WSAESHUTDOWN},
        {ECONNREFUSED, SocketCall::Connect, WSAECONNREFUSED},
        {EMFILE, SocketCall::Accept, WSAEMFILE},
        {EADDRINUSE, SocketCall::Other, WSAEADDRINUSE},
        {ETIMEDOUT, SocketCall::Connect, WSAETIMEDOUT},
        {EHOSTUNREACH, SocketCall::Connect, WSAEHOSTUNREACH},
        {ENOTSOCK, SocketCall::Other, WSAENOTSOCK},
        {EIO, SocketCall::Other, EIO},  // no Winsock twin: passed on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::WinSockErrorFromErrno(c.error, c.call), c.expected) << "errno " << c.error;
    }
}

TEST(SocketAddresses, ResolveNumericTextsAndLocalNames) {
    struct Case {
        const char* host;
        uint32_t address;
    } cases[] = {
        {"255.255.255.255", 0xFFFFFFFFu},
        {"10.1.2.3", 0x0A010203u},
        {"127.0.0.1", kLoopback},
        {"localhost", kLoopback},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(platform::GetHostAddress(c.host, address), 0) << c.host;
        EXPECT_EQ(address, c.address) << c.host;
    }
    // Preset to 7 to show that a failed lookup leaves the caller's value alone.
    uint32_t address = 7;
    EXPECT_EQ(platform::GetHostAddress("", address), SOCKET_ERROR);
    EXPECT_EQ(platform::WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(address, 7u);
}

TEST(SocketSelect, FailedConnectIsOnlyInTheExceptionSet) {
    Listener closed;
    const uint16_t port = closed.Port();
    closed.Close();  // nobody listens there any more

    SOCKET s = StartConnect(port);
    platform::FdSet read, write, except;
    platform::FdAdd(read, s);
    platform::FdAdd(write, s);
    platform::FdAdd(except, s);
    // POSIX select would show a failed connect as writable, while Winsock puts it in the exception
    // set alone, hence a count of 1.
    ASSERT_EQ(platform::Select(&read, &write, &except, 2000), 1);
    EXPECT_TRUE(platform::FdIsSet(except, s));
    EXPECT_EQ(read.count, 0u);
    EXPECT_EQ(write.count, 0u);
    platform::CloseSocket(s);
}

TEST(SocketSelect, CompletedConnectIsWritableAndClosedPeerIsReadable) {
    Listener listener;
    SOCKET s = StartConnect(listener.Port());
    platform::FdSet write, except;
    platform::FdAdd(write, s);
    platform::FdAdd(except, s);
    ASSERT_EQ(platform::Select(nullptr, &write, &except, 2000), 1);
    EXPECT_TRUE(platform::FdIsSet(write, s));
    EXPECT_EQ(except.count, 0u);

    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    // A reset by the peer: readable and writable, so the next call sees it.
    linger hard{1, 0};
    // Linger on with a zero time makes close send a reset instead of an orderly end, so the client
    // gets an error and not a read of 0 bytes.
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    platform::FdSet read;
    platform::FdZero(write);
    platform::FdAdd(read, s);
    platform::FdAdd(write, s);
    // The count is per set, so one socket ready in two sets gives 2.
    EXPECT_EQ(platform::Select(&read, &write, nullptr, 2000), 2);
    EXPECT_TRUE(platform::FdIsSet(read, s));
    EXPECT_TRUE(platform::FdIsSet(write, s));

    char buf[4];
    EXPECT_EQ(platform::RecvSocket(s, buf, sizeof buf), SOCKET_ERROR);
    EXPECT_EQ(platform::WSAGetLastError(), WSAECONNRESET);
    // Sending on the broken connection fails instead of raising SIGPIPE.
    int rc = platform::SendSocket(s, "x", 1);
    // The receive above has already taken the pending reset error, so this send gets EPIPE, which
    // maps to WSAESHUTDOWN.
    EXPECT_EQ(rc, SOCKET_ERROR);
    EXPECT_EQ(platform::WSAGetLastError(), WSAESHUTDOWN);
    platform::CloseSocket(s);
}

TEST(SocketSelect, HandlesAbove1023AndEdgeCases) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // dup2 refuses a number at or above the soft limit, so 1500 needs it raised first.
    if (limit.rlim_cur < 1600) {
        limit.rlim_cur = 1600;
        limit.rlim_max = std::max<rlim_t>(limit.rlim_max, 1600);  // raising the hard limit needs root
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0) << "cannot raise the descriptor limit to 1600";
    }

    Listener listener;
    SOCKET s = StartConnect(listener.Port());
    // 1500 lies beyond the 1024 descriptors of a POSIX fd_set. Both numbers refer to one
    // connection, so closing s leaves it open.
    SOCKET high = dup2(s, 1500);
    ASSERT_EQ(high, 1500);
    platform::CloseSocket(s);
    platform::FdSet write;
    platform::FdAdd(write, high);
    EXPECT_EQ(platform::Select(nullptr, &write, nullptr, 2000), 1);
    EXPECT_TRUE(platform::FdIsSet(write, high));

    // A handle that is no socket fails the whole call; no handle at all too.
    platform::CloseSocket(high);
    platform::FdAdd(write, high);
    EXPECT_EQ(platform::Select(nullptr, &write, nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(platform::WSAGetLastError(), WSAENOTSOCK);
    platform::FdSet none;
    EXPECT_EQ(platform::Select(&none, nullptr, nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(platform::WSAGetLastError(), WSAEINVAL);
}

TEST(SocketSelect, SetsHoldSixtyFourDistinctHandles) {
    platform::FdSet set;
    // Plain numbers serve as handles here. 0 to 63 fill the set, 64 and 65 find it full, and the
    // last four adds bring 0 to 3 again.
    for (int i = 0; i < 70; ++i) platform::FdAdd(set, i % 66);
    EXPECT_EQ(set.count, 64u);
    EXPECT_TRUE(platform::FdIsSet(set, 63));
    EXPECT_FALSE(platform::FdIsSet(set, 64));
}

} // namespace
