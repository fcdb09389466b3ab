/*
 * Carries bytes between channels of one process through queues instead of a socket, and holds the
 * small base class behind a channel's transport pointer. Send looks up the peer channel's current
 * transport and appends a block to that transport's queue. Receive first lets the peer run its
 * LoopBackCallBack, then takes bytes from the front of this end's own queue. A queue therefore
 * holds what was sent to its owner, in sending order. Both calls need a peer and the connected
 * flag. A transport owns its queued blocks but not the peer.
 */
#include "wirekit/appserver/appservercomtransport.h"

#include <cstring>

#include "basekit/app/appframe.h"
#include "basekit/foundation/logging/log.h"
#include "wirekit/appserver/appservercomm.h"
#include "wirekit/sockets/socketbase.h"

namespace {

ZR_MODULE_LOG(BaseLogger, "com.appservercomtransportbase")

ZR_MODULE_LOG(LoopBackLogger, "com.appservercomtransportloopback")

unsigned long AsNumber(const void* pointer) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)); }

} // namespace

// ---------------------------------------------------------------------------
// AppServerCommTransportBase

bool AppServerCommTransportBase::Init(bool runtimeInfo) {
    m_bRuntimeInfo = runtimeInfo;
    return true;
}

bool AppServerCommTransportBase::Exit() { return true; }

void AppServerCommTransportBase::StateDump() {
    BaseLogger().Info("AppServerCommTransportBase::m_eType: %u", static_cast<unsigned>(m_eType));
    BaseLogger().Info("AppServerCommTransportBase::m_bRuntimeInfo: %u", static_cast<unsigned>(m_bRuntimeInfo));
}

// ---------------------------------------------------------------------------
// AppServerCommTransportLoopBack::ReceiveQueueItem

AppServerCommTransportLoopBack::ReceiveQueueItem::~ReceiveQueueItem() { delete[] m_pubData; }

// Copies the bytes from pos up to size into a block of its own, so the caller may reuse source at
// once. With pos 100 and size 300 the block gets 200 bytes and pos ends at 300; a successful send
// is never partial.
bool AppServerCommTransportLoopBack::ReceiveQueueItem::Send(const unsigned char* source, unsigned long& pos,
                                                            unsigned long size, bool) {
    // A block is a 32-bit count of bytes.
    if (!source || size == 0 || size > UINT32_MAX) {
        return LoopBackLogger().Error(
            "AppServerCommTransportLoopBack::CReceiveQueItem::Send: No buffer (pubSource: %lu, ulSize: %lu).",
            AsNumber(source), size);
    }
    // Nothing left to send is an error, not an empty block, so a filled item starts with at least
    // one byte.
    if (pos >= size) {
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::CReceiveQueItem::Send: Position is larger or "
                                      "equal to size (ulPos: %lu, ulSize: %lu).",
                                      pos, size);
    }
    unsigned long count = size - pos;
    // The new block is complete before the old one is deleted, so the item stays intact if the
    // allocation throws.
    unsigned char* data = new unsigned char[count];
    std::memcpy(data, source + pos, count);
    delete[] m_pubData;
    m_pubData = data;
    m_ulPos = 0;
    m_ulSize = static_cast<uint32_t>(count);
    pos = size;
    return true;
}

// Copies as much as fits behind pos and keeps the rest for the next call. A fresh 300-byte block
// read with pos 50 and size 200 gives 150 bytes and moves pos to 200; the next read goes on at
// byte 150 of the block.
bool AppServerCommTransportLoopBack::ReceiveQueueItem::Receive(unsigned char* dest, unsigned long& pos,
                                                               unsigned long size) {
    if (!dest || size == 0) {
        return LoopBackLogger().Error(
            "AppServerCommTransportLoopBack::CReceiveQueItem::Receive: No buffer (pubDest: %lu, ulSize: %lu).",
            AsNumber(dest), size);
    }
    // A full destination is an error, so the caller must make room before it receives again.
    if (pos >= size) {
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::CReceiveQueItem::Receive: Position is larger "
                                      "or equal to size (ulPos: %lu, ulSize: %lu).",
                                      pos, size);
    }
    unsigned long count = m_ulSize - m_ulPos;
    if (count > size - pos) count = size - pos;
    if (count) std::memcpy(dest + pos, m_pubData + m_ulPos, count);
    pos += count;
    m_ulPos += static_cast<uint32_t>(count);
    return true;
}

void AppServerCommTransportLoopBack::ReceiveQueueItem::StateDump() const {
    LoopBackLogger().Info("CReceiveQueItem::m_pubData: %lu", AsNumber(m_pubData));
    LoopBackLogger().Info("CReceiveQueItem::m_ulPos: %lu", static_cast<unsigned long>(m_ulPos));
    LoopBackLogger().Info("CReceiveQueItem::m_ulSize: %lu", static_cast<unsigned long>(m_ulSize));
}

// ---------------------------------------------------------------------------
// AppServerCommTransportLoopBack

AppServerCommTransportLoopBack::AppServerCommTransportLoopBack()
    : AppServerCommTransportBase(APP_TRANSPORT_TYPE_LOOPBACK) {}

// With a peer the transport counts as connected at once, without a call to Connect.
AppServerCommTransportLoopBack::AppServerCommTransportLoopBack(AppServerComm* peer)
    : AppServerCommTransportBase(APP_TRANSPORT_TYPE_LOOPBACK), m_pLoopBack(peer), m_bConnected(peer != nullptr) {}

// Exit works on this object alone and never reaches into the peer, so the peer may already be gone
// at this point.
AppServerCommTransportLoopBack::~AppServerCommTransportLoopBack() {
    if (!Exit()) LoopBackLogger().Error("AppServerCommTransportLoopBack::~AppServerCommTransportLoopBack: Exit call failed.");
    FreeQueue();
}

// The list holds plain pointers, so each item is deleted before the list is cleared. Unread bytes
// are lost, and a second call finds nothing to do.
void AppServerCommTransportLoopBack::FreeQueue() {
    for (ReceiveQueueItem* item : m_listReceiveQueue) delete item;
    m_listReceiveQueue.clear();
}

bool AppServerCommTransportLoopBack::Exit() {
    bool ok = true;
    if (!Disconnect()) ok = LoopBackLogger().Error("AppServerCommTransportLoopBack::Exit: Disconnect failed.");
    // Without a peer, Connect, ConnectHandler and Attach all fail from here on.
    m_pLoopBack = nullptr;
    FreeQueue();
    return ok;
}

// There is nothing to negotiate, so the connect info and the block flag go unused. A failure
// leaves this end disconnected, because the flag is cleared before the peer is checked.
bool AppServerCommTransportLoopBack::Connect(AppServerConnectInfo&, bool) {
    if (!Disconnect()) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Connect: Disconnect failed.");
    if (!m_pLoopBack) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Connect: No loop back.");
    m_bConnected = true;
    return true;
}

// The result is final on the first call: connected or failed, with no pending state to poll for.
APP_CONNECT_HANDLER_RESULT_TYPE AppServerCommTransportLoopBack::ConnectHandler(const AppServerConnectInfo&) {
    if (!m_pLoopBack) {
        LoopBackLogger().Error("AppServerCommTransportLoopBack::ConnectHandler: No loop back.");
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    m_bConnected = true;
    return APP_CONNECT_HANDLER_RESULT_CONNECTED;
}

bool AppServerCommTransportLoopBack::Attach(SocketBase*& socket) {
    if (!Disconnect()) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Attach: Disconnect failed.");
    if (!socket) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Attach: Socket not given.");
    // The socket was handed over, and this transport has no use for it.
    SocketBase::Close(socket, true);
    // The socket is already closed here, so a failure for want of a peer still uses it up.
    if (!m_pLoopBack) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Attach: No loop back.");
    m_bConnected = true;
    if (!IsConnected()) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Attach: Socket is not connected.");
    return true;
}

bool AppServerCommTransportLoopBack::IsConnected() {
    if (!m_bConnected) return false;
    if (!m_pLoopBack) {
        // Clearing the flag makes later calls return false at the first test, so the error is
        // logged once and not on each poll.
        m_bConnected = false;
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::IsConnected: No loop back.");
    }
    return true;
}

bool AppServerCommTransportLoopBack::Disconnect() {
    // Only this end's flag changes: the peer is not told, and blocks already queued here stay
    // until they are read or the queue is freed.
    m_bConnected = false;
    return true;
}

// The bytes go straight into the peer's queue whether or not the peer is marked connected. The
// call never waits, so block has no effect.
bool AppServerCommTransportLoopBack::Send(unsigned char* source, unsigned long& pos, unsigned long size, bool block) {
    if (!m_bConnected) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Send: Not connected.");
    if (!m_pLoopBack) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Send: No loop back.");
    // Looked up on each send, because RegisterLoopBack can switch the peer to another transport at
    // any time.
    AppServerCommTransportBase* transport = m_pLoopBack->m_pTransport;
    if (!transport) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Send: Failed to get transport.");
    // The cast below is valid only for this type. A peer that still uses its socket transport
    // makes the send fail here.
    if (transport->GetType() != APP_TRANSPORT_TYPE_LOOPBACK) {
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::Send: Loopback transport object of wrong type.");
    }
    if (!static_cast<AppServerCommTransportLoopBack*>(transport)->SendQueue(source, pos, size, block)) {
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::Send: Transport Send failed.");
    }
    return true;
}

// Runs on the receiving end's transport, called by the sender. The list takes over an item only
// once it is filled; on failure the item is deleted and pos stays where it was.
bool AppServerCommTransportLoopBack::SendQueue(const unsigned char* source, unsigned long& pos, unsigned long size,
                                               bool block) {
    ReceiveQueueItem* item = new ReceiveQueueItem;
    if (!item->Send(source, pos, size, block)) {
        delete item;
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::SendQueue: Send on queue item failed.");
    }
    m_listReceiveQueue.push_back(item);
    return true;
}

// True does not mean that data came: with an empty queue pos stays unchanged, so the caller has to
// compare it. One call reads from one block at most, even if dest has room for the next.
bool AppServerCommTransportLoopBack::Receive(unsigned char* dest, unsigned long& pos, unsigned long size) {
    if (!m_bConnected) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Receive: Not connected.");
    if (!m_pLoopBack) return LoopBackLogger().Error("AppServerCommTransportLoopBack::Receive: No loop back.");
    // The peer reads what was sent to it and answers first, which fills
    // this end's queue.
    if (!m_pLoopBack->LoopBackCallBack()) {
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::Receive: Loop back callback failed.");
    }
    // This test must follow the callback, since the answer may have been queued only during it.
    if (m_listReceiveQueue.empty()) return true;
    ReceiveQueueItem* item = m_listReceiveQueue.front();
    if (!item->Receive(dest, pos, size)) {
        return LoopBackLogger().Error("AppServerCommTransportLoopBack::Receive: Receive on queue item failed.");
    }
    // A block that did not fit completely stays at the front, so its remaining bytes come before
    // later blocks.
    if (item->IsEmpty()) {
        m_listReceiveQueue.pop_front();
        delete item;
    }
    return true;
}

// Returns at once when a block is waiting. Otherwise it sleeps the full time, as a block arriving
// meanwhile does not end the sleep.
void AppServerCommTransportLoopBack::WaitForEvent(unsigned long ms) {
    if (m_listReceiveQueue.empty()) xSleep(ms);
}

void AppServerCommTransportLoopBack::WaitForReadEvent(unsigned long ms) { WaitForEvent(ms); }

// Lists the blocks in the order Receive will hand them out and consumes none of them.
void AppServerCommTransportLoopBack::StateDump() {
    AppServerCommTransportBase::StateDump();
    LoopBackLogger().Info("AppServerCommTransportLoopBack::m_pLoopBack: %lu", AsNumber(m_pLoopBack));
    for (const ReceiveQueueItem* item : m_listReceiveQueue) {
        LoopBackLogger().Info("AppServerCommTransportLoopBack::m_listReceiveQueue::pItem: %lu", AsNumber(item));
        item->StateDump();
    }
}
