// The client table's life cycle (construction, the start of a game module,
// Init and Exit), its settings, the seats it reads and the money it
// reckons.
#include "common/client/clienttablebase.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"
#include "common/client/clienttablelog.h"
#include "common/history/playerhistorydll.h"
#include "wirekit/comm/timediff.h"

namespace {

// Every window with this id is hidden when the client starts.
constexpr long kHiddenGameWindowId = 3000;
constexpr char kAutoTestFile[] = "autotestplay.txt";
constexpr char kForPracticeDefaultMoney[] = "FORPRACTICE_DEFAULT_MONEY";

} // namespace

CClientTableBase::CClientTableBase()
    : CTableBase(APPMODE_CLIENT, false), delayedExitStart(true), lastTimeDiffRequest(true), autoTestStart(true) {}

CClientTableBase::~CClientTableBase() = default;

long CClientTableBase::SetUserName(const char* name) {
    // Clearing the buffer and copying one byte less than its size keeps the name terminated: a
    // longer name is cut, and a null name leaves it empty.
    std::memset(userName, 0, sizeof userName);
    if (name) std::strncpy(userName, name, sizeof userName - 1);
    return 1;
}

void CClientTableBase::SetPacketCallbackRecv(CommNodeRecvCallback callback) {
    if (tableNode) tableNode->SetPacketCallbackRecv(callback, this);
}

// Any mode other than 0 also freezes the clock: TimeLeft then reports the full timeTotal until the
// mode is set back to 0.
long CClientTableBase::SetRestoreMode(long mode) {
    CTableBase::SetRestoreMode(mode);
    timerFrozen = mode != 0 ? 1 : 0;
    return 1;
}

long CClientTableBase::TimeLeft() { return timerFrozen ? timeTotal : CTableBase::TimeLeft(); }

void CClientTableBase::SetBotParams(long a, long b, long c, long d) {
    botParams[0] = a;
    botParams[1] = b;
    botParams[2] = c;
    botParams[3] = d;
}

// ---- start and end ----

int CClientTableBase::InitializeCasinoClient(TGameParameters& parameters, long flags) {
    const bool create = (flags & kFlagCreateMode) != 0;
    const bool restore = (flags & kFlagRestoreMode) != 0;
    // Creating and restoring exclude each other; the call ends here before any setting has
    // changed.
    if (create && restore) return 0;
    SetPlayerId(parameters.playerId);
    SetStartSlotPos(parameters.startSlotPos);
    SetCommObj(parameters.commObj);
    SetCreateMode(create ? 1 : 0);
    SetRestoreMode(restore ? 1 : 0);
    SetUserName(parameters.userName);
    // The table shows itself once it is in play (or has joined).
    if (!create) Render::Instance().EnableFlipScreen(false);
    if (glb && glb->winCtrl) {
        for (CWindowBase* window : glb->winCtrl->GetWindowList()) {
            if (window->GetID() == kHiddenGameWindowId) window->HideWindow();
        }
    }
    if (!InitTable(parameters.tableLink, flags & kFlagInitArgument, 0)) {
        ExitTable();
        // Outside create mode flipping was switched off above. It must come back on here, or the
        // screen would stay still after a failed start.
        Render::Instance().EnableFlipScreen(true);
        return 0;
    }
    return 1;
}

long CClientTableBase::Init(long mode) {
    // tableNode and slotAllocNode must exist by now: both are used without a test.
    tableNode->SetPacketCallbackRecv(&CClientTableBase::PacketCallback, this);
    const long count = GetNumSlots() > 0 ? GetNumSlots() : 0;
    // At least one element is allocated, so seats is not null even for a table without slots.
    // seatCount keeps the real number and is the bound for every index: with 0 slots there is one
    // element, but no valid seat.
    seats.reset(new (std::nothrow) SeatData[static_cast<size_t>(count > 0 ? count : 1)]);
    if (!seats) return ClientTableLog().Error("CClientTableBase::Init: No memory for the seats");
    seatCount = count;
    moneyBoxMode = mode;
    tableNode->SetDebugSessionIndex(false);
    tableNode->SnoopSetSnooping(1);
    slotAllocNode->SnoopSetSnooping(1);
    createTable = std::make_unique<CClientCreateTable>();
    createTable->Init(playerId, slotAllocNode, this);
    if (ClientInit() != 1) {
        seats.reset();
        seatCount = 0;
        return 0;
    }
    if (!botMode) {
        messageRes = std::make_unique<CResData>();
        if (!messageRes->Load(GetMessageResName())) {
            messageRes.reset();
            return ClientTableLog().Error("Couldn't load message res");
        }
        // The mere presence of a text that is not empty clears the flag; its content is not read
        // here.
        if (!messageRes->GetResString(kForPracticeDefaultMoney, "").empty()) noDefaultPracticeMoney = 0;
        maxAutoTestPlayTime = ReadMaxAutoTestPlayTime();
        autoTestStart = Tick(true);
        hookup = std::make_unique<msgcoord::SubscriptionHookup<CClientTableBase>>(this);
        SubscribeMessages();
    }
    DisableSlotAllocButtons();
    ShowMainWindow(0);
    return 1;
}

// Frees the table's own objects first and calls ClientExit last, so the game's own clean-up runs
// with no seats and seatCount 0.
long CClientTableBase::Exit() {
    DestroyDepositMsg();
    DestroyMaxRoundMsg();
    messageRes.reset();
    createTable.reset();
    seats.reset();
    seatCount = 0;
    timeDiffClient.reset();
    // The plain pointer is cleared before the owned node is freed, so it cannot be left pointing
    // at it.
    reconnectNode = nullptr;
    ownReconnectNode.reset();
    heldPackets.clear();
    return ClientExit();
}

// Gives -1 when the file is missing, empty or unreadable. Otherwise the result is a random part
// bounded through xRand by the number in the file, plus 1000: a file with "5000" gives xRand(5000)
// + 1000. Text without a positive number counts as 0.
long CClientTableBase::ReadMaxAutoTestPlayTime() {
    unsigned long size = 0;
    if (!xFileExists(kAutoTestFile) || !xFileSize(kAutoTestFile, &size) || size == 0) return -1;
    // Ten bytes are read at most, so the eleventh stays zero and ends the text for strtol.
    char text[11] = {};
    const unsigned long n = size < 10 ? size : 10;
    if (!xReadFile(kAutoTestFile, text, n)) return -1;
    const long limit = std::strtol(text, nullptr, 10);
    return static_cast<long>(xRand(limit > 0 ? static_cast<unsigned long>(limit) : 0)) + 1000;
}

// Only notes the wait and starts its clock; the leave message is not sent from here.
void CClientTableBase::UseDelayedExit(unsigned long ms) {
    delayedExit = 1;
    delayedExitMs = ms;
    delayedExitStart = Tick(true);
}

// ---- wishes of the player ----

void CClientTableBase::ExitGame() {
    // While the request box is showing, a further wish to leave is ignored.
    if (requestBox && requestBox->IsShowing()) return;
    SendLeaveMsg();
}

void CClientTableBase::ExitButtonPressed() {
    // The button works only when no start slot was given (-1).
    if (startSlotPos == -1) ExitGame();
}

void CClientTableBase::PushToFront() { xShowSystemWindow(); }

// The wish is stored before ExitGame, so it already stands when the leave message goes out.
void CClientTableBase::OnMaxRoundOk(bool toCashier) {
    if (toCashier)
        wantCashier = 1;
    else
        wantRestart = 1;
    ExitGame();
}

void CClientTableBase::RestartToForReal() {
    wantRestart = 1;
    ExitGame();
}

// ---- seats ----

long CClientTableBase::HaveSlot() { return GetIndex(nullptr) >= 0 ? 1 : 0; }

// Walks all connections without stopping early, because marks needs a 0 or 1 for each slot; it
// must have room for numConnections entries, or be null. With several own seats the highest slot
// is returned, with none -1.
long CClientTableBase::GetIndex(long* marks) {
    long own = -1;
    for (long slot = 0; slot < numConnections; ++slot) {
        const bool mine = playerConnections[slot] && playerConnections[slot]->playerId == playerId;
        if (mine) own = slot;
        if (marks) marks[slot] = mine ? 1 : 0;
    }
    return own;
}

// A status of -1 in a single seat means the data is not complete. A table with no seats at all
// counts as complete once the array exists.
long CClientTableBase::AllocStatusDataAvailable() {
    if (!seats) return 0;
    for (long slot = 0; slot < seatCount; ++slot) {
        if (seats[slot].status == -1) return 0;
    }
    return 1;
}

// Betting is closed while a round-limit or deposit box is open or table packets are held back.
// Otherwise one own seat with inGame exactly 1 is enough, whichever slot it is in.
long CClientTableBase::IsAllowedToBet() {
    if (maxRoundBox || depositBox || holdingTablePackets) return 0;
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        if (seat && seat->playerId == playerId && seat->inGame == 1) return 1;
    }
    return 0;
}

int CClientTableBase::ServerRoundFinished() {
    if (!playerConnections || numConnections == 0) {
        ClientTableLog().Error("CClientTableBase::ServerRoundFinished(): No player connections.");
        return 1;
    }
    // The && terms bind before the ?:, so the result is 0 only when the player has a seat and his
    // bet is both submitted and placed.
    return HaveSlot() && betSubmitted && betPlaced ? 0 : 1;
}

// ---- money ----

xmoney CClientTableBase::GetCash() {
    const long own = GetIndex(nullptr);
    // The index comes from the connections, whose number is kept apart from seatCount, so it is
    // checked against the seats too.
    if (own < 0 || own >= seatCount) return xmoney(0);
    xmoney cash = seats[own].money;
    cash -= GetClientPlayerTotalBet();
    return cash;
}

xmoney CClientTableBase::GetAvailableCash() {
    const long own = GetIndex(nullptr);
    if (own < 0) return xmoney(0);
    xmoney cash = GetMaxBet(own);
    cash -= GetClientPlayerTotalBet();
    return cash;
}

xmoney CClientTableBase::GetMaxBet() { return GetMaxBet(GetIndex(nullptr)); }

// A negative limit means none. With both set the smaller counts: loss 200 and wager 150 give 150,
// while loss 200 and wager -1 give 200. With neither set the result is negative, which GetMaxBet
// reads as unlimited.
xmoney CClientTableBase::GetBetLimit(long slot) {
    if (slot < 0 || slot >= seatCount) return xmoney(-1);
    const xmoney& loss = seats[slot].lossLimit;
    const xmoney& wager = seats[slot].wagerLimit;
    if (wager < 0L) return loss;
    if (loss < 0L) return wager;
    return loss < wager ? loss : wager;
}

xmoney CClientTableBase::GetLossLimit(long slot) {
    return slot < 0 || slot >= seatCount ? xmoney(-1) : seats[slot].lossLimit;
}

xmoney CClientTableBase::GetWagerLimit(long slot) {
    return slot < 0 || slot >= seatCount ? xmoney(-1) : seats[slot].wagerLimit;
}

xmoney CClientTableBase::GetMaxBet(long slot) {
    // This test must come before GetBetLimit, whose -1 for an unknown slot would pass for "no
    // limit". A player without a seat (index -1) gets 0 here.
    if (slot < 0 || slot >= seatCount) return xmoney(0);
    const xmoney limit = GetBetLimit(slot);
    const xmoney& money = seats[slot].money;
    if (limit < 0L) return money;
    return money < limit ? money : limit;
}

// ---- controls of the game's dialogs ----

namespace {

long SetCtrlState(CDialog* dialog, long id, long state) {
    // A null dialog and an unknown control id both end in 0, so callers need not test either.
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control) return 0;
    control->SetState(state);
    return 1;
}

} // namespace

long CClientTableBase::DisableBtn(CDialog* dialog, long id) { return SetCtrlState(dialog, id, XGUI_DISABLED); }

long CClientTableBase::EnableBtn(CDialog* dialog, long id) { return SetCtrlState(dialog, id, XGUI_RELEASED); }

long CClientTableBase::HideBtn(CDialog* dialog, long id) {
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control) return 0;
    control->SetState(XGUI_HIDDEN);
    control->SetState(XGUI_HIDDEN);
    long x = 0, y = 0, w = 0, h = 0;
    control->GetPos(x, y);
    control->GetSize(w, h);
    // The control's rectangle is marked for redrawing, so that its old picture does not stay on
    // the screen.
    Render::Instance().InvalidateArea(
        render::Rectangle<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)));
    return 1;
}

long CClientTableBase::SetTextBuffer(CDialog* dialog, long id, const char* text) {
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control) return ClientTableLog().Error("Couldn't find control to display text");
    control->SetText(text ? text : "");
    return 1;
}
