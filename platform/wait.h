#pragma once
// What a wait on one of the layer's objects (mutexes, semaphores, events,
// threads) ends with. Timeouts are milliseconds of real time; kInfinite
// waits without limit.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/export.h"

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult {
    kAcquired,   // the object was signalled or is now owned
    kAbandoned,  // a mutex whose owner ended without releasing it: now owned
    kTimeout,
    kFailed,     // the last error tells why
};

// Waits on a condition variable until pred holds or the timeout ends;
// true when pred holds.
template <class Pred>
PLATFORM_API bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
               Pred pred) {
    if (timeoutMs == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

} // namespace platform
