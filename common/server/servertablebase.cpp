/*
 * Runs a game table as a state machine that its owner drives one poll at a time. Init prepares the
 * nodes, the database and the histories; after that ServerHandler serves connections, seats and
 * requests, and lets RunState do one step of the round once the table is awake, ready and joined
 * by its creator. The steps hand over through serverState and share one timer, so a step that
 * starts it replaces the deadline set before. A 0 from a step travels up to the owner and ends the
 * polling, while Exit does the freeing.
 */
#include "common/server/servertablebase.h"

#include <cstring>
#include <unordered_map>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/xglobals.h"
#include "common/server/servercreatetable.h"
#include "common/server/servertablelog.h"
#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "wirekit/comm/timediff.h"

using namespace protocol;

ZR_MODULE_LOG(ServerTableLog, "game.general.servertablebase")

namespace {

// Which table owns a table node: the send hook has no context of its own,
// and several tables may live in one process.
std::unordered_map<const CCommNode*, CServerTableBase*>& NodeTables() {
    static std::unordered_map<const CCommNode*, CServerTableBase*> tables;
    return tables;
}

// Finds the owner by node and leaves the decision to it. A node without an owner just sends: send
// is set to 1 and nothing is stored.
long TableNodeSendHook(CCommNode* node, char*& data, unsigned long& size, long& send) {
    CServerTableBase* table = CServerTableBase::TableOfNode(node);
    if (!table) {
        send = 1;
        return 1;
    }
    return table->SendPacketCallback(node, data, size, send);
}

// Keeps at most 50 characters, so a name of 60 loses its last 10. The memset supplies the
// terminator that strncpy leaves out at full length, and a null source gives an empty setting.
void CopySetting(char (&to)[51], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from) std::strncpy(to, from, 50);
}

} // namespace

CServerTableBase::CServerTableBase(bool serializeNodes) : CTableBase(APPMODE_SERVER, serializeNodes) {}

CServerTableBase::~CServerTableBase() {
    // Comes first so that the send hook can no longer find a table that is being destroyed. The
    // rest repeats part of Exit for a table that never ran it; after Exit the sessions are empty
    // and db is null.
    ForgetNodes();
    for (auto& [customer, session] : sessions) delete session;
    sessions.clear();
    delete db;
    db = nullptr;
}

void CServerTableBase::ForgetNodes() {
    auto& tables = NodeTables();
    for (auto it = tables.begin(); it != tables.end();) {
        // Matches on the table and not on the node, so it works without tableNode. The iterator
        // comes from erase because the erased one is no longer valid.
        it = it->second == this ? tables.erase(it) : std::next(it);
    }
}

CServerTableBase* CServerTableBase::TableOfNode(const CCommNode* node) {
    auto it = NodeTables().find(node);
    return it == NodeTables().end() ? nullptr : it->second;
}

void CServerTableBase::LogDbErrors(const char* prefix) {
    while (std::unique_ptr<c2dbError> error{db ? db->GetLastDBError() : nullptr}) {
        ServerTableLog().Error("%s%s", prefix, error->text.c_str());
    }
}

CDBConn* CServerTableBase::CreateDatabase() { return new CDBConn; }

CDBConnBase* CServerTableBase::GetDatabase() { return db; }

void CServerTableBase::SetDatabase(const char* name, const char* user, const char* password, const char* database) {
    CopySetting(dbName, name);
    CopySetting(dbUser, user);
    CopySetting(dbPassword, password);
    CopySetting(dbDatabase, database);
}

void CServerTableBase::SetPacketCallbackSend(CommNodeSendCallback callback) {
    // Does nothing before the node exists. Init installs its own hook, so a callback set on the
    // node earlier is replaced there.
    if (tableNode) tableNode->SetPacketCallbackSend(callback);
}

// ---- life cycle ----

long CServerTableBase::Init(long queue) {
    // The number drawn is thrown away; the call only proves that the random generator answers
    // before the table opens.
    int ok = 0;
    xRand(10, &ok);
    if (!ok) return ServerTableLog().Error("CServerTableBase::Init: No response from RNG.");
    logQueue = queue;
    // A log queue marks a standalone table: mode becomes 1, which makes the poll serve join and
    // history requests and keeps the table creator from deleting the table's record.
    if (logQueue != 0) {
        mode = 1;
        if (!ReadGlobalServerGameConfig())
            return ServerTableLog().Error(
                "CTableBase::InitTable Unable to read server global game config (games.cfg).");
        if (!StartListening()) return 0;
    }

    tableNode->SetUseSessionIndex(1);
    // The owner is entered before the hook is installed, since the hook would treat a packet of an
    // unknown node as nobody's and leave it out of the packet store.
    NodeTables()[tableNode] = this;
    tableNode->SetPacketCallbackSend(TableNodeSendHook);

    tableCreator = std::make_unique<CServerCreateTable>(this);
    tableCreator->Init(slotAllocNode);
    // Only registers the parser. It runs later, when RunState finds the table idle with reserveId
    // still set.
    tableCreator->SetParseFunction(&defaultGameValues, DefaultGameValues::ParseTableOptions);
    defaultGameValues.SetReader(GetGameName(), GetDefaultGameSettingsReader());

    const size_t seats = static_cast<size_t>(GetNumSlots());
    thinking.assign(seats, 0);
    picIndexes.assign(seats, 0);
    slotsex.assign(seats, 0);

    // Has to precede the reconnect log and both history objects, which work with the opened
    // database.
    if (!OpenDatabase()) return 0;
    if (restoreMode) {
        if (!LoadAndFilterReconnectLog())
            return ServerTableLog().Error("CServerTableBase::Init: Couldn't load and filter reconnect log");
        // Holds back the round: ServerHandler does not reach RunState while ready is 0.
        ready = 0;
    }
    if (!historyLogger.Init(db, GetTable(), GetNumSlots()))
        return ServerTableLog().Error("CServerTableBase::Init: Failed to init playerhistory.");
    if (!historyServer.Init(db, playerhistoryRequestNode))
        return ServerTableLog().Error("CServerTableBase::Init: Failed to init playerhistory server.");
    presentationList.assign(seats, Presentation{CPSTATE_NOCLIENT, -1});
    if (!ServerInit()) return ServerTableLog().Error("CServerTableBase::Init: ServerInit failed");
    // The creator's deadline, 120 * 1000 = 120000 ms by default. If it passes with reserveId set
    // and no creator connected, ServerHandler gives the table up.
    SetTimeoutTime(createTimeOut * 1000, -1);
    StartTimer();
    if (restoreMode) SetSaveReconnect(1);
    if (IsPlayingTournament()) {
        ServerTableLog().Info("CServerTableBase::Init: Retrieving info about tournament %ld", GetTournamentId());
        ReadTournamentRecord();
    }
    return 1;
}

// A failure part way leaves db set; Exit or the destructor deletes it.
long CServerTableBase::OpenDatabase() {
    db = CreateDatabase();
    if (!db) return ServerTableLog().Error("CServerTableBase::Init: No memory for db");
    if (!db->Init()) return ServerTableLog().Error("CServerTableBase::Init: Couldn't init db");
    if (!db->Connect(dbName, dbUser, dbPassword, GetGameName()))
        return ServerTableLog().Error("CServerTableBase::Init: Db couldn't connect (name: %s user: %s)", dbName,
                                      dbUser);
    if (!db->Use(dbDatabase)) return ServerTableLog().Error("CServerTableBase::Init: Db couldn't use %s.", dbDatabase);
    long result = 0;
    // The table itself is passed as the record to fill, so its own settings come from the database
    // here. Both the return value and result must be nonzero.
    if (!db->GetTableInfo(static_cast<unsigned long>(GetTableId()), this, result) || result == 0) {
        ServerTableLog().Error("GetTableInfo db call returned error:");
        LogDbErrors("GetTableInfo error: ");
        return 0;
    }
    std::string name;
    unsigned long first = 0;
    if (!db->GetGameInfo(static_cast<unsigned long>(GetTable().gameId()), name, first, gameInfo))
        return ServerTableLog().Error("CServerTableBase::Init: Db couldn't get GameInfo");
    return 1;
}

long CServerTableBase::Exit() {
    // Order matters here: the node is forgotten before anything its hook could reach is freed, and
    // the sessions and ServerExit get their turn while the database is still connected. The answer
    // of ServerExit is kept and returned only after the remaining cleanup, so a failure there does
    // not cut it short.
    joinRequests.clear();
    ClearFloodList();
    ForgetNodes();
    for (auto& [customer, session] : sessions) delete session;
    sessions.clear();
    historyLogger.Exit();
    if (tableCreator) tableCreator->Exit();
    tableCreator.reset();
    timeDiffServers.clear();
    ErasePackets();
    thinking.clear();
    picIndexes.clear();
    slotsex.clear();
    const long result = ServerExit();
    if (db) {
        db->Disconnect();
        db->Exit();
        delete db;
        db = nullptr;
    }
    users.clear();
    presentationList.clear();
    DeleteAllComms();
    return result;
}

long CServerTableBase::SetRestoreMode(long m) {
    // Switching on restarts the restore at phase 0; switching off releases a frozen timer, or
    // TimeLeft would keep answering the full time.
    CTableBase::SetRestoreMode(m);
    if (m)
        restorePhase = 0;
    else
        timerFrozen = 0;
    return 1;
}

long CServerTableBase::TimeLeft() {
    // A frozen timer reports its whole time-out and so never runs down. Sleeping and dying tables
    // are exempt, because both wait for the time to fall below 0.
    if (!sleeping && timerFrozen && !dying) return timeOut;
    const long left = CTableBase::TimeLeft();
    xSetXHandlerMaxWaitTime(left);
    return left;
}

// ---- the poll ----

long CServerTableBase::ServerHandler() {
    // Saved before any step of this poll can change the states, so that a change can be told by
    // comparison.
    prevServerState = serverState;
    prevGameState = gameState;
    // TickComms stands first in the condition so that it runs on each poll, whatever the flags
    // say. Its failure only starts a countdown, 30 seconds by default; shared tables and million
    // spins do not start one.
    if (!TickComms() && !sharedTable && !dying && !millionSpin) {
        dying = 1;
        SetTimeoutTime(dyingTime * 1000, -1);
        StartTimer();
    }
    if (dying) {
        if (millionSpin || !db) {
            // The table is gone once it was shut down; never poll on freed parts.
            if (db) Exit();
            return 0;
        }
        // A player's connection saves the table; a stranger's does not.
        const bool connected = HasIdentifiedClient(true);
        // An identified connection is looked at before the clock, so a player who returns in the
        // very poll where the time ran out still saves the table.
        if (!connected && TimeLeft() < 0) {
            ServerTableLog().Info(
                "CServerTableBase::ServerHandler: All comms are dead. Going down! (was waiting to die)");
            return 0;
        }
        if (connected) dying = 0;
    }
    if (!tableNode) {
        ExitTable();
        return ServerTableLog().Error("CServerTableBase::ServerHandler: TableNode is NULL! FATAL ERROR!");
    }
    for (long slot = 0; slot < numConnections; ++slot) {
        CPlayerConnection* seat = playerConnections[slot];
        // Frees a seat once its reservation has lasted reservedTimeOut: with 5000, a seat reserved
        // 4999 ms ago stays and one reserved 5000 ms ago goes.
        if (!seat->reservedFor || Tick::Diff(seat->reservedAt, Tick(true)) < static_cast<uint32_t>(reservedTimeOut))
            continue;
        // Copied first, since freeing the seat may change the field that RemoveReservedStatus
        // needs afterwards.
        const long reservedFor = seat->reservedFor;
        if (!SendDeallocateSlot(slot, seat->playerId, 0))
            ServerTableLog().Error(
                "CServerTableBase::ServerHandler: failed to deallocate reserved slot: %lu, (playerID: %ld)",
                static_cast<unsigned long>(slot), seat->playerId);
        RemoveReservedStatus(reservedFor);
    }
    if (mode) {
        PollRequestQueue();
        HandlePlayerHistoryRequests();
    }
    if (!HandleTimeDiff()) return ServerTableLog().Error("CServerTableBase::ServerHandler: HandleTimeDiff failed");
    if (!CheckForClientRequests())
        return ServerTableLog().Error("CServerTableBase::ServerHandler: CheckClientRequests failed");
    if (!millionSpin && !CheckForPlayerNodeMessage())
        return ServerTableLog().Error("CServerTableBase::ServerHandler: CheckForPracticeMessage failed");
    // Ordinary seat requests wait until the creator's opening is complete, which RunState signals
    // by setting reserveId to 0.
    if (reserveId == 0) {
        if (!CheckWantAlloc()) return ServerTableLog().Error("CServerTableBase::ServerHandler: CheckWantAlloc failed");
    } else if (!creatorConnected && TimeLeft() < 0) {
        SendExitSignal(reserveId);
        return ServerTableLog().Error(
            "CServerTableBase::ServerHandler: Going down since client timed out when creating table");
    }
    if (restoreMode && !RunRestorePhase()) return 0;
    if (sleeping) {
        // Waking only clears the flag; the state machine goes on with the next poll.
        if (ready && TimeLeft() < 0) sleeping = 0;
        return 1;
    }
    if (dying || !ready || !creatorConnected) return 1;
    return RunState();
}

long CServerTableBase::RunState() {
    // The usual path is idle, new round, bets, time-outs, table info, game. A presentation leads
    // back to the game. Each poll runs a single case, so waiting means returning 1 with the state
    // unchanged.
    switch (serverState) {
    case SERVERTABLEIDLE:
        // The creator's options are parsed before the first round. Clearing reserveId makes this
        // happen once and lets the next idle poll look for players.
        if (reserveId) {
            long done = 0;
            if (!tableCreator->Handler(done))
                return ServerTableLog().Error("CServerTableBase::ServerHandler: Error in tableCreator->Handler");
            if (done) reserveId = 0;
        } else if (HavePlayers()) {
            RemoveIdleTimeout();
            return BeginNewRound();
        } else {
            HandleIdleTimeout();
        }
        return 1;
    case SERVERTABLENEWROUND:
        // A million spin has no betting phase: it skips the round's opening and goes on with the
        // time-outs.
        if (millionSpin) return serverState = SERVERTABLETIMEOUTS, 1;
        return StartRound();
    case SERVERTABLECHECKBETS:
        if (millionSpin) return serverState = SERVERTABLETIMEOUTS, 1;
        return CollectBets();
    case SERVERTABLETIMEOUTS: return CountTimeOuts();
    case SERVERTABLESENDTABLEINFO:
        if (millionSpin) return serverState = SERVERTABLEGAME, 1;
        return SendInfo();
    case SERVERTABLEGAME:
        if (!GameHandler()) return ServerTableLog().Error("CServerTableBase::ServerHandler: GameHandler failed");
        return 1;
    case SERVERTABLEPRESENTATION:
        if (!millionSpin) {
            CheckForPresentationDone();
            // Stays in this state, poll after poll, until the clients are done.
            if (!IsTablePresentationDone()) return 1;
        }
        serverState = SERVERTABLEGAME;
        return 1;
    default:
        return ServerTableLog().Error(
            "CServerTableBase::ServerHandler: Default case reached. Server state is instable!");
    }
}

long CServerTableBase::StartRound() {
    // The store is emptied and switched on before the first message of the round, so that a late
    // joiner gets this round from its start and nothing older.
    ErasePackets();
    StartPacketStore();
    ++roundId;
    if (!SendChangeClientState(1))
        return ServerTableLog().Error("CServerTableBase::ServerHandler: SendChangeClientState CLIENTTABLEWAITNEWROUND");
    if (!tableNode->SendInit())
        return ServerTableLog().Error("CServerTableBase::ServerHandler: tableNode SendInit failed");
    // The tick goes out as the signed 32-bit value it is on the wire.
    const long serverTick = static_cast<int32_t>(Tick(true).GetValue());
    if (!AddNewRound(tableNode->sendNDRX, betTimeOut, serverTick, roundId))
        return ServerTableLog().Error("CServerTableBase::ServerHandler: tableNode NewItem 'Command' failed");
    if (tableNode->SendNDRXPacket(false) != 1)
        return ServerTableLog().Error("CServerTableBase::ServerHandler: tableNode SendNDRXPacket failed");
    SetTimeoutTime((betTimeOut + GetServerExtraBetTime()) * 1000, -1);
    // Measured as time left, so the extra time is added back. With betTimeOut 20 and 10 extra
    // seconds the timer starts at 30000 and the limit is 10000 + 10000 = 20000, reached after 10
    // seconds, half the betting time.
    halfTimeLimit = betTimeOut * 1000 / 2 + extraBetTime * 1000;
    halfTimeDone = 0;
    StartTimer();
    if (historyLogger.IsLogging()) {
        for (long slot = 0; slot < numConnections; ++slot) historyLogger.ClearBetClicks(slot);
    }
    if (!SendChangeClientState(2))
        return ServerTableLog().Error("CServerTableBase::ServerHandler: SendChangeClientState CLIENTTABLECHECKBETS");
    serverState = SERVERTABLECHECKBETS;
    if (!SendNewRoundData())
        return ServerTableLog().Error("CServerTableBase::ServerHandler: SendNewRoundData returned False");
    return 1;
}

long CServerTableBase::CollectBets() {
    // Takes at most one waiting packet per poll, and frees it after CheckForBets has read it.
    if (tableNode->IsDataAvailable(false)) {
        if (!tableNode->RecvNDRXPacket())
            return ServerTableLog().Error(
                "CServerTableBase::ServerHandler: CLIENTTABLEWAITNEWROUND tableNode RecvNDRXPacket failed!");
        ServerTableLog().Info("CServerTableBase::ServerHandler: Packet recvieved. Checking for bets table=%ld",
                              GetTableId());
        CheckForBets();
        tableNode->RecvNDRXFree();
    }
    const long left = TimeLeft();
    // Betting goes on while time is left and the final flags are incomplete; either one ending
    // closes it.
    if (left >= 0 && HasAllPlayersFinalFlag() != 1) {
        // Once per round, at half time, additional seats without a bet are given up. IsBetInSlot
        // answers 1 unless a game overrides it, so by default no seat is freed here.
        if (!halfTimeDone && left <= halfTimeLimit) {
            halfTimeDone = 1;
            for (long slot = 0; slot < numConnections; ++slot) {
                CPlayerConnection* seat = playerConnections[slot];
                if (!seat->playerId || !seat->additionalSeat || IsBetInSlot(slot)) continue;
                if (!SendDeallocateSlot(slot, seat->playerId, 0))
                    ServerTableLog().Error(
                        "CServerTableBase::ServerHandler: SendDeallocateSlot failed for player: %ld slot: %ld",
                        seat->playerId, slot);
            }
        }
        return 1;
    }
    for (long slot = 0; slot < numConnections; ++slot) RemoveBetFlagForInvalidPlayers(slot);
    serverState = SERVERTABLETIMEOUTS;
    return 1;
}

long CServerTableBase::CountTimeOuts() {
    for (long slot = 0; slot < numConnections; ++slot) {
        CPlayerConnection* seat = playerConnections[slot];
        if (!seat->playerId || !seat->inGame) continue;
        // A bet or a reservation wipes out earlier time-outs, so only rounds missed in a row add
        // up.
        if (HasPlayerBet(slot) || seat->reservedFor) {
            ServerTableLog().Info("Player Bet: %ld\n", seat->playerId);
            seat->timeOuts = 0;
            continue;
        }
        if (seat->additionalSeat) {
            SendDeallocateSlot(slot, seat->playerId, 0);
            continue;
        }
        // The player's main seat has no bet, so look for an additional seat of his that has one
        // and swap their roles. If seat 0 is the main one and the bet lies on seat 2, seat 2
        // becomes the main seat and seat 0 the additional one.
        long swapped = -1;
        for (long other = 0; other < numConnections; ++other) {
            CPlayerConnection* o = playerConnections[other];
            if (other == slot || o->playerId != seat->playerId || !o->additionalSeat || !HasPlayerBet(other)) continue;
            std::swap(seat->additionalSeat, o->additionalSeat);
            SendIconData(slot, 0);
            SendIconData(other, 0);
            WriteUserToDb(slot);
            WriteUserToDb(other);
            swapped = other;
            break;
        }
        ++seat->timeOuts;
        ServerTableLog().Info("Player Timeout: %ld, %ld\n", slot, seat->timeOuts);
        // Seat 0 of that example is visited again and now freed as an additional seat, so its
        // raised count does not decide about the player; seat 2 carries on with its own count.
        if (swapped >= 0) --slot;  // now an additional seat without a bet: look again
    }
    LogStartRound();
    serverState = SERVERTABLESENDTABLEINFO;
    return 1;
}

long CServerTableBase::SendInfo() {
    // The bubbles and the client state go out before the table info, and serverState moves on only
    // when all three succeeded. The tournament update comes last and its result is not checked.
    if (!SendThinkBubbles(0)) return ServerTableLog().Error("CServerTableBase::ServerHandler: SendThinkBubbles failed");
    if (!SendChangeClientState(3))
        return ServerTableLog().Error(
            "CServerTableBase::ServerHandler: SendChangeClientState CLIENTTABLERECVTABLEINFO");
    if (!SendTableInfo()) return ServerTableLog().Error("CServerTableBase::ServerHandler: SendTableInfo failed");
    serverState = SERVERTABLEGAME;
    SendUpdatedTournamentInfo();
    return 1;
}

long CServerTableBase::BeginNewRound() {
    tableNode->NewSessionIndex();
    // Without players the table returns to idle with an empty packet store, and none of the
    // round's preparations run.
    if (!HavePlayers()) {
        ServerTableLog().Info("Going inactive...for Table=%ld\n", GetTableId());
        ErasePackets();
        serverState = SERVERTABLEIDLE;
        return 1;
    }
    serverState = SERVERTABLENEWROUND;
    if (!millionSpin) {
        for (long slot = 0; slot < numConnections; ++slot) {
            CPlayerConnection* seat = playerConnections[slot];
            thinking[static_cast<size_t>(slot)] = seat->playerId ? 1 : 0;
            // Removes players who missed maxTimeOuts rounds, one by default. Reserved seats are
            // spared.
            if (!seat->playerId || !seat->inGame || seat->reservedFor || seat->timeOuts < maxTimeOuts) continue;
            historyLogger.SetPlayerMayRejoin(seat->playerId, true);
            SendGameTimer(seat->playerId, 0, 0);
            PlayerTimeOut(slot, 0);
        }
        // Sent after the removals, so that clients see the seats as the new round finds them.
        SendMoneyData(-1, 0);
        SendThinkBubbles(0);
        SendTournamentInfo();
    }
    // Flags of the last round must be gone before OnNewRound and the sessions begin, or an old bet
    // would count for the new round.
    ZeroPlayerBetFlags();
    OnNewRound();
    for (auto& [customer, session] : sessions) session->NewRound();
    int ok = 0;
    xRand(10, &ok);
    // The generator is tested again for each round. If it fails, all users are crashed, but the
    // answer is still 1, so the owner keeps polling the table.
    if (!ok) {
        ServerTableLog().Error("CServerTableBase::BeginNewRound: No response from RNG.");
        CrashAllUsers();
    }
    return 1;
}
