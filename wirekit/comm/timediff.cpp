/*
 * Runs the two ends of a tick exchange as state machines that advance at most one step per Handler
 * call. The shared base holds the state number, sends one-item messages and takes queued ones;
 * each end maps its state to such a step and moves on when it succeeds. An empty queue counts as
 * success without progress, so the caller simply calls again. SetId must come before Init, and
 * Init before the exchange. The client feeds the answer into its Lag, which turns later server
 * ticks into elapsed local time.
 */
#include "wirekit/comm/timediff.h"

#include <string>

namespace {

ZR_MODULE_LOG(Logger, "com.timediff")

// A live tick of a given value: reading it reads the clock.
class LiveTick : public Tick {
public:
    explicit LiveTick(uint32_t value) : Tick(value, true) {}
};

// The number parts of a node name are 32-bit as on the wire.
unsigned long NamePart(long n) { return static_cast<uint32_t>(n); }

const char kRequest[] = "RequestTime";
const char kAnswer[] = "RequestTimeAnswer";
const char kDone[] = "Done";

// Fail stores only the pointer to a text, so these have to be constants that outlive the node.
const CTimeDiffNode::InitTexts kClientInit = {
    "CTimeDiffClient::Init:name has not been initialized",
    "CTimeDiffClient::Init: id has not been initialized",
    "CTimeDiffClient::Init: InitCommNode: Function failed",
};
const CTimeDiffNode::InitTexts kServerInit = {
    "CTimeDiffServer::Init:name has not been initialized",
    "CTimeDiffServer::Init: id has not been initialized",
    "CTimeDiffServer::Init: InitCommNode: Function failed",
};
const CTimeDiffNode::HandlerTexts kClientHandler = {
    "CTimeDiffClient::Handler:SendInit:Function failed",
    "CTimeDiffClient::Handler:NewItem:Function failed",
    "CTimeDiffClient::Handler:SendNDRXPacket:Function failed",
    "CTimeDiffClient::Handler:RecvNDRXPacket:Function failed",
};
const CTimeDiffNode::HandlerTexts kServerHandler = {
    "CTimeDiffServer::Handler:SendInit:Function failed",
    "CTimeDiffServer::Handler:NewItem:Function failed",
    "CTimeDiffServer::Handler:SendNDRXPacket:Function failed",
    "CTimeDiffServer::Handler:RecvNDRXPacket:Function failed",
};

} // namespace

// ---- Lag ----

void Lag::SetServerTick(uint32_t serverTick) {
    m_serverTick = serverTick;
    // With the start at 1000, now at 1100 and a server tick of 5000, half is 50 and the estimate
    // 5050; the local tick is behind, so the offset becomes 3950.
    const uint32_t half = m_start.Elapsed() / 2;
    const uint32_t estimate = serverTick + half;  // the server's tick now
    const uint32_t now = Tick(true).GetValue();
    if (estimate <= now) {
        m_offset = now - estimate;
        m_localAhead = true;
    } else {
        m_offset = estimate - now;
        m_localAhead = false;
    }
}

uint32_t Lag::ElapsedSince(uint32_t serverTick) const {
    // Applies the offset modulo 2^32, so both directions hold across a wrap. With server tick 5000
    // and offset 3950 the local tick is 1050, which is 50 ms before 1100.
    const uint32_t local = m_localAhead ? serverTick + m_offset : serverTick - m_offset;
    return LiveTick(local).Elapsed();
}

// ---- both ends ----

CTimeDiffNode::CTimeDiffNode(const char* name, const char* second, long a, long b, long c, bool serialized)
    : CCommNode(serialized, name, second, NamePart(a), NamePart(b), NamePart(c)) {}

void CTimeDiffNode::SetId(unsigned long id) {
    CCommNode::SetId(id);
    m_idSet = true;
}

void CTimeDiffNode::Exit() {
    // Without the id flag Ready() is false, so Handler fails until SetId is called again; m_state
    // is left alone because Start sets it.
    m_idSet = false;
    m_done = false;
    // Leaving the connections clears the names; the next Init needs them.
    const std::string name = GetName();
    const std::string objName = GetObjName();
    ExitCommNode();
    SetName(name.c_str());
    SetObjName(objName.c_str());
}

bool CTimeDiffNode::Start(CNODETYPES type, const InitTexts& texts) {
    if (!m_nameSet) return Fail(texts.noName);
    if (!m_idSet) return Fail(texts.noId);
    if (!InitCommNode(type)) return Fail(texts.initFailed);
    // 1 is the first working state of both ends, TDC_SENDREQUEST and TDS_WAITREQUEST, so both
    // enumerations have to keep that number for it.
    m_state = 1;
    return true;
}

bool CTimeDiffNode::Refuse(const char* text) {
    Logger().Error("%s", text);
    return Fail(text);
}

bool CTimeDiffNode::SendItem(const HandlerTexts& texts, const char* keyword, const uint32_t* value) {
    if (!SendInit()) return Fail(texts.sendInit);
    // The value comes as a pointer so that a tick of 0 still differs from no value.
    const long added = value ? ndrx::NewItem(sendNDRX, keyword, *value) : ndrx::NewItem(sendNDRX, keyword);
    if (!added) return Fail(texts.newItem);
    if (!SendNDRXPacket(false)) return Fail(texts.send);
    return true;
}

int CTimeDiffNode::TakeMessage(const HandlerTexts& texts) {
    if (!IsDataAvailable(false)) return 0;
    if (!RecvNDRXPacket()) {
        Refuse(texts.recv);
        return -1;
    }
    // After a result of 1 the caller has to call RecvNDRXFree once it has read the items.
    return 1;
}

// ---- client ----

CTimeDiffClient::CTimeDiffClient(const char* name, const char* second, long a, long b, long c, bool serialized)
    : CTimeDiffNode(name, second, a, b, c, serialized) {}

bool CTimeDiffClient::Init() { return Start(CNODE_CLIENT, kClientInit); }

bool CTimeDiffClient::Handler() {
    if (!Ready()) return Fail("CTimeDiffClient::Handler:The timediffserver is not initialized");
    switch (m_state) {
    case TDC_INVALID:
        return Fail("CTimeDiffClient::Handler:The client is in an invalid state");
    case TDC_SENDREQUEST:
        if (!SendItem(kClientHandler, kRequest, nullptr)) return false;
        // The clock starts after the send, so failed attempts to send the request count neither
        // for the lag nor for the timeout.
        m_lag.m_start = Tick(true);
        m_state = TDC_WAITREQANSWER;
        Logger().Info("Timediff request sent to server.");
        return true;
    case TDC_WAITREQANSWER:
        return ReadAnswer();
    case TDC_SENDDONE:
        if (!SendItem(kClientHandler, kDone, nullptr)) return false;
        m_done = true;
        m_state = TDC_FINISHED;
        return true;
    case TDC_FINISHED:
        return true;
    default:
        // An unknown state is turned into the invalid one without an error; the next call reports
        // it.
        m_state = TDC_INVALID;
        return true;
    }
}

bool CTimeDiffClient::ReadAnswer() {
    // Checked before the queue, so an answer taken up after the timeout is refused even if it is
    // already waiting. The state stays, so further calls fail as well.
    if (m_lag.m_start.Timeout(kAnswerTimeout)) return Refuse("CTimeDiffClient::Handler:TDC_WAITREQANSWER:Timed out!");
    const int taken = TakeMessage(kClientHandler);
    if (taken <= 0) return taken == 0;
    unsigned long value = 0;
    const char* error = nullptr;
    if (!recvNDRX.FindItem(kAnswer)) {
        error = "CTimeDiffClient::Handler:FindItem (RequestTimeAnswer):Function failed";
    } else if (!recvNDRX.GetULong(0, &value)) {
        error = "CTimeDiffClient::Handler:GetLong:Function failed";
    }
    // A refused message is released too, so the node does not hold it.
    RecvNDRXFree();
    if (error) return Refuse(error);
    const uint32_t serverTick = static_cast<uint32_t>(value);
    m_lag.SetServerTick(serverTick);
    // Right after SetServerTick this is about half the round trip: 50 ms for one of 100 ms.
    Logger().Info("Timediff succededed. Lag is %lu ms at this moment.",
                  static_cast<unsigned long>(m_lag.ElapsedSince(serverTick)));
    m_state = TDC_SENDDONE;
    return true;
}

// ---- server ----

CTimeDiffServer::CTimeDiffServer(const char* name, const char* second, long a, long b, long c, bool serialized)
    : CTimeDiffNode(name, second, a, b, c, serialized) {}

bool CTimeDiffServer::Init() { return Start(CNODE_SERVER, kServerInit); }

bool CTimeDiffServer::Handler() {
    if (!Ready()) return Fail("CTimeDiffServer::Handler:The timediffserver is not initialized");
    switch (m_state) {
    case TDS_INVALID:
        return Fail("CTimeDiffServer::Handler:The server is in an invalid state");
    case TDS_WAITREQUEST:
        return Answer();
    case TDS_WAITDONE:
        return AwaitDone();
    case TDS_FINISHED:
        return true;
    default:
        m_state = TDS_INVALID;
        return true;
    }
}

int CTimeDiffServer::TakeItem(const char* keyword, const char* missing) {
    const int taken = TakeMessage(kServerHandler);
    if (taken <= 0) return taken;
    // Only the presence of the keyword matters, so the message can be released before the result
    // is judged.
    const bool found = recvNDRX.FindItem(keyword) != 0;
    RecvNDRXFree();
    if (!found) {
        Refuse(missing);
        return -1;
    }
    return 1;
}

bool CTimeDiffServer::Answer() {
    const int taken = TakeItem(kRequest, "CTimeDiffServer::Handler:FindItem (RequestTime):Function failed");
    if (taken <= 0) return taken == 0;
    const uint32_t latest = Tick::LatestTick();
    if (!SendItem(kServerHandler, kAnswer, &latest)) return false;
    m_state = TDS_WAITDONE;
    return true;
}

bool CTimeDiffServer::AwaitDone() {
    const int taken = TakeItem(kDone, "CTimeDiffServer::Handler:FindItem (Done):Function failed");
    if (taken <= 0) return taken == 0;
    m_done = true;
    m_state = TDS_FINISHED;
    return true;
}
