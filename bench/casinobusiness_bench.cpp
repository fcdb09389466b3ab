// One tick of the lobby core with every singleton idle (no tasks, no
// connection, no request waiting, no download, no sound player, the
// stand-in browser), beside one bare frame of the application frame: the
// lobby core's tick should cost a small part of the frame it runs in.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "basekit/app/appframe.h"
#include "bench/headlessscreen.h"
#include "bench/tempfolder.h"
#include "lobbyrun/business/casinobusiness.h"

namespace {

void BM_CasinoBusinessTickIdle(benchmark::State& state) {
    bench::Folder folder("casinobusiness-bench");
    setenv("CASINO_BROWSER_BACKEND", "standin", 1);
    bench::HeadlessScreen screen;
    if (!screen.ok) state.SkipWithError("no headless screen");
    SetMinimumFrameTime(0);
    lobbyrun::CasinoBusiness business;
    for (auto _ : state) benchmark::DoNotOptimize(business.Tick());
    business.Exit();
    unsetenv("CASINO_BROWSER_BACKEND");
}
BENCHMARK(BM_CasinoBusinessTickIdle);

void BM_AppFrameBare(benchmark::State& state) {
    bench::HeadlessScreen screen;
    if (!screen.ok) state.SkipWithError("no headless screen");
    SetMinimumFrameTime(0);
    for (auto _ : state) benchmark::DoNotOptimize(xHandler());
}
BENCHMARK(BM_AppFrameBare);

} // namespace
