#pragma once
// Common part of the alarms: the owned callback, its label, the time left
// and the running flag. Alarms are members of their owners' objects; the
// scheduler only points at them.
#include <cstdint>
#include <string>

#include "timer/notify.h"
#include "timer/export.h"

namespace timer {

class Timer;

class TIMER_API AlarmBase {
public:
    AlarmBase() = default;
    // A copy takes every field but the callback, which has one owner.
    AlarmBase(const AlarmBase& other);
    AlarmBase& operator=(const AlarmBase& other);
    virtual ~AlarmBase();

    // Clears the running flag now; the alarm leaves the scheduler's list at
    // the start of the next tick.
    virtual bool Stop();
    virtual bool IsActive() { return active_; }
    // Runs the callback, if there is one.
    void Fire();

    // Installs the callback: object->function(), labelled with name (the
    // callback's qualified name). Replaces and deletes an earlier one.
    template <typename T>
    void SetNotify(T* object, void (T::*function)(), const std::string& name) {
        name_ = name;
        delete notify_;
        notify_ = new Notify<T>(object, function);
    }
    const std::string& GetName() const { return name_; }

protected:
    friend class Timer;
    // Gives the alarm the time passed since the previous tick; false takes it
    // out of the scheduler's list.
    virtual bool AddTime(unsigned long elapsed) = 0;
    // Sets the running flag and asks the scheduler to walk the alarm from
    // the next tick on.
    bool AddAlarm();

    NotifyBase* notify_ = nullptr;
    std::string name_;
    uint32_t remaining_ = 0;
    bool active_ = false;
};

} // namespace timer
