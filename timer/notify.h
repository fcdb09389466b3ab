#pragma once
// The callback object an alarm owns: a member function of its owner,
// called without arguments.

#include "timer/export.h"

namespace timer {

class TIMER_API NotifyBase {
public:
    virtual void Call() = 0;
    virtual ~NotifyBase() = default;
};

template <typename T>
class TIMER_API Notify : public NotifyBase {
public:
    using Function = void (T::*)();
    Notify(T* object, Function function) : object(object), function(function) {}
    void Call() override {
        if (function) (object->*function)();
    }

    T* object;
    Function function;
};

} // namespace timer
