#pragma once
// Mutexes that can be named and so shared between the processes of one
// user, with the semantics the system's code expects: a mutex is owned by
// one thread at a time, recursively (two waits need two releases), a
// release by another thread fails, and when the owning thread or its
// process ends without releasing it the next waiter gets it "abandoned".
//
// A named mutex exists while some process has it open, owned or not, and
// vanishes with its last user, also when users crashed. Names are the
// user's own (see NamedObjectFolder): other users can neither see nor
// block them. A child made by fork does not inherit the parent's open
// mutexes.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wait.h"
#include "platform/export.h"

namespace platform {

class PLATFORM_API Mutex {
public:
    // An unnamed mutex (null or empty name) or the named mutex, made when
    // nobody has it open. alreadyExisted tells which (always false for an
    // unnamed one). Null with the last error set on failure. Never owned
    // by the caller afterwards.
    static std::unique_ptr<Mutex> Create(const char* name, bool* alreadyExisted = nullptr);
    // The named mutex when some process has it open; else null with ENOENT.
    static std::unique_ptr<Mutex> Open(const char* name);
    // Closes this handle. A mutex that a thread of this process still owns
    // stays open until the process ends.
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // timeoutMs 0 tries once; kInfinite waits without limit.
    WaitResult Wait(uint32_t timeoutMs);
    // Fails (EPERM) when the calling thread does not own the mutex.
    bool Release();

    struct Entry;

private:
    explicit Mutex(Entry* entry) : entry_(entry) {}
    Entry* entry_;
};

// An auto-reset event that the processes of one user share by name, in the
// same namespace as the mutexes (the user's own, mode 0600). It is set or
// tested and reset, never waited for: the callers poll it once per frame.
class PLATFORM_API NamedEvent {
public:
    // Creates the event (not set) or attaches to it when some process has it
    // open. Null with the last error set on failure (empty name included).
    static std::unique_ptr<NamedEvent> Create(const char* name, bool* alreadyExisted = nullptr);
    // The event when some process has it open; else null with ENOENT.
    static std::unique_ptr<NamedEvent> Open(const char* name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void Set();
    // Whether it was set; it is not set afterwards (one test per setting).
    bool TestAndReset();

    struct State;

private:
    explicit NamedEvent(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform
