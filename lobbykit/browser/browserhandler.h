#pragma once
// One web page inside a browser control: the handler that BrowserControl
// drives (basekit/gui/browser/browserhandler.h), over one view of the web
// backend (platform/browser/webbackend.h). It copies the view's pictures
// into its bitmap, turns the control's window messages into the view's
// input records, answers navigations, load errors, certificate errors and
// storage requests, and raises the control's events.
//
// Everything runs on the main thread; the view's callbacks come from the
// backend's pump (CefLibrary::DoWork). Events are raised only while an
// event manager is set and the browser runs: from the view's creation
// until Close.
#include <memory>
#include <string>

#include "basekit/gui/controls/browser/browserhandler.h"
#include "platform/browser/webbackend.h"
#include "lobbykit/export.h"

namespace browser {

class LOBBYKIT_API BrowserHandler : public IBrowserHandler, private platform::web::ViewClient {
public:
    // The most a page may store (32 MiB).
    static constexpr int64_t kMaxQuota = 33554432;

    BrowserHandler(platform::web::Backend& backend, EventManager* events, int width, int height, bool transparent);

    // Asks the backend for the view; the browser runs once it reports it
    // (the created event). False when no view can be made, or one was.
    bool CreateBrowser(const std::string& url) override;
    // Closes the view, also one still coming up, and forgets the event
    // manager.
    void Close() override;
    // False, with a warning, until the browser runs.
    bool NavigateTo(const std::string& url) override;
    void SetEventManager(EventManager* events) override;
    Bitmap* GetBitmap() override;
    // Keys, characters, focus, capture, the mouse and the wheel; other
    // messages, and all before the browser runs, are dropped. Answers 0.
    long HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    ~BrowserHandler() override;

private:
    void OnCreated() override;
    void OnPaint(platform::web::PaintKind kind, const uint8_t* pixels, int width, int height) override;
    void OnPopupShow(bool show) override;
    void OnPopupSize(const platform::web::Rect& rect) override;
    void OnCursor(platform::web::Cursor cursor) override;
    bool OnBeforeBrowse(const platform::web::NavigationRequest& request) override;
    void OnLoadEnd(const std::string& frame, const std::string& frameUrl, int httpStatus) override;
    void OnLoadError(const std::string& frame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
    void OnCertificateError(int errorCode, const std::string& requestUrl,
                            const platform::web::CertificateRecord& certificate) override;
    bool OnQuotaRequest(const std::string& originUrl, int64_t newSize) override;

    bool CanRaise() const { return events_ && running_; }
    // The pointer of a position word (x in the low half, y in the high,
    // each signed) in view pixels, moved into the popup when over it.
    platform::web::MouseInput MouseAt(LPARAM position, WPARAM keyState) const;
    void SendKey(platform::web::KeyEventType type, bool system, WPARAM wParam, LPARAM lParam);
    void SendWheel(HWND window, WPARAM wParam, LPARAM lParam);

    platform::web::Backend& backend_;
    std::unique_ptr<platform::web::View> view_;
    bool running_ = false;  // the browser runs: created and not closed
    platform::web::Rect popup_;
    EventManager* events_;
    Bitmap* bitmap_;
    int width_;
    int height_;
    float scale_ = 1.0f;
    bool created_ = false;  // never cleared
    bool transparent_;
};

// Makes the handlers of the browser controls over one backend.
class LOBBYKIT_API BrowserFactory : public IBrowserFactory {
public:
    explicit BrowserFactory(platform::web::Backend& backend) : backend_(backend) {}
    // Null for a negative size.
    IBrowserHandler* Create(EventManager* events, int width, int height, bool transparent) override;

private:
    platform::web::Backend& backend_;
};

} // namespace browser
