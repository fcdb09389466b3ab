// Comm objects: set-up, the send queue, sending and receiving packets and
// their callbacks. The comm log is in commbaselog.cpp, the node registries
// and routing in commbaserouting.cpp.
#include "wirekit/comm/commbase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "basekit/foundation/logging/log.h"
#include "wirekit/comm/commnode.h"

namespace {

// Moves packets between the application and a transport through four lists. A sent packet passes
// the send callbacks, then goes straight to the transport or waits in m_sendQue until SendHandler
// shifts it to m_outgoing. RecvHandler drains m_incoming: each packet passes a header check and
// the receive callbacks, and is then sorted by type, raw data landing in m_recvQue for
// RecvRawData. Two flags hold back data until the previous data was acknowledged, when the ack
// modes are on. Ownership travels with the packet pointer, so every path either frees it, hands it
// on or leaves it with the caller.
ZR_MODULE_LOG(Logger, "com.commnode")

const char kDefaultObjName[] = "default comm object";
// Used when a server has no name of its own or is given a null one.
const char kDefaultServerObjName[] = "default commserver object";

// Null parts count as empty and no separator is put between them, so two nulls give an empty name,
// not the default one.
std::string JoinName(const char* name, const char* second) {
    std::string joined = name ? name : "";
    if (second) joined += second;
    return joined;
}

// The number follows in decimal: "conn", null and 7 give "conn7".
std::string JoinName(const char* name, const char* second, unsigned long number) {
    return JoinName(name, second) + std::to_string(number);
}

} // namespace

// ---- MessageReceiverRemoteClient ----

MessageReceiverRemoteClient::MessageReceiverRemoteClient(CCommBase* supplier) : m_supplier(supplier) {
    // From here on the supplier holds a plain pointer to this object, which the destructor must
    // take back.
    if (m_supplier) m_supplier->AddMessageReceiver(this);
}

MessageReceiverRemoteClient::MessageReceiverRemoteClient(const MessageReceiverRemoteClient& other)
    : m_supplier(nullptr) {
    CopyPackets(other);
}

// Only the queued packets are replaced. The supplier and the registration with it stay as they
// were.
MessageReceiverRemoteClient& MessageReceiverRemoteClient::operator=(const MessageReceiverRemoteClient& other) {
    // Without this check a self-assignment would free the packets it is about to copy.
    if (this != &other) {
        FreePackets();
        CopyPackets(other);
    }
    return *this;
}

MessageReceiverRemoteClient::~MessageReceiverRemoteClient() {
    // Unregisters before the queue is freed, so the supplier keeps no pointer to a receiver that
    // is gone. The supplier is null here if it was destroyed first, or if this object was made as
    // a copy.
    if (m_supplier) m_supplier->RemoveMessageReceiver(this);
    FreePackets();
}

// The caller keeps its own packet; the queue owns the copy.
void MessageReceiverRemoteClient::AddPacket(SXPacket* packet) {
    SXPacket* copy = nullptr;
    // The copy is made before room is cleared, so a packet that cannot be copied does not cost a
    // queued message.
    if (!packet || !packet->MakeNewPacket(copy)) return;
    // With 256 copies waiting, the front one is freed and the new one appended, so the count stays
    // at 256 and the newest messages survive.
    if (m_packets.size() >= kMaxQueued) {
        Logger().Error("MessageReceiverRemoteClient::AddPacket: Queue is full, the oldest message is dropped.");
        FreePacket(m_packets.front());
        m_packets.pop_front();
    }
    m_packets.push_back(copy);
}

// Called by the supplier's destructor while it walks its receiver list, so this must only clear
// the pointer and not call RemoveMessageReceiver, which would change that list.
void MessageReceiverRemoteClient::RemoveSupplier(CCommBase* supplier) {
    if (m_supplier == supplier) m_supplier = nullptr;
}

void MessageReceiverRemoteClient::FreePackets() {
    for (SXPacket* packet : m_packets) FreePacket(packet);
    m_packets.clear();
}

void MessageReceiverRemoteClient::CopyPackets(const MessageReceiverRemoteClient& other) {
    for (SXPacket* packet : other.m_packets) {
        SXPacket* copy = nullptr;
        // A packet that cannot be copied is skipped, so the result may hold fewer packets than the
        // source, still in the same order.
        if (packet->MakeNewPacket(copy)) m_packets.push_back(copy);
    }
}

// ---- CCommBase ----

CCommBase::CCommBase() : m_objName(kDefaultObjName) { SetLogFileName("comm.log"); }

CCommBase::~CCommBase() {
    // Receivers may outlive this object. Clearing their pointer keeps their destructors from
    // calling back into it.
    for (MessageReceiverRemoteClient* receiver : m_messageReceivers) receiver->RemoveSupplier(this);
    m_messageReceivers.clear();
    // The flags go down before the nodes are told, so a node that asks during FreeNodesAndPackets
    // finds that this object takes no more data, nodes or routing.
    m_acceptRaw = false;
    m_acceptNodes = false;
    m_acceptNodeRouting = false;
    FreeNodesAndPackets();
}

void CCommBase::SetPacketTypes(bool acceptRaw, bool acceptNodes) {
    m_acceptRaw = acceptRaw;
    m_acceptNodes = acceptNodes;
}

// Null restores the default name, whereas the joining forms below turn a null name into an empty
// string.
void CCommBase::SetObjName(const char* name) { m_objName = name ? name : kDefaultObjName; }

void CCommBase::SetObjName(const char* name, const char* second) { m_objName = JoinName(name, second); }

void CCommBase::SetObjName(const char* name, unsigned long number) { m_objName = JoinName(name, nullptr, number); }

void CCommBase::SetObjName(const char* name, const char* second, unsigned long number) {
    m_objName = JoinName(name, second, number);
}

void CCommBase::AddPacketCallbackSend(CommPacketCallback callback) { m_sendCallbacks.push_back(callback); }

// The context pointer is stored as given and passed to each call, so it must stay valid as long as
// this object can run callbacks.
void CCommBase::AddPacketCallbackSend(CommPacketCallbackWithContext callback, void* context) {
    m_sendCallbacksCtx.emplace_back(callback, context);
}

void CCommBase::AddPacketCallbackRecv(CommPacketCallback callback) { m_recvCallbacks.push_back(callback); }

void CCommBase::AddPacketCallbackRecv(CommPacketCallbackWithContext callback, void* context) {
    m_recvCallbacksCtx.emplace_back(callback, context);
}

void CCommBase::AddMessageReceiver(MessageReceiverRemoteClient* receiver) {
    // A receiver listed twice would get two copies of each message, and RemoveMessageReceiver,
    // which erases one entry, would leave a dangling pointer behind.
    if (std::find(m_messageReceivers.begin(), m_messageReceivers.end(), receiver) == m_messageReceivers.end()) {
        m_messageReceivers.push_back(receiver);
    }
}

// An unknown receiver is ignored.
void CCommBase::RemoveMessageReceiver(MessageReceiverRemoteClient* receiver) {
    auto it = std::find(m_messageReceivers.begin(), m_messageReceivers.end(), receiver);
    if (it != m_messageReceivers.end()) m_messageReceivers.erase(it);
}

// Failed stops at once and wins over an earlier wish to drop. A cleared keep flag does not stop
// the run: the remaining callbacks still see the packet, and none of them can undo the drop.
CCommBase::CallbackResult CCommBase::RunCallbacks(bool send, SXPacket* packet) {
    auto& withContext = send ? m_sendCallbacksCtx : m_recvCallbacksCtx;
    auto& plain = send ? m_sendCallbacks : m_recvCallbacks;
    // The same bytes seen through both views.
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    bool drop = false;
    // Indexing with the size read anew on each pass lets a callback add another one, which may
    // reallocate the vector. An iterator would become invalid; the index stays good and the added
    // callback runs in this same pass.
    for (size_t i = 0; i < withContext.size(); ++i) {
        bool keep = true;
        if (withContext[i].first && !withContext[i].first(packet, nodePacket, keep, withContext[i].second)) {
            return CallbackResult::Failed;
        }
        drop = drop || !keep;
    }
    for (size_t i = 0; i < plain.size(); ++i) {
        bool keep = true;
        if (plain[i] && !plain[i](packet, nodePacket, keep)) return CallbackResult::Failed;
        drop = drop || !keep;
    }
    return drop ? CallbackResult::Drop : CallbackResult::GoOn;
}

// ---- sending ----

bool CCommBase::SendPacket(SXPacket* packet) {
    if (!IsConnected()) {
        return Logger().Error(
            "CCommBase::SendPacket: connected is false, this object is not connected (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    unsigned long size = 0;
    if (!packet) {
        return Logger().Error("CommBase::SendPacket: GetPacketSize failed (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    switch (RunCallbacks(true, packet)) {
    case CallbackResult::Failed:
        return Logger().Error("CommBase::SendPacket: Callback returned false (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    // A dropped packet counts as sent: it is freed here and true tells the caller not to touch it
    // again.
    case CallbackResult::Drop:
        FreePacket(packet);
        return true;
    case CallbackResult::GoOn:
        break;
    }
    // The size is read after the callbacks because they may have changed the packet. A failure
    // here still leaves the packet with the caller.
    if (!packet->GetPacketSize(size)) {
        return Logger().Error("CommBase::SendPacket: GetPacketSize failed (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    if (m_logging) LogData(">Sending packet<", reinterpret_cast<const char*>(packet), size);
    // Only tried with an empty send queue, otherwise the packet would overtake those waiting. Once
    // the transport has taken it, the packet must not be touched here.
    if (m_sendQue.empty() && TakePacketAtOnce(packet)) return true;
    m_sendQue.push_back(packet);
    // Called after the packet is in the list, so an override can find it there.
    PacketQueued();
    return true;
}

// Skips the callbacks, the log, TakePacketAtOnce and PacketQueued; the packet simply waits for the
// next SendHandler. On false it stays with the caller.
bool CCommBase::SendQueAdd(SXPacket* packet) {
    if (!IsConnected()) {
        return Logger().Error(
            "CCommBase::SendQueAdd: connected is false, this object is not connected (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    if (!packet) return false;
    m_sendQue.push_back(packet);
    return true;
}

// Data goes out only while connected and, in out-ack mode, once the data
// sent before was acknowledged.
bool CCommBase::MaySendData(const char* function) {
    if (!IsConnected()) {
        return Logger().Error(
            "CCommBase::%s: connected is false, this object is not connected (classname: %s objectname: %s)", function,
            GetClassNameA(), GetObjName());
    }
    // The acked flag starts as false, so with out-ack mode on, AckOutData must be called once even
    // before the first send.
    if (m_outAckMode && !m_outDataAcked) {
        return Logger().Error(
            "CCommBase::%s: outAckFlag is true but outDataAcked is false (classname: %s objectname: %s)", function,
            GetClassNameA(), GetObjName());
    }
    return true;
}

// With reportErrors off, only the two messages of this method are silenced; MaySendData and
// SendPacket still log theirs.
bool CCommBase::SendRawData(const char* data, unsigned long size, bool dontLog, bool reportErrors) {
    if (!MaySendData("SendRawData")) return false;
    if (!m_acceptRaw) {
        if (!reportErrors) return false;
        return Logger().Error(
            "CommBase::SendRawData: This object doesn't accept raw data (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    SXPacket* packet = BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, data, size, dontLog);
    if (!packet) {
        if (!reportErrors) return false;
        return Logger().Error("CommBase::SendRawData: BuildPacket function failed (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    // SendPacket returns false only before it has queued or handed over the packet, so it still
    // belongs to this method and must be freed here.
    if (!SendPacket(packet)) {
        FreePacket(packet);
        return false;
    }
    // Closes the gate that MaySendData checks. It is cleared in either mode, so turning out-ack
    // mode on after a send also waits for AckOutData.
    m_outDataAcked = false;
    return true;
}

bool CCommBase::SendCommNodeData(const char* nodeName, unsigned long nodeId, CNODETYPES nodeType,
                                 unsigned long sessionIndex, const char* data, unsigned long size, bool dontLog) {
    if (!MaySendData("SendCommNodeData")) return false;
    // An object that takes no nodes reports success although nothing is sent, so true is no proof
    // that the data went out.
    if (!m_acceptNodes) return true;
    // Only a node registered here under that name and id may send through
    // this object; comm nodes enter the registry when they register.
    bool registered = false;
    // Several nodes may share a name, so the whole range is searched for the id: with ids 3 and 5
    // under one name, a send for 5 passes over the first entry and matches the second.
    auto range = m_thisSideNodes.equal_range(std::string_view(nodeName ? nodeName : ""));
    for (auto it = range.first; it != range.second && !registered; ++it) registered = it->second->GetId() == nodeId;
    if (!registered) {
        return Logger().Error(
            "CommBase::SendCommNodeData: Sending node does not exists (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    SXPacket* packet =
        BuildPacket(PACKET_TYPE_CNODE, nodeId, nodeName, nodeType, sessionIndex, data, size, dontLog);
    if (!packet) {
        return Logger().Error(
            "CommBase::SendCommNodeData: BuildPacket function failed (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    if (!SendPacket(packet)) {
        FreePacket(packet);
        return Logger().Error(
            "CommBase::SendCommNodeData: SendPacket function failed (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    m_outDataAcked = false;
    return true;
}

bool CCommBase::SendHandler() {
    // Moves the list nodes without copying, behind what the transport has not yet written, so the
    // order is kept and m_sendQue ends up empty.
    m_outgoing.splice(m_outgoing.end(), m_sendQue);
    return true;
}

// ---- receiving ----

bool CCommBase::RecvHandler() {
    // Stops at the first failure; the packets behind it stay in the list for the next call.
    while (!m_incoming.empty()) {
        SXPacket* packet = m_incoming.front();
        unsigned char type = 0;
        // A packet whose type cannot be read stays at the front.
        if (!packet || !packet->GetPacketType(type)) {
            return Logger().Error("CCommBase::RecvHandler: GetPacketType failed (classname: %s objectname: %s)",
                                  GetClassNameA(), GetObjName());
        }
        // Taken off the list before it is processed, because RecvPacketFromRemote may free it and
        // the list would then hold a dangling pointer.
        m_incoming.pop_front();
        if (!RecvPacketFromRemote(packet)) {
            return Logger().Error(
                "CCommBase::RecvHandler: RecvPacketFromRemote failed (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
    }
    return true;
}

// Takes over the packet whatever it returns, so a caller must not use or free it after a false
// result either.
bool CCommBase::RecvPacketFromRemote(SXPacket* packet) {
    if (!packet) return false;
    // Checked ahead of the callbacks, so they are not run on a packet with an invalid header.
    if (!packet->ValidateHeader()) {
        FreePacket(packet);
        return Logger().Error("CommBase::RecvPacketFromRemote: Invalid data header (classname: %s objectname: %s)",
                              GetClassNameA(), GetObjName());
    }
    switch (RunCallbacks(false, packet)) {
    case CallbackResult::Failed:
        FreePacket(packet);
        return Logger().Error(
            "CommBase::RecvPacketFromRemote: receive callback returned false (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    case CallbackResult::Drop:
        FreePacket(packet);
        return true;
    case CallbackResult::GoOn:
        break;
    }

    unsigned char type = 0;
    // Read after the callbacks, since they can write to the packet and the sorting must follow its
    // present type.
    packet->GetPacketType(type);
    switch (type) {
    case PACKET_TYPE_CNODE:
    case PACKET_TYPE_RAW:
        // Only data waits for AckInData; node registrations and messages pass regardless. A
        // refused packet is freed, not kept for later. The flag starts as false, so in-ack mode
        // needs an AckInData before the first packet too.
        if (m_inAckMode && !m_inDataAcked) {
            FreePacket(packet);
            return Logger().Error(
                "CommBase::RecvPacketFromRemote: Old data not acknoledged (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        if (type == PACKET_TYPE_CNODE) return RecvNodePacket(packet);
        if (!m_acceptRaw) {
            FreePacket(packet);
            return Logger().Error(
                "CommBase::RecvPacketFromRemote: Rawdata not accepted (acceptRaw is false) (classname: %s "
                "objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        m_recvQue.push_back(packet);
        m_inDataAcked = false;
        LogPacket(">RECV:RawData<", packet);
        return true;
    case PACKET_TYPE_CNODEREG:
    case PACKET_TYPE_CNODEUNREG:
        return RecvNodePacket(packet);
    case PACKET_TYPE_MESSAGE:
        // Messages are for the message receivers only: each takes its copy
        // and the packet goes, so the receive queue holds what RecvRawData
        // can take.
        for (MessageReceiverRemoteClient* receiver : m_messageReceivers) receiver->AddPacket(packet);
        LogPacket(">RECV:Message<", packet);
        FreePacket(packet);
        return true;
    default:
        FreePacket(packet);
        return Logger().Error(
            "CommBase::RecvPacketFromRemote: Not a valid type of packed (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
}

// Does not acknowledge anything: in in-ack mode the application must also call AckInData before
// more data is accepted.
bool CCommBase::RecvRawData(char*& data, unsigned long& size) {
    for (auto it = m_recvQue.begin(); it != m_recvQue.end(); ++it) {
        SXPacket* packet = *it;
        unsigned char type = 0;
        if (!packet->GetPacketType(type)) {
            return Logger().Error("CCommBase::RecvRawData: Unable to get packet type (classname: %s objectname: %s)",
                                  GetClassNameA(), GetObjName());
        }
        // Packets of another type are passed over and stay in the queue.
        if (type != PACKET_TYPE_RAW) continue;
        unsigned long total = 0;
        packet->GetPacketSize(total);
        // The size in the packet includes the header, so a total of kHeaderSize + 10 yields a
        // payload of 10 bytes.
        unsigned long payloadSize = total - SXPacket::kHeaderSize;
        // Allocated before the packet leaves the queue, so a failed allocation loses nothing and a
        // later call can try again.
        char* payload = new (std::nothrow) char[payloadSize];
        if (!payload) return Logger().Error("CCommBase::RecvRawData: Unable to allocate memory for data.");
        std::memcpy(payload, reinterpret_cast<const char*>(packet) + SXPacket::kHeaderSize, payloadSize);
        // Erasing invalidates the iterator, which is harmless as the loop is left below; packet
        // still holds the pointer to free.
        m_recvQue.erase(it);
        FreePacket(packet);
        data = payload;
        size = payloadSize;
        return true;
    }
    // No raw packet is waiting. This is not logged, and data and size are left as they were.
    return false;
}

void CCommBase::FreeNodesAndPackets() {
    // The nodes must not keep using an object that goes or forgets them.
    for (auto& entry : m_thisSideNodes) entry.second->DeleteCommObject(this);
    m_thisSideNodes.clear();
    // The records of the peer's nodes were made for this object alone, so they are deleted with
    // it.
    for (auto& entry : m_otherSideNodes) delete entry.second;
    m_otherSideNodes.clear();
    for (std::list<SXPacket*>* list : {&m_sendQue, &m_outgoing, &m_recvQue, &m_incoming}) {
        for (SXPacket* packet : *list) FreePacket(packet);
        list->clear();
    }
}

// Callbacks, message receivers, settings and ack flags survive, so they still apply if the object
// is used again.
void CCommBase::Cleanup() { FreeNodesAndPackets(); }

// ---- CCommRemoteClientBase, CCommBaseServer ----

void CCommRemoteClientBase::SetRemoteLocation(const char* host, long port) {
    // Only records the values, with null stored as an empty host; an open connection is not
    // touched.
    m_remoteHost = host ? host : "";
    m_remotePort = port;
}

CCommBaseServer::CCommBaseServer() : m_objName(kDefaultServerObjName) {}

// Follows the naming rules of CCommBase, with the server default for null.
void CCommBaseServer::SetObjName(const char* name) { m_objName = name ? name : kDefaultServerObjName; }

void CCommBaseServer::SetObjName(const char* name, const char* second) { m_objName = JoinName(name, second); }

void CCommBaseServer::SetObjName(const char* name, unsigned long number) {
    m_objName = JoinName(name, nullptr, number);
}

void CCommBaseServer::SetObjName(const char* name, const char* second, unsigned long number) {
    m_objName = JoinName(name, second, number);
}
