#pragma once
// One seat of a table: who sits there, who it is reserved for, and the
// seat's round flags.
#include "basekit/foundation/threads/tick.h"
#include "common/export.h"

class COMMON_API CPlayerConnection {
public:
    explicit CPlayerConnection(long slot);
    CPlayerConnection(const CPlayerConnection&) = default;
    CPlayerConnection& operator=(const CPlayerConnection&) = default;

    // Seats player: a free seat unless it is reserved for another player, or
    // an occupied seat reserved for exactly this player. 0 refused, 1 taken,
    // 2 taken from the player's own reservation (which is cleared).
    long AllocateConnection(long player);
    // Reserves the seat for player (who may sit on it himself); 0 when
    // another player sits there or it is reserved already.
    long ReserveConnection(long player, long unused = 0);
    // Frees the seat and its reservation; the nick name stays.
    void DeallocateConnection();
    // The reserving player's id; else 1 occupied, 0 free.
    long SlotStatus() const;
    // At most 30 characters are kept.
    long SetUserName(const char* name);

    long slot;
    long inGame = 0;
    long betFlag = 0;
    long timeOuts = 0;
    long additionalSeat = 0;
    long reservedFor = 0;
    Tick reservedAt;
    long playerId = 0;
    char userName[32] = {};
};
