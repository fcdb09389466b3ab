#pragma once
// The server table base of slot machines.
#include "common/export.h"
#include "common/server/servertablebase.h"

class COMMON_API CSlotServerBase : public CServerTableBase {
public:
    CSlotServerBase() : CServerTableBase(true) {}

protected:
    // A spin is over: the customer's game session, if he has one at this
    // table, starts its next round.
    void HandleSpinFinished(long customerId);
};
