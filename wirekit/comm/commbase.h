#pragma once
// Comm objects: one end of a packet connection. A comm object owns the
// queues through which PCKT packets leave and enter, runs the packet
// callbacks that may inspect or drop a packet, hands raw and message
// packets to the application and keeps the comm log. The transport fills
// the incoming list and writes the outgoing list.
//
// A packet handed to a comm object belongs to it; a packet that SendPacket
// refuses stays with the caller.
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basekit/foundation/logging/logfile.h"
#include "wirekit/comm/commmisc.h"
#include "wirekit/comm/packet.h"
#include "wirekit/export.h"

class CCommBase;
class CCommNode;
class CCommRemoteClient;
class CCommRemoteServerBase;

// Base of comm objects and comm nodes: the comm context of the thread that
// constructed the object.
class WIREKIT_API CCommCtxHolder {
public:
    CCommCtxHolder() : m_ctx(xGetContext()) {}
    xCommCtx* GetCtx() const { return m_ctx; }

protected:
    xCommCtx* m_ctx;
};

// A packet callback gets the packet as both views and a keep flag preset to
// true; clearing the flag drops the packet, returning false fails it.
typedef bool (*CommPacketCallback)(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep);
typedef bool (*CommPacketCallbackWithContext)(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep,
                                              void* context);

// A node that the peer announced.
struct WIREKIT_API SOtherSideNode {
    unsigned long nodeId = 0;
    CNODETYPES nodeType = CNODE_ANY;
    std::string nodeName;
    unsigned long refCount = 0;  // registrations not yet withdrawn
};

// Receives a copy of every message packet (type 6) of its supplier.
class WIREKIT_API MessageReceiverRemoteClient {
public:
    // Copies kept at most; when full, the oldest copy goes.
    static constexpr size_t kMaxQueued = 256;

    explicit MessageReceiverRemoteClient(CCommBase* supplier);
    // A copy holds copies of the queued packets. It is not registered with
    // the supplier and does not refer to it, so it outlives it safely.
    MessageReceiverRemoteClient(const MessageReceiverRemoteClient& other);
    MessageReceiverRemoteClient& operator=(const MessageReceiverRemoteClient& other);
    virtual ~MessageReceiverRemoteClient();

    // Appends a copy of the whole packet; an invalid packet is ignored.
    void AddPacket(SXPacket* packet);
    bool HasNewPacket() const { return !m_packets.empty(); }
    size_t NumPackets() const { return m_packets.size(); }
    // Forgets the supplier when it is the one given.
    void RemoveSupplier(CCommBase* supplier);

protected:
    CCommBase* m_supplier;
    std::deque<SXPacket*> m_packets;

private:
    void FreePackets();
    void CopyPackets(const MessageReceiverRemoteClient& other);
};

class WIREKIT_API CCommBase : public CCommCtxHolder {
public:
    CCommBase();
    virtual ~CCommBase();
    CCommBase(const CCommBase&) = delete;
    CCommBase& operator=(const CCommBase&) = delete;

    virtual bool IsPrivate() = 0;
    virtual bool Handler() = 0;
    virtual const char* GetClassNameA() = 0;
    virtual bool IsConnected() = 0;

    // Configuration.
    void SetPacketTypes(bool acceptRaw, bool acceptNodes);
    bool GetAcceptRaw() const { return m_acceptRaw; }
    bool AcceptNodes() const { return m_acceptNodes; }
    bool GetAcceptNode() const { return m_acceptNodes; }
    void SetAcceptNodeRoutingFromOtherComm(bool accept) { m_acceptNodeRouting = accept; }
    bool AcceptNodeRoutingFromOtherComm() const { return m_acceptNodeRouting; }

    void SetInAckMode(bool on) { m_inAckMode = on; }
    void SetOutAckMode(bool on) { m_outAckMode = on; }
    void AckInData() { m_inDataAcked = true; }
    void AckOutData() { m_outDataAcked = true; }

    void SetObjName(const char* name);
    void SetObjName(const char* name, const char* second);
    void SetObjName(const char* name, unsigned long number);
    void SetObjName(const char* name, const char* second, unsigned long number);
    const char* GetObjName() const { return m_objName.c_str(); }

    void SetNeverRouteNode_To_Client(bool on) { m_neverRouteToClient = on; }
    void SetNeverRouteNode_To_Server(bool on) { m_neverRouteToServer = on; }
    void SetNeverRouteNode_From_Client(bool on) { m_neverRouteFromClient = on; }
    void SetNeverRouteNode_From_Server(bool on) { m_neverRouteFromServer = on; }
    bool GetNeverRouteNode_To_Client() const { return m_neverRouteToClient; }
    bool GetNeverRouteNode_To_Server() const { return m_neverRouteToServer; }
    bool GetNeverRouteNode_From_Client() const { return m_neverRouteFromClient; }
    bool GetNeverRouteNode_From_Server() const { return m_neverRouteFromServer; }

    // Callbacks run in the order added, those with a context first; adding
    // one twice makes it run twice. The Set forms append as well.
    void AddPacketCallbackSend(CommPacketCallback callback);
    void AddPacketCallbackSend(CommPacketCallbackWithContext callback, void* context);
    void AddPacketCallbackRecv(CommPacketCallback callback);
    void AddPacketCallbackRecv(CommPacketCallbackWithContext callback, void* context);
    void SetPacketCallbackSend(CommPacketCallback callback) { AddPacketCallbackSend(callback); }
    void SetPacketCallbackSend(CommPacketCallbackWithContext callback, void* context) {
        AddPacketCallbackSend(callback, context);
    }
    void SetPacketCallbackRecv(CommPacketCallback callback) { AddPacketCallbackRecv(callback); }
    void SetPacketCallbackRecv(CommPacketCallbackWithContext callback, void* context) {
        AddPacketCallbackRecv(callback, context);
    }

    void AddMessageReceiver(MessageReceiverRemoteClient* receiver);
    void RemoveMessageReceiver(MessageReceiverRemoteClient* receiver);

    // Comm log: off until SetLog(true); hourly files "logs/" + name.
    void SetLog(bool on) { m_logging = on; }
    void SetLogFileName(const char* name);
    void LogData(const char* text, const char* data, unsigned long size);
    void LogRoute(CCommBase* from, const char* text, const char* data, unsigned long size);
    void LogCurrentStatus() {}

    // Sending.
    bool SendPacket(SXPacket* packet);
    bool SendQueAdd(SXPacket* packet);
    bool SendRawData(const char* data, unsigned long size, bool dontLog, bool reportErrors);
    bool SendCommNodeData(const char* nodeName, unsigned long nodeId, CNODETYPES nodeType, unsigned long sessionIndex,
                          const char* data, unsigned long size, bool dontLog);
    bool SendHandler();

    // Receiving.
    bool RecvHandler();
    bool RecvPacketFromRemote(SXPacket* packet);
    // The payload of the first raw packet of the receive queue, in a new
    // buffer (delete[]) that the caller owns.
    bool RecvRawData(char*& data, unsigned long& size);
    unsigned long NumSendQuePackets() const { return static_cast<unsigned long>(m_sendQue.size()); }
    unsigned long NumRecvQuePackets() const { return static_cast<unsigned long>(m_recvQue.size()); }
    bool IsPacketAvailable() const { return !m_recvQue.empty(); }

    void Cleanup();

    // Node registries. This side: the local nodes that talk through this
    // object; other side: the nodes the peer announced.
    bool RegisterCommNode(CCommNode* node);
    bool UnregisterCommNode(CCommNode* node);
    // Drops the node from the this-side registry without telling the peer.
    void ForgetThisSideNode(CCommNode* node);
    CCommNode* ThisSideNodes_Get(const char* name);
    SOtherSideNode* OtherSideNodes_Get(const char* name);
    bool HasOtherSideNode(const char* name, unsigned long id, CNODETYPES type);
    unsigned long NumOtherSideNodes() const { return static_cast<unsigned long>(m_otherSideNodes.size()); }
    // The most other-side records a peer may make here; registrations of
    // new nodes beyond it are refused.
    static constexpr unsigned long kDefaultMaxOtherSideNodes = 4096;
    void SetMaxOtherSideNodes(unsigned long max) { m_maxOtherSideNodes = max; }
    unsigned long GetMaxOtherSideNodes() const { return m_maxOtherSideNodes; }

    // The connections of the thread's comm context and routing between them.
    bool AddRemoteCommToCommNode(CCommRemoteClientBase* remote);
    void RemoveRemoteCommFromCommNode(CCommRemoteClientBase* remote);
    bool RemoteClientList_Add(CCommRemoteClientBase* remote);
    void RemoteClientList_Remove(CCommRemoteClientBase* remote);
    bool SendOtherSideNodes(CCommBase* target);
    bool SendOtherSideNodesToComm(CCommBase* target);
    bool SendCommNodeRegToAllComm(CCommBase* from, SXPacket* packet);
    bool SendCommNodeToAllComm(CCommBase* from, SXPacket* packet);
    bool SendCommNodeUnRegToAllComm(CCommBase* from, SXPacket* packet);

protected:
    // Called by SendPacket once a packet joined the send queue; a transport
    // may write it at once instead of waiting for its next pass.
    virtual void PacketQueued() {}
    // Called by SendPacket, before queuing, for a packet that nothing waits
    // before in the send queue: a transport that can write it at once takes
    // it (true) instead, so it never enters a list.
    virtual bool TakePacketAtOnce(SXPacket*) { return false; }

    // Packets accepted for sending, handed to the transport by SendHandler,
    // waiting for the application, and read by the transport.
    std::list<SXPacket*> m_sendQue;
    std::list<SXPacket*> m_outgoing;
    std::list<SXPacket*> m_recvQue;
    std::list<SXPacket*> m_incoming;

    // Keyed by node name; looked up by std::string_view, so a name from a
    // packet is not copied to be found.
    using ThisSideNodes = std::multimap<std::string, CCommNode*, std::less<>>;
    using OtherSideNodes = std::multimap<std::string, SOtherSideNode*, std::less<>>;
    ThisSideNodes m_thisSideNodes;    // not owned
    OtherSideNodes m_otherSideNodes;  // owned

private:
    enum class CallbackResult { GoOn, Drop, Failed };
    CallbackResult RunCallbacks(bool send, SXPacket* packet);
    bool MaySendData(const char* function);
    bool RecvNodePacket(SXPacket* packet);
    bool RecvNodeRegistration(SXPacket* packet, unsigned char type);
    bool RecvNodeData(SXPacket* packet);
    bool ReadNodeFields(SXPacket* packet, unsigned long& id, CNODETYPES& nodeType, const char* nodeIdText);
    bool MayRoute(CCommBase* from, CNODETYPES type) const;
    bool MayRouteTo(CCommBase* target, CNODETYPES type) const;
    template <typename Send>
    bool RouteToAll(CCommBase* from, SXPacket* packet, CNODETYPES type, const char* failText,
                    const char* routeText, Send send);
    OtherSideNodes::iterator FindOtherSide(std::string_view name, unsigned long id, CNODETYPES type);
    void LogPacket(const char* text, SXPacket* packet);
    bool HasObjName() const { return !m_objName.empty(); }
    void FreeNodesAndPackets();

    LogFile m_commLog;
    bool m_acceptRaw = false;
    bool m_acceptNodes = false;
    bool m_acceptNodeRouting = true;
    bool m_neverRouteToClient = false;
    bool m_neverRouteToServer = false;
    bool m_neverRouteFromClient = false;
    bool m_neverRouteFromServer = false;
    bool m_inDataAcked = false;
    bool m_outDataAcked = false;
    bool m_inAckMode = false;
    bool m_outAckMode = false;
    std::string m_objName;
    bool m_logging = false;
    unsigned long m_maxOtherSideNodes = kDefaultMaxOtherSideNodes;

    std::vector<std::pair<CommPacketCallbackWithContext, void*>> m_sendCallbacksCtx;
    std::vector<CommPacketCallback> m_sendCallbacks;
    std::vector<std::pair<CommPacketCallbackWithContext, void*>> m_recvCallbacksCtx;
    std::vector<CommPacketCallback> m_recvCallbacks;
    std::list<MessageReceiverRemoteClient*> m_messageReceivers;  // not owned
};

// A comm object that talks to a remote host; the socket transport
// implements it.
class WIREKIT_API CCommRemoteClientBase : public CCommBase {
public:
    CCommRemoteClientBase() = default;
    // Withdraws the local nodes and leaves the thread's set of connections.
    ~CCommRemoteClientBase() override;

    bool IsPrivate() override { return true; }
    const char* GetClassNameA() override { return "CCommRemoteClientBase"; }
    virtual bool Startup() = 0;
    virtual bool Closedown() = 0;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool ConnectHandler(bool& connected) = 0;
    virtual bool SetConnectFromServer(CCommRemoteServerBase* server) = 0;
    virtual bool IsFlushed() = 0;
    virtual void SetEncryption(bool on) = 0;
    // The socket transport behind this connection, for the ticker's passes;
    // null for other kinds of connection.
    virtual CCommRemoteClient* SocketClient() { return nullptr; }

    // The transport calls these when the connection comes up and ends.
    bool RegisterRemoteClient();
    void UnRegisterRemoteClient();

    // The host (copied) and port that Connect uses.
    void SetRemoteLocation(const char* host, long port);
    const char* GetRemoteHost() const { return m_remoteHost.c_str(); }

protected:
    std::string m_remoteHost;
    long m_remotePort = 0;
};

// Base of listening servers: only an object name.
class WIREKIT_API CCommBaseServer {
public:
    CCommBaseServer();
    virtual ~CCommBaseServer() = default;

    void SetObjName(const char* name);
    void SetObjName(const char* name, const char* second);
    void SetObjName(const char* name, unsigned long number);
    void SetObjName(const char* name, const char* second, unsigned long number);
    const char* GetObjName() const { return m_objName.c_str(); }

private:
    std::string m_objName;
};
