#pragma once
// Millisecond time stamps that stay comparable across the wrap of the
// 32-bit counter (about every 49.7 days). Most code reads the process-wide
// latest tick, refreshed once per frame; a live tick reads the clock.
#include <cstdint>
#include <ostream>

#include "basekit/export.h"

class BASEKIT_API Tick {
public:
    explicit Tick(bool live);
    Tick();
    Tick(const Tick&) = default;
    Tick& operator=(const Tick&) = default;

    void Update();
    uint32_t GetValue() const { return value_; }
    bool IsLive() const { return live_; }
    // Milliseconds from this tick to the latest tick (0 when it lies ahead).
    uint32_t Elapsed() const;
    // True when more than ms milliseconds have elapsed.
    bool Timeout(uint32_t ms) const { return ms < Elapsed(); }

    Tick operator+(uint32_t ms) const { return Tick(value_ + ms, false); }
    Tick operator-(uint32_t ms) const { return Tick(value_ - ms, false); }
    Tick& operator+=(uint32_t ms) { value_ += ms; return *this; }
    Tick& operator-=(uint32_t ms) { value_ -= ms; return *this; }
    // Milliseconds from other to this tick.
    uint32_t operator-(const Tick& other) const { return Diff(other.value_, value_); }

    bool operator==(const Tick& o) const { return value_ == o.value_; }
    bool operator!=(const Tick& o) const { return value_ != o.value_; }
    bool operator<(const Tick& o) const { return Wrap(value_, o.value_) || value_ < o.value_; }
    bool operator>(const Tick& o) const { return Wrap(o.value_, value_) || value_ > o.value_; }
    bool operator<=(const Tick& o) const { return value_ == o.value_ || *this < o; }
    bool operator>=(const Tick& o) const { return value_ == o.value_ || *this > o; }

    static uint32_t Diff(const Tick& from, const Tick& to) { return Diff(from.value_, to.value_); }

    // The process-wide latest tick, as the main loop last refreshed it.
    static uint32_t LatestTick();

protected:
    Tick(uint32_t value, bool live) : value_(value), live_(live) {}

    static uint32_t Diff(uint32_t from, uint32_t to);
    // True when b is numerically smaller than a but lies after the wrap.
    static bool Wrap(uint32_t a, uint32_t b) { return b < a && a - b >= 0x80000000u; }
    static uint32_t CurrentTick();
    static void SetLatestTick(uint32_t value);

private:
    uint32_t value_;
    bool live_;
};

BASEKIT_API std::ostream& operator<<(std::ostream& os, const Tick& tick);
