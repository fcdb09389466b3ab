/*
 * Implements a counting semaphore and a recursive mutex paired with an event, each guarding its
 * state with one internal lock and one condition variable. Waiters sleep until a condition on that
 * state holds and change it under the same lock; the releasing calls update the state, then wake
 * waiters.
 */
#include "platform/sync.h"

#include <cerrno>

#include "platform/error.h"

namespace platform {

WaitResult Semaphore::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(lock_);
    if (!WaitUntil(cv_, lock, timeoutMs, [this] { return count_ > 0; })) return WaitResult::kTimeout;
    --count_;
    return WaitResult::kAcquired;
}

bool Semaphore::Release(uint32_t count) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Since count_ stays within max_, the subtraction cannot wrap, whereas count_ + count
        // could. With max_ 5 and count_ 3, releasing 3 fails because only 2 fit.
        if (count == 0 || count > max_ - count_) {
            SetLastError(count == 0 ? EINVAL : EOVERFLOW);
            return false;
        }
        count_ += count;
    }
    if (count == 1) {
        cv_.notify_one();
    } else {
        cv_.notify_all();
    }
    return true;
}

uint32_t Semaphore::Count() {
    std::lock_guard<std::mutex> lock(lock_);
    return count_;
}

WaitResult MutexWithEvent::Take(uint32_t timeoutMs, bool withEvent) {
    std::unique_lock<std::mutex> lock(lock_);
    // The owner passes Available at once, so taking again only deepens depth_. The event is tested
    // but not cleared, and stays set until ResetEvent.
    bool ready = WaitUntil(cv_, lock, timeoutMs, [&] { return Available() && (!withEvent || event_); });
    if (!ready) return WaitResult::kTimeout;
    owner_ = std::this_thread::get_id();
    ++depth_;
    return WaitResult::kAcquired;
}

WaitResult MutexWithEvent::WaitMutex(uint32_t timeoutMs) { return Take(timeoutMs, false); }

WaitResult MutexWithEvent::WaitMutexAndEvent(uint32_t timeoutMs) { return Take(timeoutMs, true); }

bool MutexWithEvent::ReleaseMutex() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
            SetLastError(EPERM);
            return false;
        }
        // Inner releases keep the ownership, so there is nobody to wake yet.
        if (--depth_ > 0) return true;
        owner_ = std::thread::id();
    }
    // Waiters for the mutex alone and waiters for both may be queued
    // together, so each of them looks again.
    cv_.notify_all();
    return true;
}

void MutexWithEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        event_ = true;
    }
    cv_.notify_all();
}

void MutexWithEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(lock_);
    event_ = false;
}

bool MutexWithEvent::IsEventSet() {
    std::lock_guard<std::mutex> lock(lock_);
    return event_;
}

} // namespace platform
