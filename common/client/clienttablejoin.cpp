// Joining and leaving a table: the identification on a standalone table's
// direct connection, the clock offset ("RequestTimeDiff"), the attach
// ("RequestReconnect") with the table-node packets held back until the
// server's replay has ended ("ReconnectEnd"), the presentation
// acknowledgement, and the exit states with the server's exit signal.
#include <cstring>
#include <memory>
#include <new>

#include "basekit/app/appframe.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/render/render.h"
#include "common/client/clienttablebase.h"
#include "common/client/clienttablelog.h"
#include "common/history/playerhistorydll.h"
#include "common/server/nodesend.h"
#include "common/table/tableprotocol.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/comm/keepalive.h"
#include "wirekit/comm/packet.h"
#include "wirekit/comm/timediff.h"

using namespace protocol;
using servertable::SendTo;

// Moves a table from opening to joined, and from the leave request to exit, in steps that wait by
// returning, so InitExitHandler has to be called again until joined or exitState changes. Joining
// sends each request once its predecessor is finished, and flags in the object remember what is
// done. Answers and the exit signal arrive on slotAllocNode, while the server's replay comes
// through a temporary reconnect node and is fed into tableNode. Live table packets wait in
// heldPackets until the replay ends. SendLeaveMsg clears joined and sets exitState to 1, which
// turns the same handler to the leaving steps.
ZR_MODULE_LOG(ClientTableLog, "game.general.clienttablebase")

namespace {

constexpr uint32_t kTimeRequestGiveUpMs = 30000;
constexpr uint32_t kTimeRequestResendStepMs = 10000;
constexpr uint32_t kExitSignalWaitMs = 30000;
constexpr char kClientId[] = "ClientID";

// What all tables of the process share: the resend interval of the time
// request and the clock of the wait for the exit signal.
struct SharedClocks {
    uint32_t resendInterval = kTimeRequestResendStepMs;
    bool exitClockRunning = false;
    Tick exitClockStart;
};

SharedClocks& Clocks() {
    static SharedClocks clocks;
    return clocks;
}

} // namespace

void CClientTableBase::ResetSharedClocks() { Clocks() = SharedClocks(); }

// ---- the exit states and the join steps ----

long CClientTableBase::InitExitHandler() {
    // A joined table has nothing to do here. The exit states below are reached only because
    // SendLeaveMsg clears joined again.
    if (joined) return 1;
    switch (exitState) {
    case 0: return JoinSteps();
    case 1: return ExitSteps();
    // The practice table has been left, and this state lasts until noDefaultPracticeMoney becomes
    // 0. WantExit in the base answers 1 only for state 3, so the module is not told to exit before
    // that.
    case 2:
        if (!noDefaultPracticeMoney) exitState = 3;
        return 1;
    case 4:
        // The delay counts from delayedExitStart, which nothing in the exit steps sets, so it must
        // hold its start time before state 4 is entered.
        if (Tick::Diff(delayedExitStart, Tick(true)) >= delayedExitMs) exitState = 3;
        return 1;
    default: return 1;
    }
}

long CClientTableBase::ExitSteps() {
    // This runs on every call while the exit signal is awaited, not once, so an override of
    // ShowMainWindow must bear being told to hide repeatedly.
    if (!showWindow) {
        if (HideMainWindowBeforeExit()) ShowMainWindow(0);
        xHandler();
    }
    // The return value tells failure and got tells arrival: 1 with got still 0 means keep waiting,
    // and exitState stays 1.
    int got = 0;
    if (!WaitForExitSignal(got)) return ClientTableLog().Error("Couldn't get exit signal from server");
    if (got) {
        if (IsPlayingForPractice() && !botMode)
            exitState = 2;
        else
            exitState = delayedExit ? 4 : 3;
    }
    return 1;
}

// Finished steps are skipped and the code falls through to the next, so one call can complete
// several. The result is 1 both for progress and for waiting; 0 means the join failed.
long CClientTableBase::JoinSteps() {
    if (!IdentifyOnConnection()) return 1;
    // The flag is set before the work so that later calls do not repeat it. The results are not
    // checked here: a request that did not get out shows up as a missing answer, which
    // WaitTimeDiffAnswer resends and finally gives up on.
    if (!timeDiffRequested) {
        timeDiffRequested = 1;
        SetupTimeDiff();
        SendTimeDiffRequest();
    }
    if (!timeDiffAnswered && !timeSynchronised) {
        long answer = 0;
        // Giving up here is not reported as an error: exitState 3 lets the table end by way of
        // WantExit while this call still returns 1.
        if (!WaitTimeDiffAnswer(answer)) {
            ClientTableLog().Info("No Answer on ReqTimeDiff, exit game..");
            exitState = 3;
            return 1;
        }
        if (answer) timeDiffAnswered = 1;
    }
    // The answer only permits the measurement. The time difference client is then run once per
    // call until it reports that it is done, and a failure is remembered for HasTimeDiffTimedout.
    if (timeDiffAnswered && !timeSynchronised) {
        if (!timeDiffClient || !timeDiffClient->Handler()) {
            timeDiffTimedOut = 1;
            const char* error = timeDiffClient ? timeDiffClient->GetErrorMsg() : nullptr;
            return ClientTableLog().Error("%s", error ? error : "CClientTableBase: no time difference client");
        }
        if (timeDiffClient->IsClientDone()) timeSynchronised = 1;
    }
    // A table that its player is creating does not attach.
    if (!timeSynchronised || createMode) return 1;
    // The order matters: holding starts and the reconnect node exists before the request leaves,
    // so neither a live table packet nor the first replayed one can arrive unprepared for.
    if (!attachRequested) {
        attachRequested = 1;
        holdingTablePackets = 1;
        SetupReconnectNode();
        SendReconnectRequest();
    }
    long answer = 0;
    if (!WaitReconnectAnswer(answer)) return ClientTableLog().Error("ClientHandler:WaitReconnect");
    if (answer) joined = 1;
    return 1;
}

bool CClientTableBase::IdentifyOnConnection() {
    // True also covers the case with nothing to identify, without a token or a connection object.
    // False makes JoinSteps return early, so the identification is tried again on the next call
    // and no request overtakes it.
    if (clientIdSent || clientToken.empty() || !commObj) return true;
    if (!commObj->IsConnected()) return false;
    CNDRX message;
    std::string text;
    if (!ndrx::NewItem(message, kClientId, static_cast<unsigned long>(playerId), userName, 0ul, 0ul, 0ul,
                       clientToken) ||
        !message.ExportText(text)) {
        ClientTableLog().Error("CClientTableBase: Couldn't make the identification of user %ld", playerId);
        return false;
    }
    // The token is a secret: the packet stays out of the comm log.
    if (!commObj->SendRawData(text.c_str(), static_cast<unsigned long>(text.size() + 1), true, true)) {
        ClientTableLog().Error("CClientTableBase: Couldn't send the identification of user %ld", playerId);
        return false;
    }
    commObj->AddPacketCallbackRecv(&EchoKeepAlive, commObj);
    clientIdSent = true;
    return true;
}

// ---- the clock offset ----

long CClientTableBase::SetupTimeDiff() {
    timeDiffClient = std::make_unique<CTimeDiffClient>(GetGameName(), ":timeDiff", GetTable().tableId(), 0, 0, false);
    timeDiffClient->SetId(static_cast<unsigned long>(playerId));
    timeDiffClient->SetObjName(GetGameName(), "Client");
    if (!timeDiffClient->Init()) {
        const char* error = timeDiffClient->GetErrorMsg();
        return ClientTableLog().Error("%s", error ? error : "CTimeDiffClient::Init failed");
    }
    return 1;
}

long CClientTableBase::SendTimeDiffRequest() {
    const long sent =
        SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddJoinStep(out, kRequestTimeDiff, playerId); });
    // The time is taken even when sending failed, so a failed request is repeated after the same
    // interval as an unanswered one.
    lastTimeDiffRequest = Tick(true);
    return sent;
}

// Returns 0 on giving up or on a broken packet, and 1 with answer 0 while waiting. Time counts
// from the latest send and each resend adds 10000 ms to the interval: with no answer and no other
// table waiting, the request is repeated after 10 s, again 20 s later, and given up 30 s after
// that, about 60 s in all.
long CClientTableBase::WaitTimeDiffAnswer(long& answer) {
    answer = 0;
    SharedClocks& clocks = Clocks();
    const uint32_t since = Tick::Diff(lastTimeDiffRequest, Tick(true));
    if (since > kTimeRequestGiveUpMs) {
        clocks.resendInterval = kTimeRequestResendStepMs;
        return ClientTableLog().Error("CClientTableBase::WaitTimeDiffAnswer: Request Timeout!");
    }
    // One packet is taken per call, and one without the awaited item is dropped. Errors go into
    // result instead of returning at once, because RecvNDRXFree must follow every successful
    // receive.
    if (slotAllocNode->IsDataAvailable(false)) {
        if (!slotAllocNode->RecvNDRXPacket()) return 0;
        CNDRX& in = slotAllocNode->recvNDRX;
        long result = 1;
        if (HasItem(in, kRequestTimeDiffAnswer)) {
            long id = 0, value = 0;
            unsigned long type = 0;
            if (!ReadLong(in, kId, id)) {
                result = ClientTableLog().Error("Can't get id");
            } else if (!ReadLong(in, kAnswer, value)) {
                result = ClientTableLog().Error("Can't get answer");
            } else if (!ReadULong(in, kTableType, type)) {
                result = ClientTableLog().Error("Can't get tabletype");
            } else {
                playMode() = static_cast<int32_t>(type);
                // A granting answer of 1 counts only with the own id: for playerId 5, an answer 1
                // with id 7 becomes 0 and the wait goes on. Other values pass unchanged.
                answer = value == 1 && id != playerId ? 0 : value;
                clocks.resendInterval = kTimeRequestResendStepMs;
            }
        }
        slotAllocNode->RecvNDRXFree();
        return result;
    }
    if (since > clocks.resendInterval) {
        ClientTableLog().Info("TimeDiffReq resent after %d ms", static_cast<int>(since));
        SendTimeDiffRequest();
        clocks.resendInterval += kTimeRequestResendStepMs;
    }
    return 1;
}

// ---- the attach ----

long CClientTableBase::SetupReconnectNode() {
    // reconnectNode only points at the node that ownReconnectNode owns. It is cleared before the
    // old node is replaced and set again only after initialisation succeeded, so PacketCallback
    // never matches a destroyed or half-built node.
    reconnectNode = nullptr;
    ownReconnectNode.reset(new (std::nothrow) CCommNode(serializeNodes, GetGameName(),
                                                        static_cast<unsigned long>(GetTable().tableId()), 0, 0));
    if (!ownReconnectNode) return ClientTableLog().Error("CClientTableBase::SetupReconnectNode: No memory");
    ownReconnectNode->SetId(static_cast<unsigned long>(playerId));
    ownReconnectNode->SetObjName(GetGameName(), "Client");
    if (!ownReconnectNode->InitCommNode(GetNodeType())) {
        ownReconnectNode.reset();
        return ClientTableLog().Error("CClientTableBase::SetupReconnectNode: Couldn't init reconnectNode");
    }
    ownReconnectNode->recvNDRX.RestartMode(0);
    ownReconnectNode->SetPacketCallbackRecv(&CClientTableBase::PacketCallback, this);
    reconnectNode = ownReconnectNode.get();
    return 1;
}

long CClientTableBase::SendReconnectRequest() {
    return SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddJoinStep(out, kRequestReconnect, playerId); });
}

// Unlike the clock request, this one is neither resent nor timed out here; without an answer
// JoinSteps simply asks again on each call.
long CClientTableBase::WaitReconnectAnswer(long& answer) {
    answer = 0;
    if (!slotAllocNode->IsDataAvailable(false)) return 1;
    if (!slotAllocNode->RecvNDRXPacket()) return 0;
    CNDRX& in = slotAllocNode->recvNDRX;
    long result = 1;
    if (HasItem(in, kRequestReconnectAnswer)) {
        long id = 0, value = 0;
        if (!ReadLong(in, kId, id)) {
            result = ClientTableLog().Error("Can't get id");
        } else if (!ReadLong(in, kAnswer, value)) {
            result = ClientTableLog().Error("Can't get answer");
        } else {
            answer = value == 1 && id != playerId ? 0 : value;
        }
    }
    slotAllocNode->RecvNDRXFree();
    return result;
}

// ---- holding and replaying the table node's packets ----

long CClientTableBase::PacketCallback(CCommNode* node, char*& data, unsigned long& size, long& keep, void* table) {
    auto* self = static_cast<CClientTableBase*>(table);
    // The node is tested for null first, so a tableNode or reconnectNode that is not set can never
    // match.
    if (self && node && node == self->tableNode) return self->RecvPacketCallbackTableNode(data, size, keep, table);
    if (self && node && node == self->reconnectNode) return self->RecvPacketCallback(data, size, keep, table);
    keep = 1;
    return 1;
}

// The packet carries the table node's own id, name and type, so the node receives it like one from
// the network and its packet callback runs again. FreePacket releases it on return.
bool CClientTableBase::ForwardToTableNode(const char* data, unsigned long size, uint32_t sessionIndex) {
    std::unique_ptr<SXPacket, void (*)(SXPacket*)> packet(
        BuildPacket(PACKET_TYPE_CNODE, tableNode->GetId(), tableNode->GetName(), tableNode->GetType(), sessionIndex,
                    data, size, false),
        FreePacket);
    if (!packet) return ClientTableLog().Error("CClientTableBase: Can't allocate memory for packet in log");
    return tableNode->RecvIncomingFromComm(packet.get());
}

// The reconnect node keeps nothing: while the table's packets are held,
// what it receives (the server's replay) goes on to the table node at once.
long CClientTableBase::RecvPacketCallback(char*& data, unsigned long& size, long& keep, void*) {
    keep = 0;
    if (!holdingTablePackets || !tableNode) return 1;
    // The flag spans just the forwarding call, during which the table node's callback runs; it is
    // how that callback tells replayed packets from live ones.
    replaying = 1;
    const bool forwarded = ForwardToTableNode(data, size, tableNode->GetSessionIndex());
    replaying = 0;
    return forwarded ? 1 : 0;
}

long CClientTableBase::RecvPacketCallbackTableNode(char*& data, unsigned long& size, long& keep, void*) {
    keep = 1;
    if (!holdingTablePackets) return 1;
    static const char kImportFailed[] = "ClientTableBase::RecvPacketCallbackTableNode:Couldn't import rawData";
    CNDRX message;
    message.RestartMode(0);
    if (!data || !message.Import(data)) return ClientTableLog().Error(kImportFailed);
    if (!(message.FirstItem() && message.FindItem(kReconnectEnd))) {
        // The replay is queued as it comes; live packets wait.
        keep = replaying;
        // With keep at 1 the node queues a replayed packet itself. A live one has keep 0 and would
        // be lost without the copy made below.
        if (replaying) return 1;
        // The extra byte holds a terminating zero, since Import later gets only the pointer and no
        // length.
        std::unique_ptr<char[]> copy(new (std::nothrow) char[size + 1]);
        if (!copy) return ClientTableLog().Error("Can't allocate memory for packet in log");
        std::memcpy(copy.get(), data, size);
        copy[size] = 0;
        try {
            // The session index is stored on arrival, so the later forwarding carries the one the
            // packet came with and not the one current by then.
            heldPackets.push_back(HeldPacket{std::move(copy), size, tableNode->GetSessionIndex()});
        } catch (const std::bad_alloc&) {
            return ClientTableLog().Error("Can't allocate memory for packet in log");
        }
        return 1;
    }
    // The end of the replay: what came live before the own greeting was in
    // the replay already; the rest follows it, then this packet.
    holdingTablePackets = 0;
    // If A, B, the own Hello and C are held, A and B are dropped and the loop stops at Hello,
    // leaving Hello and C. Without an own Hello everything is dropped.
    while (!heldPackets.empty()) {
        CNDRX held;
        held.RestartMode(0);
        if (!held.Import(heldPackets.front().data.get())) return ClientTableLog().Error(kImportFailed);
        long hello = 0;
        if (held.FirstItem() && held.FindItem(kHello) && held.GetLong(0, &hello) && hello == playerId) break;
        heldPackets.pop_front();
    }
    // Forwarding enters this callback again for each packet. Holding was switched off before,
    // otherwise they would be appended to the very list being walked. The ReconnectEnd packet has
    // keep 1 and is queued after them, once this call returns.
    for (const HeldPacket& held : heldPackets) ForwardToTableNode(held.data.get(), held.size, held.sessionIndex);
    heldPackets.clear();
    return 1;
}

void CClientTableBase::HandleReconnectEnd() {
    reconnectEndReceived = 1;
    OnReconnectEnd();
    if (IsPlayingTournament()) timerFrozen = 0;
    if (!botMode) {
        if (OkToEnableFlipscreen()) Render::Instance().EnableFlipScreen(true);
        xEnableUserWantToQuit(1);
    }
    // The pointer is cleared before its node is destroyed. As the node goes away here, this must
    // not be called from within that node's own receive.
    reconnectNode = nullptr;
    ownReconnectNode.reset();
    if (restoreMode && !SendTo(tableNode, 0, [](CNDRX& out) { return AddReconnectEnd(out); }))
        ClientTableLog().Error("CClientTableBase: Couldn't send ReconnectEnd");
}

// Returns 0 without a log entry when the own player holds no seat or there is no table node; only
// a failed send is logged as an error.
int CClientTableBase::SendPresentationDone() {
    bool seated = false;
    for (long slot = 0; slot < numConnections && !seated; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        seated = seat && seat->playerId == playerId && seat->slot != -1;
    }
    if (!seated || !tableNode) return 0;
    if (!tableNode->SendInit())
        return ClientTableLog().Error("CClientTableBase::SendPresentationDone() - Failed to initSend");
    if (!AddPresentationDone(tableNode->sendNDRX, playerId) || tableNode->SendNDRXPacket(false) != 1)
        return ClientTableLog().Error("CClientTableBase::SendPresentationDone() - Failed to send NDRXPacket");
    return 1;
}

// ---- leaving ----

long CClientTableBase::SendLeaveMsg() {
    // The boxes and the history dialog are closed first, even if the message then cannot be sent.
    if (practiceBox) practiceBox->Destroy();
    if (requestBox) requestBox->Destroy();
    playerHistory.reset();
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddSeatRequest(out, kDeAllocateSlot, playerId, -1); }))
        return ClientTableLog().Error("CClientTableBase::SendLeaveMsg: Couldn't send DeAllocateSlot");
    // The state changes only after the message went out. On a failure the table stays joined, and
    // the leave can be requested again.
    joined = 0;
    exitState = 1;
    return 1;
}

int CClientTableBase::WaitForExitSignal(int& got) {
    got = 0;
    SharedClocks& clocks = Clocks();
    // Every failure stops the shared clock, so the next wait starts with a full 30 s and not with
    // the remains of this one.
    const auto fail = [&](const char* text) {
        clocks.exitClockRunning = false;
        return static_cast<int>(ClientTableLog().Error("%s", text));
    };
    // The clock starts with the first call of a wait, not when the leave message was sent, and
    // runs on over the following calls.
    if (!clocks.exitClockRunning) {
        clocks.exitClockRunning = true;
        clocks.exitClockStart = Tick(true);
    }
    // The limit is tested before the node is looked at, so a signal still unread after 30000 ms no
    // longer counts.
    if (Tick::Diff(clocks.exitClockStart, Tick(true)) > kExitSignalWaitMs)
        return fail("CClientTableBase::WaitForExitSignal: Timeout.");
    if (!slotAllocNode) return fail("CClientTableBase::WaitForExitSignal: No node.");
    if (!slotAllocNode->IsDataAvailable(false)) return 1;
    if (!slotAllocNode->RecvNDRXPacket()) return fail("CClientTableBase::WaitForExitSignal: Failed to receive packet.");
    CNDRX& in = slotAllocNode->recvNDRX;
    if (HasItem(in, kExit)) {
        long id = 0;
        if (!ReadLong(in, kId, id)) {
            // The packet has to be released here because this path returns before the common
            // release at the end.
            slotAllocNode->RecvNDRXFree();
            return fail("CClientTableBase::WaitForExitSignal: Failed to get data.");
        }
        if (id == playerId) {
            got = 1;
            clocks.exitClockRunning = false;
        } else {
            // Another player's exit signal is consumed and the wait continues on the same clock.
            ClientTableLog().Info("CClientTableBase::WaitForExitSignal: Gor exit message for another player (%ld).",
                                  id);
        }
    }
    slotAllocNode->RecvNDRXFree();
    return 1;
}

long CClientTableBase::DiscardPendingPacket(CCommNode* node) {
    // A null node or an empty queue counts as success. At most one packet is dropped per call.
    if (!node || !node->IsDataAvailable(false)) return 1;
    char* data = nullptr;
    unsigned long size = 0;
    if (!node->RecvPacket(data, size)) return ClientTableLog().Error("Couldn't discard pending packet");
    // RecvPacket hands over the buffer, which is deleted when this pointer goes out of scope.
    std::unique_ptr<char[]> dropped(data);
    node->RecvFree();
    return 1;
}
