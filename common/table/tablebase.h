#pragma once
// The part of a game table that its server and client sides share: the
// stored record, the seats, the six named comm nodes over which the sides
// talk, the round timer, and the player-data sub-chunks of the messages.
// The sides and the game modules supply the pure operations.
#include <cstdint>

#include "basekit/foundation/threads/tick.h"
#include "common/table/playerconnection.h"
#include "db/records/c2dbtable.h"
#include "wirekit/comm/commnode.h"
#include "common/export.h"

enum EAppMode {
    APPMODE_SERVER = 0,
    APPMODE_CLIENT = 1,
};

class COMMON_API CTableBase : public c2dbTable {
public:
    CTableBase(EAppMode appMode, bool serializeNodes);
    ~CTableBase() override;
    CTableBase(const CTableBase&) = delete;
    CTableBase& operator=(const CTableBase&) = delete;

    virtual long Init(long arg) = 0;
    virtual long Exit() = 0;
    virtual long GetNumSlots() = 0;
    virtual const char* GetGameName() = 0;
    virtual const char* GetTableSubType() = 0;  // "Server" or "Client"
    virtual long CreatePlayer(long slot, long player) = 0;
    virtual void DeletePlayer(long slot) = 0;
    virtual long CreateGamePlayer(long slot, long player) = 0;
    virtual void DeleteGamePlayer(long slot) = 0;
    virtual CNODETYPES GetNodeType() = 0;
    virtual void DeallocateSlot(long slot);
    virtual void OnNewRound() = 0;
    // Milliseconds left of the round time-out; negative once it is over.
    virtual long TimeLeft();
    virtual long SetRestoreMode(long mode);

    // Sets the game link, creates the seats and the nodes, then Init(arg).
    long InitTable(CGameLink link, long arg, long unused = 0);
    // Frees the seats (through DeallocateSlot), deletes the nodes and answers
    // Exit(). Calls virtual operations: never from a destructor.
    long ExitTable();
    void DestroyPlayers();
    // 0 refused, 1 the seat was free, 2 it was reserved for this player.
    long AllocateSlot(long slot, long player);
    void ZeroPlayerBetFlags();
    void SetTimeoutTime(long ms, long total);
    void StartTimer();
    bool IsPlayingForPractice() const { return settings[1] == 3 || settings[1] == 4; }
    bool IsPlayingTournament() const { return settings[1] == 5; }
    const CGameLink& GetTable() const { return gameLink; }
    int32_t& playMode() { return settings[1]; }

    // Player-data sub-chunks: "{" with kind, label, player and extra.
    static long SendEnterPlayerData(CCommNode* node, long extra, long player, const char* label);
    static long SendEnterPrivatePlayerData(CCommNode* node, long extra, long player, const char* label);
    static long SendExitPlayerData(CCommNode* node);
    static long SendExitPrivatePlayerData(CCommNode* node) { return SendExitPlayerData(node); }
    // From the cursor on: extra -1 and 1 when there is no such chunk; 0 when
    // its values cannot be read; else enters it.
    static long RecvEnterPlayerData(CCommNode* node, long& extra, long& player, const char* label);
    static long RecvEnterPrivatePlayerData(CCommNode* node, long& extra, long& player, const char* label);
    static long RecvExitPlayerData(CCommNode* node);
    static long RecvExitPrivatePlayerData(CCommNode* node) { return RecvExitPlayerData(node); }

    long Server_SendEnableButton(long extra, long player, long value);
    long Server_SendAccountSum(long extra, long player, const xmoney& sum);
    long Client_RecvEnableButton(long& extra, long& player, long& value);
    long Client_RecvAccountSum(long& extra, long& player, xmoney& sum);

    // The table constructed last in this process.
    static CTableBase* pTableBase;

    EAppMode appMode;
    bool serializeNodes;
    CCommNode* playerNode = nullptr;
    CCommNode* tableNode = nullptr;
    CCommNode* slotStatusNode = nullptr;
    CCommNode* slotAllocNode = nullptr;
    CCommNode* playerhistoryRequestNode = nullptr;
    CCommNode* jackpotUpdateNode = nullptr;
    CCommNode* reconnectNode = nullptr;
    CPlayerConnection** playerConnections = nullptr;
    long numConnections = 0;  // seats in playerConnections
    int32_t timeOut = 0;
    int32_t timeTotal = 0;
    Tick timerStart;
    long restoreMode = 0;
    long timerFrozen = 0;
    uint32_t roundId = 0;

private:
    CCommNode* MakeNode(const char* second, const char* what, const char* initFailed);
};
