// The client table's requests for its player and the base's boxes: the
// practice and tournament money requests, the join-request, max-round and
// practice boxes with their answers, and the player-history dialog.
#include <new>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/resources/stringlist.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "common/client/clienttablebase.h"
#include "common/client/clienttablelog.h"
#include "common/history/playerhistorydll.h"
#include "common/server/nodesend.h"
#include "common/table/tableprotocol.h"

using namespace protocol;
using servertable::SendTo;

namespace {

// Box ids and control ids are both looked up in the message resource. InviteRequestCallback
// compares clicks with the request ids, MaxRoundCallback with kBoxOk and kBoxCancel.
constexpr long kMaxRoundBoxId = 20;
constexpr long kPracticeBoxId = 350;
constexpr long kRequestBoxId = 351;
constexpr long kRequestText = 355;
constexpr long kRequestAccept = 352;
constexpr long kRequestDecline = 353;
constexpr long kBoxOk = 101;
constexpr long kBoxCancel = 106;
constexpr char kForPracticeDefaultMoney[] = "FORPRACTICE_DEFAULT_MONEY";

} // namespace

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
        // The state advances only after a successful send, so a failed request leaves it at 0 and
        // the next call tries again.
        practiceMoneyState = 1;
        return 1;
    case 2: {
        // The amount falls back to 1000.0 when there is no message resource or the resource has no
        // such string.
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
        else
            practiceBox.reset();  // a box that could not be built is not kept
        // The money request has gone out by now, so the state moves on even if the box could not
        // be built; otherwise the next call would send the amount again.
        practiceMoneyState = 3;
        return 1;
    }
    default: return 1;  // 1: the game module takes the answer; 3: done
    }
}

int CClientTableBase::HandlePlayTournamentMoney() {
    // The request goes out once per table: the flag is set only after a successful send, so a
    // failed one is repeated on the next call.
    if (tournamentMoneyRequested) return 1;
    if (!SendTo(playerNode, 0, [&](CNDRX& out) { return AddPlayerRequest(out, playerId, kGetForTournamentMoney); }))
        return ClientTableLog().Error("CClientTableBase: Couldn't ask for the tournament money");
    tournamentMoneyRequested = 1;
    return 1;
}

// ---- the join-request box ----

long CClientTableBase::ShowRequestBox(long requestId, const char* name, const char* reason) {
    // The id is kept because the answer comes later: the click is recorded by
    // InviteRequestCallback, and SendRequestAnswer reads the id from here.
    pendingRequestId = requestId;
    // A request replaces the one on screen: the box shows the request that
    // the answer is for.
    if (requestBox)
        requestBox->Destroy();
    else
        requestBox = std::make_unique<CDialog>();
    if (!messageRes ||
        !requestBox->Create(messageRes.get(), kRequestBoxId, &CClientTableBase::InviteRequestCallback, 0, this)) {
        requestBox.reset();  // not shown, and nothing built in part is kept
        return 1;
    }
    if (CControlBase* text = requestBox->GetCtrl(kRequestText)) {
        // The texts are the players' own: they are put in, never formatted.
        std::string message =
            ResourceStrings::StringListManager::GetSharedInstance().GetString(reason ? reason : "", "");
        const std::string player = name ? name : "";
        static const std::string kPlaceholder = "{PLAYER}";
        // The search resumes behind the inserted name, so a player called "{PLAYER}" is put in
        // once and not replaced again without end.
        for (size_t at = message.find(kPlaceholder); at != std::string::npos;
             at = message.find(kPlaceholder, at + player.size()))
            message.replace(at, kPlaceholder.size(), player);
        text->SetText(message);
    }
    requestBox->ToFront();
    requestBox->ShowWindow();
    return 1;
}

// The table arrives as the pointer given to Create. A click on a button other than accept or
// decline is ignored, and the answer is only stored here, not sent.
void CClientTableBase::InviteRequestCallback(long event, long, long control, long, void* table) {
    auto* self = static_cast<CClientTableBase*>(table);
    if (!self || event != GUIMSG_CLICKED || (control != kRequestAccept && control != kRequestDecline)) return;
    self->OnDialogButton();
    self->pendingRequestAnswer = control == kRequestAccept ? 1 : 0;
    // The window goes but the CDialog object stays, so the next ShowRequestBox reuses it.
    if (self->requestBox) self->requestBox->Destroy();
}

long CClientTableBase::SendRequestAnswer(long answer) {
    // An id of 0 means that no request is open, which counts as success. The id is cleared only
    // after a successful send, so a failed answer can be sent again.
    if (!pendingRequestId) return 1;
    const long request = pendingRequestId;
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddRequestAnswer(out, request, answer); }))
        return ClientTableLog().Error("CClientTableBase: Couldn't send the answer to request %ld", request);
    pendingRequestId = 0;
    return 1;
}

// ---- the max-round, deposit and practice boxes ----

long CClientTableBase::ShowMaxRoundMsg() {
    // A box already up is left as it is, so repeated calls do not stack boxes.
    if (maxRoundBox) return 1;
    maxRoundBox = std::make_unique<CDialog>();
    if (!messageRes ||
        !maxRoundBox->Create(messageRes.get(), kMaxRoundBoxId, &CClientTableBase::MaxRoundCallback, 0, this)) {
        DestroyMaxRoundMsg();
        return ClientTableLog().Error("CClientTableBase::ShowMaxRoundMsg Couldn't create msgbox");
    }
    return 1;
}

// The click is only noted, 1 for OK and 2 for cancel. MaxRoundButtonHandler acts on it later, so
// the box is not destroyed inside its own callback.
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
    // A moneyBoxMode other than 0 means the choice belongs to the deposit box. Mode 1 is also
    // passed on as true to the OK or cancel handler, while mode 2, say, closes the deposit box but
    // passes false.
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
    // The choice is cleared last; left set, it would be carried out again on the next call.
    maxRoundChoice = 0;
}

long CClientTableBase::DestroyMaxRoundMsg() {
    if (maxRoundBox) {
        maxRoundBox->Destroy();
        maxRoundBox.reset();
    }
    // This runs even when there was no box to destroy, including after a failed ShowMaxRoundMsg.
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

void CClientTableBase::SetPracticeDlgPos(long x, long y) {
    if (practiceBox) practiceBox->SetPos(x, y);
}

// ---- the player-history dialog ----

int CClientTableBase::CreatePlayerHistoryDialog() {
    // The dialog needs a joined table, no running animation and a synchronised time, and there is
    // one at a time: while playerHistory is set, further calls return 0.
    if (!joined || animationRunning || !timeSynchronised || playerHistory) return 0;
    playerHistory.reset(new (std::nothrow) CPlayerHistoryDll);
    if (!playerHistory) return ClientTableLog().Error("CClientTableBase: No memory for the player history");
    // Kept either way: the poll runs it until its Handler says it is done.
    return playerHistory->Init(playerhistoryRequestNode, playerId, GetTable()) ? 1 : 0;
}
