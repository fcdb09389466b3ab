#pragma once
// Our code and its peer measured in one benchmark, round by round in turn,
// so both see the same machine load. Reports the median wall-clock MB/s of
// each and "ratio" = ours / peer (above 1: we are faster), and "time_ratio"
// = our median time / the peer's (at or below 1: as fast).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

// The median of the values (the upper one of an even count); values is not
// empty.
inline double Median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// afterOurs runs after each round of ours, measured with neither (the end
// of a program that ours started, for instance).
template <typename Ours, typename AfterOurs, typename Peer>
void SideBySide(benchmark::State& state, size_t bytes, Ours&& ours, AfterOurs&& afterOurs, Peer&& peer) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ourSeconds;
    std::vector<double> peerSeconds;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        afterOurs();
        auto t2 = Clock::now();
        peer();
        auto t3 = Clock::now();
        ourSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        peerSeconds.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    if (ourSeconds.empty()) return;
    double oursMedian = Median(ourSeconds);
    double peerMedian = Median(peerSeconds);
    double megabytes = static_cast<double>(bytes) / 1e6;
    state.counters["ours_MB/s"] = megabytes / oursMedian;
    state.counters["peer_MB/s"] = megabytes / peerMedian;
    state.counters["ratio"] = peerMedian / oursMedian;
    state.counters["time_ratio"] = oursMedian / peerMedian;
}

template <typename Ours, typename Peer>
void SideBySide(benchmark::State& state, size_t bytes, Ours&& ours, Peer&& peer) {
    SideBySide(state, bytes, ours, [] {}, peer);
}

} // namespace bench
