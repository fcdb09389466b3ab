// Node registries of comm objects and the routing of node packets between
// the connections of one thread.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "basekit/foundation/containers/smartbuffer.h"
#include "basekit/foundation/logging/log.h"
#include "wirekit/comm/commbase.h"
#include "wirekit/comm/commnode.h"

namespace {

ZR_MODULE_LOG(Logger, "com.commnode")

// A record of type U can take a packet of type T.
bool TypesMatch(CNODETYPES packetType, CNODETYPES recordType) {
    // Opposite roles match: a CNODE_CLIENT packet fits a CNODE_SERVER or CNODE_ANY record, but not
    // another CNODE_CLIENT one. A CNODE_ANY packet fits a record of any of the three known types,
    // and this flag keeps it from matching a record whose type is some other value.
    const bool recordValid = recordType == CNODE_ANY || recordType == CNODE_SERVER || recordType == CNODE_CLIENT;
    if (packetType == CNODE_ANY) return recordValid;
    if (recordType == CNODE_ANY) return true;
    return (packetType == CNODE_CLIENT && recordType == CNODE_SERVER) ||
           (packetType == CNODE_SERVER && recordType == CNODE_CLIENT);
}

} // namespace

// ---- received node packets ----

bool CCommBase::RecvNodePacket(SXPacket* packet) {
    // Each path from here on consumes the packet: this function frees it when nodes are not
    // accepted, and the two handlers free it on success and on failure. The caller must not touch
    // it afterwards.
    unsigned char type = 0;
    packet->GetPacketType(type);
    if (!m_acceptNodes) {
        FreePacket(packet);
        return Logger().Error(
            "CommBase::RecvPacketFromRemote: Nodedata not accepted (acceptNode == false) (classname: %s objectname: "
            "%s)",
            GetClassNameA(), GetObjName());
    }
    // Whatever type is not node data goes to the registration handler, which singles out
    // PACKET_TYPE_CNODEUNREG and treats the rest as a registration.
    if (type == PACKET_TYPE_CNODE) return RecvNodeData(packet);
    return RecvNodeRegistration(packet, type);
}

// Reads the node header fields that every node packet must carry.
bool CCommBase::ReadNodeFields(SXPacket* packet, unsigned long& id, CNODETYPES& nodeType, const char* nodeIdText) {
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    unsigned long size = 0, nameSize = 0;
    // The chain stops at the first field that cannot be read and keeps its message, so logging and
    // freeing happen in one place below. Each message must take exactly two strings, the class
    // name and the object name.
    const char* failed = nullptr;
    if (!nodePacket->GetNodeId(id)) {
        failed = nodeIdText;
    } else if (!nodePacket->GetNodeType(nodeType)) {
        failed = "CommBase::RecvPacketFromRemote: Unable to get nodetype (classname: %s objectname: %s)";
    } else if (!nodePacket->GetPacketSize(size)) {
        failed = "CommBase::RecvPacketFromRemote: Unable to get packetSize (classname: %s objectname: %s)";
    } else if (!nodePacket->GetNodeNameSize(nameSize)) {
        // The name size itself is not handed back; reading it only proves that the field is there.
        failed = "CommBase::RecvPacketFromRemote: Unable to get nodenamesize (classname: %s objectname: %s)";
    } else if (!nodePacket->GetNodeName()) {
        // The peer's name must end inside the packet before it is copied.
        failed = "CommBase::RecvPacketFromRemote: Node name is not terminated (classname: %s objectname: %s)";
    }
    if (!failed) return true;
    // On failure the packet is gone when this returns, so a caller has to leave at once without
    // freeing it again.
    FreePacket(packet);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return Logger().Error(failed, GetClassNameA(), GetObjName());
#pragma GCC diagnostic pop
}

// Several records may share a name, so the id and the type decide between them. The type must be
// equal here, unlike in HasOtherSideNode: a name registered with id 5 as CNODE_SERVER and again as
// CNODE_CLIENT gives two records, each with its own count.
CCommBase::OtherSideNodes::iterator CCommBase::FindOtherSide(std::string_view name, unsigned long id,
                                                             CNODETYPES type) {
    auto range = m_otherSideNodes.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->nodeId == id && it->second->nodeType == type) return it;
    }
    return m_otherSideNodes.end();
}

bool CCommBase::RecvNodeRegistration(SXPacket* packet, unsigned char type) {
    unsigned long id = 0;
    CNODETYPES nodeType = CNODE_ANY;
    if (!ReadNodeFields(packet, id, nodeType,
                        "CommBase::RecvPacketFromRemote: Unable to get nodeid (classname: %s objectname: %s)")) {
        return false;
    }
    // This pointer leads into the packet, so the packet may be freed only after the last use of
    // the name, including its use in the error text below.
    const char* name = static_cast<SXPacketCNode*>(packet)->GetNodeName();
    auto it = FindOtherSide(name, id, nodeType);
    if (type == PACKET_TYPE_CNODEUNREG) {
        // Withdrawals are not routed.
        if (it != m_otherSideNodes.end() && --it->second->refCount == 0) {
            delete it->second;
            m_otherSideNodes.erase(it);
        }
        FreePacket(packet);
        return true;
    }
    if (it != m_otherSideNodes.end()) {
        ++it->second->refCount;
    } else {
        // The limit counts distinct records, since a repeated registration took the branch above.
        // With a limit of 2 and two records held, a third node is refused while a repeat of either
        // known node still raises its refCount.
        if (m_otherSideNodes.size() >= m_maxOtherSideNodes) {
            Logger().Error(
                "CommBase::RecvPacketFromRemote: Too many remote nodes, registration refused (classname: %s "
                "objectname: %s) Node(Name:%s Id:%lu)",
                GetClassNameA(), GetObjName(), name, id);
            FreePacket(packet);
            return false;
        }
        // The registry owns the record through a plain pointer, so whoever erases an entry must
        // also delete the record, as the withdrawal branch does.
        auto* record = new SOtherSideNode;
        record->nodeId = id;
        record->nodeType = nodeType;
        record->nodeName = name;
        record->refCount = 1;
        LogPacket(">Add commnode to comm (othersidenode)<", packet);
        m_otherSideNodes.emplace(record->nodeName, record);
        LogPacket(">RECV:Comm node register<", packet);
    }
    // Repeated registrations are passed on too, not just the first. The result is ignored because
    // having no other connection to tell is no failure of this registration.
    SendCommNodeRegToAllComm(this, packet);
    FreePacket(packet);
    return true;
}

// Node data goes two ways: first to other connections whose peer registered a fitting node, then
// to the local nodes with the same name and id. The packet is dropped with an error only if its
// name and id are unknown here and routing returned false.
bool CCommBase::RecvNodeData(SXPacket* packet) {
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    unsigned long id = 0;
    CNODETYPES nodeType = CNODE_ANY;
    if (!ReadNodeFields(packet, id, nodeType,
                        "CommBase::RecvPacketFromRemote: Unable to get nodeid (classname: %s objectname: %s) ")) {
        return false;
    }
    // The name lies in the packet, which stays this function's until it
    // is freed at the end.
    const std::string_view name = nodePacket->GetNodeName();
    bool known = false;
    auto range = m_otherSideNodes.equal_range(name);
    // Only the name and the id are compared, so a record of any type makes the node known.
    for (auto it = range.first; it != range.second && !known; ++it) known = it->second->nodeId == id;
    LogPacket(">RECV:Node data<", packet);
    // Each routed connection gets its own clone, so this packet stays intact for the local nodes
    // below.
    const bool routed = SendCommNodeToAllComm(this, packet);
    if (!known && !routed) {
        // The id is printed as a signed 32-bit number, so 4294967295 appears in the log as -1. The
        // message has to be written before the packet is freed, because name points into it.
        Logger().Error(
            "CommBase::RecvPacketFromRemote: Remote node not found (classname: %s objectname: %s) Node(Name:%s "
            "Id:%ld)",
            GetClassNameA(), GetObjName(), name.data(), static_cast<long>(static_cast<int32_t>(id)));
        FreePacket(packet);
        return false;
    }
    // Receive callbacks may register or unregister nodes meanwhile: the
    // walk goes over a snapshot and skips nodes that have left.
    const auto local = m_thisSideNodes.equal_range(name);
    const long count = static_cast<long>(std::distance(local.first, local.second));
    SmartBuffer<CCommNode*, 8> snapshot;
    CCommNode** nodes = snapshot.GetBuffer(count);
    std::transform(local.first, local.second, nodes, [](const auto& entry) { return entry.second; });
    bool accepted = false;
    for (long i = 0; i < count; ++i) {
        // This pointer may be stale once a callback has run. It must not be dereferenced until the
        // search below has found it in the registry again; the search itself compares only the
        // pointer values.
        CCommNode* node = nodes[i];
        // Before the first node no callback has run.
        bool stillHere = i == 0;
        if (!stillHere) {
            auto now = m_thisSideNodes.equal_range(name);
            for (auto it = now.first; it != now.second && !stillHere; ++it) stillHere = it->second == node;
        }
        if (!stillHere) continue;
        // Taken before the node runs its callbacks, which may destroy it.
        std::string nodeName;
        if (m_logging) nodeName = node->GetName();
        // The name alone is not enough, because several local nodes may share it. The loop does
        // not stop at the first node that accepts, so each one with this id is offered the packet,
        // and a node with another id is logged as a denial.
        if (node->GetId() == id && node->RecvIncomingFromComm(packet)) {
            accepted = true;
            if (m_logging) LogData(">RECV:Node data\t- ACCEPT -<", nodeName.c_str(), nodeName.size());
        } else if (m_logging) {
            LogData(">RECV:Node data\t- DENY -<", nodeName.c_str(), nodeName.size());
        }
    }
    if (!accepted) LogPacket(">RECV:Node data\t- NOT SENT TO ANY NODE -<", packet);
    FreePacket(packet);
    // Clears the acknowledged state once node data has been handled, whether or not a node
    // accepted it. The paths that drop the packet with an error leave the flag as it was.
    m_inDataAcked = false;
    return true;
}

// ---- this-side registry ----

bool CCommBase::RegisterCommNode(CCommNode* node) {
    // Remembers the packet once it sits in the send queue, so that a refusal by the node can take
    // the announcement back. It stays null when nothing was queued.
    SXPacket* queued = nullptr;
    bool ok = false;
    if (m_acceptNodes) {
        // A node bound to another comm object is skipped and reported as success; otherwise
        // AddRemoteCommToCommNode would stop at it and leave the remaining nodes of the thread
        // unregistered.
        if (node->GetOnlyRegisterWith() && node->GetOnlyRegisterWith() != this) return true;
        SXPacket* packet =
            BuildPacket(PACKET_TYPE_CNODEREG, node->GetId(), node->GetName(), node->GetType(), 0, nullptr, 0, false);
        if (packet) {
            auto range = m_thisSideNodes.equal_range(std::string_view(node->GetName()));
            for (auto it = range.first; it != range.second; ++it) {
                // Registering the same node twice is harmless to the peer's count: the new packet
                // is freed unsent and the call succeeds. Another node with the same name does not
                // match here and gets its own entry.
                if (it->second == node) {
                    FreePacket(packet);
                    return true;
                }
            }
            // Straight into the send queue: a node registered before the
            // connection exists is announced as soon as the transport writes.
            m_sendQue.push_back(packet);
            queued = packet;
            if (m_logging) LogData(">Add commnode to comm (thissidenode)<", node->GetName(), std::strlen(node->GetName()));
            m_thisSideNodes.emplace(node->GetName(), node);
            unsigned long size = 0;
            if (!packet->GetPacketSize(size)) {
                return Logger().Error(
                    "CCommRemoteClient:: RegisterCommNode: GetPacketSize failed (classname: %s objectname: %s)",
                    GetClassNameA(), GetObjName());
            }
            if (m_logging) LogData(">Sending packet (register comm node)<", reinterpret_cast<const char*>(packet), size);
            // The link has two ends: the registry entry here and the node's own note of this
            // object. UnregisterCommNode undoes both, through DeleteCommObject.
            ok = node->AddCommObject(this);
            // A node that refused must not stay registered: it would not
            // unregister itself when it goes.
            if (!ok) ForgetThisSideNode(node);
        }
    }
    if (ok) return true;
    if (queued) {
        // The packet must leave the queue before it is freed, or the transport would later write
        // from freed memory.
        m_sendQue.remove(queued);
        FreePacket(queued);
    }
    return Logger().Error(
        "CCommRemoteClient:: RegisterCommNode: Unable to register commnode (classname: %s objectname: %s)",
        GetClassNameA(), GetObjName());
}

// Undoes RegisterCommNode: queues the withdrawal for the peer, drops the registry entry and tells
// the node to forget this object. It returns false when nodes are not accepted or the node was not
// registered here, and true for a node bound to another comm object.
bool CCommBase::UnregisterCommNode(CCommNode* node) {
    if (!m_acceptNodes) return false;
    if (node->GetOnlyRegisterWith() && node->GetOnlyRegisterWith() != this) return true;
    SXPacket* packet =
        BuildPacket(PACKET_TYPE_CNODEUNREG, node->GetId(), node->GetName(), node->GetType(), 0, nullptr, 0, false);
    if (!packet) return false;
    auto range = m_thisSideNodes.equal_range(std::string_view(node->GetName()));
    auto found = m_thisSideNodes.end();
    // The search compares pointers, so a different node with the same name is never removed by
    // mistake. The iterator stays valid until the erase below because nothing in between changes
    // the registry.
    for (auto it = range.first; it != range.second && found == m_thisSideNodes.end(); ++it) {
        if (it->second == node) found = it;
    }
    if (found == m_thisSideNodes.end()) {
        FreePacket(packet);
        return false;
    }
    // From here on the queue holds the packet, so this function no longer frees it.
    m_sendQue.push_back(packet);
    unsigned long size = 0;
    if (!packet->GetPacketSize(size)) {
        return Logger().Error(
            "CCommRemoteClient:: UnregisterCommNode: GetPacketSize failed (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    if (m_logging) LogData(">Sending packet (unregister comm node)<", reinterpret_cast<const char*>(packet), size);
    // Copied because the last log line needs the name after DeleteCommObject has run, when the
    // node's own string can no longer be relied on.
    const std::string name = node->GetName();
    // The entry goes before the node is told, so a lookup made during DeleteCommObject no longer
    // finds the node.
    m_thisSideNodes.erase(found);
    node->DeleteCommObject(this);
    if (m_logging) LogData(">Remove commNode fromcomm (thissidenode)<", name.c_str(), name.size());
    return true;
}

// Searches the whole registry by pointer and never dereferences the node, so it does not depend on
// the node's name. It only removes entries: no withdrawal is queued and DeleteCommObject is not
// called, so a caller that has already announced the node must deal with that itself, as
// RegisterCommNode does.
void CCommBase::ForgetThisSideNode(CCommNode* node) {
    for (auto it = m_thisSideNodes.begin(); it != m_thisSideNodes.end();) {
        it = it->second == node ? m_thisSideNodes.erase(it) : std::next(it);
    }
}

// When several nodes share the name, the caller gets one of them and cannot choose which by id. A
// null or empty name finds nothing.
CCommNode* CCommBase::ThisSideNodes_Get(const char* name) {
    if (!name || !*name) return nullptr;
    auto it = m_thisSideNodes.find(std::string_view(name));
    return it == m_thisSideNodes.end() ? nullptr : it->second;
}

// The record still belongs to the registry and is deleted when its refCount reaches 0, so the
// pointer must not be kept across incoming packets. A null name is looked up as an empty one.
SOtherSideNode* CCommBase::OtherSideNodes_Get(const char* name) {
    auto it = m_otherSideNodes.find(std::string_view(name ? name : ""));
    return it == m_otherSideNodes.end() ? nullptr : it->second;
}

// Tells whether the peer of this connection has a node that can take a packet with this name, id
// and type. The type is that of the packet, so a CNODE_CLIENT packet needs a CNODE_SERVER or
// CNODE_ANY record.
bool CCommBase::HasOtherSideNode(const char* name, unsigned long id, CNODETYPES type) {
    if (!m_acceptNodes) return false;
    auto range = m_otherSideNodes.equal_range(std::string_view(name ? name : ""));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->nodeId == id && TypesMatch(type, it->second->nodeType)) return true;
    }
    return false;
}

// ---- the connections of the thread ----

bool CCommBase::AddRemoteCommToCommNode(CCommRemoteClientBase* remote) {
    xCommCtx* ctx = remote->GetCtx();
    // Having no context or not taking nodes means there is nothing to register, which counts as
    // success.
    if (!ctx || !remote->AcceptNodes()) return true;
    for (CCommNode* node : ctx->m_localNodes) {
        // Stops at the first node that fails. The nodes before it stay registered until the
        // connection is unregistered.
        if (!remote->RegisterCommNode(node)) return false;
    }
    return true;
}

void CCommBase::RemoveRemoteCommFromCommNode(CCommRemoteClientBase* remote) {
    xCommCtx* ctx = remote->GetCtx();
    if (!ctx || !remote->AcceptNodes()) return;
    // Results are ignored on purpose of the loop: a node that was never registered with this
    // connection returns false, and the others must still be withdrawn.
    for (CCommNode* node : ctx->m_localNodes) remote->UnregisterCommNode(node);
}

bool CCommBase::RemoteClientList_Add(CCommRemoteClientBase* remote) {
    xCommCtx* ctx = remote->GetCtx();
    if (!ctx) return Logger().Error("RemoteClientList_Add: ctx is NULL");
    // Adding the same connection twice returns false, which makes a second RegisterRemoteClient
    // fail before it touches any node.
    return ctx->m_remoteClients.insert(remote).second;
}

void CCommBase::RemoteClientList_Remove(CCommRemoteClientBase* remote) {
    xCommCtx* ctx = remote->GetCtx();
    if (!ctx) {
        Logger().Error("RemoteClientList_Remove: ctx is NULL");
        return;
    }
    ctx->m_remoteClients.erase(remote);
}

// Brings a connection into its context in three steps: join the list that routing walks, announce
// the local nodes to its peer, then pass on the nodes already known from the other connections. A
// failed step does not undo the earlier ones; UnRegisterRemoteClient does that.
bool CCommRemoteClientBase::RegisterRemoteClient() {
    if (!RemoteClientList_Add(this)) {
        return Logger().Error(
            "CCommRemoteClientBase::RegisterRemoteClient: Unable to add object to list (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    if (!AddRemoteCommToCommNode(this)) {
        return Logger().Error(
            "CCommRemoteClientBase::RegisterRemoteClient:AddRemoteCommToCommNode: Function failed (classname: %s "
            "objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    LogData(">Register<", nullptr, 0);
    // Covers only nodes learned before this connection joined. Later ones reach it through
    // SendCommNodeRegToAllComm when their registrations arrive.
    if (!SendOtherSideNodesToComm(this)) {
        return Logger().Error(
            "CCommRemoteClientBase::RegisterRemoteClient:SendOtherSideNodesToComm: Function failed (classname: %s "
            "objectname: %s)",
            GetClassNameA(), GetObjName());
    }
    return true;
}

// Reverses the registration: the local nodes let go of the connection first, then it leaves the
// list. A repeated call finds the nodes and the list entry already gone.
void CCommRemoteClientBase::UnRegisterRemoteClient() {
    LogData(">UnRegister<", nullptr, 0);
    RemoveRemoteCommFromCommNode(this);
    RemoteClientList_Remove(this);
}

// The context and the local nodes hold plain pointers to the connection, so they have to be
// cleared before the object disappears.
CCommRemoteClientBase::~CCommRemoteClientBase() { UnRegisterRemoteClient(); }

// ---- routing ----

// The origin rule: what the receiving connection lets out at all.
bool CCommBase::MayRoute(CCommBase* from, CNODETYPES type) const {
    // The flags are read from the connection the packet came in on, not from this object. A
    // CNODE_ANY packet is stopped by neither flag.
    if (type == CNODE_SERVER && from->m_neverRouteFromServer) return false;
    if (type == CNODE_CLIENT && from->m_neverRouteFromClient) return false;
    return true;
}

// The target rule.
bool CCommBase::MayRouteTo(CCommBase* target, CNODETYPES type) const {
    // A target must both accept nodes and allow routing, whatever the type. The two type flags
    // then hold back client or server packets separately, and CNODE_ANY passes both.
    if (!target->m_acceptNodes || !target->m_acceptNodeRouting) return false;
    if (type == CNODE_CLIENT && target->m_neverRouteToClient) return false;
    if (type == CNODE_SERVER && target->m_neverRouteToServer) return false;
    return true;
}

// Shared loop of the three senders below. The send object is called in two ways: with a target
// alone it says whether that target wants the packet, and with a clone it delivers it. The result
// is true when at least one target took a clone.
template <typename Send>
bool CCommBase::RouteToAll(CCommBase* from, SXPacket* packet, CNODETYPES type, const char* failText,
                           const char* routeText, Send send) {
    // A connection alone in its context has nobody to route to.
    const auto& clients = m_ctx->m_remoteClients;
    if (clients.empty() || (clients.size() == 1 && *clients.begin() == from)) return false;
    unsigned long size = 0;
    packet->GetPacketSize(size);
    bool taken = false;
    // Sending may change the set of connections, so the loop walks a snapshot and not the set
    // itself.
    const RemoteClientSnapshot targets(*m_ctx);
    for (CCommRemoteClientBase* target : targets) {
        // The order matters for cost: the origin and the unwilling targets are ruled out before a
        // clone is made.
        if (target == from || !MayRouteTo(target, type) || !send(target)) continue;
        SXPacket* clone = nullptr;
        if (!packet->MakeNewPacket(clone)) continue;
        // A successful send hands the clone over to the target. After a failure it is still owned
        // here and has to be freed, and the remaining targets are still tried.
        if (!send(target, clone)) {
            Logger().Error("%s", failText);
            FreePacket(clone);
            continue;
        }
        target->LogRoute(from, routeText, reinterpret_cast<const char*>(packet), size);
        taken = true;
    }
    return taken;
}

bool CCommBase::SendCommNodeRegToAllComm(CCommBase* from, SXPacket* packet) {
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    CNODETYPES type = CNODE_ANY;
    unsigned long size = 0;
    if (!nodePacket->GetNodeType(type)) return Logger().Error("SendCommNodeRegToAllComm: GetNodeType failed.");
    if (!nodePacket->GetPacketSize(size)) return Logger().Error("SendCommNodeRegToAllComm: GetPacketSize failed.");
    // A registration held back by the origin rule is not an error, so the caller sees success.
    if (!MayRoute(from, type)) return true;
    if (!m_ctx) return Logger().Error("SendCommNodeRegToAllComm: glb is NULL.");
    struct Send {
        // A registration interests each connection that passes the target rule, so there is no
        // further filter.
        bool operator()(CCommBase*) const { return true; }
        bool operator()(CCommBase* target, SXPacket* clone) const { return target->SendPacket(clone); }
    };
    return RouteToAll(from, packet, type, "SendCommNodeRegToAllComm: comm->SendPacket function failed.",
                      ">Register Route (to remote)<", Send());
}

bool CCommBase::SendCommNodeUnRegToAllComm(CCommBase* from, SXPacket* packet) {
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    CNODETYPES type = CNODE_ANY;
    unsigned long size = 0;
    if (!nodePacket->GetNodeType(type)) return Logger().Error("SendCommNodeUnRegToAllComm: GetNodeType failed.");
    if (!nodePacket->GetPacketSize(size)) return Logger().Error("SendCommNodeUnRegToAllComm: GetPacketSize failed.");
    if (!MayRoute(from, type)) return true;
    if (!m_ctx) return Logger().Error("SendCommNodeUnRegToAllComm: glb is NULL.");
    struct Send {
        bool operator()(CCommBase*) const { return true; }
        // The clone goes through SendQueAdd here, whereas the registration and data senders use
        // SendPacket.
        bool operator()(CCommBase* target, SXPacket* clone) const { return target->SendQueAdd(clone); }
    };
    return RouteToAll(from, packet, type, "SendCommNodeUnRegToAllComm: comm->SendQueAdd function failed",
                      ">UnRegister Route (to remote)<", Send());
}

bool CCommBase::SendCommNodeToAllComm(CCommBase* from, SXPacket* packet) {
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    CNODETYPES type = CNODE_ANY;
    unsigned long size = 0, nameSize = 0, id = 0;
    if (!nodePacket->GetNodeType(type)) return Logger().Error("SendCommNodeToAllComm: GetNodeType failed.");
    if (!nodePacket->GetPacketSize(size)) return Logger().Error("SendCommNodeToAllComm: GetPacketSize failed.");
    if (!nodePacket->GetNodeNameSize(nameSize)) return Logger().Error("SendCommNodeToAllComm: GetNodeNameSize failed.");
    if (!nodePacket->GetNodeId(id)) return Logger().Error("SendCommNodeToAllComm: GetNodeId failed.");
    const char* name = nodePacket->GetNodeName();
    if (!name) return Logger().Error("SendCommNodeToAllComm: GetNodeName failed.");
    // Being held back by the origin rule returns true, so RecvNodeData does not report an unknown
    // node and goes on to the local nodes.
    if (!MayRoute(from, type)) return true;
    if (!m_ctx) return false;
    struct Send {
        const char* name;
        unsigned long id;
        CNODETYPES type;
        // Data goes only to connections whose peer has registered a fitting node. With three
        // connections besides the origin and one such peer, a single clone is made.
        bool operator()(CCommBase* target) const { return target->HasOtherSideNode(name, id, type); }
        bool operator()(CCommBase* target, SXPacket* clone) const { return target->SendPacket(clone); }
    };
    return RouteToAll(from, packet, type, "SendCommNodeToAllComm: comm->SendPacket function failed",
                      ">Route (to remote)<", Send{name, id, type});
}

// Announces the nodes of this connection's peer to the target. Each record is sent once whatever
// its refCount, so a node registered three times here reaches the target as one registration.
bool CCommBase::SendOtherSideNodes(CCommBase* target) {
    if (!IsConnected()) return true;
    for (auto& entry : m_otherSideNodes) {
        const SOtherSideNode* record = entry.second;
        SXPacket* packet = BuildPacket(PACKET_TYPE_CNODEREG, record->nodeId, record->nodeName.c_str(),
                                       record->nodeType, 0, nullptr, 0, false);
        if (!packet) {
            return Logger().Error(
                "CCommBase::SendOtherSideNodes: BuildPacket function failed (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
        // The packet passes to the target only if the send succeeds; otherwise it is freed here
        // and the remaining records are not sent.
        if (!target->SendPacket(packet)) {
            FreePacket(packet);
            return Logger().Error(
                "CCommRemoteClient::SendOtherSideNodes: SendPacket function failed (classname: %s objectname: %s)",
                GetClassNameA(), GetObjName());
        }
    }
    return true;
}

bool CCommBase::SendOtherSideNodesToComm(CCommBase* target) {
    if (!m_ctx) return Logger().Error("SendOtherSideNodesToComm: glb is NULL");
    if (!target->m_acceptNodes || !target->m_acceptNodeRouting) return true;
    const RemoteClientSnapshot comms(*m_ctx);
    for (CCommRemoteClientBase* comm : comms) {
        if (comm == target || !comm->AcceptNodes()) continue;
        if (!comm->SendOtherSideNodes(target)) {
            // One connection's failure is only logged, so the nodes of the others still reach the
            // target and the call succeeds.
            Logger().Error("SendOtherSideNodesToComm: comm->SendOtherSideNodes function failed.");
        }
    }
    return true;
}
