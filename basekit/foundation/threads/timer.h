#pragma once
// Frame timers. An object derived from CTimer registers periods; once per
// frame xUpdateObjTimers calls its TimerHandler once for every whole period
// that has passed (or once, when registered to fire once). The lists belong
// to the registering thread and only that thread's frame fires them.
// Handlers may add and remove timers, their own included: additions wait
// in the pending list, removals only mark until the next clean-up.

#include "basekit/export.h"

class BASEKIT_API CTimer {
public:
    CTimer() = default;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;
    virtual void TimerHandler(unsigned long period, unsigned long index, bool last);
    virtual ~CTimer();

    long AddTimer(unsigned long period, bool fireOnce = false, bool exactTime = false);
    void RemoveTimer(unsigned long period);
    void RemoveAllTimers();
};

BASEKIT_API long xAddTimer(CTimer* owner, unsigned long period, bool fireOnce, bool exactTime);
BASEKIT_API void xRemoveTimer(CTimer* owner, unsigned long period);
BASEKIT_API void xRemoveTimerAll(CTimer* owner);
BASEKIT_API void xUpdateObjTimers();
BASEKIT_API void xRemoveNotActiveTimers();
BASEKIT_API void xAddPendingTimers();
BASEKIT_API void ValidateTimerList();
