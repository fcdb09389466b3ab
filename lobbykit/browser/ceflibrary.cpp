/*
 * Chooses how the client shows web pages and keeps that choice running. init installs a factory
 * for the controls' handlers, the first control made through it starts the backend, and from then
 * on DoWork pumps it. Two flags carry the state: initialised_ says that a backend was chosen,
 * started_ that it runs, and each is set only on success, so a failure can be tried again. The
 * external web window is separate and uses neither.
 */
#include "lobbykit/browser/ceflibrary.h"

#include <algorithm>
#include <cerrno>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/browser/standinbrowser.h"
#include "lobbykit/browser/browserhandler.h"
#include "lobbykit/browser/errorpages.h"
#include "lobbykit/config/configmainxrs.h"
#include "platform/browser/chromiumbackend.h"
#include "platform/browser/externalwindow.h"
#include "platform/cmdline.h"
#include "platform/error.h"
#include "platform/window.h"

namespace browser {
namespace {

ZR_MODULE_LOG(Logger, "browser.ceflibrary")

using platform::web::BackendKind;

// Where the external window goes: over the main window's rectangle
// (docked), or centred on it at the configured size, kept on the work area.
platform::web::WindowPlace PlaceOf(const RECT& main, bool docked) {
    platform::web::WindowPlace place;
    if (docked) {
        // A main window from (100, 100) to (900, 700) gives position (95, 114) and size 810 by
        // 578.
        place.x = main.left - 5;
        place.y = main.top + 14;
        place.width = (main.right - main.left) + 10;
        place.height = (main.bottom - main.top) - 22;
        return place;
    }
    RECT work{0, 0, 0, 0};
    platform::GetWorkArea(&work);
    const int64_t surfWidth = common::ConfigMainXrs::Instance().SurfWindowWidth();
    const int64_t surfHeight = common::ConfigMainXrs::Instance().SurfWindowHeight();
    // Only the size is limited to the work area here; the centring below still uses the configured
    // size.
    const int64_t width = std::min<int64_t>(int64_t(work.right) - work.left, surfWidth);
    const int64_t height = std::min<int64_t>(int64_t(work.bottom) - work.top, surfHeight);
    // A main window 1000 wide at 200 and a configured width of 800 give 200 - (800 - 1000) / 2 =
    // 300.
    int64_t x = main.left - (surfWidth - (int64_t(main.right) - main.left)) / 2;
    int64_t y = main.top - (surfHeight - (int64_t(main.bottom) - main.top)) / 2;
    x = std::max<int64_t>(x, work.left);
    y = std::max<int64_t>(y, work.top);
    if (x + width > work.right) x = main.right - width + 5;
    // The height is at most that of the work area, so moving up to fit the bottom edge cannot pass
    // its top.
    if (y + height > work.bottom) y = work.bottom - height;
    // The sums above are in 64 bits; clamping before the cast keeps an extreme configured size
    // from wrapping.
    auto fit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    place.x = fit(std::max<int64_t>(x, 0));
    place.y = fit(std::max<int64_t>(y, 0));
    place.width = fit(width);
    place.height = fit(height);
    return place;
}

} // namespace

// The factory of the controls' handlers over the chosen backend, which it
// starts for the first control: a lobby that shows no page runs no engine.
// While the backend cannot start, each control gets a stand-in page and the
// next tries the start again.
class CefLibrary::PageFactory : public IBrowserFactory {
public:
    PageFactory(CefLibrary& library, platform::web::Backend& backend) : library_(library), pages_(backend) {}
    IBrowserHandler* Create(EventManager* events, int width, int height, bool transparent) override {
        // StartBackend is asked for every control, but returns at once when the backend runs. A
        // failure affects this control alone.
        if (!library_.StartBackend()) return standIn_.Create(events, width, height, transparent);
        return pages_.Create(events, width, height, transparent);
    }

private:
    CefLibrary& library_;
    BrowserFactory pages_;
    StandInBrowserFactory standIn_;
};

CefLibrary::CefLibrary() = default;

CefLibrary::~CefLibrary() {
    // The default factory is put back only if this object's own is still installed, so one set by
    // others stays.
    if (factory_ && BrowserHandlerWrapper::GetFactory() == factory_.get())
        BrowserHandlerWrapper::SetFactory(BrowserHandlerWrapper::DefaultFactory());
    // The page factory refers to the backend and to this object, so it is freed before the
    // shutdown.
    factory_.reset();
    if (backend_ && started_) backend_->Shutdown();
}

void CefLibrary::UseStandIn() {
    if (factory_ && dynamic_cast<StandInBrowserFactory*>(factory_.get())) return;
    factory_ = std::make_unique<StandInBrowserFactory>();
    BrowserHandlerWrapper::SetFactory(factory_.get());
}

bool CefLibrary::init() {
    if (initialised_) return true;
    BackendKind kind;
    std::string missing;
    if (!platform::web::ChooseBackend(kind, missing)) {
        if (missing.empty())
            Logger().Info("CefLibrary: pages are shown by the stand-in browser (%s=%s).",
                          platform::web::kBackendVariable, platform::web::kStandInName);
        else
            Logger().Error("CefLibrary: can't find %s", missing.c_str());
        UseStandIn();
        return false;
    }
    // Set before the backend is made, so that lines logged while making it are not lost.
    platform::web::SetWebLog([](bool error, const std::string& line) {
        if (error)
            Logger().Error("%s", line.c_str());
        else
            Logger().Info("%s", line.c_str());
    });
    std::unique_ptr<platform::web::Backend> backend = kind.make ? kind.make() : nullptr;
    if (!backend) {
        Logger().Error("CefLibrary: can't start %s: no backend was made", kind.name.c_str());
        UseStandIn();
        return false;
    }
    // The backend starts with the first page to be shown.
    backendName_ = kind.name;
    backend_ = std::move(backend);
    factory_ = std::make_unique<PageFactory>(*this, *backend_);
    BrowserHandlerWrapper::SetFactory(factory_.get());
    initialised_ = true;
    return true;
}

// Reached only through PageFactory, which init creates after backend_ is set, so backend_ is not
// null here.
bool CefLibrary::StartBackend() {
    if (started_) return true;
    std::string error;
    if (!backend_->Start(error)) {
        Logger().Error("CefLibrary: can't start %s: %s", backendName_.c_str(), error.c_str());
        return false;
    }
    started_ = true;
    Logger().Debug("Cef application context was initialized");
    return true;
}

void CefLibrary::DoWork() {
    if (started_) backend_->Pump();
}

bool CefLibrary::StartExternalBrowser(const std::string& url, unsigned long& process, bool docked) {
    RECT main{0, 0, 0, 0};
    // Without a main window the rectangle is empty. An undocked window then lands in the top left
    // corner of a work area that starts at (0, 0).
    if (!sglb || !platform::GetWindowRect(sglb->mainWindow, &main)) main = RECT{0, 0, 0, 0};
    const platform::web::WindowPlace place = PlaceOf(main, docked);

    platform::web::ExternalWindowStart start;
    unsigned long handle = 0;
    if (platform::web::StartExternalWindow(url, &place, start, handle)) {
        // The caller's process is written on success only.
        process = handle;
        return true;
    }
    switch (platform::GetLastError()) {
    case ENOENT: Logger().Error("start Surf app: '%s' does not exist.", start.program.c_str()); break;
    case EINVAL:
        Logger().Error("start Surf app: no program is set in %s.", platform::web::kExternalWindowVariable);
        break;
    case EACCES:
        // The address is cut to 256 characters and loses its query before it is logged, as it may
        // be of any length and content.
        Logger().Error("start Surf app: refused to show '%s': only http and https addresses and files of the "
                       "program folder, at most %zu characters, are shown.",
                       LoggableUrl(url.substr(0, 256)).c_str(), platform::web::kMaxExternalUrl);
        break;
    default: {
        // The first argument is left out because the program is logged on its own; for an empty
        // list the offset is 0, which keeps the range valid.
        const std::vector<std::string> arguments(start.arguments.begin() + (start.arguments.empty() ? 0 : 1),
                                                 start.arguments.end());
        Logger().Error("start Surf app: Failed to execute '%s' with command line '%s'.", start.program.c_str(),
                       platform::JoinCommandLine(arguments).c_str());
        break;
    }
    }
    return false;
}

} // namespace browser
