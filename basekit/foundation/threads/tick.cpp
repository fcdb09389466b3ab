#include "basekit/foundation/threads/tick.h"

#include <atomic>

#include "platform/clock.h"

namespace {
std::atomic<uint32_t> g_latestTick{0};
}

Tick::Tick(bool live) : value_(0), live_(live) { Update(); }

Tick::Tick() : value_(0), live_(false) { Update(); }

void Tick::Update() {
    if (live_) SetLatestTick(CurrentTick());
    value_ = g_latestTick.load(std::memory_order_relaxed);
}

uint32_t Tick::Elapsed() const {
    if (live_) SetLatestTick(CurrentTick());
    return Diff(value_, g_latestTick.load(std::memory_order_relaxed));
}

uint32_t Tick::Diff(uint32_t from, uint32_t to) {
    if (to >= from) return to - from;
    if (from - to < 0x80000000u) return 0;  // slightly in the past
    return to - from;                        // the counter wrapped in between
}

// The monotonic clock cannot run backwards on this system, so the tick is
// the monotonic milliseconds truncated to 32 bits.
uint32_t Tick::CurrentTick() { return platform::TickCount(); }

void Tick::SetLatestTick(uint32_t value) { g_latestTick.store(value, std::memory_order_relaxed); }

uint32_t Tick::LatestTick() { return g_latestTick.load(std::memory_order_relaxed); }

std::ostream& operator<<(std::ostream& os, const Tick& tick) { return os << tick.GetValue(); }
