#pragma once
// The TCP connection under the XMPP client: it connects within a deadline
// on the system's tick, waits with poll (so any descriptor number works) and
// is woken at once when its session is told to stop.
#include <gloox/connectionbase.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace xmpps {

// Wakes every wait of a session's connection for good: an eventfd that
// stays readable once signalled.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Signal();
    bool Signalled() const { return signalled_.load(); }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> signalled_{false};
};

class SocketConnection : public gloox::ConnectionBase {
public:
    // host (a name or a dotted address) and port; connecting gives up at the
    // tick deadline or when waker is signalled. The waker outlives the
    // connection.
    SocketConnection(gloox::ConnectionDataHandler* handler, const std::string& host, int port, uint32_t deadline,
                     Waker& waker);
    ~SocketConnection() override;

    gloox::ConnectionError connect() override;
    // Waits up to timeout microseconds (-1: until something happens), as
    // gloox counts, and hands what
    // arrived to the handler. The end of the connection is reported to the
    // handler and returned.
    gloox::ConnectionError recv(int timeout = -1) override;
    bool send(const std::string& data) override;
    gloox::ConnectionError receive() override;
    // Shuts the socket down; it is closed with the object, so that a thread
    // waiting on it never waits on a reused descriptor.
    void disconnect() override;
    void cleanup() override;
    void getStatistics(long int& totalIn, long int& totalOut) override;
    gloox::ConnectionBase* newInstance() const override;

    // Waits up to timeoutMs until data (or the end) can be read or the
    // waker is signalled; true when there is something to read.
    bool WaitReadable(int timeoutMs) const;
    // Why the last connect or transfer failed ("" when none did).
    const std::string& FailureText() const { return failure_; }

private:
    gloox::ConnectionError Fail(gloox::ConnectionError error, const std::string& text);
    bool ConnectTo(const void* address, unsigned addressLength, std::string& why);

    std::string host_;
    uint32_t deadline_;
    Waker& waker_;
    int fd_ = -1;
    long int totalIn_ = 0;
    long int totalOut_ = 0;
    std::string failure_;
};

} // namespace xmpps
