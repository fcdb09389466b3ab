// Comm nodes: checking offered packets, session indexes, the receive queue
// and the process-wide read order of serialized nodes.
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "wirekit/comm/commnode.h"
#include "wirekit/comm/maskpasswords.h"

using namespace commnode_detail;

namespace {

// Checks packets offered to a node, applies the session rules and the receive callback, and keeps
// accepted payloads in m_queue until the application takes them. IsDataAvailable and
// SnoopIsDataAvailable put m_cursor on the first entry; the Recv calls then remove the front
// entry, while the Snoop calls read, step over or delete at the cursor. m_messageHeld blocks a
// further read until RecvFree or RecvNDRXFree. An entry of a serialized node can be read only
// while its serial is the oldest outstanding in the process, so one unread entry holds back
// serialized entries queued later, in other nodes too.
ZR_MODULE_LOG(Logger, "com.commnode")

const char* TypeText(CNODETYPES type, std::string& scratch) {
    switch (type) {
    case CNODE_ANY: return "CNODE_ANY";
    case CNODE_SERVER: return "CNODE_SERVER";
    case CNODE_CLIENT: return "CNODE_CLIENT";
    }
    // The returned pointer lives in the caller's scratch string, so a log call that prints two
    // types needs two of them.
    scratch = "INVALID: The value is: " + std::to_string(static_cast<long>(type));
    return scratch.c_str();
}

} // namespace

#define NODE_ERROR(text)                                                                                        \
    Logger().Error(text " (id:%lu name:%s type:%u objectname:%s", m_nodeId, GetName(),                         \
                   static_cast<unsigned>(m_nodeType), GetObjName())

// ---- offered packets ----

bool CCommNode::RecvIncomingFromComm(SXPacket* packet) {
    if (!m_initialised) return NODE_ERROR("CCommNode::RecvIncomingFromComm:commNodeInit is not true");
    // Nothing is read through this pointer until packet has been checked for null and for the node
    // packet type.
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    unsigned char type = 0;
    if (!packet || !packet->GetPacketType(type)) {
        return NODE_ERROR("CCommNode::RecvIncomingFromComm:GetPacketType failed");
    }
    // True means that nothing failed, not that something was queued; packets of other types end
    // here.
    if (type != PACKET_TYPE_CNODE) return true;
    unsigned long id = 0;
    if (!nodePacket->GetNodeId(id)) return NODE_ERROR("CCommNode::RecvIncomingFromComm:GetNodeId failed");
    if (id != m_nodeId) return Logger().Error("CCommNode::RecvIncomingFromComm:idOut != nodeId");
    const char* name = nodePacket->GetNodeName();
    if (!name) return NODE_ERROR("CCommNode::RecvIncomingFromComm:packet->GetNodeName function returned NULL");
    if (m_nodeName.empty()) return NODE_ERROR("CCommNode::RecvIncomingFromComm:nodename is NULL");
    // The view compares the characters, not the pointers. A foreign name is passed over quietly,
    // whereas a foreign id above is an error.
    if (std::string_view(m_nodeName) != name) return true;

    unsigned long extractedId = 0, session = 0, size = 0;
    char* extractedName = nullptr;
    char* data = nullptr;
    CNODETYPES peerType = CNODE_ANY;
    // The checks above come first so that no payload is extracted for a packet meant for another
    // node. The extracted fields are then checked once more.
    const bool extracted = ExtractPacket(packet, type, extractedId, extractedName, peerType, session, data, size);
    // Takes the buffer over before the result is looked at, so one left by a failed extraction is
    // freed too.
    std::unique_ptr<char[]> copy(data);
    if (!extracted) return NODE_ERROR("CCommNode::RecvIncomingFromComm:Unable to extract data");
    if (type != PACKET_TYPE_CNODE) return NODE_ERROR("CCommNode::RecvIncomingFromComm:Packet type is not CNode");
    if (extractedId != m_nodeId) return NODE_ERROR("CCommNode::RecvIncomingFromComm:Node id not correct");
    if (!extractedName) return NODE_ERROR("CCommNode::RecvIncomingFromComm:Node name does not exists");
    if (std::string_view(m_nodeName) != extractedName) {
        return NODE_ERROR("CCommNode::RecvIncomingFromComm:Node name is not correct");
    }

    bool accept = true;
    // Two outcomes are kept apart: false is a failure, while a cleared accept drops the packet and
    // still returns true.
    if (!ApplySessionRules(packet, peerType, accept)) return false;
    if (!accept) return true;

    long keep = 1;
    // Ownership is let go because the callback may replace the pointer, and the reset below takes
    // over whatever it leaves. A replacement must therefore come from new[], and the callback has
    // to deal with the buffer it replaced.
    char* payload = copy.release();
    const long result = m_recvCallback(this, payload, size, keep, m_recvContext);
    copy.reset(payload);
    if (!result) {
        return NODE_ERROR(
            "CCommNode::RecvIncomingFromComm:recvPacketCallback function failed (the callback returned error)");
    }
    // The payload is freed by copy on return.
    if (!keep) return true;
    if (m_nodeLog.IsEnabled()) {
        m_nodeLog.Debug("RECV:\n%s", MaskPasswords(std::string(payload ? payload : "", payload ? size : 0)).c_str());
    }
    // The extracted payload is terminated one byte past its end, as the
    // queue keeps its entries: it is queued as it is.
    if (!AdoptNodePacket(copy, size)) {
        return NODE_ERROR("CCommNode::RecvIncomingFromComm:InsertNodePacket function failed");
    }
    return true;
}

// Decides whether a packet of the peer's session may be queued.
bool CCommNode::ApplySessionRules(SXPacket* packet, CNODETYPES peerType, bool& accept) {
    accept = true;
    auto* nodePacket = static_cast<SXPacketCNode*>(packet);
    const unsigned long nodeIndex = m_sessionIndex;
    unsigned long packetIndex = 0;
    // A client follows its server: at index 3, a packet with 4 is accepted and moves the client to
    // 4, which its later sends then carry.
    if (peerType == CNODE_SERVER && m_nodeType == CNODE_CLIENT) {
        if (!nodePacket->GetNodeSessionIndex(packetIndex)) {
            return Logger().Error("CCommNode::RecvIncomingFromComm: GetNodeSessionIndex failed.");
        }
        // 0 says that the server runs without sessions, so the client keeps its own index.
        if (packetIndex == 0) {
            if (m_sessionDebug) {
                Logger().Debug(
                    "SessionIndexDebug: SessionIndex not used since the server didn't provide one. (nodeName %s, "
                    "nodeId %lu, objectName %s)\n",
                    GetName(), m_nodeId, GetObjName());
            }
            return true;
        }
        // Taking the first index over before the comparison keeps the first contact from being
        // logged as a new session: with the client at 0, a packet with 5 is reported as the same
        // index.
        if (m_sessionIndex == 0) m_sessionIndex = static_cast<uint32_t>(packetIndex);
        if (m_sessionDebug) {
            if (packetIndex != m_sessionIndex) {
                Logger().Debug(
                    "SessionIndexDebug: NEW SESSIONINDEX CLIENT: A packet from a server was received with a new "
                    "sessionIndex. ServerSessionIndex: %lu ClientSessionIndex: %lu. (nodename: %s nodeid: %lu "
                    "objectname %s).\n",
                    packetIndex, static_cast<unsigned long>(m_sessionIndex), GetName(), m_nodeId, GetObjName());
            } else {
                Logger().Debug(
                    "SessionIndexDebug: A packet from a server was received with the same sessionindex. "
                    "ServerSessionIndex: %lu ClientSessionIndex: %lu. (nodename: %s nodeid: %lu objectname %s).\n",
                    packetIndex, static_cast<unsigned long>(m_sessionIndex), GetName(), m_nodeId, GetObjName());
            }
        }
        // Messages already queued stay, unlike on the server side, where NewSessionIndex drops
        // them.
        m_sessionIndex = static_cast<uint32_t>(packetIndex);
        return true;
    }
    // The server is the strict side: once it has moved from 3 to 4, messages of a client that
    // still carry 3 are dropped until that client has received a packet with 4.
    if (peerType == CNODE_CLIENT && m_nodeType == CNODE_SERVER) {
        // With sessions off on the server, the packet's index is not even read.
        if (nodeIndex == 0) {
            if (m_sessionDebug) {
                Logger().Debug(
                    "SessionIndexDebug: SessionIndex not used since, the sessionIndex is not set. (nodeName %s, "
                    "nodeId %lu, objectName %s)\n",
                    GetName(), m_nodeId, GetObjName());
            }
            return true;
        }
        if (!nodePacket->GetNodeSessionIndex(packetIndex)) {
            return Logger().Error("CCommNode::RecvIncomingFromComm: GetNodeSessionIndex failed.");
        }
        if (packetIndex == nodeIndex) {
            if (m_sessionDebug) {
                Logger().Debug(
                    "SessionIndexDebug: A packet from a client was received and we accept it. ServerSessionIndex: "
                    "%lu clientSessionIndex: %lu. (nodeName: %s nodeId: %lu objectname: %s).\n",
                    nodeIndex, packetIndex, GetName(), m_nodeId, GetObjName());
            }
            return true;
        }
        if (m_sessionDebug) {
            Logger().Debug(
                "SessionIndexDebug: A packet from a client was received and we dropped it. ServerSessionIndex: %lu "
                "clientSessionIndex: %lu. (nodeName: %s nodeId: %lu objectname: %s).\n",
                nodeIndex, packetIndex, GetName(), m_nodeId, GetObjName());
        }
        // A stale session is not an error, so the caller reports success without queueing.
        accept = false;
        return true;
    }
    // Other pairs, such as two clients, are accepted without comparing indexes.
    if (m_sessionDebug) {
        std::string thisScratch, peerScratch;
        Logger().Debug(
            "SessionIndexDebug: Not using sessionIndex. This is not a CLIENT/SERVER connection. (nodeName:%s nodeId: "
            "%lu objectName: %s)\n\t\t--ThisType: %s\n\t\t--peerType: %s\n",
            GetName(), m_nodeId, GetObjName(), TypeText(m_nodeType, thisScratch), TypeText(peerType, peerScratch));
    }
    return true;
}

void CCommNode::NewSessionIndex() {
    if (m_sessionIndex == 0) {
        Logger().Debug("CCommNode::NewSessionIndex: You try to do a new session on a node that doesn't have sessions "
                       "enabled.\n");
        return;
    }
    if (m_nodeType != CNODE_SERVER) {
        Logger().Debug("CCommNode::NewSessionIndex: You try to do a new session on a node that isn't a servernode.\n");
        return;
    }
    // 0 stands for sessions being off, so 4294967295 is followed by 1.
    m_sessionIndex = m_sessionIndex == UINT32_MAX ? 1 : m_sessionIndex + 1;
    // What is queued belongs to the session just ended.
    DropQueue("NewSessionIndex");
}

// ---- the queue ----

// Drops every entry; serials of a serialized node leave the read order.
void CCommNode::DropQueue(const char* function) {
    for (Entry& entry : m_queue) {
        if (m_serialized) {
            // A serial left behind would stay at the front of the order in time, and no serialized
            // node could read past it.
            RemoveOutstanding(entry.serial);
            // A null function, as passed by the destructor, still removes the serials but logs
            // nothing.
            if (function) {
                Logger().Debug("%s:Removed serialized packet %lu for node %s, next packet index is %lu.", function,
                               static_cast<unsigned long>(entry.serial), GetName(),
                               static_cast<unsigned long>(FrontSerial()));
            }
        }
        delete[] entry.data;
    }
    m_queue.clear();
    // clear() invalidates the cursor; the end position stands for having no entry.
    m_cursor = m_queue.end();
}

// With serial 7 queued in one node and 8 in another, the second has nothing to read until 7 is
// read or dropped. HasOutstanding is asked as well because FrontSerial returns 0 for an empty
// list, and 0 is also the first serial handed out.
bool CCommNode::Readable(const Entry& entry) const {
    return !m_serialized || (HasOutstanding() && entry.serial == FrontSerial());
}

bool CCommNode::InsertNodePacket(const char* data, unsigned long size) {
    // One byte more, zero, so that the text imports without reading past it.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size + 1]);
    if (!copy) return false;
    // memcpy must not get a null pointer even for zero bytes, so an empty payload skips it.
    if (size) std::memcpy(copy.get(), data, size);
    copy[size] = 0;
    return AdoptNodePacket(copy, size);
}

bool CCommNode::AdoptNodePacket(std::unique_ptr<char[]>& data, unsigned long size) {
    if (!m_initialised) {
        return NODE_ERROR("CCommNode::InsertNodePacket:commNodeInit is not true, the object has not been initialized");
    }
    // Entries of nodes that are not serialized keep 0, which Readable does not look at for them.
    uint32_t serial = 0;
    if (m_serialized) {
        serial = NextSerial();
        AddOutstanding(serial);
        Logger().Debug("InsertNodePacket:Inserted serialized packet %lu for node %s, next packet index is %lu.",
                       static_cast<unsigned long>(serial), GetName(), static_cast<unsigned long>(FrontSerial()));
    }
    // The buffer is given up only after the entry is in the list; if push_back throws, the
    // caller's pointer still owns it.
    m_queue.push_back(Entry{data.get(), size, false, serial});
    data.release();
    return true;
}

long CCommNode::IsDataAvailable(bool includeUnfetched) {
    // While a message is held the cursor is left alone, because SnoopDeletePacket may still need
    // it on the entry just read.
    if (m_messageHeld || m_queue.empty()) return 0;
    m_cursor = m_queue.begin();
    // Once the node has been snooped, a poll without includeUnfetched reports the front entry only
    // after a snoop has read it, so the snooping code sees the message before the normal reader
    // does.
    if (!includeUnfetched && m_snoopingSeen && !m_cursor->fetched) return 0;
    if (!Readable(*m_cursor)) {
        Logger().Debug("IsDataAvailable:Asked for packet %lu for node %s, next packet index is %lu.",
                       static_cast<unsigned long>(m_cursor->serial), GetName(),
                       static_cast<unsigned long>(FrontSerial()));
        return 0;
    }
    return 1;
}

bool CCommNode::PositionCursor(const char* function, bool atCursor) {
    // Normal reads start at the front; snoops use the position left by the earlier snoop calls.
    if (!atCursor) m_cursor = m_queue.begin();
    if (m_cursor == m_queue.end()) {
        return Logger().Error("CCommNode::%s:No packets in que (id:%lu name:%s type:%u objectname:%s", function,
                              m_nodeId, GetName(), static_cast<unsigned>(m_nodeType), GetObjName());
    }
    // In a serialized node a later entry has a later serial, so after SnoopNextPacket this check
    // fails as long as the entry before it is still queued.
    if (!Readable(*m_cursor)) {
        return Logger().Error(
            "%s:No packets in que, not correct read index (id:%lu name:%s type:%u objectname:%s packetindex:%lu, "
            "readindex:%lu",
            function, m_nodeId, GetName(), static_cast<unsigned>(m_nodeType), GetObjName(),
            static_cast<unsigned long>(m_cursor->serial), static_cast<unsigned long>(FrontSerial()));
    }
    return true;
}

bool CCommNode::GetNextPacket(char*& data, unsigned long& size, bool atCursor) {
    if (!PositionCursor("GetNextPacket", atCursor)) return false;
    // Hands out the queue's own buffer, not a copy. While the entry stays queued the pointer must
    // not be deleted, and it ends with the entry when SnoopDeletePacket or DropQueue frees it.
    data = m_cursor->data;
    size = m_cursor->size;
    m_cursor->fetched = true;
    return true;
}

// The entry goes but its data is not freed: that is left to whoever got the pointer from
// GetNextPacket.
bool CCommNode::DeleteNextPacket(bool atCursor) {
    if (!PositionCursor("DeleteNextPacket", atCursor)) return false;
    if (m_serialized) {
        // Makes the next serial readable, which may belong to another node.
        RemoveOutstanding(m_cursor->serial);
        Logger().Debug("DeleteNextPacket:Removed serialized packet %lu for node %s, next packet index is %lu.",
                       static_cast<unsigned long>(m_cursor->serial), GetName(),
                       static_cast<unsigned long>(FrontSerial()));
    }
    // The cursor now stands on the following entry, so a snooping walk goes on from here; a
    // SnoopNextPacket after the deletion would skip one.
    m_cursor = m_queue.erase(m_cursor);
    if (!atCursor) m_cursor = m_queue.begin();
    return true;
}

bool CCommNode::ExtractNodePacket(char*& data, unsigned long& size, bool atCursor) {
    if (!GetNextPacket(data, size, atCursor)) {
        return NODE_ERROR("CCommNode::ExtractNodePacket:GetNextPacket function failed");
    }
    // Both steps need the same atCursor, so that the entry removed is the one whose buffer was
    // just handed out.
    return DeleteNextPacket(atCursor);
}

long CCommNode::RecvPacketInternal(char*& data, unsigned long& size, bool remove) {
    if (!m_initialised) {
        NODE_ERROR("CCommNode::RecvPacketInternal:comm node not initialized (Init not called)");
        return 0;
    }
    // The earlier message has to be released with RecvFree or RecvNDRXFree first, even if its
    // entry has already left the queue.
    if (m_messageHeld) {
        NODE_ERROR("CCommNode::RecvPacketInternal:Trying to receive new packet before the old packet is freed");
        return 0;
    }
    // Removing works at the front and needs no poll. A snoop reads at the cursor, which stays at
    // the end when entries are added, so SnoopIsDataAvailable or IsDataAvailable has to place it
    // first.
    if (remove) {
        if (!ExtractNodePacket(data, size, false)) {
            NODE_ERROR("CCommNode::RecvPacketInternal:ExtractNodePacket function failed");
            return 0;
        }
    } else if (!GetNextPacket(data, size, true)) {
        NODE_ERROR("CCommNode::RecvPacketInternal:GetNextPacket function failed");
        return 0;
    }
    m_messageHeld = true;
    return 1;
}

// RecvFree only reopens reading; the caller deletes the buffer separately.
long CCommNode::RecvPacket(char*& data, unsigned long& size) {
    if (!RecvPacketInternal(data, size, true)) {
        NODE_ERROR("CCommNode::RecvPacket:RecvPacketInternal function failed");
        return 0;
    }
    return 1;
}

long CCommNode::SnoopRecvPacket(char*& data, unsigned long& size) {
    if (!RecvPacketInternal(data, size, false)) {
        NODE_ERROR("CCommNode::SnoopRecvPacket:RecvPacketInternal function failed");
        return 0;
    }
    return 1;
}

long CCommNode::RecvNDRXPacket() {
    // Emptied first, so a failed call does not leave the previous message in the container.
    recvNDRX.Free();
    char* data = nullptr;
    unsigned long size = 0;
    if (!RecvPacketInternal(data, size, true)) {
        NODE_ERROR("CCommNode::RecvNDRXPacket:RecvPacketInternal function failed");
        return 0;
    }
    // Queue entries are kept terminated one byte past the payload, so the
    // container takes the entry over as its text.
    if (!recvNDRX.ImportAdopted(std::unique_ptr<char[]>(data))) {
        // The entry has already left the queue, so clearing the flag lets the application go
        // straight on to the next message.
        m_messageHeld = false;
        NODE_ERROR("CCommNode::RecvNDRXPacket:recvNDRX.Import failed");
        return 0;
    }
    recvNDRX.RestartMode(0);
    recvNDRX.FirstItem();
    return 1;
}

long CCommNode::SnoopRecvNDRXPacket() {
    recvNDRX.Free();
    char* data = nullptr;
    unsigned long size = 0;
    if (!RecvPacketInternal(data, size, false)) {
        NODE_ERROR("CCommNode::SnoopRecvNDRXPacket:RecvPacketInternal function failed");
        return 0;
    }
    // The queue still owns this buffer, so the container must not adopt it as in RecvNDRXPacket;
    // both would then free it.
    if (!recvNDRX.Import(data, static_cast<long>(size))) {
        // The unreadable entry stays at the cursor, where the caller can step over it or delete
        // it.
        m_messageHeld = false;
        NODE_ERROR("CCommNode::SnoopRecvNDRXPacket:recvNDRX.Import failed");
        return 0;
    }
    recvNDRX.RestartMode(0);
    recvNDRX.FirstItem();
    return 1;
}

void CCommNode::RecvNDRXFree() {
    // The queue is not touched, so an entry that was only snooped remains there.
    m_messageHeld = false;
    recvNDRX.Free();
}

long CCommNode::SnoopIsDataAvailable() {
    // Set even when there is nothing to report, and not reset afterwards: from now on
    // IsDataAvailable(false) waits for entries to be snooped.
    m_snoopingSeen = true;
    if (m_messageHeld) return 0;
    m_cursor = m_queue.begin();
    if (m_cursor == m_queue.end()) return 0;
    if (Readable(*m_cursor)) return 1;
    Logger().Debug("SnoopIsDataAvailable:Asked for unavailable serialized packet %lu for node %s, next packet index "
                   "is %lu.",
                   static_cast<unsigned long>(m_cursor->serial), GetName(), static_cast<unsigned long>(FrontSerial()));
    return 0;
}

long CCommNode::SnoopNextPacket() {
    // A held message has to be released before the walk can go on.
    if (m_messageHeld || m_cursor == m_queue.end()) return 0;
    ++m_cursor;
    // 1 says that another entry follows, not that it is readable: serials are checked when it is
    // read.
    return m_cursor != m_queue.end() ? 1 : 0;
}

long CCommNode::SnoopDeletePacket() {
    char* data = nullptr;
    unsigned long size = 0;
    // Does not go through RecvPacketInternal, so it also works while the snooped message is held.
    // The flag stays set, so RecvFree or RecvNDRXFree is still needed before the next read.
    if (!ExtractNodePacket(data, size, true)) return 0;
    // A pointer obtained from SnoopRecvPacket for this entry is invalid from here on.
    delete[] data;
    return 1;
}
