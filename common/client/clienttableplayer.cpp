// The client table's player: the player-node step (the game specification,
// the seats' money and player ids), the practice and tournament money
// requests, and the base's boxes (join request, maximum rounds, practice
// money) with their answers.
#include <string>

#include "basekit/foundation/app/appframe.h"
#include "basekit/foundation/app/stringlist.h"
#include "basekit/gui/controlbase.h"
#include "basekit/gui/dialog.h"
#include "basekit/gui/guidefs.h"
#include "basekit/gui/resdata.h"
#include "common/client/clienttablebase.h"
#include "common/client/clienttablelog.h"
#include "common/server/nodesend.h"
#include "common/table/tableprotocol.h"

using namespace protocol;
using servertable::SendTo;

namespace {

constexpr long kMaxRoundBoxId = 20;
constexpr long kPracticeBoxId = 350;
constexpr long kRequestBoxId = 351;
constexpr long kRequestText = 355;
constexpr long kRequestAccept = 352;
constexpr long kRequestDecline = 353;
constexpr long kBoxOk = 101;
constexpr long kBoxCancel = 106;
constexpr size_t kMaxServerMessage = 1000;
constexpr char kForPracticeDefaultMoney[] = "FORPRACTICE_DEFAULT_MONEY";
constexpr char kExitChunkFailed[] = "CClientTableBase::CheckPlayerStatusData: Failed to exit private chunk.";

// Enters the message's private chunk of that label when it is meant for a
// player (second value 0, player above 0); player is set from it.
bool EnterPlayerBlock(CCommNode* node, const char* label, long& player) {
    CNDRX& in = node->recvNDRX;
    in.MainChunk();
    in.FirstItem();
    long extra = -1;
    if (!CTableBase::RecvEnterPrivatePlayerData(node, extra, player, label) || extra == -1) return false;
    if (extra == 0 && player > 0) return true;
    CTableBase::RecvExitPrivatePlayerData(node);
    return false;
}

std::string Capped(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

} // namespace

// ---- the player node ----

long CClientTableBase::CheckPlayerStatusData() {
    if (!playerNode) return 1;
    long notifyAny = 0;
    while (playerNode->IsDataAvailable(false)) {
        if (!playerNode->RecvNDRXPacket())
            return ClientTableLog().Error("CClientTableBase::CheckPlayerStatusData couldn't recv packet");
        struct Release {
            CCommNode* node;
            ~Release() { node->RecvNDRXFree(); }
        } release{playerNode};
        HandlePacketRecv();
        CNDRX& in = playerNode->recvNDRX;
        long player = 0;
        if (EnterPlayerBlock(playerNode, kPracticeMoney, player)) {
            xmoney money;
            if (player == playerId && !ReadMoneyHere(in, kPracticeMoney, money))
                return ClientTableLog().Error("Couldn't get practice money ");
            if (!RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
            continue;
        }
        if (EnterPlayerBlock(playerNode, kJoinRequest, player)) {
            long requestId = 0;
            std::string name, reason;
            const bool complete = ReadLongHere(in, kRequestId, requestId) && ReadTextHere(in, kName, name) &&
                                  ReadTextHere(in, kReason, reason);
            if (complete && !botMode)
                ShowRequestBox(requestId, Capped(name, kMaxJoinName).c_str(), Capped(reason, kMaxJoinReason).c_str());
            if (!RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
            continue;
        }
        if (EnterPlayerBlock(playerNode, kGameSpec, player)) {
            long idle = 0;
            if (!ReadLongHere(in, kMaxIdle, idle))
                return ClientTableLog().Error("Couldn't get max idle time in game spec packet");
            maxIdle = idle;
            if (player == playerId && !ReadMoneyHere(in, kMoney, ownMoney))
                return ClientTableLog().Error("Couldn't get money in game spec packet");
            if (!HandleGameSpec()) return ClientTableLog().Error("Couldn't parse game spec data");
            if (!RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
            continue;
        }
        // Player data, for one player in a "PlNode" chunk or for everyone.
        in.MainChunk();
        in.FirstItem();
        long extra = -1;
        if (!RecvEnterPrivatePlayerData(playerNode, extra, player, kPlNode)) return 0;
        long notify = 0;
        GetPlayerStatusData(notify);
        if (notify) notifyAny = 1;
        if (extra != -1 && !RecvExitPrivatePlayerData(playerNode)) return ClientTableLog().Error(kExitChunkFailed);
    }
    if (notifyAny) OnPlayerDataChanged();
    return 1;
}

long CClientTableBase::GetPlayerStatusData(long& notify) {
    notify = 1;
    CNDRX& in = playerNode->recvNDRX;
    in.RestartMode(1);
    const auto find = [&](const char* keyword) { return in.FindItem(keyword) != 0; };
    if (find(kServerMsg)) {
        std::string text;
        if (!ReadTextHere(in, kServerMsg, text)) return 0;
        return 1;
    }
    if (find(kMoneyAll)) {
        for (long slot = 0; slot < seatCount; ++slot) {
            if (!ReadMoneyHere(in, kData, seats[slot].money))
                return ClientTableLog().Error("Can't get money on playernode");
            in.NextItem(0);
            if (!GetPlayerMoneyCallback(slot))
                return ClientTableLog().Error("Callback failed: Can't get money on playernode");
        }
        return 1;
    }
    if (find(kMoneyOne)) {
        long slot = 0;
        xmoney money;
        if (!ReadLongHere(in, kData, slot) || !in.GetMoney(1, &money) || slot < 0 || slot >= seatCount)
            return ClientTableLog().Error("Can't get money (join) on playernode");
        SeatData& seat = seats[slot];
        seat.money = money;
        if (seat.lossLimit < 0L && seat.wagerLimit < 0L) {
            // A seat of a player who sits elsewhere too shares his limits.
            seat.lossLimit = xmoney(-1);
            seat.wagerLimit = xmoney(-1);
            const long owner = playerConnections[slot] ? playerConnections[slot]->playerId : 0;
            for (long other = 0; other < seatCount && other < numConnections; ++other) {
                if (other == slot || playerConnections[other]->playerId != owner) continue;
                if (seats[other].lossLimit >= 0L || seats[other].wagerLimit >= 0L) {
                    seat.lossLimit = seats[other].lossLimit;
                    seat.wagerLimit = seats[other].wagerLimit;
                }
            }
        }
        if (!GetPlayerMoneyCallback(slot))
            return ClientTableLog().Error("Callback failed: Can't get money (join) on playernode");
        return 1;
    }
    if (find(kPlayerIds)) {
        ClientTableLog().Info("Got playerids. They look like this:\n");
        for (long slot = 0; slot < seatCount && slot < numConnections; ++slot) {
            long id = 0;
            if (!ReadLongHere(in, kData, id)) return ClientTableLog().Error("Can't get player ids on playernode");
            in.NextItem(0);
            if (playerConnections[slot]->playerId == 0) playerConnections[slot]->playerId = id;
            ClientTableLog().Info("no: %ld id: %ld\n", slot, id);
        }
        playerIdsReceived = 1;
        return 1;
    }
    if (!GetCustomDataCallback()) return ClientTableLog().Error("Callback failed: Can't get custom data on playernode");
    return 1;
}

// ---- practice and tournament money ----

int CClientTableBase::HandlePlayForPracticeMoney() {
    switch (practiceMoneyState) {
    case 0:
        if (!noDefaultPracticeMoney) {
            practiceMoneyState = 2;
            return 1;
        }
        if (!SendTo(playerNode, 0, [&](CNDRX& out) { return AddPlayerRequest(out, playerId, kGetForPracticeMoney); }))
            return ClientTableLog().Error("CClientTableBase: Couldn't ask for the practice money");
        practiceMoneyState = 1;
        return 1;
    case 2: {
        const xmoney amount(messageRes ? messageRes->GetResString(kForPracticeDefaultMoney, "1000.0").c_str()
                                       : "1000.0");
        if (!SendTo(playerNode, 0, [&](CNDRX& out) {
                return AddPlayerRequest(out, playerId, kSetForPracticeMoney, kPracticeMoney, amount);
            }))
            return ClientTableLog().Error("CClientTableBase: Couldn't set the practice money");
        if (!practiceBox) practiceBox = std::make_unique<CDialog>();
        if (messageRes &&
            practiceBox->Create(messageRes.get(), kPracticeBoxId, &CClientTableBase::MaxRoundCallback, 0, this))
            practiceBox->ToFront();
        practiceMoneyState = 3;
        return 1;
    }
    default: return 1;  // 1: the game module takes the answer; 3: done
    }
}

int CClientTableBase::HandlePlayTournamentMoney() {
    if (tournamentMoneyRequested) return 1;
    if (!SendTo(playerNode, 0, [&](CNDRX& out) { return AddPlayerRequest(out, playerId, kGetForTournamentMoney); }))
        return ClientTableLog().Error("CClientTableBase: Couldn't ask for the tournament money");
    tournamentMoneyRequested = 1;
    return 1;
}

// ---- the join-request box ----

long CClientTableBase::ShowRequestBox(long requestId, const char* name, const char* reason) {
    pendingRequestId = requestId;
    if (!requestBox) requestBox = std::make_unique<CDialog>();
    if (!messageRes ||
        !requestBox->Create(messageRes.get(), kRequestBoxId, &CClientTableBase::InviteRequestCallback, 0, this))
        return 1;
    if (CControlBase* text = requestBox->GetCtrl(kRequestText)) {
        // The texts are the players' own: they are put in, never formatted.
        std::string message =
            ResourceStrings::StringListManager::GetSharedInstance().GetString(reason ? reason : "", "");
        const std::string player = name ? name : "";
        static const std::string kPlaceholder = "{PLAYER}";
        for (size_t at = message.find(kPlaceholder); at != std::string::npos;
             at = message.find(kPlaceholder, at + player.size()))
            message.replace(at, kPlaceholder.size(), player);
        text->SetText(message);
    }
    requestBox->ToFront();
    requestBox->ShowWindow();
    return 1;
}

void CClientTableBase::InviteRequestCallback(long event, long, long control, long, void* table) {
    auto* self = static_cast<CClientTableBase*>(table);
    if (!self || event != GUIMSG_CLICKED || (control != kRequestAccept && control != kRequestDecline)) return;
    self->OnDialogButton();
    self->pendingRequestAnswer = control == kRequestAccept ? 1 : 0;
    if (self->requestBox) self->requestBox->Destroy();
}

long CClientTableBase::SendRequestAnswer(long answer) {
    if (!pendingRequestId) return 1;
    const long request = pendingRequestId;
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddRequestAnswer(out, request, answer); }))
        return ClientTableLog().Error("CClientTableBase: Couldn't send the answer to request %ld", request);
    pendingRequestId = 0;
    return 1;
}

// ---- the max-round, deposit and practice boxes ----

long CClientTableBase::ShowMaxRoundMsg() {
    if (maxRoundBox) return 1;
    maxRoundBox = std::make_unique<CDialog>();
    if (!messageRes ||
        !maxRoundBox->Create(messageRes.get(), kMaxRoundBoxId, &CClientTableBase::MaxRoundCallback, 0, this)) {
        DestroyMaxRoundMsg();
        return ClientTableLog().Error("CClientTableBase::ShowMaxRoundMsg Couldn't create msgbox");
    }
    return 1;
}

void CClientTableBase::MaxRoundCallback(long event, long, long control, long, void* table) {
    auto* self = static_cast<CClientTableBase*>(table);
    if (!self || event != GUIMSG_CLICKED) return;
    if (control == kBoxOk) {
        self->OnDialogButton();
        self->maxRoundChoice = 1;
    } else if (control == kBoxCancel) {
        self->OnDialogButton();
        self->maxRoundChoice = 2;
    }
}

void CClientTableBase::MaxRoundButtonHandler() {
    const long choice = maxRoundChoice;
    if (choice != 1 && choice != 2) return;
    if (moneyBoxMode != 0) {
        DestroyDepositMsg();
        ownMoney = xmoney(-1);
    } else {
        DestroyMaxRoundMsg();
    }
    if (choice == 1)
        OnMaxRoundOk(moneyBoxMode == 1);
    else
        OnMaxRoundCancel(moneyBoxMode == 1);
    maxRoundChoice = 0;
}

long CClientTableBase::DestroyMaxRoundMsg() {
    if (maxRoundBox) {
        maxRoundBox->Destroy();
        maxRoundBox.reset();
    }
    xHandler();
    return 1;
}

long CClientTableBase::DestroyDepositMsg() {
    if (depositBox) {
        depositBox->Destroy();
        depositBox.reset();
    }
    return 1;
}
