// Comm nodes: identity, set-up, sending and the thread's list of local
// nodes. Receiving is in commnoderecv.cpp.
#include "wirekit/comm/commnode.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "basekit/foundation/containers/smartbuffer.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

// Gives nodes their names and ids, registers them with the comm objects of their thread's context,
// and pushes outgoing payloads to those objects and to matching local nodes. A node needs a name
// and an id before InitCommNode, and SendInit has to open a message before SendNDRXPacket or
// SendPacket sends it; m_messageStarted carries that state between the calls. SendPacket runs the
// send callback, then local delivery, then either loopback or the walk over m_commObjects. The
// serial functions keep one list for the whole process, which the receiving side uses to make
// serialized nodes read in queueing order.
ZR_MODULE_LOG(Logger, "com.commnode")

const char kDefaultObjName[] = "default commnode object name";

// The defaults report success and leave payload and flag untouched, so a node without callbacks
// passes its packets on unchanged.
long AcceptAll(CCommNode*, char*&, unsigned long&, long&) { return 1; }
long AcceptAllRecv(CCommNode*, char*&, unsigned long&, long&, void*) { return 1; }

// Zeros are left out: 7, 0, 9 gives "_7_9", the same text as 7, 9, 0.
std::string NumberParts(unsigned long a, unsigned long b, unsigned long c) {
    std::string parts;
    for (unsigned long n : {a, b, c}) {
        if (n != 0) parts += "_" + std::to_string(n);
    }
    return parts;
}

// The log name carries all three numbers, as signed 32-bit values.
std::string LogNumbers(unsigned long a, unsigned long b, unsigned long c) {
    std::string parts;
    // The cast wraps large values, so 4294967295 is written as ".-1". Zeros are kept, unlike in
    // NumberParts.
    for (unsigned long n : {a, b, c}) parts += "." + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(n)));
    return parts;
}

// A std::string must not be built from a null pointer, so null counts as empty text.
std::string Text(const char* text) { return text ? text : ""; }

struct SerialState {
    uint32_t counter = 0;
    std::deque<uint32_t> outstanding;
};

// The function-local static is built on first use, so it is ready even when needed while other
// statics are still being initialised.
SerialState& Serials() {
    static SerialState state;
    return state;
}

} // namespace

#define NODE_ERROR(text)                                                                                        \
    Logger().Error(text " (id:%lu name:%s type:%u objectname:%s", m_nodeId, GetName(),                         \
                   static_cast<unsigned>(m_nodeType), GetObjName())

// ---- the process-wide order of serialized nodes ----

namespace commnode_detail {

// A fresh process gets 0, 1, 2 and so on, and 4294967295 is followed by 1.
uint32_t NextSerial() {
    SerialState& state = Serials();
    const uint32_t serial = state.counter;
    // 0 marks entries of nodes that are not serialized, so the wrap skips it.
    state.counter = state.counter == UINT32_MAX ? 1 : state.counter + 1;
    return serial;
}

void AddOutstanding(uint32_t serial) { Serials().outstanding.push_back(serial); }

// The whole list is searched because a node may drop entries that are not the oldest, for example
// when it exits. An unknown serial is ignored.
void RemoveOutstanding(uint32_t serial) {
    auto& list = Serials().outstanding;
    auto it = std::find(list.begin(), list.end(), serial);
    if (it != list.end()) list.erase(it);
}

uint32_t FrontSerial() { return Serials().outstanding.empty() ? 0 : Serials().outstanding.front(); }

bool HasOutstanding() { return !Serials().outstanding.empty(); }

void ResetSerials(uint32_t counter) {
    Serials().outstanding.clear();
    Serials().counter = counter;
}

} // namespace commnode_detail

// ---- construction and identity ----

CCommNode::CCommNode(bool serialized, const std::string& logName)
    : m_nodeLog(logName.c_str()),
      m_serialized(serialized),
      m_cursor(m_queue.end()),
      m_objName(kDefaultObjName),
      m_sendCallback(AcceptAll),
      m_recvCallback(AcceptAllRecv) {}

// The private constructor needs the complete log name at once, because m_nodeLog is initialised
// from it. The node joins no list before InitCommNode.
CCommNode::CCommNode(bool serialized, const char* name)
    : CCommNode(serialized, "log.commnode." + Text(name)) {
    SetName(name);
    Logger().Debug("CCommNode: Created %s", GetName());
}

// With "chat", 5, 0, 2 the log name ends in "chat.5.0.2" while the node name becomes "chat_5_2".
CCommNode::CCommNode(bool serialized, const char* name, unsigned long a, unsigned long b, unsigned long c)
    : CCommNode(serialized, "log.commnode." + Text(name) + LogNumbers(a, b, c)) {
    SetName(name, a, b, c);
    Logger().Debug("CCommNode: Created %s", GetName());
}

// The two texts are joined by a dot in the log name but directly in the node name.
CCommNode::CCommNode(bool serialized, const char* name, const char* second)
    : CCommNode(serialized, "log.commnode." + Text(name) + "." + Text(second)) {
    SetName(name, second);
    Logger().Debug("CCommNode: Created %s", GetName());
}

CCommNode::CCommNode(bool serialized, const char* name, const char* second, unsigned long a, unsigned long b,
                     unsigned long c)
    : CCommNode(serialized, "log.commnode." + Text(name) + "." + Text(second) + LogNumbers(a, b, c)) {
    SetName(name, second, a, b, c);
    Logger().Debug("CCommNode: Created %s", GetName());
}

// ExitCommNode takes the node out of the lists that point to it before its members go. The second
// DropQueue would catch entries queued after the one inside ExitCommNode.
CCommNode::~CCommNode() {
    ExitCommNode();
    DropQueue(nullptr);
    sendNDRX.Free();
    recvNDRX.Free();
}

void CCommNode::SetName(const char* name) {
    m_nodeName = Text(name);
    // InitCommNode tests this flag and not the text, so a null or empty name also counts as set.
    m_nameSet = true;
}

void CCommNode::SetName(const char* name, unsigned long a, unsigned long b, unsigned long c) {
    m_nodeName = Text(name) + NumberParts(a, b, c);
    m_nameSet = true;
}

void CCommNode::SetName(const char* name, const char* second) {
    m_nodeName = Text(name) + Text(second);
    m_nameSet = true;
}

void CCommNode::SetName(const char* name, const char* second, unsigned long a, unsigned long b, unsigned long c) {
    m_nodeName = Text(name) + Text(second) + NumberParts(a, b, c);
    m_nameSet = true;
}

void CCommNode::SetId(unsigned long id) {
    m_nodeId = id;
    // The separate flag makes 0 a usable id.
    m_idSet = true;
}

// This overload falls back to the default name on null; the ones that join parts treat null as
// empty text.
void CCommNode::SetObjName(const char* name) { m_objName = name ? name : kDefaultObjName; }
void CCommNode::SetObjName(const char* name, const char* second) { m_objName = Text(name) + Text(second); }
void CCommNode::SetObjName(const char* name, unsigned long number) {
    m_objName = Text(name) + std::to_string(number);
}
void CCommNode::SetObjName(const char* name, const char* second, unsigned long number) {
    m_objName = Text(name) + Text(second) + std::to_string(number);
}

void CCommNode::SetPacketCallbackSend(CommNodeSendCallback callback) {
    // Null restores the default, so SendPacket can call the pointer without a check.
    m_sendCallback = callback ? callback : AcceptAll;
}

void CCommNode::SetPacketCallbackRecv(CommNodeRecvCallback callback, void* context) {
    m_recvCallback = callback ? callback : AcceptAllRecv;
    m_recvContext = context;
}

// ---- set-up ----

bool CCommNode::InitCommNode(CNODETYPES type) {
    // Packets are matched by name and id, so a node lacking either is turned away before it enters
    // a list.
    if (!m_nameSet || !m_idSet) {
        m_initialised = false;
        return NODE_ERROR("CommNode::InitCommNode:SetName not called before this function");
    }
    m_nodeType = type;
    AddLocalCommNode(this);
    // Set before the registration because AddCommObject refuses a node that is not initialised.
    m_initialised = true;
    if (!AddCommNodeToComm(this)) {
        // Only the flag is taken back. List entries made so far stay until ExitCommNode or the
        // destructor removes them.
        m_initialised = false;
        return NODE_ERROR("CCommNode::InitCommNode:AddCommNodeToComm:Function failed");
    }
    Logger().Debug("InitCommNode: %s", GetObjName());
    return true;
}

// The destructor runs this again after an explicit call, so each step must cope with work already
// done. The names are cleared at the end because the log lines before that still print them.
void CCommNode::ExitCommNode() {
    Logger().Debug("ExitCommNode: %s", GetObjName());
    DropQueue("ExitCommNode");
    RemoveCommNodeFromComm(this);
    // Comm objects outside the context (or that stopped accepting nodes)
    // must not keep a pointer to a node that may go away.
    while (!m_commObjects.empty()) {
        // The front is read anew on each pass since the calls may change the list. The remove
        // below guarantees progress, and does nothing if UnregisterCommNode already took the
        // object out.
        CCommBase* comm = m_commObjects.front();
        if (!comm->UnregisterCommNode(this)) comm->ForgetThisSideNode(this);
        m_commObjects.remove(comm);
    }
    RemoveLocalCommNode(this);
    m_initialised = false;
    m_objName.clear();
    m_nodeName.clear();
}

// ---- the comm objects of the node and the thread's local nodes ----

bool CCommNode::AddCommObject(CCommBase* comm) {
    if (!m_initialised) return NODE_ERROR("CCommNode::AddCommObject:commNodeInit is not true");
    // Each comm object is listed once, so registering again does not make SendPacket send to it
    // twice.
    if (std::find(m_commObjects.begin(), m_commObjects.end(), comm) == m_commObjects.end()) {
        m_commObjects.push_back(comm);
    }
    return true;
}

void CCommNode::DeleteCommObject(CCommBase* comm) { m_commObjects.remove(comm); }

void CCommNode::AddLocalCommNode(CCommNode* node) {
    // Without a context there is no list to join; during InitCommNode the AddCommNodeToComm call
    // that follows reports this as the failure.
    if (!m_ctx) return;
    auto& nodes = m_ctx->m_localNodes;
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

void CCommNode::RemoveLocalCommNode(CCommNode* node) {
    if (m_ctx) m_ctx->m_localNodes.remove(node);
}

// Stops at the first comm object that refuses; the ones before it keep the node. Objects that
// accept no nodes are skipped and do not count as a failure.
bool CCommNode::AddCommNodeToComm(CCommNode* node) {
    if (!m_ctx) return Logger().Error("AddCommNodeToComm: glb is NULL");
    for (CCommRemoteClientBase* comm : m_ctx->m_remoteClients) {
        if (comm->AcceptNodes() && !comm->RegisterCommNode(node)) {
            return Logger().Error("AddCommNodeToComm: comm->RegisterCommNode function failed");
        }
    }
    return true;
}

void CCommNode::RemoveCommNodeFromComm(CCommNode* node) {
    if (!m_ctx) {
        Logger().Error("RemoveCommNodeFromComm: glb is NULL");
        return;
    }
    for (CCommRemoteClientBase* comm : m_ctx->m_remoteClients) {
        // The result is not needed here: ExitCommNode afterwards deals with whatever is left in
        // m_commObjects.
        if (comm->AcceptNodes()) comm->UnregisterCommNode(node);
    }
}

// Delivers to the other local nodes of the sender's name and id. Receive
// callbacks may init, exit or destroy nodes meanwhile, so the walk goes
// over a snapshot and skips nodes that have left the list.
long CCommNode::SendLocalCommNodeData(CCommNode* sender, char* data, unsigned long size) {
    if (!m_ctx) return 1;
    // The sender's fields are read before any receiver runs its callbacks.
    const std::string& name = sender->m_nodeName;
    const unsigned long id = sender->m_nodeId;
    const CNODETYPES type = sender->m_nodeType;
    const bool senderPrivate = sender->m_private;
    std::vector<CCommNode*> receivers;
    for (CCommNode* n : m_ctx->m_localNodes) {
        if (n == sender || n->m_nodeId != id || n->m_nodeName != name) continue;
        // With two clients and a server of one name and id, a client's message reaches the server
        // alone. The private flag matters only for senders that are neither client nor server: a
        // private one then skips receivers that are not private.
        if (type == CNODE_CLIENT) {
            if (n->m_nodeType == CNODE_CLIENT) continue;
        } else if (type == CNODE_SERVER) {
            if (n->m_nodeType == CNODE_SERVER) continue;
        } else if (type == 0 || n->m_nodeType == 0 || (senderPrivate && !n->m_private)) {
            continue;
        }
        receivers.push_back(n);
    }
    if (receivers.empty()) return 1;
    // One packet serves all receivers, each extracting its own payload from it, and the deleter
    // frees it on every way out.
    std::unique_ptr<SXPacket, void (*)(SXPacket*)> packet(
        BuildPacket(PACKET_TYPE_CNODE, id, name.c_str(), type, sender->m_sessionIndex, data, size, false),
        FreePacket);
    if (!packet) return 1;
    for (CCommNode* n : receivers) {
        const auto& nodes = m_ctx->m_localNodes;
        // Only the pointer value is compared; n must not be dereferenced before the list has
        // confirmed it.
        if (std::find(nodes.begin(), nodes.end(), n) == nodes.end()) continue;
        n->RecvIncomingFromComm(packet.get());
    }
    return 1;
}

// ---- sending ----

long CCommNode::SendInit() {
    if (!m_initialised) {
        NODE_ERROR("CCommNode::SendInit:commNodeInit is false, the object is not initialized");
        return 0;
    }
    // One message at a time. SendPacket clears the flag when it succeeds, SendNDRXPacket whenever
    // it gets past its first check.
    if (m_messageStarted) {
        NODE_ERROR("CCommNode::SendInit:sendAllocated is true, there is a initialized packet that has not been sent");
        return 0;
    }
    m_messageStarted = true;
    return 1;
}

long CCommNode::SendNDRXPacket(CNDRX* container, bool dontLog) {
    if (!m_messageStarted) {
        Logger().Error("CCommNode::SendNDRXPacket: sendAllocated is false.\n");
        return 0;
    }
    // From here on failures set only the result, so the container is always freed and the message
    // closed. After a failure the message has to be filled in again following a new SendInit.
    long result = 0;
    if (!m_initialised) {
        NODE_ERROR("CCommNode::SendNDRXPacket:commNodeInit is not true, the object is not intialized");
    } else if (!container->ExportText(m_sendText)) {
        NODE_ERROR("CCommNode::SendNDRXPacket:ExportSize function failed");
    } else if (!SendPacket(&m_sendText[0], static_cast<unsigned long>(m_sendText.size()), dontLog)) {
        NODE_ERROR("CCommNode::SendNDRXPacket:SendPacket failed");
    } else {
        result = 1;
    }
    // A large message does not keep its memory for the next one.
    constexpr size_t kKeptCapacity = 64 * 1024;
    // Swapping with a temporary gives the memory back, which clear() need not do. A buffer of 100
    // KB is released, one of 10 KB is kept.
    if (m_sendText.capacity() > kKeptCapacity) std::string().swap(m_sendText);
    container->Free();
    m_messageStarted = false;
    return result;
}

long CCommNode::SendPacket(char* data, unsigned long size, bool dontLog) {
    if (!m_initialised) {
        NODE_ERROR("CCommNode::SendPacket:Init has not called, the object is not initialized");
        return 0;
    }
    if (!m_messageStarted) {
        NODE_ERROR("CCommNode::SendPacket:SendInit not called, the packet is not initialized");
        return 0;
    }
    long send = 1;
    // The callback changes this function's own data and size, so a replaced payload is used for
    // the rest of the send while the caller's variables stay as they were.
    if (!m_sendCallback(this, data, size, send)) {
        NODE_ERROR("CCommNode::SendPacket:sendPacketCallback failed");
        return 0;
    }
    // The callback chose to send nothing: the message is closed and counts as sent.
    if (!send) {
        m_messageStarted = false;
        return 1;
    }
    // Asking first saves the copy and the masking while the log is off. A null payload is logged
    // as empty text.
    if (m_nodeLog.IsEnabled()) {
        m_nodeLog.Debug("SEND:\n%s", MaskPasswords(std::string(data ? data : "", data ? size : 0)).c_str());
    }
    // Comes before the comm objects, so local nodes get the message even when nothing is
    // connected.
    if (!SendLocalCommNodeData(this, data, size)) {
        NODE_ERROR("CCommNode::SendPacket:Unable to send data internal to other commnodes");
        return 0;
    }
    // In loopback mode the node receives its own packet and the comm objects get nothing. The
    // packet carries the node's own type, so ApplySessionRules sees no client and server pair and
    // accepts it.
    if (m_loopBack) {
        Logger().Debug("CCommNode::SendPacket sending");
        Logger().Debug("CCommNode::SendPacket loopback mode sending %s", std::string(data ? data : "", data ? size : 0).c_str());
        SXPacket* packet =
            BuildPacket(PACKET_TYPE_CNODE, m_nodeId, GetName(), m_nodeType, m_sessionIndex, data, size, false);
        if (packet) {
            RecvIncomingFromComm(packet);
            FreePacket(packet);
        }
        m_messageStarted = false;
        return 1;
    }
    // A send may end a connection and so change the list: the walk goes
    // over a copy (on the stack for the usual few).
    SmartBuffer<CCommBase*, 8> snapshot;
    CCommBase** comms = snapshot.GetBuffer(static_cast<long>(m_commObjects.size()));
    CCommBase** const end = std::copy(m_commObjects.begin(), m_commObjects.end(), comms);
    for (CCommBase** each = comms; each != end; ++each) {
        CCommBase* comm = *each;
        // A private node sends through private comm objects only; other nodes use both kinds.
        if (m_private && !comm->IsPrivate()) continue;
        // Objects that are not connected are passed over without an error, so a send with no
        // connection at all still succeeds.
        if (m_nodeName.empty() || !comm->IsConnected()) continue;
        // The first failure ends the walk: objects before it already have the data, those after it
        // get none.
        if (!comm->SendCommNodeData(GetName(), m_nodeId, m_nodeType, m_sessionIndex, data, size, dontLog)) {
            NODE_ERROR("CCommNode::SendPacket:Unable to send data to comm object");
            return 0;
        }
        if (m_sessionDebug) {
            Logger().Debug("SessionIndexDebug: Sending packet. sessionindex: %lu (nodeName %s nodeId %lu objectname %s)\n",
                           static_cast<unsigned long>(m_sessionIndex), GetName(), m_nodeId, GetObjName());
        }
    }
    m_messageStarted = false;
    return 1;
}
