#pragma once
// An alarm that fires once, a given number of milliseconds after Start.
#include "timer/alarmbase.h"
#include "timer/export.h"

namespace timer {

class TIMER_API SingleAlarm : public AlarmBase {
public:
    bool Start(unsigned long ms);
    // A running alarm only gets its time reset; a stopped one is started.
    bool Restart(unsigned long ms);

protected:
    bool AddTime(unsigned long elapsed) override;
};

} // namespace timer
