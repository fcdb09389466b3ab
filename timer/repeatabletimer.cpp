#include "timer/repeatabletimer.h"

namespace timer {

bool RepeatableTimer::Start(unsigned long period, int count) {
    elapsedTotal_ = 0;
    paused_ = false;
    if (!AddAlarm()) return false;
    // With a period of 0 the re-arm below could never end.
    period_ = period == 0 ? 1 : static_cast<uint32_t>(period);
    remaining_ = period_;
    count_ = count;
    return true;
}

bool RepeatableTimer::AddTime(unsigned long elapsed) {
    const uint32_t step = static_cast<uint32_t>(elapsed);
    elapsedTotal_ += step;
    if (remaining_ > step) {
        remaining_ -= step;
        return true;
    }
    if (!paused_) Fire();
    if (count_ != -1) {
        --count_;
        if (count_ <= 0) {
            active_ = false;
            return false;
        }
    }
    // Skip the periods that this tick has passed; a Start from the callback
    // may have set a new period of its own.
    const uint32_t period = period_ == 0 ? 1 : period_;
    if (remaining_ <= step) remaining_ += ((step - remaining_) / period + 1) * period;
    remaining_ -= step;
    return true;
}

} // namespace timer
