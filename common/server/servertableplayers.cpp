// The round helpers, bets, presentations, game sessions and money of a
// server table.
#include <cstring>
#include <functional>
#include <memory>

#include "common/server/nodesend.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"

using namespace protocol;
using servertable::SendTo;

// ---- seats ----

long CServerTableBase::HavePlayers() {
    // Reserved seats count here as well, unlike in IsPlayerSeated.
    for (long slot = 0; slot < numConnections; ++slot) {
        if (playerConnections[slot]->playerId) return 1;
    }
    return 0;
}

// A seat that is only reserved for the player does not count. Id 0 would match an empty seat, so
// callers rule it out first, as PollRequestQueue does for the owner.
long CServerTableBase::IsPlayerSeated(long player) {
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        if (seat->playerId == player && !seat->reservedFor) return 1;
    }
    return 0;
}

long CServerTableBase::HasPlayerBet(long slot) { return playerConnections[slot]->betFlag; }

// Keeps thinking as the opposite of the bet flag: a player who has bet no longer thinks. The slot
// is not checked and must be in range.
void CServerTableBase::SetBetFlag(long slot, long flag) {
    playerConnections[slot]->betFlag = flag;
    thinking[static_cast<size_t>(slot)] = flag ? 0 : 1;
    SendThinkBubbles(0);
}

// Empty seats, reserved seats and players not in the game are skipped. If nobody is left to count
// the answer is 0, so an empty table does not pass for one where all have bet.
long CServerTableBase::HasAllPlayersBet() {
    long counted = 0;
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        if (!seat->playerId || seat->reservedFor || !seat->inGame) continue;
        if (!HasPlayerBet(slot)) return 0;
        ++counted;
    }
    return counted ? 1 : 0;
}

// Covers every seat of the player who sits at the slot, including the slot itself. If he holds
// slots 1 and 3 and has bet only on 1, the result is 0 for either. The slot should be taken, as an
// empty one would be compared with all empty seats.
long CServerTableBase::HasPlayerBetInAllSlots(long slot) {
    const long player = playerConnections[slot]->playerId;
    for (long s = 0; s < numConnections; ++s) {
        if (playerConnections[s]->playerId == player && !HasPlayerBet(s)) return 0;
    }
    return 1;
}

long CServerTableBase::HasChangedState() const {
    return serverState != prevServerState || gameState != prevGameState ? 1 : 0;
}

// Does not block: it marks the table as sleeping, sets the time and starts the timer, then
// returns.
void CServerTableBase::ServerSleep(unsigned long ms) {
    sleeping = 1;
    SetTimeoutTime(static_cast<long>(ms), -1);
    StartTimer();
}

long CServerTableBase::SendChangeClientState(long state) {
    return SendTo(tableNode, 0, [&](CNDRX& out) { return AddClientState(out, state); });
}

long CServerTableBase::SendChangeGameState(long state) {
    // Stored before sending, so the table is in the new state even if the packet fails.
    gameState = state;
    return SendTo(tableNode, 0, [&](CNDRX& out) { return AddGameState(out, state); });
}

// Works by seat, so a player with bets on two slots has the start logged twice in his session.
// Players without a session are passed over.
void CServerTableBase::LogStartRound() {
    for (long slot = 0; slot < numConnections; ++slot) {
        const CPlayerConnection* seat = playerConnections[slot];
        if (!seat->playerId || !HasPlayerBet(slot)) continue;
        if (GameSessionBase* session = SessionOf(static_cast<unsigned long>(seat->playerId))) session->LogStartRound();
    }
}

// ---- idle time-out ----

void CServerTableBase::StartIdleTimeout(unsigned long ms) {
    idleTimeOut = static_cast<long>(ms);
    idleStart = Tick(true);
}

long CServerTableBase::IdleTimeoutLeft() const {
    // Goes negative once the time has run out: 600000 ms set and 605000 ms passed gives -5000.
    // Callers therefore test for zero or less.
    return idleTimeOut - static_cast<long>(Tick::Diff(idleStart, Tick(true)));
}

// Must be called regularly, since the countdown moves only by being looked at. The first call that
// finds the table empty starts ten minutes, and a player at any seat cancels them. When they run
// out, quit is sent and the countdown removed, so a table that stays empty begins a new one.
void CServerTableBase::HandleIdleTimeout() {
    if (!mode) return;
    if (HavePlayers()) {
        RemoveIdleTimeout();
        return;
    }
    if (!HaveIdleTimeout()) StartIdleTimeout(600000);
    if (IdleTimeoutLeft() <= 0) {
        SendQuitAllPlayers();
        RemoveIdleTimeout();
    }
}

// ---- presentations ----

const char* CServerTableBase::GetPresetationStateAsText(CPSTATE state) {
    switch (state) {
    case CPSTATE_IDLE: return "CPSTATE_IDLE";
    case CPSTATE_RUNNING: return "CPSTATE_RUNNING";
    case CPSTATE_NOCLIENT: return "CPSTATE_NOCLIENT";
    }
    return "INVALID STATE";
}

// Marks every slot the player holds. The loop is bounded by the list as well as by the seats,
// because the list may be shorter or empty.
void CServerTableBase::AddUserToClientPresentationList(long player) {
    for (long slot = 0; slot < numConnections && static_cast<size_t>(slot) < presentationList.size(); ++slot) {
        if (playerConnections[slot]->playerId != player) continue;
        presentationList[static_cast<size_t>(slot)] = {CPSTATE_IDLE, player};
        ServerTableLog().Debug("Player(id:%ld) joined game set slot:%ld State to CPSTATE_IDLE\n", player, slot);
    }
}

void CServerTableBase::RemoveUserFromClientPresentationList(long slot) {
    // Player -1 marks a free entry, which ChangeClientPresentationStateBySlot leaves alone.
    if (slot >= 0 && static_cast<size_t>(slot) < presentationList.size())
        presentationList[static_cast<size_t>(slot)] = {CPSTATE_NOCLIENT, -1};
}

// Sets every entry that has a client to running and notes the time, from which
// IsTablePresentationDone measures its wait. Entries go back to idle through
// CheckForPresentationDone or when the wait is over.
void CServerTableBase::SetTablePresentationStart() {
    for (size_t slot = 0; slot < presentationList.size(); ++slot) {
        Presentation& p = presentationList[slot];
        if (p.state == CPSTATE_NOCLIENT) {
            ServerTableLog().Debug("slot:%ld, Has no player. (is in  CPSTATE_NOCLIENT state)", static_cast<long>(slot));
            continue;
        }
        ServerTableLog().Debug("slot:%ld, Have player, Presetationstate in %s, set state to CPSTATE_RUNNING",
                               static_cast<long>(slot), GetPresetationStateAsText(p.state));
        p.state = CPSTATE_RUNNING;
    }
    presentationStart = Tick(true);
    serverState = SERVERTABLEPRESENTATION;
}

// Takes at most one packet from the table node per call. One that is not a complete
// PresentationDone is read and dropped. Only a failed receive gives 0.
long CServerTableBase::CheckForPresentationDone() {
    if (!tableNode->IsDataAvailable(false)) return 1;
    if (!tableNode->RecvNDRXPacket()) return 0;
    long player = 0;
    if (HasItem(tableNode->recvNDRX, "PresentationDone") && ReadLong(tableNode->recvNDRX, "UserID", player)) {
        ServerTableLog().Debug("PresentationDone received from PlayerID:%ld\n", player);
        ChangeClientPresentationState(player, CPSTATE_IDLE);
    }
    tableNode->RecvNDRXFree();
    return 1;
}

// Gives 0 while the wait time lasts and some entry is still running. After that, the entries still
// running are forced to idle and the table counts as done, so a silent client cannot hold it up.
// An empty list is done at once.
long CServerTableBase::IsTablePresentationDone() {
    if (presentationList.empty()) return 1;
    if (Tick::Diff(presentationStart, Tick(true)) <= static_cast<uint32_t>(presentationWaitTimeOut)) {
        for (const Presentation& p : presentationList) {
            if (p.state == CPSTATE_RUNNING) return 0;
        }
        return 1;
    }
    for (Presentation& p : presentationList) {
        if (p.state != CPSTATE_RUNNING) continue;
        p.state = CPSTATE_IDLE;
        ServerTableLog().Info("PlayerID:%ld timed out (%lu sec) setting state to CPSTATE_IDLE by force", p.player,
                              static_cast<unsigned long>(presentationWaitTimeOut / 1000));
        // Called per entry, so twice for a player who timed out on two slots.
        ClientPresentationTimedOut();
    }
    return 1;
}

void CServerTableBase::ChangeClientPresentationState(long player, CPSTATE state) {
    for (size_t slot = 0; slot < presentationList.size(); ++slot) {
        if (presentationList[slot].player == player) {
            ChangeClientPresentationStateBySlot(static_cast<long>(slot), state);
            // The first entry found is enough, because the call by slot changes all entries of the
            // same player.
            return;
        }
    }
    ServerTableLog().Warning("Tried to change state on player not connected! UserID:%ld", player);
}

void CServerTableBase::ChangeClientPresentationStateBySlot(long slot, CPSTATE state) {
    if (slot < 0 || static_cast<size_t>(slot) >= presentationList.size()) return;
    const long player = presentationList[static_cast<size_t>(slot)].player;
    // Free entries share the id -1, so without this test a change to one of them would spread to
    // all the others.
    if (player == -1 || player == -2) return;
    for (size_t s = 0; s < presentationList.size(); ++s) {
        Presentation& p = presentationList[s];
        if (p.player != player) continue;
        ServerTableLog().Debug("Switch state from %s to %s for PlayerID:%ld (at slot:%ld)\n",
                               GetPresetationStateAsText(p.state), GetPresetationStateAsText(state), player,
                               static_cast<long>(s));
        p.state = state;
        // The id goes with the client, so a later change for this player finds no entry and is
        // just logged as a warning. The loop compares with the copy in player and still reaches
        // his other slots.
        if (state == CPSTATE_NOCLIENT) p.player = -1;
    }
}

// ---- game sessions and money ----

GameSessionBase* CServerTableBase::SessionOf(unsigned long customer) {
    // Uses find rather than the index operator, which would add a null session for an unknown
    // customer.
    auto it = sessions.find(customer);
    return it == sessions.end() ? nullptr : it->second;
}

// A session enters the table only if it initialises and the customer has none yet. Otherwise it is
// finished with false and destroyed on return, and a session already there stays as it is. Callers
// must expect null.
GameSessionBase* CServerTableBase::CreateGameSession(unsigned long customer) {
    ServerTableLog().Debug("creating game session for cust %lu", customer);
    ServerTableLog().Debug("game session type: for fun");
    auto session = std::make_unique<ForFunGameSession>(
        db, this, customer, static_cast<unsigned long>(GetTable().gameId()), static_cast<unsigned long>(GetTableId()));
    if (!session->Init()) {
        session->Finish(false);
        ServerTableLog().Error("game session failed to init for cust %lu", customer);
        return nullptr;
    }
    if (sessions.count(customer)) {
        session->Finish(false);
        ServerTableLog().Error("game session already exists for cust %lu", customer);
        return nullptr;
    }
    // release passes ownership to the plain pointer in sessions, so the session outlives this
    // method.
    return sessions[customer] = session.release();
}

void CServerTableBase::SetWaitForTransactionsDone(bool flag, unsigned long customer) {
    for (auto& [id, session] : sessions) {
        // Customer 0 stands for all sessions.
        if (customer == 0 || id == customer) session->SetWaitForTransactionsDone(flag);
    }
}

// Takes one amount and adds another in a single call to the customer's session. done is cleared
// first, so it reads 0 when there is no session, and otherwise equals the result.
long CServerTableBase::db_DecIncUserCash(unsigned long customer, const xmoney& dec, long decType, const xmoney& inc,
                                         long incType, long& done) {
    done = 0;
    GameSessionBase* session = SessionOf(customer);
    if (!session) return ServerTableLog().Error("db_DecIncUserCash: no game session for user %lu", customer);
    done = session->DecIncUserCash(dec, decType, inc, incType) ? 1 : 0;
    return done;
}

long CServerTableBase::db_DecUserCash(unsigned long customer, const xmoney& amount, long type, long& done,
                                      unsigned long) {
    // A plain decrease is the combined call with nothing to add: 5 becomes minus 5 and plus 0.
    return db_DecIncUserCash(customer, amount, type, xmoney(0), 0, done);
}

long CServerTableBase::db_IncUserCash(unsigned long customer, const xmoney& amount, long type, long& done,
                                      unsigned long) {
    return db_DecIncUserCash(customer, xmoney(0), 0, amount, type, done);
}

// Reads the balance from the database, not from the session. Practice is tested before tournament,
// so it wins if both apply.
long CServerTableBase::db_GetUserCash(unsigned long customer, xmoney& cash, long& done) {
    done = 0;
    if (!db) return 0;
    if (IsPlayingForPractice()) return db->GetUserForPracticeCash(customer, cash, done);
    if (IsPlayingTournament()) {
        ServerTableLog().Info("CServerTableBase::db_GetUserCash: TournamentId %ld", GetTournamentId());
        return db->TournamentGetUserCash(customer, cash, done, GetTournamentId());
    }
    return db->GetUserCash(customer, cash, done);
}

long CServerTableBase::db_JPIncrease(unsigned long customer, unsigned long a, unsigned long b, const xmoney& amount,
                                     int counts) {
    GameSessionBase* session = SessionOf(customer);
    if (!session) return ServerTableLog().Error("db_JPIncrease: no game session for user %lu", customer);
    return session->JPIncrease(a, b, amount, counts != 0) ? 1 : 0;
}

long CServerTableBase::db_JPDecrease(unsigned long customer, unsigned long a, unsigned long b, const xmoney& amount,
                                     xmoney& won) {
    GameSessionBase* session = SessionOf(customer);
    if (!session) return ServerTableLog().Error("db_JPDecrease: no game session for user %lu", customer);
    return session->JPDecrease(a, b, amount, won) ? 1 : 0;
}

long CServerTableBase::db_JPGetAmount(unsigned long jackpot, xmoney& amount) {
    if (!db) return 0;
    // Practice and tournament tables share the practice jackpot. There the call must succeed and
    // also report a result of 1.
    if (IsPlayingForPractice() || IsPlayingTournament()) {
        long result = 0;
        return db->JPPracticeGetAmount(jackpot, amount, result) && result == 1 ? 1 : 0;
    }
    return db->JPGetAmount(jackpot, amount);
}
