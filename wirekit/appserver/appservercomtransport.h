#pragma once
// The transports under an application-server channel: a socket of the
// networking library (plain, TLS or compressed, directly or through a
// proxy), or an in-process loop-back to another channel of the same thread.
#include <cstdint>
#include <list>

#include "wirekit/export.h"

class AppServerComm;
class AppServerConnectInfo;
class SocketBase;

enum APP_TRANSPORT_TYPE : uint32_t {
    APP_TRANSPORT_TYPE_NONE = 0,
    APP_TRANSPORT_TYPE_SOCKET = 1,
    APP_TRANSPORT_TYPE_LOOPBACK = 2,
};

enum APP_CONNECT_HANDLER_RESULT_TYPE : uint32_t {
    APP_CONNECT_HANDLER_RESULT_CONNECTING = 0,
    APP_CONNECT_HANDLER_RESULT_CONNECTED = 1,
    APP_CONNECT_HANDLER_RESULT_FAILED = 2,
};

class WIREKIT_API AppServerCommTransportBase {
public:
    virtual ~AppServerCommTransportBase() = default;

    virtual bool Init(bool runtimeInfo);
    virtual bool Exit();
    virtual APP_TRANSPORT_TYPE GetType() const { return m_eType; }
    virtual bool Connect(AppServerConnectInfo& info, bool block) = 0;
    virtual APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(const AppServerConnectInfo& info) = 0;
    // Takes the socket over; the caller's pointer becomes null.
    virtual bool Attach(SocketBase*& socket) = 0;
    virtual bool IsConnected() = 0;
    virtual bool Disconnect() = 0;
    // Appends what has arrived to dest from pos (at most up to size) and
    // advances pos; true may mean nothing arrived.
    virtual bool Receive(unsigned char* dest, unsigned long& pos, unsigned long size) = 0;
    // Sends the bytes of source from pos up to size, advancing pos.
    virtual bool Send(unsigned char* source, unsigned long& pos, unsigned long size, bool block) = 0;
    virtual void WaitForEvent(unsigned long ms) = 0;
    virtual void WaitForReadEvent(unsigned long ms) = 0;
    virtual void StateDump();

protected:
    explicit AppServerCommTransportBase(APP_TRANSPORT_TYPE type) : m_eType(type) {}
    AppServerCommTransportBase(const AppServerCommTransportBase&) = default;
    AppServerCommTransportBase& operator=(const AppServerCommTransportBase&) = default;

    APP_TRANSPORT_TYPE m_eType;
    bool m_bRuntimeInfo = false;
};

// A socket of the networking library connected to the application server,
// directly or through a forwarding proxy. The socket is owned; a failed
// send or receive closes it, so that the caller connects again.
class WIREKIT_API AppServerCommTransportSocket : public AppServerCommTransportBase {
public:
    AppServerCommTransportSocket();
    // One owner per socket: a transport is not copied.
    AppServerCommTransportSocket(const AppServerCommTransportSocket&) = delete;
    AppServerCommTransportSocket& operator=(const AppServerCommTransportSocket&) = delete;
    ~AppServerCommTransportSocket() override;

    bool Exit() override;
    // Picks a new current host and proxy host from the settings' lists and
    // starts connecting; with block, waits until connected, failed or the
    // connect time-out has passed.
    bool Connect(AppServerConnectInfo& info, bool block) override;
    APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(const AppServerConnectInfo& info) override;
    bool Attach(SocketBase*& socket) override;
    bool IsConnected() override;
    // Closes and deletes the socket; always true.
    bool Disconnect() override;
    bool Receive(unsigned char* dest, unsigned long& pos, unsigned long size) override;
    // With block, services the socket until everything is sent.
    bool Send(unsigned char* source, unsigned long& pos, unsigned long size, bool block) override;
    void WaitForEvent(unsigned long ms) override;
    // Waits only while the socket waits for data.
    void WaitForReadEvent(unsigned long ms) override;
    void StateDump() override;

private:
    SocketBase* m_socket = nullptr;
};

// Connects two channels of one thread: what one end sends is queued on the
// other end's transport, and every Receive first lets the other end do its
// work (AppServerComm::LoopBackCallBack), which may fill this end's queue.
class WIREKIT_API AppServerCommTransportLoopBack : public AppServerCommTransportBase {
public:
    // One block of bytes handed from one end to the other.
    class ReceiveQueueItem {
    public:
        ReceiveQueueItem() = default;
        ReceiveQueueItem(const ReceiveQueueItem&) = delete;
        ReceiveQueueItem& operator=(const ReceiveQueueItem&) = delete;
        virtual ~ReceiveQueueItem();

        // Takes the bytes of source from pos to size as the item's own block
        // and moves pos to size. The last argument has no effect.
        bool Send(const unsigned char* source, unsigned long& pos, unsigned long size, bool block);
        // Copies as many of the bytes not yet handed out as fit between pos
        // and size into dest at pos, advancing pos.
        bool Receive(unsigned char* dest, unsigned long& pos, unsigned long size);
        // All bytes have been handed out.
        bool IsEmpty() const { return m_ulPos >= m_ulSize; }
        void StateDump() const;

    private:
        unsigned char* m_pubData = nullptr;
        uint32_t m_ulPos = 0;
        uint32_t m_ulSize = 0;
    };

    AppServerCommTransportLoopBack();
    // Connected to the peer at once when one is given.
    explicit AppServerCommTransportLoopBack(AppServerComm* peer);
    AppServerCommTransportLoopBack(const AppServerCommTransportLoopBack&) = delete;
    AppServerCommTransportLoopBack& operator=(const AppServerCommTransportLoopBack&) = delete;
    ~AppServerCommTransportLoopBack() override;

    bool Exit() override;
    bool Connect(AppServerConnectInfo& info, bool block) override;
    APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(const AppServerConnectInfo& info) override;
    // The loop-back uses no socket: a socket handed over is closed.
    bool Attach(SocketBase*& socket) override;
    bool IsConnected() override;
    bool Disconnect() override;
    bool Receive(unsigned char* dest, unsigned long& pos, unsigned long size) override;
    // Queues the whole rest of the buffer on the peer's transport as one block.
    bool Send(unsigned char* source, unsigned long& pos, unsigned long size, bool block) override;
    // Queues the bytes as one block on this transport (for the peer to send).
    bool SendQueue(const unsigned char* source, unsigned long& pos, unsigned long size, bool block);
    // Both sleep the time given only while nothing is queued.
    void WaitForEvent(unsigned long ms) override;
    void WaitForReadEvent(unsigned long ms) override;
    void StateDump() override;

private:
    void FreeQueue();

    AppServerComm* m_pLoopBack = nullptr;
    bool m_bConnected = false;
    std::list<ReceiveQueueItem*> m_listReceiveQueue;  // oldest first, owned
};
