/*
 * Holds the installed factory and manages one counted reference to a browser handler per wrapper.
 * Create asks the factory for a handler and takes the first reference; copies add their own, and
 * Reset closes the handler before giving the reference back. The factory pointer is shared by all
 * wrappers, so a change affects later Create calls but not handlers that exist already.
 */
#include "basekit/gui/controls/browser/browserhandler.h"

#include "basekit/gui/controls/browser/standinbrowser.h"

namespace browser {

namespace {

// Until a program installs a browser of its own, browser controls show the
// stand-in's white pages, so a dialog with one still builds.
StandInBrowserFactory g_standIn;

} // namespace

IBrowserFactory* BrowserHandlerWrapper::factory_ = &g_standIn;

IBrowserFactory* BrowserHandlerWrapper::DefaultFactory() { return &g_standIn; }

// The factory is not owned, so it must stay alive while it is installed.
void BrowserHandlerWrapper::SetFactory(IBrowserFactory* factory) { factory_ = factory; }

IBrowserFactory* BrowserHandlerWrapper::GetFactory() { return factory_; }

BrowserHandlerWrapper::BrowserHandlerWrapper(const BrowserHandlerWrapper& other) : handler_(other.handler_) {
    if (handler_) handler_->AddRef();
}

BrowserHandlerWrapper& BrowserHandlerWrapper::operator=(const BrowserHandlerWrapper& other) {
    if (this == &other) return *this;
    // The new reference is taken first, so giving back the old one cannot delete the handler being
    // assigned.
    if (other.handler_) other.handler_->AddRef();
    Reset();
    handler_ = other.handler_;
    return *this;
}

BrowserHandlerWrapper::~BrowserHandlerWrapper() { Reset(); }

bool BrowserHandlerWrapper::Create(EventManager* events, int width, int height, bool transparent) {
    if (!factory_) return false;
    IBrowserHandler* handler = factory_->Create(events, width, height, transparent);
    if (!handler) return false;
    // The handler arrives with a count of 0 and needs this reference to be owned. The old handler
    // is dropped only now, so a failed Create leaves it in place.
    handler->AddRef();
    Reset();
    handler_ = handler;
    return true;
}

void BrowserHandlerWrapper::Reset() {
    if (!handler_) return;
    IBrowserHandler* handler = handler_;
    // The wrapper is already empty while Close runs, so code called from there sees no handler.
    handler_ = nullptr;
    handler->Close();
    handler->Release();
}

} // namespace browser
