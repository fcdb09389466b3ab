#pragma once
// Listeners of browser events: an abstract call taking one argument and
// giving a result, and its form that calls a member function of an object.

#include "basekit/export.h"

namespace browser {

template <typename R, typename A>
class BASEKIT_API ListenerBase {
public:
    virtual ~ListenerBase() = default;
    virtual R operator()(A argument) = 0;
    // True when the listener calls into this object.
    virtual bool IsBoundTo(const void* object) const = 0;
};

template <typename T, typename R, typename A>
class BASEKIT_API ClassListener : public ListenerBase<R, A> {
public:
    using Member = R (T::*)(A);
    ClassListener(T* object, Member member) : object_(object), member_(member) {}
    R operator()(A argument) override { return (object_->*member_)(argument); }
    bool IsBoundTo(const void* object) const override { return object == object_; }

private:
    T* object_;
    Member member_;
};

} // namespace browser
