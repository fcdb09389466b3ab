#pragma once
// BrowserControl: a web page inside a toolkit window. The control draws the
// bitmap of an off-screen browser made by the installed factory, forwards
// mouse, wheel, focus and key input to it as window messages, follows the
// page's cursor, and posts named messages for page events whose URLs match
// the subscriptions.
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/browser/browserhandler.h"
#include "basekit/gui/controls/browser/subscription.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class BASEKIT_API BrowserControl : public CControlBase {
public:
    BrowserControl();
    ~BrowserControl() override;
    BrowserControl(const BrowserControl&) = delete;
    BrowserControl& operator=(const BrowserControl&) = delete;

    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    // Forwarded to the browser while activated (its result); 1 otherwise.
    virtual long WinMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    using CControlBase::Create;
    // 1 when the browser was started on the URL, else 0. The window is not used.
    long Create(long id, const std::string& url, long x, long y, long width, long height, unsigned long flags,
                CWindowBase* window);
    // False without a running browser.
    bool NavigateTo(const std::string& url);

    // Each call replaces the patterns and the message and adds one more
    // listener. Patterns are UTF-8.
    void SubscribeOnBeforeBrowse(const std::string& urlPrefix, const std::string& urlPart,
                                 const std::string& postedPart, const std::string& message);
    void SubscribeOnLoadEnd(const std::string& urlPrefix, const std::string& urlPart, const std::string& message);
    void SubscribeOnResourceRedirect(const std::string& urlPrefix, const std::string& urlPart,
                                     const std::string& message);

    bool IsActivated() const { return m_activated; }
    browser::EventManager& Events() { return m_events; }

private:
    // Sends one message to the browser; 1 when there is none.
    long ToBrowser(UINT message, WPARAM wParam, LPARAM lParam);
    long OnMouse(long x, long y, long buttons);
    long OnKey(long a, long b, long event);
    void SendButton(LPARAM position);
    void OnRender(Bitmap* bitmap);
    void OnCursorChanged(const std::string& name);
    bool OnBeforeBrowse(browser::RequestEventParams& params);
    void OnLoadEnd(browser::LoadEventParams& params);
    void OnResourceRedirect(browser::RequestEventParams& params);
    static void Post(const browser::Subscription& subscription);

    browser::EventManager m_events;
    browser::BrowserHandlerWrapper m_handler;
    bool m_buttonDown = false;
    long m_lastButton = 0;  // 1 left, any other right
    bool m_activated = false;
    Tick m_nextRepaint{true};
    browser::Subscription m_beforeBrowse;
    browser::Subscription m_loadEnd;
    browser::Subscription m_redirect;
    zr::log::Log m_log{"gui.control.browsercontrol"};
};
