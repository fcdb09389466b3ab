#pragma once
// The task that opens web pages for the rest of the client, which only
// publishes messages:
// - "URL <address or string identifier>": the desktop's browser;
// - "WICKET <address> <title> [<window configuration>]": the companion web
//   window ("browser.exe" of the program folder, else the external web
//   window), configuration "browser.ini" by default;
// - "HELPURL ...": as "WICKET" when the lobby's help opens in the companion
//   window ("UseWicketForHelptextLobby"), else as "URL";
// - "QTS.OpenPortalPage <page>", "QTS.OpenPortalSessionPage <page>": the
//   back office is asked for the page's address (one request at a time);
//   its answer ("QTS.URL", "QTS.SessionURL" <page> <address>) opens the
//   page in the external web window or the desktop's browser, as the
//   configuration says; a failure ("QTS.URLFailed", "QTS.SessionURLFailed")
//   shows the portal error box;
// - "URLDispatcher.CloseBrowsers": ends both windows.
// While a window is open the task watches its process every 100 ms and
// reports its end ("Wicket.Closed", "URLDispatcher.EnableGuiCustom",
// "ResponsibleGamingView.Close", a balance refresh after the cashier).
// The desktop's browser opener is watched the same way and collected when
// it ends; when it could not be started or ended with a failure (no
// browser), "URLDispatcher.BrowserFailed" follows with what was asked for
// (the "URL" message's address or identifier, or the portal page).
//
// Identifiers are followed through the default string list for at most
// kMaxResolveSteps steps. Only what platform::IsOpenableTarget accepts
// (http, https, mailto, files of the program folder) is opened. Pages and
// outside processes may send the first five names above (the message
// allow-list); the portal's answers stay internal. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "lobbykit/tasks/task.h"
#include "lobbyrun/export.h"
#include "timer/repeatabletimer.h"

namespace common {
class Player;
}  // namespace common

namespace lobbyrun {

class LOBBYRUN_API URLDispatcher : public common::Task {
public:
    // The player's requests to the back office that the dispatcher makes:
    // a portal page's address, with or without the player's session, and
    // the balance. Each returns false when the request cannot be sent.
    class PortalRequests {
    public:
        virtual ~PortalRequests() = default;
        virtual bool GetURL(const std::string& page) = 0;
        virtual bool GetSessionURL(const std::string& page) = 0;
        // The back office's balances; gameId 0 for the lobby's.
        virtual bool GetBalanceInfo(long gameId, bool forceFull) = 0;
    };
    // The process's requests (not owned); null: none, and every request
    // fails with a logged error.
    static void SetPortalRequests(PortalRequests* requests);
    // The player's own requests (QTSGetURL, QTSGetSessionURL and
    // QTSGetBalanceInfo), for a host that owns both; the player must
    // outlive their use.
    static void SetPortalRequests(common::Player& player);

    static constexpr unsigned long kAliveMs = 100;
    static constexpr int kMaxResolveSteps = 16;

    URLDispatcher();
    // A copy takes every member and the subscriptions over from the source.
    URLDispatcher(const URLDispatcher& other);
    URLDispatcher& operator=(const URLDispatcher& other);
    // Running windows stay open.
    ~URLDispatcher() override;

    // Prepares the portal error box; always true.
    bool Init() override;

    // The text as a string identifier of the default list, followed while
    // the text found is another identifier; a text that is no identifier
    // comes back unchanged. A cycle or a chain longer than kMaxResolveSteps
    // ends at the last text reached.
    static std::string GetDynamicString(const std::string& text);

private:
    void InvokeBrowser(const msgcoord::Message::ArgumentList& arguments);
    void InvokeWicket(const msgcoord::Message::ArgumentList& arguments);
    void OpenHelpURL(const msgcoord::Message::ArgumentList& arguments);
    void OpenQTSURL(const msgcoord::Message::ArgumentList& arguments);
    void OpenQTSSessionURL(const msgcoord::Message::ArgumentList& arguments);
    void QTSGotURL(const msgcoord::Message::ArgumentList& arguments);
    void QTSFailedURL(const msgcoord::Message::ArgumentList& arguments);
    void OnCloseBrowsers(const msgcoord::Message::ArgumentList& arguments);
    void CheckWicketAlive();
    // Opens the address in the desktop's browser and watches the opener;
    // request is what the failure names.
    void OpenInBrowser(const std::string& url, const std::string& request);
    // The openers that have ended: collected, their failures reported.
    void CheckOpeners();
    // Both portal requests: the session one or the plain one.
    void OpenPortal(const msgcoord::Message::ArgumentList& arguments, bool session);
    void Subscribe();
    void SetTimerNotify();

    mutable std::unique_ptr<msgcoord::SubscriptionHookup<URLDispatcher>> subscriptions;
    common::MessageDialog messageDialog;
    std::string pendingPage;
    std::string openPage;
    timer::RepeatableTimer aliveTimer;
    unsigned long wicketProcess = 0;
    unsigned long portalProcess = 0;
    // The desktop's browser openers still running, with what each shows.
    struct Opener {
        std::string request;
        std::string url;
        unsigned long process = 0;
    };
    std::vector<Opener> openers;

    friend class URLDispatcherTestPeer;
};

} // namespace lobbyrun
