/*
 * Opens pages on request by message: in the desktop's browser, in a companion window, or, for
 * portal pages, in an external browser process. Addresses given directly are resolved through the
 * string tables. Portal pages are asked for by name and opened when the answer message arrives,
 * with pendingPage tying answer to question. Each address passes Openable before a process is
 * started with it. The process ids are kept in portalProcess, wicketProcess and openers, and one
 * shared timer polls them through CheckWicketAlive, which acts on their ends and publishes
 * messages.
 */
#include "lobbyrun/tasks/urldispatcher.h"

#include <cstdint>
#include <memory>
#include <set>

#include "basekit/foundation/containers/smartpointer.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/browser/ceflibrary.h"
#include "lobbykit/browser/messageallowlist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "platform/process.h"

namespace lobbyrun {
namespace {

ZR_MODULE_LOG(Logger, "lobbyrun.urldispatcher")

// A failed start of the companion window leaves its process at all ones.
constexpr unsigned long kNoStart = static_cast<unsigned long>(-1);

// Shared by all dispatchers and not owned through this pointer: whoever sets it must keep the
// object alive while it is set. While it is null, portal requests fail with a logged error.
URLDispatcher::PortalRequests* g_portal = nullptr;

// The overloads end in SendAsync, so the message is queued. CheckWicketAlive calls ProcessQueue
// where subscribers have to run before it goes on.
void Publish(const msgcoord::Message& message) { msgcoord::Coordinator::Instance().SendAsync(message); }
void Publish(const char* name) { Publish(msgcoord::Message(name)); }
void Publish(const char* name, const std::string& argument) {
    msgcoord::Message message(name);
    message.AddArgument(argument);
    Publish(message);
}

// An address for the log: without its query, which may carry the session.
std::string ForLog(const std::string& address) { return address.substr(0, address.find('?')); }

// Whether the address may be opened; a refusal is logged.
bool Openable(const std::string& address, const char* by) {
    std::string resolved;
    if (platform::IsOpenableTarget(address, resolved)) return true;
    Logger().Error("%s: Refused to open '%s': only http, https and mailto addresses and files of the program "
                   "folder are opened.",
                   by, ForLog(address).c_str());
    return false;
}

// Whether a watched process has ended. All ones (a failed start) counts as
// running, so that no end is reported for a window that never opened.
bool Ended(unsigned long process) {
    if (process == kNoStart) return false;
    int alive = 0;
    // A query that fails also counts as running: only a definite answer of "not alive" lets the
    // caller report an end.
    if (!xIsProcessAlive(process, alive)) return false;
    return alive == 0;
}

// Pages after whose closing CheckWicketAlive asks for the balance. The names are compared exactly,
// letter case included.
bool RefreshesBalance(const std::string& page) {
    static const std::set<std::string> kPages = {"cashier", "comp",         "mybonuses", "userinfo_casino",
                                                 "referafriend", "changepassword_casino"};
    return kPages.count(page) != 0;
}

// GetDynamicString takes an empty result to mean that the key leads no further.
std::string DefaultString(const std::string& key) {
    return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
}

} // namespace

void URLDispatcher::SetPortalRequests(PortalRequests* requests) { g_portal = requests; }

namespace {

// Adapts a player to the PortalRequests interface by forwarding each call. It holds only a
// reference, so the player must outlive the adapter.
class PlayerPortalRequests : public URLDispatcher::PortalRequests {
public:
    explicit PlayerPortalRequests(common::Player& player) : player_(player) {}
    bool GetURL(const std::string& page) override { return player_.QTSGetURL(page); }
    bool GetSessionURL(const std::string& page) override { return player_.QTSGetSessionURL(page); }
    bool GetBalanceInfo(long gameId, bool forceFull) override {
        // The id is narrowed to 32 bits, so where long is wider, values beyond that range do not
        // survive. CheckWicketAlive passes 0.
        return player_.QTSGetBalanceInfo(static_cast<int32_t>(gameId), forceFull);
    }

private:
    common::Player& player_;
};

}  // namespace

void URLDispatcher::SetPortalRequests(common::Player& player) {
    // One adapter per process, bound to the player given last.
    static std::unique_ptr<PlayerPortalRequests> adapter;
    // The assignment destroys the previous adapter, so g_portal must be redirected right
    // afterwards. This also replaces an object set through the other overload.
    adapter = std::make_unique<PlayerPortalRequests>(player);
    g_portal = adapter.get();
}

URLDispatcher::URLDispatcher() : common::Task("URLDispatcher") {
    SetTimerNotify();
    Subscribe();
    common::MessageAllowList& allowed = common::MessageAllowList::Instance();
    // These are the messages that ask for a page. The portal's answers and
    // "URLDispatcher.CloseBrowsers" are subscribed as well but not put on the list here.
    for (const char* name : {"URL", "WICKET", "HELPURL", "QTS.OpenPortalPage", "QTS.OpenPortalSessionPage"}) {
        allowed.Allow(name);
    }
}

URLDispatcher::URLDispatcher(const URLDispatcher& other)
    : common::Task(other),
      pendingPage(other.pendingPage),
      openPage(other.openPage),
      aliveTimer(other.aliveTimer),
      wicketProcess(other.wicketProcess),
      portalProcess(other.portalProcess),
      openers(other.openers) {
    SetTimerNotify();
    // The state is copied but the subscription moves, so a single message does not open the same
    // page through both objects.
    if (other.subscriptions) {
        other.subscriptions.reset();
        Subscribe();
    }
}

URLDispatcher& URLDispatcher::operator=(const URLDispatcher& other) {
    if (this == &other) return *this;
    common::Task::operator=(other);
    pendingPage = other.pendingPage;
    openPage = other.openPage;
    aliveTimer = other.aliveTimer;
    wicketProcess = other.wicketProcess;
    portalProcess = other.portalProcess;
    openers = other.openers;
    // The timer has just been overwritten with the source's, so its callback is set to this object
    // again.
    SetTimerNotify();
    subscriptions.reset();
    if (other.subscriptions) {
        other.subscriptions.reset();
        Subscribe();
    }
    return *this;
}

URLDispatcher::~URLDispatcher() {
    // Ends only the watching: browsers and windows that are still open are not closed here.
    aliveTimer.Stop();
    subscriptions.reset();
}

void URLDispatcher::SetTimerNotify() {
    aliveTimer.SetNotify(this, &URLDispatcher::CheckWicketAlive, "URLDispatcher::CheckWicketAlive");
}

void URLDispatcher::Subscribe() {
    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<URLDispatcher>>(this);
    subscriptions->Subscribe("URL", &URLDispatcher::InvokeBrowser);
    subscriptions->Subscribe("WICKET", &URLDispatcher::InvokeWicket);
    subscriptions->Subscribe("HELPURL", &URLDispatcher::OpenHelpURL);
    subscriptions->Subscribe("QTS.OpenPortalPage", &URLDispatcher::OpenQTSURL);
    subscriptions->Subscribe("QTS.OpenPortalSessionPage", &URLDispatcher::OpenQTSSessionURL);
    // Both kinds of answer share one handler, because the page name, not the kind of request, ties
    // an answer to its question. The two failure messages share one likewise.
    subscriptions->Subscribe("QTS.SessionURL", &URLDispatcher::QTSGotURL);
    subscriptions->Subscribe("QTS.URL", &URLDispatcher::QTSGotURL);
    subscriptions->Subscribe("QTS.SessionURLFailed", &URLDispatcher::QTSFailedURL);
    subscriptions->Subscribe("QTS.URLFailed", &URLDispatcher::QTSFailedURL);
    subscriptions->Subscribe("URLDispatcher.CloseBrowsers", &URLDispatcher::OnCloseBrowsers);
}

bool URLDispatcher::Init() {
    messageDialog.Init("", "", "");
    return true;
}

// Follows identifiers until one has no further text. With HELP defined as HELP_PAGE and HELP_PAGE
// as "help.html", the first lookup gives HELP_PAGE, the second "help.html", the third nothing, and
// "help.html" is returned. A text that is no identifier comes back unchanged after one lookup.
std::string URLDispatcher::GetDynamicString(const std::string& text) {
    std::set<std::string> seen = {text};
    std::string current = text;
    // The cycle check below catches only repeats; this limit also ends a long chain of ever new
    // identifiers.
    for (int step = 0; step < kMaxResolveSteps; ++step) {
        std::string found = DefaultString(current);
        // An identifier defined as itself ends here without an error, before the cycle check could
        // report it.
        if (found.empty() || found == current) return current;
        // The set starts with the text itself. For A defined as B and B as A, the second lookup
        // finds A again, the insertion fails, and A is returned.
        if (!seen.insert(found).second) {
            Logger().Error("GetDynamicString: The identifiers starting at '%s' form a cycle; '%s' is used.",
                           text.c_str(), found.c_str());
            return found;
        }
        current = found;
    }
    Logger().Error("GetDynamicString: The identifiers starting at '%s' go on for more than %d steps; '%s' is used.",
                   text.c_str(), kMaxResolveSteps, current.c_str());
    return current;
}

void URLDispatcher::InvokeBrowser(const msgcoord::Message::ArgumentList& arguments) {
    if (arguments.empty()) {
        Logger().Info("InvokeBrowser : Invalid number of message arguments.");
        return;
    }
    const std::string url = GetDynamicString(arguments[0]);
    if (url.empty() || !Openable(url, "InvokeBrowser")) return;
    // The argument goes along unresolved, so that "URLDispatcher.BrowserFailed" names what the
    // sender asked for and not the address it led to.
    OpenInBrowser(url, arguments[0]);
}

void URLDispatcher::OpenInBrowser(const std::string& url, const std::string& request) {
    unsigned long process = 0;
    if (!xShowURL(url, process)) {
        Publish("URLDispatcher.BrowserFailed", request);
        return;
    }
    // The process is the desktop's opener, not the browser window. Whether a page was shown is
    // judged later, in CheckOpeners, from the way the opener ended.
    openers.push_back({request, url, process});
    aliveTimer.Start(kAliveMs, -1);
}

void URLDispatcher::InvokeWicket(const msgcoord::Message::ArgumentList& arguments) {
    if (arguments.size() < 2) {
        Logger().Info("InvokeWicket : Invalid number of message arguments.");
        return;
    }
    const std::string url = GetDynamicString(arguments[0]);
    const std::string title = GetDynamicString(arguments[1]);
    // The third argument is optional: missing or empty, it gives "browser.ini".
    const std::string config = arguments.size() > 2 && !arguments[2].empty() ? arguments[2] : "browser.ini";
    if (url.empty() || !Openable(url, "InvokeWicket")) return;
    // No cashier chat for these windows.
    xStartWicket(url, false, config, title, wicketProcess, "", "", kNoStart, "", "", "", "", "");
    // Watched even after a failed start; a closing window stops the timer.
    aliveTimer.Start(kAliveMs, -1);
}

void URLDispatcher::OpenHelpURL(const msgcoord::Message::ArgumentList& arguments) {
    if (arguments.empty()) {
        Logger().Info("OpenHelpURL : Invalid number of message arguments.");
        return;
    }
    // The arguments are passed on unchanged. The companion window needs an address and a title,
    // the browser only an address, so a sender that must work under both settings gives both.
    if (common::ConfigMainXrs::Instance().UseWicketForHelptextLobby()) {
        InvokeWicket(arguments);
    } else {
        InvokeBrowser(arguments);
    }
}

void URLDispatcher::OpenQTSURL(const msgcoord::Message::ArgumentList& arguments) { OpenPortal(arguments, false); }

void URLDispatcher::OpenQTSSessionURL(const msgcoord::Message::ArgumentList& arguments) {
    OpenPortal(arguments, true);
}

// Allows one portal question at a time. pendingPage is both the busy mark and the key for the
// answer: it is set here, and cleared by a matching answer, a failure message or a request that
// could not be sent. Requests that come in between are dropped with a log entry, not queued.
void URLDispatcher::OpenPortal(const msgcoord::Message::ArgumentList& arguments, bool session) {
    if (!pendingPage.empty()) {
        Logger().Info(session ? "OpenQTSSessionURL: already waiting for an URL" : "OpenQTSURL: already waiting for an URL");
        return;
    }
    if (arguments.empty()) {
        Logger().Info(session ? "OpenQTSSessionURL : Invalid number of message arguments."
                              : "OpenQTSURL: Invalid number of message arguments.");
        return;
    }
    pendingPage = arguments[0];
    // An empty name leaves pendingPage empty, so no waiting begins and the loading view is not
    // opened.
    if (pendingPage.empty()) return;
    Publish("LoadingView.Open");
    bool sent = false;
    if (!g_portal) {
        Logger().Error("URLDispatcher: The player's portal requests are not available.");
    } else {
        sent = session ? g_portal->GetSessionURL(pendingPage) : g_portal->GetURL(pendingPage);
    }
    if (!sent) {
        // No answer will follow, so both preparations are undone. Were pendingPage left set, later
        // portal requests would be turned away as still waiting.
        pendingPage.clear();
        Publish("LoadingView.Close");
        Logger().Error(session ? "OpenQTSSessionURL: OpenQTSSessionURL() failed" : "URLDispatcher: OpenQTSURL() failed");
    }
}

void URLDispatcher::QTSGotURL(const msgcoord::Message::ArgumentList& arguments) {
    if (arguments.size() < 2) {
        Logger().Info("QTSGotURL: Invalid number of message arguments.");
        return;
    }
    const std::string& page = arguments[0];
    const std::string& url = arguments[1];
    // Late answers and answers for another page change nothing: while "cashier" is pending, one
    // for "help" is ignored and the waiting goes on.
    if (pendingPage.empty() || pendingPage != page) return;
    pendingPage.clear();
    // Remembered beyond the request, because CheckWicketAlive chooses its follow-up by this name
    // when the window ends.
    openPage = page;
    Publish("LoadingView.Close");
    if (!Openable(url, "QTSGotURL")) return;

    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    if (!config.QTSOpenPageInWicket(page)) {
        // The page name serves as the request here, so a failed browser start is reported under
        // that name.
        OpenInBrowser(url, page);
        return;
    }
    // The cashier gets this branch only for the setting 1; with another value it falls through to
    // the last one, which also publishes "URLDispatcher.DisableGuiCustom". For "help" no process
    // is started here: the address is handed to the subscribers.
    if (page == "cashier" && config.UseChromiumForCashier() == 1) {
        if (browser::CefLibrary::StartExternalBrowser(url, portalProcess, true)) aliveTimer.Start(kAliveMs, -1);
    } else if (page == "help") {
        Publish("CasinoMenu.GotHelpUrl", url);
        aliveTimer.Start(kAliveMs, -1);
    } else if (browser::CefLibrary::StartExternalBrowser(url, portalProcess, true)) {
        Publish("URLDispatcher.DisableGuiCustom", page);
        aliveTimer.Start(kAliveMs, -1);
    }
}

void URLDispatcher::QTSFailedURL(const msgcoord::Message::ArgumentList& arguments) {
    if (arguments.empty()) {
        Logger().Info("QTSFailedURL: Invalid number of message arguments.");
        return;
    }
    // The page is not compared here: whichever request is pending, a failure message ends it.
    // Without one, the message is ignored and no dialog appears.
    if (pendingPage.empty()) return;
    pendingPage.clear();
    Publish("LoadingView.Close");
    // One fault has a text of its own; others share the general one.
    const char* text =
        arguments[0] == "QTSUnavailableFault" ? "CONST_QTS_PORTAL_UNAVAILABLE" : "CONST_QTS_PORTAL_URL_ERROR";
    messageDialog.Show(DefaultString("CONST_QTS_PORTAL_ERROR_TITLE"), DefaultString(text), 4,
                       common::MessageDialog::DIALOG_TYPE_OK, true, false);
}

void URLDispatcher::OnCloseBrowsers(const msgcoord::Message::ArgumentList&) {
    // The next alive check reports the ends.
    if (portalProcess && portalProcess != kNoStart) xKillProcess(portalProcess);
    // Zero marks an empty slot and all ones a failed start, so neither is passed on as a process
    // id. The desktop's openers are left alone.
    if (wicketProcess && wicketProcess != kNoStart) xKillProcess(wicketProcess);
}

void URLDispatcher::CheckWicketAlive() {
    // Delivering the queue runs subscribers here, which may end tasks: this
    // task stays alive until the check is over.
    SmartPointer<common::Task> keep;
    // Held only if it is counted already. At a count of zero no smart pointer owns the object, and
    // this local one would become its sole owner.
    if (_GetCounter()) keep = this;
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    if (portalProcess && Ended(portalProcess)) {
        if (openPage == "responsiblegaming") {
            Publish("ResponsibleGamingView.Close");
            // Delivered at once, so that subscribers have handled the closing of the view before
            // the next message is even queued.
            coordinator.ProcessQueue();
        }
        Publish("URLDispatcher.EnableGuiCustom");
        coordinator.ProcessQueue();
        // Has to come before openPage is cleared below, since the name decides whether the balance
        // is asked for.
        if (RefreshesBalance(openPage)) {
            if (!g_portal || !g_portal->GetBalanceInfo(0, false)) {
                Logger().Error("CheckWicketAlive: The balance could not be asked for.");
            }
        }
        portalProcess = 0;
        // The timer serves all three kinds of process, so it stops only when the other two have
        // nothing left to watch. If a companion window is still open, polling continues for it.
        if (!wicketProcess && openers.empty()) aliveTimer.Stop();
        openPage.clear();
    }
    if (wicketProcess && Ended(wicketProcess)) {
        Publish("Wicket.Closed");
        wicketProcess = 0;
        if (!portalProcess && openers.empty()) aliveTimer.Stop();
        openPage.clear();
    }
    CheckOpeners();
}

void URLDispatcher::CheckOpeners() {
    if (openers.empty()) return;
    for (auto it = openers.begin(); it != openers.end();) {
        platform::ProcessStatus status;
        const bool known = platform::GetProcessStatus(it->process, status);
        if (known && !status.ended) {
            ++it;
            continue;
        }
        // An opener that ended with code 0 is dropped silently; a signal or another code is
        // reported with the original request. One whose status cannot be obtained is dropped
        // without a report.
        if (known && (status.signal != 0 || status.exitCode != 0)) {
            // The logged number follows the shell's convention: an exit code of 3 appears as 3, an
            // end by signal 9 as 128 + 9 = 137.
            Logger().Error("InvokeBrowser: No browser showed '%s': the desktop's opener ended with %d.",
                           ForLog(it->url).c_str(), status.signal != 0 ? 128 + status.signal : status.exitCode);
            Publish("URLDispatcher.BrowserFailed", it->request);
        }
        // erase returns the following element, so the iterator is advanced by hand only for
        // openers that are still running.
        it = openers.erase(it);
    }
    if (openers.empty() && !portalProcess && !wicketProcess) aliveTimer.Stop();
}

} // namespace lobbyrun
