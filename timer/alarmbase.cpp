#include "timer/alarmbase.h"

#include "timer/timer.h"

namespace timer {

AlarmBase::AlarmBase(const AlarmBase& other)
    : name_(other.name_), remaining_(other.remaining_), active_(other.active_) {}

AlarmBase& AlarmBase::operator=(const AlarmBase& other) {
    if (this == &other) return *this;
    delete notify_;
    notify_ = nullptr;
    name_ = other.name_;
    remaining_ = other.remaining_;
    active_ = other.active_;
    return *this;
}

AlarmBase::~AlarmBase() {
    Stop();
    // The scheduler must never reach a destroyed alarm, not even in a walk
    // that is running now.
    Timer::Instance().Forget(this);
    delete notify_;
}

bool AlarmBase::Stop() {
    active_ = false;
    return Timer::Instance().RemoveAlarm(this);
}

void AlarmBase::Fire() {
    if (notify_) notify_->Call();
}

bool AlarmBase::AddAlarm() {
    active_ = true;
    return Timer::Instance().AddAlarm(this);
}

} // namespace timer
