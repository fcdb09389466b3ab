#pragma once
// The waits between the lobby's attempts to reach the casino: the first
// soon, each next one twice as long up to kCapMs, and each drawn at random
// from the upper half of its step, so that the clients that lost the
// casino together (a casino down for a while has thousands) do not knock
// again all in step. Reset once the casino is back. Main thread only.
#include <cstdint>
#include <functional>

namespace host {

class RetrySchedule {
public:
    // A random 32-bit number.
    using Draw = std::function<uint32_t()>;

    // The first step, and the longest.
    static constexpr uint32_t kFirstMs = 2000;
    static constexpr uint32_t kCapMs = 60000;

    // Draws from the kernel's generator unless given a draw of its own.
    explicit RetrySchedule(Draw draw = nullptr);

    // The wait before the next attempt: at least half the current step and
    // at most all of it; the next step is twice as long, up to kCapMs.
    uint32_t Next();
    // The next wait is one of the first step again.
    void Reset() { step_ = kFirstMs; }

    // A number of the kernel's generator; a fixed one, logged, when it
    // gives none (that wait is not spread).
    static uint32_t RandomDraw();

private:
    Draw draw_;
    uint32_t step_ = kFirstMs;
};

}  // namespace host
