/*
 * Fills the shared string tables from two sources: a string file read directly, and an XML answer
 * fetched from the application server. On the server path a request message leads to DoRequest,
 * which sends the query and starts a repeating timer. The timer calls WaitingForResponse until the
 * answer is there, and ReadAnswer merges its list into the tables. Outcomes of this path leave as
 * queued messages, not as return values. Both message handlers test the same configuration flag,
 * so for a given setting only one of them asks the server.
 */
#include "lobbyrun/tasks/dynamicresourcestrings.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace lobbyrun {
namespace {

ZR_MODULE_LOG(Logger, "lobbyrun.dynamicresourcestrings")

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

// Joins service and field with ":", the separator the ParamIO objects below are constructed with:
// "UserID" becomes "APPMODUser.GetResourceStrings:UserID".
std::string Key(const char* field) { return std::string(DynamicResourceStrings::kService) + ":" + field; }

} // namespace

bool DynamicResourceStrings::LoadStringFile(const std::string& path) {
    CResData file;
    if (!file.Load(path.c_str())) return Logger().Error("LoadStringFile: Failed to load (%s)", path.c_str());
    // The container logs a missing chunk itself; a file without one defines
    // nothing and still counts as loaded.
    if (!file.EnterChunk("GlobalStrings", true)) return true;
    ResourceStrings::StringListManager& tables = ResourceStrings::StringListManager::GetSharedInstance();
    for (long more = file.FirstItem(); more; more = file.NextItem(0)) {
        if (file.IsComment()) continue;
        const char* keyword = file.GetKeyword();
        const char* text = file.GetString(0);
        // Only a null text is skipped; one that is present but empty passes this test and is
        // stored.
        if (!keyword || !*keyword || !text) continue;
        tables.SetString(keyword, text, "");
    }
    file.ExitChunk();
    return true;
}

DynamicResourceStrings::DynamicResourceStrings() : common::Task("DynamicResourceStrings") {
    // Binds the timer to this object without starting it; DoRequest does that once a query is on
    // its way.
    pollTimer.SetNotify(this, &DynamicResourceStrings::WaitingForResponse,
                        "DynamicResourceStrings::WaitingForResponse");
}

DynamicResourceStrings::DynamicResourceStrings(const DynamicResourceStrings& other)
    : common::Task(other), pollTimer(other.pollTimer) {
    // The timer came from the source, so its callback is set anew: ticks of the copy's timer must
    // reach the copy.
    pollTimer.SetNotify(this, &DynamicResourceStrings::WaitingForResponse,
                        "DynamicResourceStrings::WaitingForResponse");
    // The source gives up its hookup before this object subscribes, so a request message is not
    // handled twice. A source that was never initialised has none, and then the copy stays
    // unsubscribed too.
    if (other.subscriptions) {
        other.subscriptions.reset();
        Subscribe();
    }
}

DynamicResourceStrings& DynamicResourceStrings::operator=(const DynamicResourceStrings& other) {
    if (this == &other) return *this;
    common::Task::operator=(other);
    pollTimer = other.pollTimer;
    pollTimer.SetNotify(this, &DynamicResourceStrings::WaitingForResponse,
                        "DynamicResourceStrings::WaitingForResponse");
    // Dropped even when the source has no hookup: after the assignment this object is subscribed
    // exactly if the source was.
    subscriptions.reset();
    if (other.subscriptions) {
        other.subscriptions.reset();
        Subscribe();
    }
    return *this;
}

// Messages and timer ticks both call into this object, so both are ended before its members go.
DynamicResourceStrings::~DynamicResourceStrings() {
    subscriptions.reset();
    pollTimer.Stop();
}

bool DynamicResourceStrings::Init() {
    Subscribe();
    return true;
}

void DynamicResourceStrings::Subscribe() {
    // The assignment destroys an earlier hookup, so a second Init does not leave two sets of
    // subscriptions.
    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<DynamicResourceStrings>>(this);
    subscriptions->Subscribe("DynamicResourceStrings.Request.PreLogin", &DynamicResourceStrings::OnRequestPreLogin);
    subscriptions->Subscribe("DynamicResourceStrings.Request.PostLogin", &DynamicResourceStrings::OnRequestPostLogin);
}

void DynamicResourceStrings::OnRequestPreLogin(const msgcoord::Message::ArgumentList&) {
    if (common::ConfigMainXrs::Instance().RequestDynamicResourceStringsPostLogin()) {
        Publish("DynamicResourceStrings.Done");
    } else {
        DoRequest();
    }
}

// The branches are swapped against OnRequestPreLogin. Changing the test in one handler alone would
// make both moments ask the server, or neither.
void DynamicResourceStrings::OnRequestPostLogin(const msgcoord::Message::ArgumentList&) {
    if (common::ConfigMainXrs::Instance().RequestDynamicResourceStringsPostLogin()) {
        DoRequest();
    } else {
        Publish("DynamicResourceStrings.Done");
    }
}

void DynamicResourceStrings::DoRequest() {
    zr::xml::ParamIO request(":");
    request.AddNode(Key("DBConnection").c_str(), common::ConfigMainXrs::Instance().GetResourceStringsDBConnection());
    request.AddNode(Key("UserID").c_str(), std::to_string(common::Player::Instance().GetId()));
    request.AddNode(Key("ProductID").c_str(), common::ProductIdXrs::Instance().GetProductId());
    if (!common::Connection::Instance().GetAppServerRequest().Ask(request, nullptr, false)) {
        // The flow hears of it through the connection: no ".Failed" here.
        Publish("Disconnected");
        Logger().Info("DoRequest(): Requesting failed");
        return;
    }
    Logger().Info("DoRequest(): Requesting resources");
    // Started only after Ask has accepted the query, since otherwise there is no answer to poll
    // for. The interval is 100 ms, about ten polls a second.
    pollTimer.Start(kPollMs, -1);
}

void DynamicResourceStrings::WaitingForResponse() {
    AppServerCommData answer;
    const AppServerRequest::E_ASK_RESULT result =
        common::Connection::Instance().GetAppServerRequest().AskTicker(kService, &answer, false);
    if (result == AppServerRequest::ASK_RESULT_WORKING) return;
    if (result != AppServerRequest::ASK_RESULT_DONE) {
        // The timer runs on: the request object answers the next polls from
        // its own state.
        Publish("Disconnected");
        Logger().Error("Requesting resources failed");
        Publish("DynamicResourceStrings.Failed");
        return;
    }
    // Stopped before the content is looked at, so an empty or unreadable answer also ends the
    // polling and yields a single ".Failed".
    pollTimer.Stop();
    char* xml = nullptr;
    unsigned long size = 0;
    answer.GetXML(xml, size);
    if (!xml || !size) {
        Logger().Error("WaitingForResponse(): No XML in answer.");
        Publish("DynamicResourceStrings.Failed");
        return;
    }
    // The string is built from pointer and length, so the text needs no terminating null.
    if (!ReadAnswer(std::string(xml, size))) {
        Publish("DynamicResourceStrings.Failed");
        return;
    }
    Publish("DynamicResourceStrings.Done");
    Logger().Info("WaitingForResponse(): Requesting resources done");
}

bool DynamicResourceStrings::ReadAnswer(const std::string& xml) {
    zr::xml::ParamIO document(":");
    document.readString(xml);
    std::string list;
    if (!document.read(kAnswerNode, list)) {
        return Logger().Error("WaitingForResponse(): Failed to read %s.", "ResourceStrings");
    }
    if (!ResourceStrings::StringListManager::GetSharedInstance().FromString(list)) {
        return Logger().Error("WaitingForResponse(): Failed to load stringmanager with string '%s'.", list.c_str());
    }
    return true;
}

} // namespace lobbyrun
