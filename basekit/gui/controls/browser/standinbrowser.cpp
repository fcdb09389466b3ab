/*
 * Provides a browser that loads nothing and shows one white bitmap. The factory makes a handler
 * whose page is filled at once; CreateBrowser then marks it as running and reports creation and
 * the first paint before it returns. Close ends both the running state and the events, while the
 * page lives until the handler is deleted.
 */
#include "basekit/gui/controls/browser/standinbrowser.h"

#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"

namespace browser {
namespace {

class StandInHandler : public IBrowserHandler {
public:
    StandInHandler(EventManager* events, int width, int height) : events_(events) {
        page_ = BitmapManager::Instance().Create(width, height);
        // Without a bitmap the handler still exists, but CreateBrowser reports the failure.
        if (page_) page_->FillRect(render::Rectangle<int>(0, 0, width, height), Rgba(255, 255, 255, 255));
    }
    ~StandInHandler() override { BitmapManager::Instance().Destroy(page_); }

    bool CreateBrowser(const std::string&) override {
        if (!page_) return false;
        // Set before the events fire, so a listener that navigates from browserCreated gets true.
        running_ = true;
        if (events_) {
            events_->browserCreated.Fire(Nothing{});
            events_->painted.Fire(page_);
        }
        return true;
    }
    void Close() override {
        running_ = false;
        // Dropping the event manager is what keeps a closed handler from firing events.
        events_ = nullptr;
    }
    bool NavigateTo(const std::string&) override { return running_; }
    void SetEventManager(EventManager* events) override { events_ = events; }
    Bitmap* GetBitmap() override { return page_; }
    long HandleWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }

private:
    EventManager* events_;
    Bitmap* page_ = nullptr;
    bool running_ = false;
};

} // namespace

IBrowserHandler* StandInBrowserFactory::Create(EventManager* events, int width, int height, bool) {
    // A size of 0 passes this check; the handler is returned with no reference taken.
    if (width < 0 || height < 0) return nullptr;
    return new StandInHandler(events, width, height);
}

} // namespace browser
