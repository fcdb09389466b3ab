// The task manager's pass over 200 running tasks, beside a plain loop of the
// same virtual calls; and a full load of the client configuration (the demo
// brand kit's main file and English copy, every setting read and published),
// beside the bare NDRX import of the same two files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/formats/ndrx.h"
#include "bench/tempfolder.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/tasks/taskmanager.h"
#include "tests/lobbykit/configpeer.h"

namespace {

class CountingTask : public common::Task {
public:
    CountingTask() : Task("CountingTask") {}
    UpdateCode Update(float elapsed) override {
        seconds_ += elapsed;
        ++updates_;
        return CONTINUE;
    }
    long updates_ = 0;
    float seconds_ = 0;
};

void BM_TaskManagerUpdate(benchmark::State& state) {
    common::TaskManager manager;
    std::vector<CountingTask*> tasks;
    for (long i = 0; i < state.range(0); ++i) {
        tasks.push_back(new CountingTask);
        manager.AddTask(SmartPointer<common::Task>(tasks.back()));
    }
    manager.Update();  // they join
    for (auto _ : state) manager.Update();
    if (tasks.front()->updates_ != static_cast<long>(state.iterations())) state.SkipWithError("a pass was lost");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TaskManagerUpdate)->Arg(200);

void BM_PlainTaskLoop(benchmark::State& state) {
    std::vector<SmartPointer<common::Task>> tasks;
    for (long i = 0; i < state.range(0); ++i) tasks.emplace_back(new CountingTask);
    for (auto _ : state) {
        for (const SmartPointer<common::Task>& task : tasks) benchmark::DoNotOptimize(task->Update(0.016f));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTaskLoop)->Arg(200);

// The demo brand kit in a folder of its own, English chosen.
class BrandKit {
public:
    BrandKit() : folder_("lobbykit-bench") {
        std::filesystem::copy(std::filesystem::path(CASINO_SOURCE_DIR) / "demo" / "brand", ".",
                              std::filesystem::copy_options::recursive);
        LanguageHandler::Instance().SetCurrentLanguage("en");
    }
    ~BrandKit() { LanguageHandler::Instance().SetCurrentLanguage(""); }

private:
    bench::Folder folder_;
};

void BM_ConfigurationLoad(benchmark::State& state) {
    BrandKit kit;
    for (auto _ : state) {
        auto config = common::ConfigMainXrsTestPeer::Make();
        if (!config->Load()) state.SkipWithError("no configuration");
        benchmark::DoNotOptimize(config->GetStartupPracticeMoney());
    }
}
BENCHMARK(BM_ConfigurationLoad);

void BM_ConfigurationNdrxImport(benchmark::State& state) {
    BrandKit kit;
    for (auto _ : state) {
        CNDRX main;
        CNDRX language;
        if (!main.Load("xrs/config_common_main.xrs") ||
            !language.Load("language/_en/xrs/config_language_main.xrs")) {
            state.SkipWithError("no configuration");
        }
    }
}
BENCHMARK(BM_ConfigurationNdrxImport);

} // namespace
