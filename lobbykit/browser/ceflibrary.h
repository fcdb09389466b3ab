#pragma once
// The browser runtime of the client: it chooses the web backend
// (platform/browser/webbackend.h), installs the factory of the browser
// controls' handlers, starts the backend when the first control is made
// (a lobby that shows no page runs no engine), advances it once per frame,
// and starts the external web window.
//
// The lobby core owns one, calls init during its start and again once the
// installed files are validated, DoWork from every tick, and destroys it at
// exit. Main thread only.
#include <memory>
#include <string>

#include "basekit/gui/controls/browser/browserhandler.h"
#include "platform/browser/webbackend.h"
#include "lobbykit/export.h"

namespace browser {

class LOBBYKIT_API CefLibrary {
public:
    CefLibrary();
    ~CefLibrary();
    CefLibrary(const CefLibrary&) = delete;
    CefLibrary& operator=(const CefLibrary&) = delete;

    // Chooses the backend once and installs the controls' factory: true
    // when that is done or was. Without one that can run here (or when
    // CASINO_BROWSER_BACKEND asks for the stand-in) the white stand-in pages
    // serve the controls and the answer is false; a later call tries again.
    // The backend starts for the first control; when it does not start
    // (logged), that control shows a stand-in page and the next one tries
    // again.
    bool init();
    // One pump of the backend, when it runs.
    void DoWork();

    // Starts the external web window on the address, docked over the main
    // window or centred on it at the configured size (SURF_WINDOW_WIDTH,
    // SURF_WINDOW_HEIGHT) within the desktop's work area; process gets its
    // handle. False, logged, when the window's program is missing, the
    // address is refused (only http, https and files of the program
    // folder, at most 8,192 characters) or the start fails.
    static bool StartExternalBrowser(const std::string& url, unsigned long& process, bool docked);

private:
    class PageFactory;

    void UseStandIn();
    // Starts the backend unless it runs; false (logged) when it does not.
    bool StartBackend();

    std::unique_ptr<platform::web::Backend> backend_;
    std::string backendName_;
    std::unique_ptr<IBrowserFactory> factory_;  // the backend's, or the stand-in's
    bool initialised_ = false;
    bool started_ = false;
};

} // namespace browser
