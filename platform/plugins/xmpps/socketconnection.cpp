// The TCP connection under the XMPP client: connecting within a deadline,
// waits with poll, reads and writes, and the waker that ends every wait.
#include "platform/plugins/xmpps/socketconnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/plugins/xmpps/scram.h"

namespace xmpps {
namespace {

// Opens a non-blocking TCP socket and moves the XMPP client's bytes over it, handing what arrives
// to the gloox handler. connect() tries the resolved addresses in turn through ConnectTo;
// afterwards receive() loops over recv(), which waits in WaitReadable, and send() writes until its
// data is gone. The waits poll the socket together with the waker's eventfd, so Signal() can end
// them from another thread. Fail() records the reason and marks the connection disconnected, but
// the descriptor stays open until ConnectTo replaces it or the destructor runs.
constexpr size_t kReadBlock = 16384;
// A wait longer than this is cut into slices, so that a test's clock that
// jumps past the deadline is seen soon.
constexpr int kWaitSliceMs = 100;
// A peer that takes no byte for this long is given up.
constexpr int kSendWaitMs = 30000;

// Milliseconds left until the tick deadline (0 once it has passed).
int Remaining(uint32_t deadline) {
    // The unsigned difference stays right when the tick counter wraps: with the deadline at 0x10
    // and the tick at 0xFFFFFFF0 it is 0x20, so 32 ms are left. This holds for deadlines less than
    // 2^31 ms away.
    const int32_t left = static_cast<int32_t>(deadline - platform::TickCount());
    return left > 0 ? left : 0;
}

std::string ErrnoText(int error) {
    char buffer[128];
    // This strerror_r returns a pointer that need not be the buffer, so the result is used; it is
    // copied into the string before the buffer goes.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace

Waker::Waker() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
    if (fd_ >= 0) close(fd_);
}

void Waker::Signal() {
    // The flag is set before the descriptor becomes readable, so a thread that poll wakes already
    // finds Signalled() true. Nothing here reads the eventfd, which keeps it readable.
    signalled_.store(true);
    const uint64_t one = 1;
    if (fd_ >= 0) {
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
}

SocketConnection::SocketConnection(gloox::ConnectionDataHandler* handler, const std::string& host, int port,
                                   uint32_t deadline, Waker& waker)
    : gloox::ConnectionBase(handler), host_(host), deadline_(deadline), waker_(waker) {
    m_server = host;
    m_port = port;
}

SocketConnection::~SocketConnection() {
    if (fd_ >= 0) close(fd_);
}

// Returns the error it was given, so that callers can record and return in one step. It does not
// tell the handler; recv() does that itself.
gloox::ConnectionError SocketConnection::Fail(gloox::ConnectionError error, const std::string& text) {
    failure_ = text;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    m_state = gloox::StateDisconnected;
    return error;
}

bool SocketConnection::ConnectTo(const void* address, unsigned addressLength, std::string& why) {
    // connect() calls this once for each address it tries, so the socket of the failed attempt
    // before is closed first.
    if (fd_ >= 0) close(fd_);
    fd_ = socket(static_cast<const sockaddr*>(address)->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        why = ErrnoText(errno);
        return false;
    }
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (::connect(fd_, static_cast<const sockaddr*>(address), addressLength) == 0) return true;
    if (errno != EINPROGRESS) {
        why = ErrnoText(errno);
        return false;
    }
    for (;;) {
        const int left = Remaining(deadline_);
        if (left == 0) {
            why = "Timed out";
            return false;
        }
        pollfd waits[2] = {{fd_, POLLOUT, 0}, {waker_.Descriptor(), POLLIN, 0}};
        // The time left is worked out again on each pass: with 250 ms to go, the waits last at
        // most 100, 100 and 50 ms.
        const int ready = poll(waits, 2, left < kWaitSliceMs ? left : kWaitSliceMs);
        if (ready < 0 && errno != EINTR) {
            why = ErrnoText(errno);
            return false;
        }
        if (waker_.Signalled()) {
            why = "Cancelled";
            return false;
        }
        if (ready > 0 && waits[0].revents != 0) break;
    }
    // A socket that poll reports may also have failed to connect. SO_ERROR holds the outcome of
    // the attempt, and 0 means connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        why = ErrnoText(error);
        return false;
    }
    return true;
}

gloox::ConnectionError SocketConnection::connect() {
    if (!m_handler) return gloox::ConnNotConnected;
    // A call while connecting or connected changes nothing and counts as success.
    if (m_state != gloox::StateDisconnected) return gloox::ConnNoError;
    m_state = gloox::StateConnecting;
    failure_.clear();
    if (m_port < 1 || m_port > 65535) return Fail(gloox::ConnConnectionRefused, "Invalid port");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(host_.c_str(), std::to_string(m_port).c_str(), &hints, &found);
    if (looked != 0 || !found) {
        return Fail(gloox::ConnDnsError, std::string("Host not found: ") + gai_strerror(looked));
    }
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
    std::string why;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (ConnectTo(address->ai_addr, address->ai_addrlen, why)) {
            m_state = gloox::StateConnected;
            // The state is already connected here, so a handler that sends from this callback gets
            // past the check in send().
            m_handler->handleConnect(this);
            return gloox::ConnNoError;
        }
        // Once cancelled or out of time, further addresses could not succeed either. Otherwise the
        // next one is tried, and the final text carries the reason of the last attempt.
        if (waker_.Signalled() || Remaining(deadline_) == 0) break;
    }
    return Fail(gloox::ConnConnectionRefused, "Connecting to " + host_ + ":" + std::to_string(m_port) + " failed: " + why);
}

bool SocketConnection::WaitReadable(int timeoutMs) const {
    if (fd_ < 0) return false;
    pollfd waits[2] = {{fd_, POLLIN, 0}, {waker_.Descriptor(), POLLIN, 0}};
    while (poll(waits, 2, timeoutMs) < 0) {
        if (errno != EINTR) return false;
    }
    // A hang-up or an error sets revents too, so recv() goes on to read and learns of it there. A
    // wake by the waker alone gives false.
    return waits[0].revents != 0;
}

gloox::ConnectionError SocketConnection::recv(int timeout) {
    if (m_state != gloox::StateConnected || fd_ < 0) return gloox::ConnNotConnected;
    // gloox counts the time-out in microseconds.
    if (!WaitReadable(timeout < 0 ? -1 : timeout / 1000)) return gloox::ConnNoError;
    char buffer[kReadBlock];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
        totalIn_ += n;
        m_handler->handleReceivedData(this, std::string(buffer, static_cast<size_t>(n)));
        return gloox::ConnNoError;
    }
    // Nothing to read after all, or a signal came in between: the connection is still good and the
    // caller may simply wait again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return gloox::ConnNoError;
    const gloox::ConnectionError error =
        n == 0 ? Fail(gloox::ConnStreamClosed, "Connection closed by the server") : Fail(gloox::ConnIoError, ErrnoText(errno));
    m_handler->handleDisconnect(this, error);
    return error;
}

bool SocketConnection::send(const std::string& plain) {
    if (m_state != gloox::StateConnected || fd_ < 0) return false;
    const std::string data = FixScramHeader(plain);
    size_t done = 0;
    while (done < data.size()) {
        // The socket may take only part: of 5000 bytes it might accept 3000, and the next pass
        // offers the other 2000. MSG_NOSIGNAL turns a write to a closed connection into an error
        // instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            totalOut_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd waits[2] = {{fd_, POLLOUT, 0}, {waker_.Descriptor(), POLLIN, 0}};
            const int ready = poll(waits, 2, kSendWaitMs);
            if (ready > 0 && waits[0].revents != 0) continue;
            failure_ = waker_.Signalled() ? "Cancelled" : "Send timed out";
            return false;
        }
        failure_ = ErrnoText(errno);
        return false;
    }
    return true;
}

gloox::ConnectionError SocketConnection::receive() {
    gloox::ConnectionError error = gloox::ConnNoError;
    while (error == gloox::ConnNoError && !waker_.Signalled()) error = recv(-1);
    // A signalled waker makes recv() return without an error, so leaving the loop that way is
    // reported as a disconnect by the user.
    return error == gloox::ConnNoError ? gloox::ConnUserDisconnected : error;
}

void SocketConnection::disconnect() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    m_state = gloox::StateDisconnected;
}

void SocketConnection::cleanup() { disconnect(); }

void SocketConnection::getStatistics(long int& totalIn, long int& totalOut) {
    totalIn = totalIn_;
    totalOut = totalOut_;
}

// The new connection shares the handler and the waker and keeps the same tick deadline, not a
// fresh period of time. The caller owns it.
gloox::ConnectionBase* SocketConnection::newInstance() const {
    return new SocketConnection(m_handler, host_, m_port, deadline_, waker_);
}

} // namespace xmpps
