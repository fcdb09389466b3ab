#pragma once
// An alarm that fires every period: a given number of times, or without
// end for a count of -1. It fires at most once per tick; periods missed in
// a long frame are skipped, and the firings stay on the grid of the start
// time. While paused it keeps counting down but skips its callback.
#include <cstdint>

#include "timer/alarmbase.h"
#include "timer/export.h"

namespace timer {

class TIMER_API RepeatableTimer : public AlarmBase {
public:
    // A period of 0 runs as 1 ms. A count of 0 or below other than -1
    // fires once.
    bool Start(unsigned long period, int count);
    void Pause() { paused_ = true; }
    void Resume() { paused_ = false; }
    bool is_paused() const { return paused_; }
    // Milliseconds given to the timer since Start.
    int32_t get_time_elapsed() const { return static_cast<int32_t>(elapsedTotal_); }

protected:
    bool AddTime(unsigned long elapsed) override;

private:
    uint32_t period_ = 0;
    int32_t count_ = 0;
    uint32_t elapsedTotal_ = 0;
    bool paused_ = false;
};

} // namespace timer
