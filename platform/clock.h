#pragma once
// Time source of the whole system. Every reading of the monotonic
// millisecond clock, of the wall clock and every sleep goes through the
// installed Clock, so tests install a ManualClock and never really wait.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/export.h"

namespace platform {

class PLATFORM_API Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a clock that never runs backwards (CLOCK_MONOTONIC).
    virtual uint64_t MonotonicMs() = 0;
    // Wall-clock time: seconds since 1970-01-01 UTC and the microseconds.
    virtual void WallTime(int64_t& seconds, int32_t& micros) = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// The clock in force; the real one unless a test installed another.
PLATFORM_API Clock& GetClock();
// Installs a clock (null restores the real one). The caller keeps
// ownership and must keep it alive while installed.
PLATFORM_API void SetClock(Clock* clock);

// A clock that only moves when told to. Sleep advances it by the time slept.
class PLATFORM_API ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t monotonicMs = 1000, int64_t wallSeconds = 1700000000)
        : mono_(monotonicMs), wallSec_(wallSeconds) {}
    uint64_t MonotonicMs() override { return mono_.load(); }
    void WallTime(int64_t& seconds, int32_t& micros) override;
    void Sleep(uint32_t ms) override { slept_.fetch_add(ms); Advance(ms); }

    // Moves both clocks forward (without counting it as sleep).
    void Advance(uint64_t ms);
    void SetMonotonic(uint64_t ms) { mono_.store(ms); }
    void SetWall(int64_t seconds, int32_t micros = 0);
    uint64_t TotalSlept() const { return slept_.load(); }

private:
    std::atomic<uint64_t> mono_;
    std::mutex wallLock_;
    int64_t wallSec_;
    int32_t wallMicros_ = 0;
    std::atomic<uint64_t> slept_{0};
};

// Scoped installation of a clock for the life of the object.
class PLATFORM_API ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// Monotonic milliseconds truncated to 32 bits (the system's tick count).
PLATFORM_API uint32_t TickCount();
// Sleeps on the installed clock.
PLATFORM_API void Sleep(uint32_t ms);
// Seconds since 1970-01-01 UTC on the installed clock.
PLATFORM_API int64_t UnixTime();

} // namespace platform
