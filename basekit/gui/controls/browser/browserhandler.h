#pragma once
// A browser that paints off screen, the factory that a browser library
// installs to make them, and the owner that holds one reference to a
// handler and closes it when the owner goes.
#include <string>

#include "basekit/gui/controls/browser/eventmanager.h"
#include "basekit/gui/controls/browser/refcounted.h"
#include "platform/wintypes.h"
#include "basekit/export.h"

class Bitmap;

namespace browser {

class BASEKIT_API IBrowserHandler : public virtual RefCounted {
public:
    // Starts a browser of the factory's size on the URL; false when it
    // cannot be started. The browser comes up asynchronously.
    virtual bool CreateBrowser(const std::string& url) = 0;
    // Closes the browser; no event is fired afterwards.
    virtual void Close() = 0;
    // False while there is no running browser.
    virtual bool NavigateTo(const std::string& url) = 0;
    virtual void SetEventManager(EventManager* events) = 0;
    // Of the factory's size, valid as long as the handler.
    virtual Bitmap* GetBitmap() = 0;
    // One input or focus message in the encoding of window messages.
    virtual long HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class BASEKIT_API IBrowserFactory {
public:
    virtual ~IBrowserFactory() = default;
    // A new handler with a reference count of 0; null on failure.
    virtual IBrowserHandler* Create(EventManager* events, int width, int height, bool transparent) = 0;
};

class BASEKIT_API BrowserHandlerWrapper {
public:
    BrowserHandlerWrapper() = default;
    BrowserHandlerWrapper(const BrowserHandlerWrapper& other);
    BrowserHandlerWrapper& operator=(const BrowserHandlerWrapper& other);
    ~BrowserHandlerWrapper();

    // The factory of every later Create; null removes it. At start it is
    // the default one.
    static void SetFactory(IBrowserFactory* factory);
    static IBrowserFactory* GetFactory();
    // The stand-in browser's factory, installed at start.
    static IBrowserFactory* DefaultFactory();

    // False without a factory or when it makes no handler.
    bool Create(EventManager* events, int width, int height, bool transparent);
    // Closes the browser and gives the reference back.
    void Reset();

    // Null before a successful Create.
    IBrowserHandler* Get() const { return handler_; }
    explicit operator bool() const { return handler_ != nullptr; }
    IBrowserHandler* operator->() const { return handler_; }
    IBrowserHandler& operator*() const { return *handler_; }

private:
    IBrowserHandler* handler_ = nullptr;
    static IBrowserFactory* factory_;
};

} // namespace browser
