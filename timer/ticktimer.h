#pragma once
// An alarm that fires on every tick, the first included, until stopped.
#include "timer/alarmbase.h"

namespace timer {

class TickTimer : public AlarmBase {
public:
    bool Start() { return AddAlarm(); }

protected:
    bool AddTime(unsigned long) override {
        Fire();
        return true;
    }
};

} // namespace timer
