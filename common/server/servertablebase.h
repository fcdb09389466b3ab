#pragma once
// The server side of a game table. Game modules derive from it and supply
// the game; the base runs the opening of the table, the round cycle with bet
// collection, time-outs and presentations, and the players' game sessions.
// The owner calls ServerHandler() from its main loop until it answers 0.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "common/history/playerhistorylogger.h"
#include "common/history/playerhistoryserver.h"
#include "common/server/createtablehost.h"
#include "common/server/defaultgamevalues.h"
#include "common/server/packetlog.h"
#include "common/server/tableclientconnection.h"
#include "common/server/varstore.h"
#include "common/session/gamesessiontable.h"
#include "common/table/tablebase.h"
#include "db/dbtypes.h"
#include "db/records/c2dbuser.h"
#include "common/export.h"

class CDBConn;
class CServerCreateTable;
class CTimeDiffServer;
class GameSessionBase;

enum EServerTableState {
    SERVERTABLEIDLE = 0,
    SERVERTABLENEWROUND = 1,
    SERVERTABLECHECKBETS = 2,
    SERVERTABLETIMEOUTS = 3,
    SERVERTABLESENDTABLEINFO = 4,
    SERVERTABLEGAME = 5,
    SERVERTABLEPRESENTATION = 6,
};

enum CPSTATE {
    CPSTATE_IDLE = 0,
    CPSTATE_RUNNING = 1,
    CPSTATE_NOCLIENT = 2,
};

class COMMON_API CServerTableBase : public CTableBase, public GameSessionTable, public CreateTableHost {
public:
    explicit CServerTableBase(bool serializeNodes = true);
    ~CServerTableBase() override;

    long Init(long logQueue) override;
    // Safe to call more than once: everything it frees is nulled.
    long Exit() override;
    const char* GetTableSubType() override { return "Server"; }
    long CreatePlayer(long slot, long player) override;
    void DeletePlayer(long slot) override;
    CNODETYPES GetNodeType() override { return CNODE_SERVER; }
    long TimeLeft() override;
    long SetRestoreMode(long mode) override;

    // The game module's part.
    virtual long ServerInit() = 0;
    virtual long ServerExit() = 0;
    virtual long GameHandler() = 0;
    virtual long SendTableInfo() = 0;
    virtual long CheckForBets() = 0;
    virtual void ResetSlotData(long slot) = 0;
    virtual void AddGameSpecData() = 0;
    virtual long StoreGameServer() = 0;
    virtual long RestoreGameServer() = 0;
    virtual xmoney GetPendingCash(unsigned long customer) = 0;
    virtual long LeaveAsCrash(long player) = 0;
    virtual xmoney GetMinBet() = 0;
    virtual DefaultGameSettingsReader& GetDefaultGameSettingsReader() = 0;

    // The round cycle.
    virtual long BeginNewRound();
    virtual long EndRound();
    virtual long HasAllPlayersFinalFlag() { return HasAllPlayersBet(); }
    virtual long HasPlayerBet(long slot);
    virtual void SetBetFlag(long slot, long flag);
    virtual long IsBetInSlot(long) { return 1; }
    virtual long ServerHandler();
    virtual long HavePlayers();
    virtual void RemoveBetFlagForInvalidPlayers(long) {}
    virtual long SendNewRoundData() { return 1; }
    virtual long GetServerExtraBetTime() { return extraBetTime; }
    virtual void ClientPresentationTimedOut() {}
    virtual void LogStartRound();
    virtual long RestoreGameAlterationCallback() { return 1; }
    virtual void ReserveCallback(long) {}
    virtual void StartServerMillionSpin(long) {}
    virtual void PlayerRestored(long) {}
    virtual long AddCustomDataCallback(long) { return 1; }
    virtual long AddPlayerMoneyCallback(long) { return 1; }
    virtual long IsActiveGameRound(unsigned long) { return 1; }

    // Seats and joining.
    virtual long SendSlotStatusData();
    virtual long SendAllocateSlot(long slot, long player);
    virtual long SendDeallocateSlot(long slot, long player, long reason);
    virtual long SendExitSignal(long player);
    virtual long SendThinkBubbles(long player);
    virtual long CrashAllUsers();
    long SendQuitAllPlayers();
    long SendReserveSlot(long slot, long player);
    long PlayerTimeOut(long slot, long reason);
    long RemoveReservedStatus(long player);
    void SetTableOwner(long player);
    long SynchronizeUser(unsigned long player);
    // Marks the player as gone without freeing his seats.
    long CrashUser(unsigned long player);
    long IsPlayerSeated(long player);
    // What a joining player needs to show the table.
    long SendPlayerNodeReconnectData(long player);

    // Player data on the player node: to everyone with player 0, else to
    // that player alone.
    long SendMoneyData(long slot, long player);
    long SendIconData(long slot, long player);
    long SendPlayerIds(long player);
    long SendTableId(long flag);
    long TrigSendGameSpecData(unsigned long player);
    // The player the "GameSpec" in construction is for.
    long GetGameSpecPlayer() const { return gameSpecPlayer; }

    // Money, routed through the customer's game session.
    virtual long db_DecIncUserCash(unsigned long customer, const xmoney& dec, long decType, const xmoney& inc,
                                   long incType, long& done);
    virtual long db_DecUserCash(unsigned long customer, const xmoney& amount, long type, long& done,
                                unsigned long unused);
    virtual long db_IncUserCash(unsigned long customer, const xmoney& amount, long type, long& done,
                                unsigned long unused);
    virtual long db_GetUserCash(unsigned long customer, xmoney& cash, long& done);
    virtual long db_JPIncrease(unsigned long customer, unsigned long a, unsigned long b, const xmoney& amount,
                               int counts);
    virtual long db_JPDecrease(unsigned long customer, unsigned long a, unsigned long b, const xmoney& amount,
                               xmoney& won);
    virtual long db_JPGetAmount(unsigned long jackpot, xmoney& amount);

    // Settings.
    void SetDatabase(const char* name, const char* user, const char* password, const char* database);
    void SetBetTimeout(unsigned long seconds) { betTimeOut = static_cast<long>(seconds); }
    void SetMaxTimeOuts(long n) { maxTimeOuts = n; }
    void SetReservedTimeOut(long ms) { reservedTimeOut = ms; }
    void SetReserveId(long player) { reserveId = player; }
    long GetReserveId() const { return reserveId; }
    long GetMode() override { return mode; }
    void SetSaveReconnect(long on) { saveReconnect = on; }
    long GetSaveReconnect() const { return IsPlayingForPractice() ? 0 : saveReconnect; }
    // The tournament of the table record.
    void SetTournamentId(long id) { tournamentId = static_cast<int32_t>(id); }
    long GetTournamentId() const { return tournamentId; }
    // Replaces the table node's send hook.
    void SetPacketCallbackSend(CommNodeSendCallback callback);

    // Round helpers.
    void ServerSleep(unsigned long ms);
    long HasAllPlayersBet();
    long HasPlayerBetInAllSlots(long slot);
    void SetThinking(long slot) { thinking[static_cast<size_t>(slot)] = 1; }
    void ClearThinking(long slot) { thinking[static_cast<size_t>(slot)] = 0; }
    long HasChangedState() const;
    long SendChangeClientState(long state);
    long SendChangeGameState(long state);

    // Idle time-out of a standalone table without players.
    void StartIdleTimeout(unsigned long ms);
    void RemoveIdleTimeout() { idleTimeOut = 0; }
    long IdleTimeoutLeft() const;
    long HaveIdleTimeout() const { return idleTimeOut != 0 ? 1 : 0; }
    void HandleIdleTimeout();

    void SetWaitForTransactionsDone(bool flag, unsigned long customer);

    // What the sessions and the table creator need.
    long SendGameTimer(long player, int on, unsigned long minutes) override;
    long SendRealityCheck(long player, unsigned long minutes, const xmoney& wagered, const xmoney& won) override;
    long SendSessionLimitExceeded(long player, unsigned long minutes) override;
    long SendGameDisabled(long player, unsigned long game) override;
    long SendBetLimitUpdate(long player, const xmoney& remainingLoss, const xmoney& remainingWager, bool locked,
                            const std::string& until, const std::string& by, const std::string& reason) override;
    CDBConnBase* GetDatabase() override;
    long GetTableId() override { return GetTable().tableId(); }

    // The packet store: what the table node sent this round.
    virtual long SendPacketCallback(CCommNode* node, char*& data, unsigned long& size, long& send);
    long StartPacketStore() { return packetStoreOn = 1; }
    long StopPacketStore() {
        packetStoreOn = 0;
        return 1;
    }
    void ErasePackets() { packetLog.Clear(); }
    void ErasePacketsForPlayer(long player, int publicToo, int privateToo) {
        packetLog.EraseForPlayer(player, publicToo != 0, privateToo != 0);
    }
    void ErasePacketsExceptForPlayer(long player, int publicToo, int privateToo) {
        packetLog.EraseExceptForPlayer(player, publicToo != 0, privateToo != 0);
    }

    // Storing a crashed player's round and restoring it for him.
    virtual long DoReconnect(unsigned long customer);
    void StoreServer();
    void RestoreServerPlayerConnections();
    void RestoreServer();
    long SaveReconnectLog(unsigned long customer);
    long LoadAndFilterReconnectLog();
    long SavePendingCashAndTableId(unsigned long customer);
    void DeleteRestore();

    // The var store; a game module writes its variables in StoreGameServer
    // and reads them in the same order in RestoreGameServer.
    long InitVarStore() { return varStore.Init() ? 1 : 0; }
    long ReallocateVarStore(unsigned long extra) { return varStore.Grow(extra) ? 1 : 0; }
    long LoadVarStore();
    long SaveVarStore(unsigned long customer);
    void SSAddLong(unsigned long value) { varStore.AddLong(value); }
    void SSAddDouble(double value) { varStore.AddDouble(value); }
    void SSAddString(const char* text) { varStore.AddString(text); }
    void SSAddMoney(const xmoney& value) { varStore.AddMoney(value); }
    unsigned long SSGetLong() { return varStore.GetLong(); }
    double SSGetDouble() { return varStore.GetDouble(); }
    char* SSGetString() { return varStore.GetString(); }
    xmoney SSGetMoney() { return varStore.GetMoney(); }
    // A long stored from a signed value.
    long SSGetSignedLong() { return static_cast<int32_t>(varStore.GetLong()); }

    // Tournament tables: the tournament's record, the players' rounds and
    // money, their pending round results and the standings.
    bool IsTournamentRunning() const;
    bool IsTournamentCancelled() const { return tournamentRecord.state == 4; }
    bool CheckTournamentEnd();
    void AllowEndTournamentRound() { allowEndTournamentRound = 1; }
    void DisableEndTournamentRound() { allowEndTournamentRound = 0; }
    bool CheckRoundsLeft(long player);
    bool SavePlayerResult(long seat, long player);
    void AddTournamentResult(long player, long seat, long number, xmoney first, xmoney second);
    virtual long DoSaveTournamentPlayerResults(long player);
    long DoGetTournamentInfo(long player, long& played, long& left, xmoney& money);
    void DoCheckMoneyLeft(long player);
    void RemovePlayersWithNoRoundsLeft();
    void RemovePlayersWithNoMoneyLeft();
    void DeallocateTournamentPlayers();
    virtual long SendTournamentInfo();
    virtual long SendUpdatedTournamentInfo();
    long SendUpdatedTournamentInfoNoCheck();
    virtual long EndTournamentRound();

    struct TournamentResult {
        long player;
        long seat;
        long number;
        xmoney second;
        xmoney first;
    };
    TournamentQT tournamentRecord;
    std::map<long, long> playerRoundsLeft, playerRoundsPlayed;
    std::map<long, xmoney> playerTournamentMoney;
    std::vector<TournamentResult> tournamentResults;
    long allowEndTournamentRound = 1;
    long checkTournamentMoney = 1;

    // ---- standalone server: the direct connections of the players ----
    // The listening server's accept callback; table is the table.
    static bool ServerCallback(CCommRemoteServerBase* server, void* table, long);
    // A connection's packet hooks; connection is its TableClientConnection.
    static bool SendPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& send, void* connection);
    static bool RecvPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& deliver, void* connection);
    // Trims a node packet's data in place to what user may see or send:
    // every "PrivatePlayerData" chunk that names another player goes. False
    // when the packet must not pass (raw, unreadable, nothing left).
    bool FilterPacket(SXPacketCNode* packet, unsigned long user);
    // Writes the packet (passwords masked) into the log queue.
    static long LogNodePacket(long queue, const char* prefix, SXPacketCNode* packet);
    // The watchdog of the direct connections, first in every poll. False
    // when the listening server failed or the last identified connection
    // went away; connections that never identified themselves do not count.
    virtual long TickComms();
    void DisconnectUser(unsigned long user);
    // Flushes the connections (at most 5000 ms), then closes them all.
    void DeleteAllComms();
    // The owner's answer to the pending join request.
    virtual long SendRequestAnswer(long user, long answer);
    // The port the table listens on; 0 when it does not.
    long GetListenPort() const;
    const std::list<std::unique_ptr<TableClientConnection>>& GetClients() const { return clients; }

    // The table whose node this is, or null.
    static CServerTableBase* TableOfNode(const CCommNode* node);

    CDBConn* db = nullptr;
    long mode = 0;
    long logQueue = 0;
    long serverState = SERVERTABLEIDLE;
    long gameState = 0;
    long prevServerState = 0;
    long prevGameState = 0;
    std::vector<long> thinking, picIndexes, slotsex;
    long betTimeOut = 0;
    long extraBetTime = 10;
    long halfTimeLimit = 0;
    long halfTimeDone = 0;
    long sleeping = 0;
    long maxTimeOuts = 1;
    long reservedTimeOut = 0;
    long reserveId = 0;
    std::unique_ptr<CServerCreateTable> tableCreator;
    long creatorConnected = 0;
    long createTimeOut = 120;
    long tableOwner = 0;
    long requestId = 0;
    long dying = 0;
    long dyingTime = 30;
    long sharedTable = 0;
    long ready = 1;
    long restorePhase = 0;
    long millionSpin = 0;
    long crashRelease = 0;
    long saveReconnect = 1;
    std::vector<c2dbUser> users;
    std::map<unsigned long, GameSessionBase*> sessions;
    long presentationWaitTimeOut = 20000;
    int gameInfo = 0;
    PacketLog packetLog;
    long packetStoreOn = 0;
    VarStore varStore;
    CPlayerHistoryLogger historyLogger;
    CPlayerHistoryServer historyServer;

protected:
    // The table's database; tests hand in a double.
    virtual CDBConn* CreateDatabase();

    // Join requests and their flood protection.
    long SendRequestToClient(unsigned long user, const std::string& name, const std::string& reason);
    long PollRequestQueue();
    int CheckForRequestFlooding(unsigned long user);
    void RemoveFromFloodList(unsigned long user);
    void ClearFloodList();
    void SetRequestId(long id) { requestId = id; }
    // Reads "games.cfg" of a standalone table: its "TableTokenKey" and
    // "ListenAddress".
    int ReadGlobalServerGameConfig();

    std::unique_ptr<CCommRemoteServer> remoteServer;
    std::list<std::unique_ptr<TableClientConnection>> clients;
    Tick pingTick{true};
    std::map<unsigned long, JoinRequestEntry> joinRequests;
    std::map<unsigned long, FloodEntry> floodList;
    unsigned long floodRequests = 3;
    unsigned long floodWindow = 60;  // seconds
    unsigned long floodBan = 300;    // seconds
    std::string tableTokenKey;      // the key's bytes
    std::string listenAddress;      // where the table listens; empty: every address

    // The steps of the poll that serve the clients.
    virtual long HandleTimeDiff();
    virtual long CheckForClientRequests();
    virtual long CheckForPlayerNodeMessage();
    virtual long CheckWantAlloc();
    long HandlePlayerHistoryRequests();
    long WriteUserToDb(long slot);
    long WaitForReconnectEnd();
    long SendPlayerSeats();
    void DeallocateOtherPlayers(unsigned long player);
    long SendTimeDiffAnswer(long player, long answer);
    long SendReconnectAnswer(long player, long answer);

    // Items of a player-node message in construction.
    long AddPlayerMoneyData(long slot);
    long AddIconData(long slot);
    long AddThinkBubbleData();
    long AddPlayerIdData();

    void SetClientPresentationWaitTimeOut(unsigned long seconds) { presentationWaitTimeOut = static_cast<long>(seconds) * 1000; }
    unsigned long GetClientPresentationWaitTimeOut() const { return static_cast<unsigned long>(presentationWaitTimeOut / 1000); }
    void SetTablePresentationStart();
    long IsTablePresentationDone();
    long CheckForPresentationDone();
    void ChangeClientPresentationState(long player, CPSTATE state);
    void ChangeClientPresentationStateBySlot(long slot, CPSTATE state);
    void AddUserToClientPresentationList(long player);
    void RemoveUserFromClientPresentationList(long slot);
    static const char* GetPresetationStateAsText(CPSTATE state);

    GameSessionBase* CreateGameSession(unsigned long customer);
    GameSessionBase* SessionOf(unsigned long customer);
    // The player's record at the table, or null.
    c2dbUser* GetUser(long player);
    // The player's record, read from the database when the table has none.
    c2dbUser* LoadUser(long player, const char* errorPrefix);
    void RemoveUser(long player);
    // Logs each queued database error after prefix.
    void LogDbErrors(const char* prefix);

    struct Presentation {
        CPSTATE state;
        long player;
    };
    std::vector<Presentation> presentationList;
    Tick presentationStart;
    Tick idleStart;
    long idleTimeOut = 0;
    char dbName[51] = {}, dbUser[51] = {}, dbPassword[51] = {}, dbDatabase[51] = {};
    DefaultGameValues defaultGameValues;
    std::vector<std::unique_ptr<CTimeDiffServer>> timeDiffServers;
    long gameSpecPlayer = 0;

private:
    long RunState();
    long StartRound();
    long CollectBets();
    long CountTimeOuts();
    long SendInfo();
    long SendOnTable(long (*add)(CNDRX&, long), long value);
    long OpenDatabase();
    // Removes this table's nodes from the send hook's map.
    void ForgetNodes();
    // One seat request of the private chunk label; -1 when there is none.
    long TakeSeatRequest(const char* label, long& player, long& slot);
    long LeaveSeat(long slot, long player);
    long LeaveTable(long player);
    long MarkTableJoined();
    long AllocateRequest(long player, long slot);
    long StartTimeDiff(long player);
    long Join(long player);
    long LeaveWhileOpening(long player, bool slotFound);
    long RestorePlayer(long player);
    long ReplayPacketLog(CCommNode& node);
    long RunRestorePhase();
    bool ReadTournamentRecord();
    void SetTournamentPlayerDone(long player);
    long PlayerSeats(long player) const;
    void FreePlayerSeats(long player, long reason);
    bool AskRoundsLeft(long player, long& left, long& played, bool commit, const xmoney& first, const xmoney& second);
    // Writes a raw record of customer; a written record is remembered while
    // a crash is stored, so that a failed store can take it back.
    long WriteRecord(unsigned long customer, const char* identifier, unsigned long key, const void* data,
                     unsigned long size, const char* errorPrefix);
    void DeleteRecord(unsigned long customer, const char* identifier, unsigned long key, const char* errorPrefix);
    bool storingCrash = false;
    std::vector<std::pair<std::string, unsigned long>> storedRecords;
    // The cash shown for a seated player; a player whose cash cannot be
    // read is crashed and shown with 0.
    xmoney ShownCash(long player, bool allSeats);
    long HandlePlayerRequest(CNDRX& in, const char* label, long player);
    long StartListening();
    // The identification and join requests of a raw packet's payload.
    void HandleRawPayload(TableClientConnection& client, const char* payload, unsigned long size);
    void Identify(TableClientConnection& client, CNDRX& message);
    void RequestToJoin(TableClientConnection& client, CNDRX& message);
    // The ids a received node packet names are those of its connection.
    bool ChecksClaimedIds(const TableClientConnection& client, SXPacketCNode* packet);
    // Sends a raw packet with payload on the connection.
    static bool SendRaw(TableClientConnection& client, const char* payload, unsigned long size);
    // Whether a connection has identified itself (connected ones only when asked).
    bool HasIdentifiedClient(bool connectedOnly) const;

};
