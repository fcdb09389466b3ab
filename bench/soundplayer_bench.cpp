// The sound player's Play by name among 2,000 defined sounds, beside the
// sample container's Play by id, in one run: each round starts a sound and
// stops it again (the offline mixer, so no device is needed), the names
// taken in turn across the whole define file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/device/samplecontainer.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "lobbykit/sound/soundplayer.h"
#include "platform/sound/ailtest.h"
#include "tests/support/soundfixtures.h"
#include "tests/support/threadrecord.h"

namespace {

constexpr int kSounds = 2000;

void BM_PlayByNameBesideById(benchmark::State& state) {
    bench::Folder folder("soundplayer-bench");
    testenv::GlobalsScope globals;
    platform::ail_test::SetOffline(true);
    std::ofstream("tick.wav", std::ios::binary) << testenv::SilentWave();
    std::string defines = "{ = SoundDefines\n";
    std::vector<std::string> names;
    for (int i = 0; i < kSounds; ++i) {
        names.push_back("GUI_SOUND_" + std::to_string(i));
        defines += " " + names.back() + " = tick.wav\n";
    }
    std::ofstream("sounds.xrs") << defines << "}\n";
    {
        common::SoundPlayer player;
        CSampleContainer container(110);
        if (!player.Init() || !player.LoadDefineFile("sounds.xrs")) {
            state.SkipWithError("the define file did not load");
            return;
        }
        player.Enable(true);
        for (unsigned long id = 0; id < kSounds; ++id) container.Load(id, "tick.wav", nullptr);

        using Clock = std::chrono::steady_clock;
        std::vector<double> byName, byId;
        size_t next = 0;
        for (auto _ : state) {
            const size_t i = next;
            next = (next + 997) % kSounds;  // across the whole file
            const auto t0 = Clock::now();
            player.Play(names[i], true, false, false);
            player.Stop(names[i]);
            const auto t1 = Clock::now();
            container.Play(static_cast<unsigned long>(i), 0, 0);
            container.Stop(static_cast<unsigned long>(i));
            const auto t2 = Clock::now();
            byName.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
            byId.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        }
        if (!byName.empty()) {
            const double name = bench::Median(byName), id = bench::Median(byId);
            state.counters["by_name_ns"] = name;
            state.counters["by_id_ns"] = id;
            state.counters["ratio"] = id / name;  // above 1: by name is faster
        }
        player.Exit();
    }
    platform::ail_test::SetOffline(false);
}
BENCHMARK(BM_PlayByNameBesideById);

}  // namespace
