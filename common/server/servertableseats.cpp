// Taking, reserving and leaving seats at a server table, and the seat
// requests of the slot allocation node.
#include <cstring>
#include <memory>

#include "common/server/nodesend.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/session/gamesessionbase.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"

using namespace protocol;
using servertable::SendTo;

// ---- players' records ----

c2dbUser* CServerTableBase::GetUser(long player) {
    // The pointer refers to the entry inside users and is null when the player is not there. It
    // must not be used after RemoveUser has dropped that player.
    for (c2dbUser& user : users) {
        if (static_cast<long>(user.id) == player) return &user;
    }
    return nullptr;
}

// Reads a player's record once and then serves it from users. A failed read is logged and nothing
// is kept, so the next call asks the database again.
c2dbUser* CServerTableBase::LoadUser(long player, const char* errorPrefix) {
    if (c2dbUser* user = GetUser(player)) return user;
    c2dbUser read;
    long result = 0;
    if (!db || !db->GetUserInfo(static_cast<unsigned long>(player), &read, result, nullptr) || !result) {
        LogDbErrors(errorPrefix);
        return nullptr;
    }
    users.push_back(read);
    return &users.back();
}

// Returns right after the erase, because the iterator is no longer valid then. One match is
// enough: LoadUser adds a player only when he is not in the list yet.
void CServerTableBase::RemoveUser(long player) {
    for (auto it = users.begin(); it != users.end(); ++it) {
        if (static_cast<long>(it->id) == player) {
            users.erase(it);
            return;
        }
    }
}

// ---- seats ----

long CServerTableBase::CreatePlayer(long slot, long player) {
    // Sets up the player in a slot and returns 0 if he may not play. In a tournament that has
    // ended or is cancelled he is marked as done; otherwise he needs rounds left.
    if (IsPlayingTournament()) {
        if (!IsTournamentRunning() || IsTournamentCancelled()) {
            ServerTableLog().Info("No, tournament has ended or is cancelled. Table=%ld", GetTableId());
            SetTournamentPlayerDone(player);
            return 0;
        }
        ServerTableLog().Info("Check if player has rounds left to play tournament %ld", GetTournamentId());
        // The values kept for the player are dropped first, so CheckRoundsLeft does not work with
        // those of an earlier seating.
        playerTournamentMoney.erase(player);
        playerRoundsLeft.erase(player);
        playerRoundsPlayed.erase(player);
        if (!CheckRoundsLeft(player)) return 0;
    }
    AddUserToClientPresentationList(player);
    if (!CreateGamePlayer(slot, player)) return 0;
    // A player already being logged is not entered a second time, so taking another seat does not
    // add a new entry to the history.
    if (!historyLogger.IsLoggingPlayer(player) && !historyLogger.LogEnterGame(player, slot))
        return ServerTableLog().Error("CPlayerHistoryLogger::CServerTableBase::CreatePlayer LogEnterGame failed");
    return 1;
}

// Must be called while the seat still holds the player, because his id is read from the seat for
// the log and the history.
void CServerTableBase::DeletePlayer(long slot) {
    const CPlayerConnection* seat = playerConnections[slot];
    ServerTableLog().Info("Player left game, remove him from presentation list for User=%ld Table=%ld, slotIn=%ld",
                          seat->playerId, GetTableId(), slot);
    RemoveUserFromClientPresentationList(slot);
    // Leaving an additional seat is not an exit from the game, so only the main seat writes one.
    if (historyLogger.IsLogging() && !seat->additionalSeat) historyLogger.LogExitGame(seat->playerId, slot);
    DeleteGamePlayer(slot);
}

// Writes table id 0 as the player's reserved table. A failure is only logged and the result is 1
// either way, so a seat already given to him is not refused for it.
long CServerTableBase::RemoveReservedStatus(long player) {
    unsigned long none = 0;
    long result = 0;
    if (!db || !db->SetReservedTableId(static_cast<unsigned long>(player), none, result) || !result)
        LogDbErrors("CServerTableBase::RemoveReservedStatus: db call returned error:");
    return 1;
}

// The owner in memory changes first and stays changed even if the database write fails. With mode
// 0 or no db, memory is the only place where it is kept.
void CServerTableBase::SetTableOwner(long player) {
    tableOwner = player;
    ClearFloodList();
    if (!mode || !db) return;
    long result = 0;
    if (!db->SetTableOwner(static_cast<unsigned long>(GetTableId()), static_cast<unsigned long>(player), result) ||
        !result)
        LogDbErrors("CServerTableBase::SetTableOwner: db call returned error:");
}

// Gives the player the slot, records it and answers the slot allocation node. A refused request,
// with answer 0, skips the recording but is still answered, and the table data is sent again.
long CServerTableBase::SendAllocateSlot(long slot, long player) {
    if (slot < 0 || slot >= numConnections) return 0;
    long answer = AllocateSlot(slot, player);
    if (answer != 0) {
        // A seat the database cannot record is freed again, unanswered.
        const c2dbUser* user = LoadUser(player, "CServerTableBase::SendAllocateSlot: db call returned error:");
        if (!user) {
            DeallocateSlot(slot);
            // Returning 1 tells AllocateRequest that the request has been dealt with, so the freed
            // seat does not become an error of the table.
            return 1;
        }
        // An answer of 2 means there is a stored reservation to remove. The node is told 1, and
        // the check for 1 further down then treats both cases alike.
        if (answer == 2) {
            RemoveReservedStatus(player);
            answer = 1;
        }
        CPlayerConnection* seat = playerConnections[slot];
        seat->SetUserName(user->nickName);
        picIndexes[static_cast<size_t>(slot)] = user->picture;
        slotsex[static_cast<size_t>(slot)] = user->sex;
        // AllocateSlot has already seated the player, so this check includes him. If the owner has
        // no seat, the new player takes over; if the owner is seated, the table record is marked
        // instead. A table with owner 0 does neither.
        if (tableOwner && !IsPlayerSeated(tableOwner)) {
            SetTableOwner(player);
        } else if (tableOwner && mode && !MarkTableJoined()) {
            DeallocateSlot(slot);
            return 1;
        }
        if (!db->SetTableUser(static_cast<unsigned long>(GetTableId()), static_cast<unsigned long>(slot),
                              static_cast<unsigned long>(player))) {
            LogDbErrors("CServerTableBase::SendAllocateSlot: db call returned error:");
            DeallocateSlot(slot);
            return 1;
        }
        // A session belongs to the player and not to the seat, so a second seat uses the one he
        // has. If none can be created, the whole table is told to quit.
        if (!SessionOf(static_cast<unsigned long>(player)) && !CreateGameSession(static_cast<unsigned long>(player))) {
            ServerTableLog().Error("SendAllocateSlot: failed to create game session");
            SendQuitAllPlayers();
            return 1;
        }
    }
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) {
            return AddAllocateSlotAnswer(out, slot, player, answer, static_cast<unsigned long>(playMode()));
        }))
        return 0;
    // Only a seat that was really given is reset and starts thinking. For a refused player in a
    // tournament, a release is sent whose reason depends on the state of the tournament.
    if (answer == 1) {
        ResetSlotData(slot);
        SetThinking(slot);
    } else if (IsPlayingTournament()) {
        // A cancelled tournament does not run either: it is told first.
        if (IsTournamentCancelled()) SendDeallocateSlot(slot, player, 6);
        else if (!IsTournamentRunning()) SendDeallocateSlot(slot, player, 3);
    }
    if (!SendMoneyData(slot, 0))
        return ServerTableLog().Error("CServerTableBase::SendAllocateSlot: SendMoneyData failed");
    if (!SendThinkBubbles(0))
        return ServerTableLog().Error("CServerTableBase::SendAllocateSlot: SendThinkBubbles failed");
    if (!SendIconData(slot, 0))
        return ServerTableLog().Error("CServerTableBase::SendAllocateSlot: SendIconData failed");
    if (!SendSlotStatusData())
        return ServerTableLog().Error("CServerTableBase::SendAllocateSlot: SendSlotStatusData failed");
    return AddCustomDataCallback(slot);
}

long CServerTableBase::MarkTableJoined() {
    // The stored table record notes that a player joined the owner.
    const unsigned long id = static_cast<unsigned long>(GetTableId());
    // The whole record is read, one setting is changed and the record is written back, so the
    // other fields keep their stored values. If the read fails nothing is written.
    c2dbTable record;
    long result = 0;
    if (db && db->GetTableInfo(id, &record, result) && result) {
        record.settings[2] = 1;
        if (db->UpdateTableInfo(id, &record, result) && result) return 1;
    }
    LogDbErrors("CServerTableBase::SendAllocateSlot: db call returned error:");
    return 0;
}

// Reserves the slot and answers the node, also when the reservation was refused. A failure to
// store the reserved table is only logged; the reservation at the table stands.
long CServerTableBase::SendReserveSlot(long slot, long player) {
    if (slot < 0 || slot >= numConnections) return 0;
    const long answer = playerConnections[slot]->ReserveConnection(player);
    if (answer) {
        ReserveCallback(slot);
        unsigned long table = static_cast<unsigned long>(GetTableId());
        long result = 0;
        if (!db || !db->SetReservedTableId(static_cast<unsigned long>(player), table, result) || !result)
            LogDbErrors("CServerTableBase::SendReserveSlot: db call returned error:");
    }
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddReserveSlotAnswer(out, slot, player, answer); }))
        return 0;
    if (!SendMoneyData(slot, 0))
        return ServerTableLog().Error("CServerTableBase::SendReserveSlot: SendMoneyData failed");
    if (!SendThinkBubbles(0))
        return ServerTableLog().Error("CServerTableBase::SendReserveSlot: SendThinkBubbles failed");
    if (!SendIconData(slot, 0)) return ServerTableLog().Error("CServerTableBase::SendReserveSlot: SendIconData failed");
    return SendSlotStatusData();
}

// Frees one slot and everything that depends on it. The player is passed in because the seat is
// already emptied when his id is needed, so callers read it from the seat beforehand.
long CServerTableBase::SendDeallocateSlot(long slot, long player, long reason) {
    if (slot < 0 || slot >= numConnections) return 0;
    DeallocateSlot(slot);
    ResetSlotData(slot);
    // The table passes on only when the owner has left his last seat. Seats that are empty or only
    // reserved are skipped: if slot 0 is left, slot 1 is reserved and slot 2 is taken, the player
    // in slot 2 becomes the owner. If nobody qualifies, the owner stays as he was.
    if (player == tableOwner && !IsPlayerSeated(player)) {
        for (long s = 0; s < numConnections; ++s) {
            if (playerConnections[s]->playerId && !playerConnections[s]->reservedFor) {
                SetTableOwner(playerConnections[s]->playerId);
                break;
            }
        }
    }
    if (db && !db->SetTableUser(static_cast<unsigned long>(GetTableId()), static_cast<unsigned long>(slot), 0))
        LogDbErrors("CServerTableBase::SendDeallocateSlot: db call returned error:");
    // The session ends with the player's last seat; while he holds another one it must stay alive.
    // The map holds plain pointers, so the session is deleted here before its entry is erased,
    // even if finishing it failed.
    if (!IsPlayerSeated(player)) {
        auto it = sessions.find(static_cast<unsigned long>(player));
        if (it != sessions.end()) {
            ServerTableLog().Debug("SendDeallocateSlot: finishing game session for cust %lu", it->first);
            if (!it->second->Finish(false))
                ServerTableLog().Error("SendDeallocateSlot: game session could not be finished for cust %lu",
                                       it->first);
            delete it->second;
            sessions.erase(it);
        } else {
            ServerTableLog().Warning(
                "SendDeallocateSlot: found no game session for cust %lu (might have been "
                "finished by DoReconnect already()",
                static_cast<unsigned long>(player));
        }
    }
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddDeallocateSlot(out, slot, player, reason); })) return 0;
    return SendSlotStatusData();
}

long CServerTableBase::PlayerTimeOut(long slot, long reason) {
    // The id is copied before the call, because SendDeallocateSlot empties the seat and the error
    // text still needs it.
    const long player = playerConnections[slot]->playerId;
    if (SendDeallocateSlot(slot, player, reason)) return 1;
    return ServerTableLog().Error(
        "CServerTableBase::PlayerTimeOut: SendDeallocateSlot failed for player: %ld slot: %ld", player, slot);
}

long CServerTableBase::WriteUserToDb(long slot) {
    const CPlayerConnection* seat = playerConnections[slot];
    // An additional seat is recorded with player 0, so the database shows the player only at his
    // main seat.
    const unsigned long player = seat->additionalSeat ? 0 : static_cast<unsigned long>(seat->playerId);
    if (db && db->SetTableUser(static_cast<unsigned long>(GetTableId()), static_cast<unsigned long>(slot), player))
        return 1;
    LogDbErrors("CServerTableBase::WriteUserToDb: db call returned error:");
    // A seat that could not be recorded is freed again, so the table does not keep a player the
    // database does not know of.
    DeallocateSlot(slot);
    return 0;
}

long CServerTableBase::SendSlotStatusData() {
    std::vector<long> statuses;
    // One status is added for each slot in order, so the receiver can take the position in the
    // list as the slot number.
    for (long slot = 0; slot < numConnections; ++slot) statuses.push_back(playerConnections[slot]->SlotStatus());
    return SendTo(slotStatusNode, 0, [&](CNDRX& out) { return AddSlotStatus(out, statuses); });
}

long CServerTableBase::SendExitSignal(long player) {
    if (!SendTo(slotAllocNode, 0, [&](CNDRX& out) { return AddExit(out, player); })) return 0;
    // The player's cached record is dropped only after the exit was sent. If sending fails, it
    // stays in users.
    RemoveUser(player);
    return SendSlotStatusData();
}

long CServerTableBase::SendQuitAllPlayers() {
    return SendTo(tableNode, 0, [](CNDRX& out) { return AddQuit(out); });
}

// Releases the first seat found for the player and returns 1. It returns 0 if he has no seat here
// or if mode is 0, in which case nothing is touched.
long CServerTableBase::SynchronizeUser(unsigned long player) {
    ServerTableLog().Info("Attempting to synch User: %lu in table=%lu\n", player,
                          static_cast<unsigned long>(GetTableId()));
    if (!mode) return 0;
    for (long slot = 0; slot < numConnections; ++slot) {
        if (playerConnections[slot]->playerId == static_cast<long>(player)) {
            SendDeallocateSlot(slot, static_cast<long>(player), 7);
            return 1;
        }
    }
    return 0;
}

// ---- requests of the slot allocation node ----

long CServerTableBase::TakeSeatRequest(const char* label, long& player, long& slot) {
    // Returns 1 for a usable request, 0 if it names no slot, and -1 if the packet holds no request
    // with this label. FirstItem goes back to the start of the packet, so CheckWantAlloc can try
    // one label after another on it.
    CNDRX& in = slotAllocNode->recvNDRX;
    long extra = -1;
    if (!in.FirstItem() || !RecvEnterPrivatePlayerData(slotAllocNode, extra, player, label)) return -1;
    // Only a request of a real player for himself counts.
    if (extra != 0 || player < 1) {
        // An extra still at -1 means the player data was not entered, so there is nothing to exit
        // from. Once entered it must be exited on every path, or the next label would be searched
        // from inside it.
        if (extra != -1) RecvExitPrivatePlayerData(slotAllocNode);
        return -1;
    }
    const long found = ReadLongHere(in, kSlot, slot) ? 1 : 0;
    RecvExitPrivatePlayerData(slotAllocNode);
    return found;
}

long CServerTableBase::LeaveSeat(long slot, long player) {
    // The rejoin flag is cleared before the seat is freed, since this is a player leaving of his
    // own accord.
    historyLogger.SetPlayerMayRejoin(player, false);
    if (SendDeallocateSlot(slot, player, 0)) return 1;
    return ServerTableLog().Error(
        "CServerTableBase::CheckWantAlloc: SendDeallocateSlot failed for player: %ld slot: %ld", player, slot);
}

// Leaves all of the player's seats. LeaveAsCrash decides whether he is also handled as crashed,
// and then no exit signal is sent from here.
long CServerTableBase::LeaveTable(long player) {
    const bool crashed = LeaveAsCrash(player) != 0;
    if (crashed) {
        ServerTableLog().Info("CServerTableBase::CheckWantAlloc - Player isn't playing for User=%ld Table=%ld", player,
                              GetTableId());
        CrashUser(static_cast<unsigned long>(player));
    }
    // The seats are looked at only after CrashUser, so a seat that call has already freed no
    // longer matches. Seats with a status other than 1 are left alone.
    for (long s = 0; s < numConnections; ++s) {
        if (playerConnections[s]->playerId == player && playerConnections[s]->SlotStatus() == 1 &&
            !LeaveSeat(s, player))
            return 0;
    }
    if (!crashed && !SendExitSignal(player))
        return ServerTableLog().Error("CServerTableBase::CheckWantAlloc: SendExitSignal failed");
    return 1;
}

long CServerTableBase::AllocateRequest(long player, long slot) {
    // A slot of -1 asks for any seat and gets the lowest one with status 0. With statuses 1, 1, 0,
    // 0 that is slot 2.
    if (slot == -1) {
        for (long s = 0; s < numConnections; ++s) {
            if (playerConnections[s]->SlotStatus() == 0) {
                slot = s;
                break;
            }
        }
        if (slot == -1) return 1;  // the table is full
    }
    // The slot comes from a packet, so its range is checked before it is used as an index. A bad
    // one is logged and ignored with 1, and the table goes on.
    if (slot < 0 || slot >= numConnections) {
        ServerTableLog().Error(
            "CServerTableBase::CheckWantAlloc: SendAllocateSlot skipped for player (slotnumber is out bound): %ld "
            "slot: %ld",
            player, slot);
        return 1;
    }
    if (!SendAllocateSlot(slot, player))
        return ServerTableLog().Error(
            "CServerTableBase::CheckWantAlloc: SendAllocateSlot failed for player: %ld slot: %ld", player, slot);
    if (numConnections == 1) SendTournamentInfo();
    return 1;
}

// Handles at most one packet per call and returns 1 at once if none is waiting. The labels are
// tried in a fixed order and the first request found is the only one carried out.
long CServerTableBase::CheckWantAlloc() {
    if (!slotAllocNode->IsDataAvailable(false)) return 1;
    if (!slotAllocNode->RecvNDRXPacket())
        return ServerTableLog().Error("CServerTableBase::CheckWantAlloc: slotAllocNode RecvNDRXPacket failed");
    // The destructor frees the received packet on every way out of this method. It is set up only
    // after a successful receive, so a failed one is not freed.
    struct Release {
        CCommNode* node;
        ~Release() { node->RecvNDRXFree(); }
    } release{slotAllocNode};

    CNDRX& in = slotAllocNode->recvNDRX;
    long player = 0, slot = 0;
    if (HasItem(in, kRequestAnswer)) {
        long answer = 0;
        // Only the owner's answer to the request that is pending counts.
        if (ReadLong(in, kRequestAnswer, player, 0) && ReadLong(in, kRequestAnswer, answer, 1) && requestId != 0 &&
            player == requestId)
            SendRequestAnswer(player, answer);
        return 1;
    }
    long found = TakeSeatRequest(kAllocateSlot, player, slot);
    if (found == 0)
        return ServerTableLog().Error(
            "CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on ALLOCATESLOT");
    if (found == 1) return AllocateRequest(player, slot);

    found = TakeSeatRequest(kReserveSlot, player, slot);
    if (found == 0)
        return ServerTableLog().Error(
            "CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on RESERVESLOT");
    if (found == 1) {
        // A slot out of range or a failed reservation is not reported as an error of the table;
        // both end in 1.
        if (slot >= 0 && slot < numConnections) SendReserveSlot(slot, player);
        return 1;
    }

    found = TakeSeatRequest(kDeAllocateSlot, player, slot);
    if (found == 0)
        return ServerTableLog().Error(
            "CServerTableBase::CheckWantAlloc: slotAllocNode GetItem 'Slot' failed on DEALLOCATESLOT");
    // A player can free only a seat he holds himself, and a slot of -1 means he leaves the whole
    // table. A request that fits neither case falls through and is ignored.
    if (found == 1) {
        if (slot >= 0 && slot < numConnections && playerConnections[slot]->playerId == player)
            return LeaveSeat(slot, player);
        if (slot == -1) return LeaveTable(player);
    }
    return 1;
}
