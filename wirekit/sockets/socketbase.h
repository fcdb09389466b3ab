#pragma once
// The TCP socket under every connection of the networking library: IPv4,
// stream, always non-blocking. No operation waits for the network; the
// socket ticker learns which sockets are ready and sets the flags of their
// multiplexing records, and Recv and Send act only on a reported event.
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/socket.h"
#include "wirekit/export.h"

// Notified by the socket ticker after it changed a flag of a socket that
// has this callback.
class WIREKIT_API SocketMultiplexCallback {
public:
    SocketMultiplexCallback() = default;
    SocketMultiplexCallback(const SocketMultiplexCallback&) = default;
    SocketMultiplexCallback& operator=(const SocketMultiplexCallback&) = default;
    virtual ~SocketMultiplexCallback() = default;
    // The ticker ignores the result.
    virtual bool OnSocketEvent() = 0;
};

// The per-socket record that the ticker reads and writes. Records belong to
// the socket registry of the thread that made them and are reused, never
// freed, while the thread runs.
class WIREKIT_API SocketMultiplexBase {
public:
    SocketMultiplexBase() = default;
    virtual ~SocketMultiplexBase() = default;
    SocketMultiplexBase(const SocketMultiplexBase&) = delete;
    SocketMultiplexBase& operator=(const SocketMultiplexBase&) = delete;

    virtual void SetSocket(SOCKET handle) { m_socket = handle; }
    virtual void SetReadWait(bool wait) { m_readWait = wait; }
    virtual void SetWriteWait(bool wait) { m_writeWait = wait; }
    virtual void SetErrorEvent() { m_errorEvent = true; }

    bool IsConnecting() const {
        return m_socket != INVALID_SOCKET && !m_errorEvent && m_connectWait && !m_connectEvent;
    }
    // A listening socket counts as connected.
    bool IsConnected() const { return m_socket != INVALID_SOCKET && !m_errorEvent && !m_connectWait; }
    // Closes the handle (shut down first when graceful and connected) and
    // resets the record; id and use mark stay.
    void Close(bool graceful);
    // No handle, the wait and event flags false, no callback.
    void Reset();
    // One line of labels and values, without a line break.
    void LogState(std::stringstream& out) const;

    uint32_t m_id = 0;
    SOCKET m_socket = INVALID_SOCKET;
    bool m_readWait = false;
    bool m_writeWait = false;
    bool m_connectWait = false;
    bool m_readEvent = false;
    bool m_writeEvent = false;
    bool m_connectEvent = false;
    bool m_errorEvent = false;
    bool m_inUse = false;
    SocketMultiplexCallback* m_callback = nullptr;
    // Until this monotonic millisecond the ticker does not wait for the
    // socket to become readable (a listener backing off).
    uint64_t m_readPausedUntil = 0;

    // How many registries and free queues hold the record. A record goes
    // when the last of them lets it go and no socket uses it (its thread's
    // context was deleted); a socket that outlives them frees it.
    void Hold() { ++m_holders; }
    void Release() {
        if (--m_holders == 0 && !m_inUse) delete this;
    }
    unsigned m_holders = 0;
};

// How a failed socket call's error code is treated: would-block and
// transient codes let the operation succeed and wait for the next event.
enum class SocketOperation { Accept, Connect, Receive, Send, Select };
WIREKIT_API bool SocketErrorIsTemporary(SocketOperation operation, int code);
// Out of descriptors or memory: passes once peers leave or memory is freed.
WIREKIT_API bool SocketErrorIsResourceShortage(int code);

class WIREKIT_API SocketBase {
public:
    SocketBase();
    // Closes a socket that is still open, but only as the base can: dispose
    // of sockets with the static Close.
    virtual ~SocketBase();
    SocketBase(const SocketBase&) = delete;
    SocketBase& operator=(const SocketBase&) = delete;

    virtual bool Connect(const std::string& host, unsigned short port);
    virtual bool Connecting() const;
    virtual bool Connected() const;
    // Binds the address that SetBindAddress gave, every address of the
    // machine unless one was given.
    virtual bool Listen(unsigned short port, bool reuseAddress, int backlog);
    // out receives an accepted connection, or null when none is pending.
    // When the process runs out of descriptors or memory the listener
    // stays open and pauses for kAcceptBackOffMs, logging once per episode.
    virtual bool Accept(SocketBase*& out);
    static constexpr uint32_t kAcceptBackOffMs = 250;
    // len counts the bytes already done: the call works on [len, max) and
    // adds what it moved.
    virtual bool Recv(char* buf, unsigned long& len, unsigned long max);
    virtual bool Send(const char* buf, unsigned long& len, unsigned long total);
    // Sends first, then receives.
    virtual bool DoIO(char* rbuf, unsigned long& rlen, unsigned long rmax, const char* sbuf, unsigned long& slen,
                      unsigned long stotal);
    virtual void Close(bool graceful);
    virtual bool GetReadWait() const;
    virtual bool GetReadEvent() const;
    virtual void LogState(std::stringstream& out) const;
    // The socket took bytes with Send that it has not written yet; only
    // the next Recv or Send pushes them out.
    virtual bool HasPendingOutput() const { return false; }
    // The socket holds bytes it read (or part of a block) that a Recv
    // would hand out or complete without the connection being readable.
    virtual bool HasBufferedInput() const { return false; }

    // Closes, deletes and nulls any kind of socket.
    static void Close(SocketBase*& socket, bool graceful);
    // Null-safe forms: false for a null socket.
    static bool Connected(const SocketBase* socket);
    static bool Connecting(const SocketBase* socket);
    static bool GetReadWait(const SocketBase* socket);
    static bool GetReadEvent(const SocketBase* socket);
    static bool Recv(SocketBase* socket, char* buf, unsigned long& len, unsigned long max);
    static bool Send(SocketBase* socket, const char* buf, unsigned long& len, unsigned long total);

    // The final destination announced to a forwarding proxy once the
    // connection to the proxy completes; host is an IPv4 address text.
    void SetProxyConnect(const std::string& host, unsigned short port);
    void SetCallback(SocketMultiplexCallback* callback);
    // The local address that the next Listen binds, as a dotted IPv4 text
    // ("127.0.0.1" accepts connections from this machine only); empty for
    // every address. False, keeping the address it had, for any other text.
    bool SetBindAddress(const std::string& ip);
    // The socket's record; null on a thread without a comm context.
    SocketMultiplexBase* Multiplex() const { return m_mux; }

    // Addresses in host byte order (first dotted number in the highest byte).
    static bool GetAddress(const std::string& host, unsigned long& address);
    static bool GetAddress(unsigned long& address);
    static bool GetAddress(std::string& ip);
    bool GetAddressPort(unsigned long& address, unsigned short& port, bool local);
    static bool IPToAddress(const std::string& ip, unsigned long& address);
    static std::string AddressToIP(unsigned long address);

    static bool GetTickRemoteClients() { return m_tickRemoteClients; }
    static void SetTickRemoteClients(bool tick) { m_tickRemoteClients = tick; }

protected:
    virtual bool SetNonBlocked() = 0;
    virtual bool FinalizeConnectCheck();
    virtual bool FinalizeConnect();
    virtual SocketBase* NewInstance(SOCKET handle) const;
    virtual void AttachInstance(SocketBase*& instance, SOCKET handle) const;

    SOCKET Handle() const { return m_mux ? m_mux->m_socket : INVALID_SOCKET; }

    SocketMultiplexBase* m_mux = nullptr;
    std::string m_proxyHost;
    unsigned short m_proxyPort = 0;

    static bool m_tickRemoteClients;

private:
    bool HasRecord(const char* operation) const;
    bool m_acceptStalled = false;
    uint32_t m_bindAddress = 0;  // host byte order; 0: every address
    // Closes a handle left open by an earlier Connect or Listen.
    void CloseForReuse();
};

// The plain socket.
class WIREKIT_API Socket : public SocketBase {
public:
    Socket() = default;
    ~Socket() override = default;

protected:
    bool SetNonBlocked() override;
};

// "NAME: description." of a Winsock error code; "Unknown error" for a code
// that has none. Without a code: the thread's last socket error.
WIREKIT_API std::string WinSockGetError(int code);
WIREKIT_API std::string WinSockGetError();
