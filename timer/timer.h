#pragma once
// The process-wide alarm scheduler. The owner of the main loop passes it a
// fresh tick once per frame; each running alarm then receives the time
// passed since the previous tick, and every callback runs inside Tick.
// Starts and stops only queue requests, applied at the start of the next
// tick, so a walk never sees the list change under it.
#include <utility>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "timer/export.h"

namespace timer {

class AlarmBase;

class TIMER_API Timer {
public:
    // The scheduler, made on first use. It is never destroyed: alarms of
    // objects that outlive static destruction still reach it.
    static Timer& Instance();

    Timer();
    Timer(const Timer&) = default;
    Timer& operator=(const Timer&) = default;
    virtual ~Timer() = default;

    bool Tick(const ::Tick& now);

private:
    friend class AlarmBase;
    bool AddAlarm(AlarmBase* alarm);
    bool RemoveAlarm(AlarmBase* alarm);
    // Drops every trace of a dying alarm: its queued requests, and its list
    // entry (nulled, so that a walk in progress passes over it).
    void Forget(AlarmBase* alarm);
    void ApplyRequests();

    std::vector<AlarmBase*> alarms_;
    std::vector<std::pair<AlarmBase*, bool>> requests_;
    bool firstTick_ = true;
    ::Tick lastTick_;
};

} // namespace timer
