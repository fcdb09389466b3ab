/*
 * Reads time and sleeps through one replaceable clock. The free functions at the end ask GetClock
 * on each call, which gives the installed clock or else a real one built on the system's clocks. A
 * manual clock keeps its monotonic time in an atomic and its wall time under a mutex, so threads
 * may read it while another advances it.
 */
#include "platform/clock.h"

#include <cerrno>
#include <sys/time.h>
#include <time.h>

namespace platform {
namespace {

class RealClock final : public Clock {
public:
    uint64_t MonotonicMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
    void WallTime(int64_t& seconds, int32_t& micros) override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        seconds = ts.tv_sec;
        micros = static_cast<int32_t>(ts.tv_nsec / 1000);
    }
    void Sleep(uint32_t ms) override {
        if (ms == 0) {
            sched_yield();
            return;
        }
        // Split because nanosleep wants less than a second in the nanosecond part: 1500 ms becomes
        // 1 s and 500000000 ns.
        timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        // An interrupted nanosleep writes the time left into req, so the next round sleeps only
        // the rest.
        while (nanosleep(&req, &req) != 0 && errno == EINTR) {
        }
    }
};

RealClock& Real() {
    static RealClock clock;
    return clock;
}

std::atomic<Clock*> g_installed{nullptr};

} // namespace

// The acquire pairs with the release in SetClock: a thread that sees the pointer also sees the
// clock fully built.
Clock& GetClock() {
    Clock* c = g_installed.load(std::memory_order_acquire);
    return c ? *c : Real();
}

void SetClock(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

void ManualClock::WallTime(int64_t& seconds, int32_t& micros) {
    std::lock_guard<std::mutex> lock(wallLock_);
    seconds = wallSec_;
    micros = wallMicros_;
}

void ManualClock::Advance(uint64_t ms) {
    mono_.fetch_add(ms);
    std::lock_guard<std::mutex> lock(wallLock_);
    // Carries full seconds out of the microseconds: from 999500, 1 ms more makes 1000500, so one
    // second is added and 500 stays. This relies on wallMicros_ being below 1000000, which callers
    // of SetWall must respect.
    int64_t total = static_cast<int64_t>(wallMicros_) + static_cast<int64_t>(ms % 1000) * 1000;
    wallSec_ += static_cast<int64_t>(ms / 1000) + total / 1000000;
    wallMicros_ = static_cast<int32_t>(total % 1000000);
}

void ManualClock::SetWall(int64_t seconds, int32_t micros) {
    std::lock_guard<std::mutex> lock(wallLock_);
    wallSec_ = seconds;
    wallMicros_ = micros;
}

// Wraps to 0 after 2^32 ms, about 49.7 days, so measure spans by unsigned subtraction and not by
// comparing two counts.
uint32_t TickCount() { return static_cast<uint32_t>(GetClock().MonotonicMs()); }

void Sleep(uint32_t ms) { GetClock().Sleep(ms); }

int64_t UnixTime() {
    int64_t s = 0;
    int32_t us = 0;
    GetClock().WallTime(s, us);
    return s;
}

} // namespace platform
