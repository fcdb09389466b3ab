// The installer's start-up to its first page drawn, in the installer's own
// order (window and common resources, business object, wizard, one frame),
// beside a program that only opens its 800 x 600 window through the same
// layer and draws one frame. Both run headless (the memory window backend)
// in a folder holding the demo kit; the frame's minimum time is not waited.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "setupwiz/business/installerbusiness.h"
#include "setupwiz/presentation/installerpresentation.h"
#include "setupwiz/startup/installer.h"
#include "tests/support/threadrecord.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own holding the demo kit with its media, the working
// folder while it lives.
class KitFolder {
public:
    KitFolder() : old_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "setupwiz-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        fs::copy(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand", dir_, options);
        fs::copy(CASINO_BRAND_MEDIA_DIR, dir_, options);
        fs::current_path(dir_);
    }
    ~KitFolder() {
        fs::current_path(old_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    KitFolder(const KitFolder&) = delete;
    KitFolder& operator=(const KitFolder&) = delete;

private:
    fs::path old_;
    fs::path dir_;
};

void Headless() {
    EnsureThreadRecord();
    platform::SetWindowBackend(platform::WindowBackend::Memory);
    platform::SetMemoryScreen(platform::MemoryScreen());
}

void BM_InstallerFirstPage(benchmark::State& state) {
    Headless();
    KitFolder kit;
    if (!glb->winCtrl) xCreateGlobals();
    for (auto _ : state) {
        if (!installer::Startup({})) {
            state.SkipWithError("the installer did not start");
            break;
        }
        SetMinimumFrameTime(0);
        auto business = std::make_unique<installer::InstallerBusiness>();
        auto wizard = std::make_unique<installer::InstallerPresentation>();
        if (!business->Init() || !wizard->Init()) {
            state.SkipWithError("the installer did not come up");
            break;
        }
        msgcoord::Coordinator::Instance().ProcessQueue();
        xHandler();  // the first page drawn
        state.PauseTiming();
        wizard.reset();
        business.reset();
        installer::ShutdownInstaller();
        msgcoord::Coordinator::Instance().ProcessQueue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstallerFirstPage)->Unit(benchmark::kMillisecond);

void BM_BareWindowFirstFrame(benchmark::State& state) {
    Headless();
    for (auto _ : state) {
        if (!InitClientGUI(800, 600)) {
            state.SkipWithError("no window");
            break;
        }
        SetMinimumFrameTime(0);
        xHandler();
        state.PauseTiming();
        xExit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
