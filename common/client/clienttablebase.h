#pragma once
// The client side of a game table. Every game module's client derives from
// it and supplies the game; the base joins the table (the clock offset, the
// attach request, the replay of the round), follows the client states that
// the server sends, takes, reserves and leaves seats, and reckons cash,
// limits and the largest bet. The module calls ClientHandler() once per
// frame until it answers 0 or WantExit() becomes true, then ExitTable().
//
// Everything runs on the main thread: in the poll, in the node callbacks
// the poll's receives run and in the dialog callbacks of the frame.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/client/simpledialog.h"
#include "common/table/tablebase.h"
#include "common/export.h"

class CCommRemoteClient;
class CDialog;
class CPlayerHistoryDll;
class CResData;
class CTimeDiffClient;
class CClientTableBase;
struct SXPacket;
struct SXPacketCNode;
namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace common {

// What the lobby tells the games it runs; the client table takes no notice.
class COMMON_API LobbyObserver {
public:
    virtual ~LobbyObserver() = default;
    virtual void OnLobbyEvent(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) = 0;
};

} // namespace common

// What the game start hands a game module for InitializeCasinoClient.
struct COMMON_API TGameParameters {
    long playerId = 0;
    CGameLink tableLink;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    CCommRemoteClient* commObj = nullptr;  // not owned
    const char* userName = nullptr;
    long startSlotPos = -1;
};

// Made by Init: the own player, the seat allocation node and the table.
class COMMON_API CClientCreateTable {
public:
    CClientCreateTable() = default;
    long Init(long player, CCommNode* node, CClientTableBase* table) {
        player_ = player;
        node_ = node;
        table_ = table;
        return 1;
    }

private:
    long player_ = 0;
    CCommNode* node_ = nullptr;
    CClientTableBase* table_ = nullptr;
};

class COMMON_API CClientTableBase : public CTableBase, public common::LobbyObserver {
public:
    // The client states the server drives ("ChangeClientState"), 0 when the
    // table enters play and 4 after "ChangeGameState".
    enum ClientState : long {
        CLIENTTABLESTART = 0,
        CLIENTTABLEWAITNEWROUND = 1,
        CLIENTTABLECHECKBETS = 2,
        CLIENTTABLERECVTABLEINFO = 3,
        CLIENTTABLEGAMESTATE = 4,
    };
    // Flags of InitializeCasinoClient.
    enum : long { kFlagInitArgument = 1, kFlagCreateMode = 2, kFlagRestoreMode = 8 };
    // The longest name and reason of a join request that are kept.
    static constexpr size_t kMaxJoinName = 100;
    static constexpr size_t kMaxJoinReason = 1000;

    // One seat as the client knows it besides its CPlayerConnection.
    struct SeatData {
        long status = -1;  // the seat status; -1 until known
        long thinkBubble = 0;
        long avatar = 0;
        long iconFlags = 0;
        std::unique_ptr<char[]> name;  // null until known
        xmoney money{0};
        xmoney lossLimit{-1};   // remaining; -1: none
        xmoney wagerLimit{-1};  // remaining; -1: none
    };

    CClientTableBase();
    ~CClientTableBase() override;

    // ---- the table model ----
    long Init(long moneyBoxMode) override;
    long Exit() override;
    const char* GetTableSubType() override { return "Client"; }
    long CreatePlayer(long slot, long player) override { return CreateGamePlayer(slot, player); }
    void DeletePlayer(long slot) override { DeleteGamePlayer(slot); }
    CNODETYPES GetNodeType() override { return CNODE_CLIENT; }
    // The round's total time while the restore freezes the timer.
    long TimeLeft() override;
    long SetRestoreMode(long mode) override;
    void OnLobbyEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}

    // ---- the game module's part; the base calls these where stated ----
    virtual long ClientInit() = 0;  // by Init; anything but 1 fails it
    virtual long ClientExit() = 0;  // last in Exit, its result
    virtual void ExitGame();        // leaves unless the request box shows
    virtual long WantExit() { return exitState == 3 ? 1 : 0; }
    virtual long WantTournament() { return wantTournament; }
    virtual long WantRestart() { return wantRestart; }
    virtual long WantCashier() { return wantCashier; }
    virtual long WantTable() { return wantTable; }
    // Once per "NewRound", before the round timer starts.
    virtual void StartRoundTimer(long totalMs, long elapsedMs) = 0;
    virtual void OnPlayerDataChanged() = 0;
    // Reads the seat-status list; 0 on a broken packet.
    virtual long CheckAllocStatusData();
    virtual void ChangeNickName(long, std::string) {}
    virtual void ChangePlayerIcon(long, long) {}
    // After a seat's money arrived; 0 fails the packet.
    virtual long GetPlayerMoneyCallback(long) { return 1; }
    // Player-node data the base does not know; 0 fails the packet.
    virtual int GetCustomDataCallback() { return 1; }
    virtual long GameStateHandler() = 0;  // client state 4: the poll's result
    virtual long IdleHandler() = 0;       // while not in play: the poll's result
    virtual void OnBetTimeout() = 0;      // the bet time is over, no bet sent
    virtual long RecvTableInfo() = 0;     // client state 3; 0 is an error
    virtual long SetOldBet() { return 1; }
    virtual long HandleGameSpec() = 0;  // inside the "GameSpec" chunk; 0 is an error
    virtual void HandlePacketRecv() {}  // before each player-node packet
    virtual void OnDeallocateSlot(long slot, long player, long reason) = 0;
    virtual void OnAllocateSlot(long slot, long player, long answer) = 0;
    virtual long HandleReserve(long, long, long) { return 1; }
    virtual long HandleBet() = 0;  // client state 2 while betting is allowed
    virtual void UpdateBetTime(long msLeft) = 0;
    virtual long CheckIncomingBetData() = 0;  // client state 2
    virtual void OnReconnectEnd() = 0;
    virtual long IsSlotAllocated() = 0;  // no seat choice is needed now
    virtual long EnableSlotAllocButtons() = 0;
    virtual void DisableSlotAllocButtons() = 0;
    virtual void ShowMainWindow(long show) = 0;
    virtual const char* GetMessageResName() { return "xrs/game_common_message.xrs"; }
    virtual void OptionsChanged() {}
    virtual int OkToEnableFlipscreen() { return 1; }
    virtual bool HideMainWindowBeforeExit() { return false; }
    // The player's stake in the current round.
    virtual xmoney GetClientPlayerTotalBet() { return xmoney(0); }
    virtual long IsNotRoundBased() { return 0; }
    virtual void RightUpCallback() {}
    // First whenever a button of the request, max-round or practice box is
    // pressed.
    virtual void OnDialogButton() = 0;
    virtual void PushToFront();
    virtual void CancelPushToFront() {}
    virtual long ShowMaxRoundMsg();
    virtual long DestroyMaxRoundMsg();
    virtual void OnMaxRoundOk(bool toCashier);
    virtual void OnMaxRoundCancel(bool) {}
    virtual long DestroyDepositMsg();
    virtual void RestartToForReal();
    virtual void SetBotParams(long a, long b, long c, long d);
    virtual void AutoChat() {}
    virtual void StartAutoplay(unsigned long) {}
    virtual int NextAutoplayRound() { return 0; }
    virtual void StopAutoplay() {}
    virtual void ValidateAutoplayButtons() {}

    // ---- start ----
    // The first call of a game module: identity, modes, the table's nodes
    // and seats, then Init(flags & 1). 0 on failure.
    int InitializeCasinoClient(TGameParameters& parameters, long flags);
    // The poll: 1 go on, 0 the table is finished or failed.
    long ClientHandler();

    void SetPlayerId(long id) { playerId = id; }
    long SetUserName(const char* name);
    const char* GetUserNameA() const { return userName; }
    long SetCommObj(CCommRemoteClient* comm) {
        commObj = comm;
        return 1;
    }
    long SetCreateMode(long on) {
        createMode = on;
        return 1;
    }
    void SetBotMode(long on) { botMode = on; }
    void SetStartSlotPos(long pos) { startSlotPos = pos; }
    long GetStartSlotPos() const { return startSlotPos; }
    // The token with which the table identifies itself ("ClientID") on the
    // direct connection of a standalone table; it is never logged.
    void SetClientToken(const std::string& token) { clientToken = token; }
    // Installs the callback, with the table as its context, on the table node.
    void SetPacketCallbackRecv(CommNodeRecvCallback callback);

    // ---- seats ----
    // A wish for seat (counted from 1; 0 the lowest free one); refused
    // while an earlier wish waits.
    long SetWantToAllocSlot(long seat);
    long SetWantToReserveSlot(long seat);
    long SendWantAlloc();
    long SendWantReserve();
    long HaveSlot();
    // The last own seat or -1; marks (one entry per seat) gets 1 for each
    // own seat, 0 for the others.
    long GetIndex(long* marks);
    long AllocStatusDataAvailable();
    long IsAllowedToBet();
    int ServerRoundFinished();

    // ---- leaving ----
    long SendLeaveMsg();
    int WaitForExitSignal(int& got);
    void ExitButtonPressed();
    long DiscardPendingPacket(CCommNode* node);

    long BeginAnimation(long value) {
        animationRunning = value;
        return 1;
    }
    long EndAnimation() {
        animationRunning = 0;
        return 1;
    }

    // ---- money ----
    xmoney GetCash();
    long CheckCash(const xmoney& amount) { return amount <= GetCash() ? 1 : 0; }
    xmoney GetAvailableCash();
    long CheckAvailableCash(const xmoney& amount) { return amount <= GetAvailableCash() ? 1 : 0; }
    xmoney GetMaxBet();
    xmoney GetMaxBet(long slot);
    xmoney GetBetLimit(long slot);
    xmoney GetLossLimit(long slot);
    xmoney GetWagerLimit(long slot);
    long SetCurrentChip(long chip) {
        currentChip = chip;
        return 1;
    }
    long GetCurrentChip() const { return currentChip; }

    // ---- controls of the game's dialogs ----
    static long DisableBtn(CDialog* dialog, long id);
    static long EnableBtn(CDialog* dialog, long id);
    static long HideBtn(CDialog* dialog, long id);
    static long SetTextBuffer(CDialog* dialog, long id, const char* text);

    long GetTableMode() { return playMode(); }
    long HasTimeDiffTimedout() const { return timeDiffTimedOut; }
    long IsReconnecting() const { return reconnectEndReceived ? 0 : 1; }
    bool IsPlayerHistoryVisible() const { return playerHistory != nullptr; }
    bool IsTournamentEnded() const { return tournamentEnded != 0; }
    bool IsInRebuyMode() const { return inRebuyMode != 0; }
    bool IsInTournamentBonusGame() const { return inTournamentBonusGame != 0; }
    void SetInTournamentBonusGame(bool on) { inTournamentBonusGame = on ? 1 : 0; }
    bool IsInCashier() const { return inCashier != 0; }
    long GetMaxAutoPlayTestTime() const { return maxAutoTestPlayTime; }
    long ClientInitScroll() { return 1; }
    long ClientExitScroll() { return 1; }
    long ClientClearScroll() { return 0; }
    long ClientFlushScroll() { return 0; }

    // ---- the join-request, max-round and practice boxes ----
    long SendRequestAnswer(long answer);
    long ShowRequestBox(long requestId, const char* name, const char* reason);
    int HandlePlayForPracticeMoney();
    int HandlePlayTournamentMoney();
    void MaxRoundButtonHandler();
    // Moves the practice box when there is one.
    void SetPracticeDlgPos(long x, long y);
    // Opens the player-history dialog while the player is at the table
    // (joined, no animation, clock synchronised) and none is open; whether
    // its library started. The poll runs it until it is done.
    int CreatePlayerHistoryDialog();

    // ---- the player node ----
    // The player-node step of the poll.
    long CheckPlayerStatusData();
    // One block of player data; notify tells whether OnPlayerDataChanged
    // is due for it.
    long GetPlayerStatusData(long& notify);
    // The own player's new icon and nick name (at most 31 bytes go out);
    // 0 without a player node or when the message cannot be sent.
    int SendChangePlayerIcon(long icon);
    int SendChangeNickname(std::string nickname);

    // The process-wide clocks of the time request and of the exit signal
    // start afresh (a new process).
    static void ResetSharedClocks();

    // ---- state (see the README for what each means) ----
    long botMode = 0;
    long botParams[4] = {10, 10, -1, -1};
    std::unique_ptr<CResData> messageRes;
    SimpleDialog forFunMoneyWindow;
    std::unique_ptr<CDialog> maxRoundBox, depositBox, practiceBox, requestBox;
    uint8_t noDefaultPracticeMoney = 1;
    long maxRoundChoice = 0;  // 1 OK, 2 Cancel, handled by the next poll
    long pendingRequestAnswer = -1;
    xmoney ownMoney{-1};
    long timeDiffTimedOut = 0;
    uint8_t delayedExit = 0;
    Tick delayedExitStart;
    unsigned long delayedExitMs = 0;
    Tick lastTimeDiffRequest;
    std::unique_ptr<SeatData[]> seats;
    long seatCount = 0;  // entries of seats
    long seatWish = 0;
    long reserveWish = 0;
    long clientState = CLIENTTABLESTART;
    long animationRunning = 0;
    long gameStateValue = -1;
    long playerId = -1;  // the own player
    long betSubmitted = 0;
    long replaying = 0;
    long seatRequestState = 0;
    long createMode = 0;
    long exitState = 0;  // 0 at the table, 1 leaving, 2 practice table left, 3 exit, 4 delayed exit
    long wantRestart = 0, wantCashier = 0, wantTable = 0, wantTournament = 0;
    char userName[32] = {};
    std::unique_ptr<CClientCreateTable> createTable;
    long currentChip = 0;
    long lastDeallocateReason = 0;
    long pendingRequestId = 0;
    long joined = 0;
    long holdingTablePackets = 1;
    long reconnectEndReceived = 0;
    long attachRequested = 0, timeDiffRequested = 0, timeDiffAnswered = 0, timeSynchronised = 0;
    long practiceMoneyState = 0;
    long tournamentMoneyRequested = 0;
    std::unique_ptr<CTimeDiffClient> timeDiffClient;
    long showWindow = 1;
    long ownAllocationAnswer = 0;  // 1 granted, -1 refused, 0 none
    long maxIdle = 5;
    CCommRemoteClient* commObj = nullptr;  // not owned
    long startSlotPos = -1;
    long maxAutoTestPlayTime = -1;
    Tick autoTestStart;
    long moneyBoxMode = -1;
    long playerIdsReceived = 0;
    long betPlaced = 0;
    std::unique_ptr<CPlayerHistoryDll> playerHistory;
    uint8_t buttonsDisabledShown = 0;
    std::unique_ptr<msgcoord::SubscriptionHookup<CClientTableBase>> hookup;
    uint8_t tournamentEnded = 0, inTournamentBonusGame = 0, inRebuyMode = 0, inCashier = 0;

    // A table-node packet held back until the attach has finished.
    struct HeldPacket {
        std::unique_ptr<char[]> data;
        unsigned long size = 0;
        uint32_t sessionIndex = 0;
    };
    std::list<HeldPacket> heldPackets;

protected:
    virtual void AsyncronGameHandler() {}
    long ReadMaxAutoTestPlayTime();
    void UseDelayedExit(unsigned long ms);

    // ---- joining (clienttablejoin.cpp) ----
    long InitExitHandler();
    long SetupTimeDiff();
    long SendTimeDiffRequest();
    long WaitTimeDiffAnswer(long& answer);
    long SetupReconnectNode();
    long SendReconnectRequest();
    long WaitReconnectAnswer(long& answer);
    int SendPresentationDone();
    // The peek at the table node.
    long CheckChangeState();
    // The peek at the seat allocation node.
    long CheckAllocationData();

    // The table's packet callback: the table node's and the reconnect
    // node's packets go to the two below, any other is kept.
    static long PacketCallback(CCommNode* node, char*& data, unsigned long& size, long& keep, void* table);
    long RecvPacketCallbackTableNode(char*& data, unsigned long& size, long& keep, void* context);
    long RecvPacketCallback(char*& data, unsigned long& size, long& keep, void* context);

    // The box callbacks: (event, window id, control id, value, table).
    static void InviteRequestCallback(long event, long windowId, long control, long value, void* table);
    static void MaxRoundCallback(long event, long windowId, long control, long value, void* table);

    // "TournamentBusiness.TournamentRebuy.Success": out of rebuy mode, and
    // a seat asked for again (seat index 2).
    virtual void OnTournamentRebuyDone(const msgcoord::Message::ArgumentList& arguments);

private:
    using ArgumentList = msgcoord::Message::ArgumentList;

    // ---- the messages the table subscribes to (clienttablemessages.cpp) ----
    void SubscribeMessages();
    void OnTournamentEnded(const ArgumentList& arguments);
    void OnTournamentRebuyMode(const ArgumentList& arguments);
    void OnTournamentForceLeave(const ArgumentList& arguments);
    void OnCashierOpen(const ArgumentList& arguments);
    void OnCashierClose(const ArgumentList& arguments);
    void OnButtonsDisabledInfoOpen(const ArgumentList& arguments);
    void OnSessionLimitUpdated(const ArgumentList& arguments);
    void OnRealityCheckUpdated(const ArgumentList& arguments);
    // Sends a new limit (label "SetSessionLimit" or "SetRealityCheck") in
    // minutes from the first argument.
    void SendNewLimit(const char* label, const ArgumentList& arguments);

    // ---- the player data (clienttableplayerdata.cpp) ----
    // The one item of a block, in the order the server's items are looked
    // for; 0 when it is broken.
    long ReadPlayerDataItem(CNDRX& in, long& notify);
    long ReadSeatMoney(CNDRX& in);
    long ReadSeatIcon(CNDRX& in);
    void ReadTournamentStanding(CNDRX& in);
    long ReadBetLimits(CNDRX& in);
    // The icon and nick-name changes that may come with the block.
    long ReadPlayerChanges();

    // The join steps and the exit states of InitExitHandler.
    long JoinSteps();
    long ExitSteps();
    // Sends "ClientID" on the direct connection once it is up; false
    // while the join must wait for it.
    bool IdentifyOnConnection();
    // The work of the client states while the table is in play.
    long RunClientState(bool& handled);
    long HandleNewRound();
    long HandleBets();
    // The seat-request state machine.
    long AllocRequestHandler();
    long SendSeatWish(const char* label, long& wish);
    // The ReconnectEnd and PlayerSeats work of the table-node peek.
    void HandleReconnectEnd();
    // Hands a payload to the table node as a packet of its own.
    bool ForwardToTableNode(const char* data, unsigned long size, uint32_t sessionIndex);
    // Whether a seat number from a packet is one of the table's seats.
    bool IsValidSeat(long slot) const { return slot >= 0 && slot < numConnections; }
    CPlayerConnection* Seat(long slot) const { return IsValidSeat(slot) ? playerConnections[slot] : nullptr; }

    std::string clientToken;
    bool clientIdSent = false;
    std::unique_ptr<CCommNode> ownReconnectNode;
};
