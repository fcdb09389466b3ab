#pragma once
// Unnamed synchronisation objects of one process with the semantics the
// system's code expects of its operating system: a counting semaphore with
// a maximum, and a mutex (owned per thread, recursive) paired with a
// manual-reset event so that a thread can wait for both at once.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/wait.h"
#include "platform/export.h"

namespace platform {

class PLATFORM_API Semaphore {
public:
    // initial <= maximum, maximum > 0 (checked by Create).
    Semaphore(uint32_t initial, uint32_t maximum) : count_(initial), max_(maximum) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one count, waiting up to timeoutMs for one to be there.
    WaitResult Wait(uint32_t timeoutMs);
    // Adds count; fails (EOVERFLOW) when that would pass the maximum, and
    // then changes nothing.
    bool Release(uint32_t count = 1);
    uint32_t Count();

private:
    std::mutex lock_;
    std::condition_variable cv_;
    uint32_t count_;
    uint32_t max_;
};

// A mutex and a manual-reset event. WaitMutexAndEvent takes the mutex only
// when the event is set at the same moment, so the two can never be seen
// out of step by a waiter.
class PLATFORM_API MutexWithEvent {
public:
    MutexWithEvent() = default;
    MutexWithEvent(const MutexWithEvent&) = delete;
    MutexWithEvent& operator=(const MutexWithEvent&) = delete;

    WaitResult WaitMutex(uint32_t timeoutMs);
    WaitResult WaitMutexAndEvent(uint32_t timeoutMs);
    // Fails (EPERM) when the calling thread does not own the mutex.
    bool ReleaseMutex();
    void SetEvent();
    void ResetEvent();
    bool IsEventSet();

private:
    bool Available() const { return depth_ == 0 || owner_ == std::this_thread::get_id(); }
    WaitResult Take(uint32_t timeoutMs, bool withEvent);

    std::mutex lock_;
    std::condition_variable cv_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
    bool event_ = false;
};

} // namespace platform
