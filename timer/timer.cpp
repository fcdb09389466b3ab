/*
 * Hands the elapsed time to the listed alarms, once per call of Tick. Starting and stopping only
 * append to requests_, and Tick works these into alarms_ before it walks the list. Forget alone
 * acts at once: it drops queued requests and nulls the entry, so the walk has to test each
 * pointer.
 */
#include "timer/timer.h"

#include <algorithm>

#include "timer/alarmbase.h"

namespace timer {

Timer& Timer::Instance() {
    static Timer* scheduler = new Timer();
    return *scheduler;
}

Timer::Timer() : lastTick_(false) {}

bool Timer::AddAlarm(AlarmBase* alarm) {
    if (!alarm) return false;
    requests_.emplace_back(alarm, true);
    return true;
}

bool Timer::RemoveAlarm(AlarmBase* alarm) {
    if (!alarm) return false;
    requests_.emplace_back(alarm, false);
    return true;
}

void Timer::Forget(AlarmBase* alarm) {
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [alarm](const std::pair<AlarmBase*, bool>& r) { return r.first == alarm; }),
                    requests_.end());
    std::replace(alarms_.begin(), alarms_.end(), alarm, static_cast<AlarmBase*>(nullptr));
}

void Timer::ApplyRequests() {
    alarms_.erase(std::remove(alarms_.begin(), alarms_.end(), nullptr), alarms_.end());
    // Applied in the order queued, so the last request wins: Stop, then Start, in one frame leaves
    // the alarm listed, now at the end.
    for (const auto& [alarm, add] : requests_) {
        auto at = std::find(alarms_.begin(), alarms_.end(), alarm);
        if (add) {
            if (at == alarms_.end()) alarms_.push_back(alarm);
        } else if (at != alarms_.end()) {
            alarms_.erase(at);
        }
    }
    requests_.clear();
}

bool Timer::Tick(const ::Tick& now) {
    // The first tick has no predecessor to measure from and counts as 0 ms.
    const unsigned long elapsed = firstTick_ ? 0 : ::Tick::Diff(lastTick_, now);
    firstTick_ = false;
    lastTick_ = now;
    ApplyRequests();
    // By index: a callback may destroy an alarm, which nulls its entry.
    for (size_t i = 0; i < alarms_.size();) {
        AlarmBase* alarm = alarms_[i];
        if (alarm && !alarm->AddTime(elapsed)) {
            // The callback may have nulled entries but never moves them.
            alarms_.erase(alarms_.begin() + static_cast<long>(i));
            continue;
        }
        ++i;
    }
    return true;
}

} // namespace timer
