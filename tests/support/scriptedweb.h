#pragma once
// A web backend for tests: fixture pages by address (a status, a colour or
// an HTML text, links with targets and post data, sub-frames, a load error
// or a refused certificate), views that paint their page's colour, follow
// a left click on a link after asking before browse, record every input
// record and load as text, and hooks that make a view do what a page would
// (show a popup, ask for storage, change the cursor, open a window). Like a
// real backend it calls its clients only from Pump; what a hook or a load
// asks happens in the next pump.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/webbackend.h"

namespace testenv {

struct WebLink {
    platform::web::Rect area;  // a left click inside follows the link
    std::string target;
    std::vector<std::string> postData;
    bool newWindow = false;
};

struct WebPage {
    int status = 200;
    uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB over the whole view
    std::string text;              // the document
    std::vector<WebLink> links;
    std::vector<std::string> subFrames;  // each loads after the page, as "frame1", "frame2", ...
    int errorCode = 0;                   // the load fails with it
    std::string errorText;
    std::optional<platform::web::CertificateRecord> certificate;  // refused
};

// A certificate with one entry in each chain: subject "Test <Casino> &
// Co", serial 01 02 03, status bits 0x5, valid from 5 March 2018
// 07:04:09, an expiry in month 13, DER 30 03 02 01 05 and its PEM text.
platform::web::CertificateRecord TestCertificate();

// What one view did and saw; it outlives the view.
struct WebViewRecord {
    platform::web::ViewOptions options;
    std::string startUrl;
    bool created = false;
    bool closed = false;
    std::string url;                              // the main frame's address
    std::map<std::string, std::string> documents;  // by frame: data: pages decoded, strings as given
    std::vector<std::string> loads;               // "url <frame> <address>", "string <frame> <address>"
    std::vector<std::string> input;               // one text per input record
    std::vector<bool> quotaAnswers;
    int repaints = 0;
};

class ScriptedWeb : public platform::web::Backend {
public:
    ScriptedWeb();
    ~ScriptedWeb() override;

    void AddPage(const std::string& url, const WebPage& page) { pages_[url] = page; }

    bool Start(std::string& error) override;
    void Shutdown() override;
    void Pump() override;
    std::unique_ptr<platform::web::View> CreateView(platform::web::ViewClient& client,
                                                    const platform::web::ViewOptions& options,
                                                    const std::string& url) override;

    // The views made so far, in order; closed ones stay.
    size_t ViewCount() const { return views_.size(); }
    WebViewRecord& View(size_t index = 0);

    // Hooks, done for view index in the next pump.
    void ShowPopup(size_t index, const platform::web::Rect& area, uint32_t colour);
    void HidePopup(size_t index);
    // A picture of any size in one colour.
    void Paint(size_t index, platform::web::PaintKind kind, int width, int height, uint32_t colour);
    void SetCursor(size_t index, platform::web::Cursor cursor);
    void RequestQuota(size_t index, int64_t bytes);
    // window.open of the page.
    void OpenWindow(size_t index, const std::string& url);
    // The page navigates a frame by itself (a form, a script).
    void Navigate(size_t index, const std::string& frame, const std::string& url,
                  const std::vector<std::string>& postData = {});

    std::string failStart;  // Start fails with this text when set
    bool started = false;
    bool shutDown = false;
    int pumps = 0;

    struct State;

private:
    void Later(size_t index, std::function<void(State&)> action);
    std::map<std::string, WebPage> pages_;
    std::vector<std::shared_ptr<State>> views_;
};

} // namespace testenv
