#include "basekit/gui/controls/browser/browserhandler.h"

namespace browser {

IBrowserFactory* BrowserHandlerWrapper::factory_ = nullptr;

void BrowserHandlerWrapper::SetFactory(IBrowserFactory* factory) { factory_ = factory; }

IBrowserFactory* BrowserHandlerWrapper::GetFactory() { return factory_; }

BrowserHandlerWrapper::BrowserHandlerWrapper(const BrowserHandlerWrapper& other) : handler_(other.handler_) {
    if (handler_) handler_->AddRef();
}

BrowserHandlerWrapper& BrowserHandlerWrapper::operator=(const BrowserHandlerWrapper& other) {
    if (this == &other) return *this;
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
    handler->AddRef();
    Reset();
    handler_ = handler;
    return true;
}

void BrowserHandlerWrapper::Reset() {
    if (!handler_) return;
    IBrowserHandler* handler = handler_;
    handler_ = nullptr;
    handler->Close();
    handler->Release();
}

} // namespace browser
