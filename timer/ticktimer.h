#pragma once
// An alarm that fires on every tick, the first included, until stopped.
#include "timer/alarmbase.h"
#include "timer/export.h"

namespace timer {

class TIMER_API TickTimer : public AlarmBase {
public:
    bool Start() { return AddAlarm(); }

protected:
    bool AddTime(unsigned long) override {
        Fire();
        return true;
    }
};

} // namespace timer
