// Frame-time jitter of the application frame: 10,000 frames at a 20 ms
// minimum frame time, each with a few window messages and a timer. The
// frame's sleeps advance a virtual clock instead of waiting, while the
// frame's own work runs in real time, so the run takes the work's time only
// and the periods show how exactly the frame pads each frame to 20 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/foundation/process/xglobals.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace {

// Real elapsed time plus the time slept, which is only counted.
class VirtualSleepClock : public platform::Clock {
public:
    VirtualSleepClock() : start_(std::chrono::steady_clock::now()) {}
    uint64_t MonotonicMs() override { return 1000 + NowUs() / 1000; }
    void WallTime(int64_t& seconds, int32_t& micros) override {
        uint64_t us = NowUs();
        seconds = 1700000000 + static_cast<int64_t>(us / 1000000);
        micros = static_cast<int32_t>(us % 1000000);
    }
    void Sleep(uint32_t ms) override { sleptUs_ += static_cast<uint64_t>(ms) * 1000; }
    uint64_t NowUs() const {
        auto real = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
        return static_cast<uint64_t>(real.count()) + sleptUs_;
    }

private:
    std::chrono::steady_clock::time_point start_;
    uint64_t sleptUs_ = 0;
};

class Sink : public CWinMsg {
public:
    long WinMsgHandler(HWND, unsigned, WPARAM wParam, LPARAM) override {
        benchmark::DoNotOptimize(sum += wParam);
        return 0;
    }
    uint64_t sum = 0;
};

class Ticker : public CTimer {
public:
    void TimerHandler(unsigned long, unsigned long, bool) override { ++fired; }
    uint64_t fired = 0;
};

void BM_FrameJitter(benchmark::State& state) {
    constexpr int kFrames = 10000;
    constexpr double kMinimum = 20.0;
    VirtualSleepClock clock;
    platform::ScopedClock installed(clock);
    testenv::GlobalsScope globals;
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    SetApplicationName("FrameJitterBench");

    double sum = 0, sumSquares = 0, worst = 0;
    {
        if (xInit(0, nullptr, true) != 1) state.SkipWithError("no main window");
        SetMinimumFrameTime(20);
        Sink sink;
        RegisterWinMsg(&sink, platform::WM_USER);
        Ticker ticker;
        ticker.AddTimer(100);
        std::vector<double> periods;
        periods.reserve(kFrames);
        for (auto _ : state) {
            periods.clear();
            xHandler();
            uint64_t last = clock.NowUs();
            for (int i = 0; i < kFrames; ++i) {
                for (int m = 0; m < 5; ++m) platform::PostMessage(sglb->mainWindow, platform::WM_USER, m, 0);
                xHandler();
                uint64_t now = clock.NowUs();
                periods.push_back((now - last) / 1000.0);
                last = now;
            }
        }
        for (double p : periods) {
            sum += p;
            sumSquares += p * p;
            worst = std::max(worst, std::fabs(p - kMinimum));
        }
        xExit();
    }
    double mean = sum / kFrames;
    state.counters["frames"] = kFrames;
    state.counters["mean_ms"] = mean;
    state.counters["jitter_sd_ms"] = std::sqrt(std::max(0.0, sumSquares / kFrames - mean * mean));
    state.counters["worst_dev_ms"] = worst;

}
BENCHMARK(BM_FrameJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
