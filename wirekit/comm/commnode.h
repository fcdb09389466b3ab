#pragma once
// Comm nodes: named message endpoints. A node wraps its NDRX message text
// into a node-data packet and hands it to every comm object it is
// registered with and to the matching nodes of its own thread; messages
// for it are queued until the application polls and takes them.
//
// Nodes belong to the comm context of the thread that constructed them and
// are used on that thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/ndrx.h"
#include "wirekit/comm/commbase.h"
#include "wirekit/comm/packet.h"
#include "wirekit/export.h"

class CCommNode;

// Runs before each send; may replace the payload, clear the flag to send
// nothing, or return 0 to fail the send.
typedef long (*CommNodeSendCallback)(CCommNode* node, char*& data, unsigned long& size, long& send);
// Runs for each accepted packet; may replace the payload (the node then
// releases the pointer it finally holds), clear the flag to drop it, or
// return 0 to fail.
typedef long (*CommNodeRecvCallback)(CCommNode* node, char*& data, unsigned long& size, long& keep,
                                     void* context);

class WIREKIT_API CCommNode : public CCommCtxHolder {
public:
    CCommNode(bool serialized, const char* name);
    CCommNode(bool serialized, const char* name, unsigned long a, unsigned long b, unsigned long c);
    CCommNode(bool serialized, const char* name, const char* second);
    CCommNode(bool serialized, const char* name, const char* second, unsigned long a, unsigned long b,
              unsigned long c);
    ~CCommNode();
    CCommNode(const CCommNode&) = delete;
    CCommNode& operator=(const CCommNode&) = delete;

    // Identity.
    void SetId(unsigned long id);
    unsigned long GetId() const { return m_nodeId; }
    const char* GetName() const { return m_nodeName.c_str(); }
    CNODETYPES GetType() const { return m_nodeType; }
    void SetObjName(const char* name);
    void SetObjName(const char* name, const char* second);
    void SetObjName(const char* name, unsigned long number);
    void SetObjName(const char* name, const char* second, unsigned long number);
    const char* GetObjName() const { return m_objName.c_str(); }
    const std::string& GetLogName() const { return m_nodeLog.GetName(); }
    void SetPrivate(bool on) { m_private = on; }
    bool IsPrivate() const { return m_private; }
    void SetLoopBackMode(bool on) { m_loopBack = on; }
    void SetOnlyRegisterWith(const CCommBase* comm) { m_onlyRegisterWith = comm; }
    const CCommBase* GetOnlyRegisterWith() const { return m_onlyRegisterWith; }
    bool IsInitialised() const { return m_initialised; }

    void SetPacketCallbackSend(CommNodeSendCallback callback);
    void SetPacketCallbackRecv(CommNodeRecvCallback callback, void* context);

    // Sessions: a non-zero argument switches them on at index 1.
    void SetUseSessionIndex(long use) { m_sessionIndex = use ? 1 : 0; }
    uint32_t GetSessionIndex() const { return m_sessionIndex; }
    void SetDebugSessionIndex(bool on) { m_sessionDebug = on; }
    // Server nodes: the next session; queued messages of the old one go.
    void NewSessionIndex();

    bool InitCommNode(CNODETYPES type);
    void ExitCommNode();

    // Sending.
    long SendInit();
    long SendNDRXPacket(bool dontLog) { return SendNDRXPacket(&sendNDRX, dontLog); }
    long SendNDRXPacket(CNDRX* container, bool dontLog);
    long SendPacket(char* data, unsigned long size, bool dontLog);

    // Receiving, polled.
    long IsDataAvailable(bool includeUnfetched);
    long RecvNDRXPacket();
    void RecvNDRXFree();
    // The buffer (delete[]) belongs to the caller.
    long RecvPacket(char*& data, unsigned long& size);
    void RecvFree() { m_messageHeld = false; }
    long SnoopIsDataAvailable();
    long SnoopNextPacket();
    long SnoopRecvNDRXPacket();
    // The buffer stays with the queue.
    long SnoopRecvPacket(char*& data, unsigned long& size);
    long SnoopDeletePacket();
    void SnoopFreeNDRX() { RecvNDRXFree(); }
    void SnoopFree() { RecvFree(); }
    void SnoopSetSnooping(long) {}
    unsigned long NumQueued() const { return static_cast<unsigned long>(m_queue.size()); }

    // Queue building blocks.
    bool GetNextPacket(char*& data, unsigned long& size, bool atCursor);
    bool DeleteNextPacket(bool atCursor);
    bool ExtractNodePacket(char*& data, unsigned long& size, bool atCursor);
    bool InsertNodePacket(const char* data, unsigned long size);
    // Queues a payload that is terminated one byte past size; the node takes
    // it over (data is emptied) once it is queued.
    bool AdoptNodePacket(std::unique_ptr<char[]>& data, unsigned long size);
    long RecvPacketInternal(char*& data, unsigned long& size, bool remove);

    // Called by comm objects and other nodes. The packet stays the caller's.
    bool RecvIncomingFromComm(SXPacket* packet);
    bool AddCommObject(CCommBase* comm);
    void DeleteCommObject(CCommBase* comm);
    void AddLocalCommNode(CCommNode* node);
    void RemoveLocalCommNode(CCommNode* node);
    bool AddCommNodeToComm(CCommNode* node);
    void RemoveCommNodeFromComm(CCommNode* node);
    long SendLocalCommNodeData(CCommNode* sender, char* data, unsigned long size);

    CNDRX sendNDRX;
    CNDRX recvNDRX;

protected:
    void SetName(const char* name);
    void SetName(const char* name, unsigned long a, unsigned long b, unsigned long c);
    void SetName(const char* name, const char* second);
    void SetName(const char* name, const char* second, unsigned long a, unsigned long b, unsigned long c);

private:
    struct Entry {
        char* data;
        unsigned long size;
        bool fetched;
        uint32_t serial;
    };
    using Queue = std::list<Entry>;

    CCommNode(bool serialized, const std::string& logName);
    bool ApplySessionRules(SXPacket* packet, CNODETYPES peerType, bool& accept);
    bool PositionCursor(const char* function, bool atCursor);
    void DropQueue(const char* function);
    bool Readable(const Entry& entry) const;

    zr::log::Log m_nodeLog;
    bool m_serialized;
    bool m_loopBack = false;
    bool m_initialised = false;
    bool m_nameSet = false;
    bool m_idSet = false;
    bool m_private = true;
    Queue m_queue;
    Queue::iterator m_cursor;
    bool m_snoopingSeen = false;
    std::list<CCommBase*> m_commObjects;  // not owned
    std::string m_objName;
    unsigned long m_nodeId = 0;
    std::string m_nodeName;
    uint32_t m_sessionIndex = 0;
    bool m_sessionDebug = false;
    CNODETYPES m_nodeType = static_cast<CNODETYPES>(0);
    bool m_messageHeld = false;
    bool m_messageStarted = false;
    std::string m_sendText;  // the exported message, reused from one send to the next
    void* m_recvContext = nullptr;
    CommNodeSendCallback m_sendCallback;
    CommNodeRecvCallback m_recvCallback;
    const CCommBase* m_onlyRegisterWith = nullptr;
};

namespace commnode_detail {
// The process-wide read order of serialized nodes: the next serial, and
// the serials queued and not yet read or dropped, oldest first.
WIREKIT_API uint32_t NextSerial();
WIREKIT_API void AddOutstanding(uint32_t serial);
WIREKIT_API void RemoveOutstanding(uint32_t serial);
// The next readable serial, or 0 when none is outstanding.
WIREKIT_API uint32_t FrontSerial();
WIREKIT_API bool HasOutstanding();
// For tests: forgets all serials and restarts the counter at the value.
WIREKIT_API void ResetSerials(uint32_t counter);
} // namespace commnode_detail
