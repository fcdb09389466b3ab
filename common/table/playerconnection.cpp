/*
 * Keeps the state of one seat as plain numbers, where 0 in playerId or reservedFor means nobody. A
 * reservation can lie on a free seat or on one its player already occupies; allocating uses it up,
 * and deallocating clears it together with the occupant. Nothing here locks.
 */
#include "common/table/playerconnection.h"

#include <cstring>

#include "common/table/tablelog.h"

CPlayerConnection::CPlayerConnection(long slot) : slot(slot), reservedAt(false) {}

long CPlayerConnection::AllocateConnection(long player) {
    // An occupied seat goes only to the player it is reserved for, a free one
    // to anybody but the players it is not reserved for.
    const bool refused = playerId != 0 ? reservedFor != player : reservedFor != 0 && reservedFor != player;
    if (refused) return TableLog().Error("CPlayerConnection::AllocateConnection: Seat reserved for another player");
    const bool wasReserved = reservedFor != 0;
    reservedFor = 0;
    // Logged before the assignments below, so the line shows the seat's previous values.
    TableLog().Info("AllocateConnection no %ld: %ld %ld %ld %ld\n", slot, inGame, betFlag, playerId, timeOuts);
    playerId = player;
    inGame = betFlag = timeOuts = additionalSeat = 0;
    return wasReserved ? 2 : 1;
}

long CPlayerConnection::ReserveConnection(long player, long) {
    if (playerId != 0 && playerId != player) {
        return TableLog().Error("CPlayerConnections::ReserveConnection: User hasn't got this seat");
    }
    if (reservedFor != 0) return TableLog().Error("CPlayerConnections::ReserveConnection: Seat was already reserved");
    inGame = betFlag = timeOuts = 0;
    reservedFor = player;
    reservedAt = Tick(true);
    return 1;
}

void CPlayerConnection::DeallocateConnection() {
    if (playerId != 0) {
        TableLog().Info("DeAllocateConnection no %ld: %ld %ld %ld %ld\n", slot, inGame, betFlag, playerId, timeOuts);
    }
    inGame = betFlag = playerId = timeOuts = additionalSeat = reservedFor = 0;
}

long CPlayerConnection::SlotStatus() const {
    // A reservation hides occupancy: a seat occupied by player 7 and reserved for 7 reports 7, not
    // 1.
    if (reservedFor != 0) return reservedFor;
    return playerId != 0 ? 1 : 0;
}

long CPlayerConnection::SetUserName(const char* name) {
    std::memset(userName, 0, sizeof userName);
    // At most 30 of the 32 zeroed bytes are filled, so the text stays terminated.
    if (name) std::strncpy(userName, name, 30);
    return 1;
}
