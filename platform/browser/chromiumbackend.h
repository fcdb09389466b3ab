#pragma once
// The production web backend: one headless Chromium per process
// ("chromium-headless-shell"), driven over its DevTools pipe. Each view is
// a page target on a flat session; its screencast frames are decoded into
// the view's pictures and acknowledged, input goes in as DevTools input
// events, document requests pause so that the client can allow or cancel
// them, and a refused certificate is looked at by a probe of the server.
// A Chromium that dies is noticed in the next pump: its views report a
// load error and the next CreateView starts a new one.
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/webbackend.h"
#include "platform/export.h"
#include "platform/file.h"

namespace platform {
namespace web {

// The program, found on PATH.
constexpr const char* kChromiumProgram = "chromium-headless-shell";
// The kind's name (CASINO_BROWSER_BACKEND=chromium).
constexpr const char* kChromiumKind = "chromium";

// Where the backend's lines go (the host sets its log); by default nowhere.
using WebLogSink = std::function<void(bool error, const std::string& line)>;
PLATFORM_API void SetWebLog(WebLogSink sink);

struct PLATFORM_API ChromiumOptions {
    std::string program = kChromiumProgram;
    // More arguments for the program (tests: trusted keys).
    std::vector<std::string> extraArguments;
    // How long a certificate probe may take.
    uint32_t probeTimeoutMs = 10000;
};

class PLATFORM_API ChromiumBackend : public Backend {
public:
    explicit ChromiumBackend(const ChromiumOptions& options = ChromiumOptions());
    ~ChromiumBackend() override;

    bool Start(std::string& error) override;
    void Shutdown() override;
    void Pump() override;
    std::unique_ptr<View> CreateView(ViewClient& client, const ViewOptions& options, const std::string& url) override;

    // Runs over a pipe of the caller's instead of a Chromium of its own
    // (fuzz targets, tests of the protocol): toEngine gets the commands,
    // fromEngine gives the answers and events.
    void StartOnPipe(File toEngine, File fromEngine);
    // The descriptor that becomes readable when the engine has something
    // for Pump (for a loop that waits for it); -1 when none runs.
    int Descriptor() const;
    // The Chromium's process handle (platform/process.h); 0 when none runs.
    unsigned long Process() const;

    struct Engine;

private:
    ChromiumOptions options_;
    std::shared_ptr<Engine> engine_;
};

// The kind for the registry: its probe names the program when it is not
// on PATH.
PLATFORM_API BackendKind ChromiumKind();

}  // namespace web
}  // namespace platform
