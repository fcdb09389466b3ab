#pragma once
// What a game session needs of its server table: the messages of the
// player services that tell one player about his session. The server table
// implements them; a session without a table is inert.
#include <string>

#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

class COMMON_API GameSessionTable {
public:
    virtual ~GameSessionTable() = default;
    // Each answers 1 when the message went out.
    virtual long SendGameTimer(long player, int on, unsigned long minutes) = 0;
    virtual long SendRealityCheck(long player, unsigned long minutes, const xmoney& wagered, const xmoney& won) = 0;
    virtual long SendSessionLimitExceeded(long player, unsigned long minutes) = 0;
    virtual long SendGameDisabled(long player, unsigned long game) = 0;
    virtual long SendBetLimitUpdate(long player, const xmoney& remainingLoss, const xmoney& remainingWager,
                                    bool locked, const std::string& until, const std::string& by,
                                    const std::string& reason) = 0;
};
