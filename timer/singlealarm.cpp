#include "timer/singlealarm.h"

namespace timer {

bool SingleAlarm::Start(unsigned long ms) {
    if (!AddAlarm()) return false;
    remaining_ = static_cast<uint32_t>(ms);
    return true;
}

bool SingleAlarm::Restart(unsigned long ms) {
    if (!active_) return Start(ms);
    remaining_ = static_cast<uint32_t>(ms);
    return true;
}

bool SingleAlarm::AddTime(unsigned long elapsed) {
    if (remaining_ > elapsed) {
        remaining_ -= static_cast<uint32_t>(elapsed);
        return true;
    }
    remaining_ = 0;
    Fire();
    // A callback that re-armed the alarm keeps it in the list.
    if (remaining_ == 0) active_ = false;
    return active_;
}

} // namespace timer
