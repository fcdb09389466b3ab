// common::TournamentBusiness: life cycle, alarms and subscriptions, the
// server clock, the request machinery with the server-down check, and the
// game-availability filter.
#include "lobbykit/business/tournaments/tournamentbusiness.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "lobbykit/business/gamelist.h"
#include "lobbykit/connection/connection.h"
#include "platform/clock.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.tournament")

constexpr unsigned long kPollMs = 100;

// The alarms' periods in milliseconds, by TimerId: the requests poll, the
// refreshes of a running game repeat.
constexpr unsigned long kPeriods[TournamentBusiness::kTimerCount] = {
    kPollMs, kPollMs, kPollMs, kPollMs, kPollMs, kPollMs, kPollMs, kPollMs,
    1000,    30000,   7500,    60000,   kPollMs, 1500,    kPollMs,
};

}  // namespace

void TournamentBusiness::Publish(const msgcoord::Message& message) {
    msgcoord::Coordinator::Instance().SendAsync(message);
}

// The id travels as decimal text, the message's only argument.
void TournamentBusiness::PublishWithId(const char* name, long id) {
    msgcoord::Message message(name);
    message.AddArgument(std::to_string(id));
    Publish(message);
}

TournamentBusiness::Machinery::Machinery() = default;
// Copies nothing on purpose: the new object gets unbound alarms and no hookup until TakeOver runs.
// The unique_ptr member can't be copied, so without this the defaulted copy operations of
// TournamentBusiness would be deleted.
TournamentBusiness::Machinery::Machinery(const Machinery&) {}
TournamentBusiness::Machinery& TournamentBusiness::Machinery::operator=(const Machinery&) { return *this; }
// Defined here because the header only forward-declares SubscriptionHookup, and the unique_ptr
// needs the complete type to delete it.
TournamentBusiness::Machinery::~Machinery() = default;

TournamentBusiness& TournamentBusiness::Instance() {
    // Built on the first call, which therefore also binds the alarms, subscribes and publishes the
    // ignore list.
    static TournamentBusiness business;
    return business;
}

TournamentBusiness::TournamentBusiness() {
    // Both clock fields start at the same local time, so GetServerTime returns plain local time
    // until the server's time arrives.
    m_serverTime = platform::UnixTime();
    m_serverTimeReceivedAt = m_serverTime;
    BindTimers();
    Subscribe();
    msgcoord::Message ignore("ExtMessages.AddIgnore");
    for (const char* name : {"TournamentInfo.Ctrl.SetText", "TournamentInfo.Ctrl.SetTextColor",
                             "TournamentInfo.Ctrl.Hide", "TournamentInfo.Ctrl.Show", "TournamentInfo.Ctrl.Size",
                             "TournamentInfo.Ctrl.Move", "TournamentInfo.SetSize"}) {
        // All seven names go out as arguments of one message.
        ignore.AddArgument(name);
    }
    Publish(ignore);
}

TournamentBusiness::TournamentBusiness(TournamentBusiness& other)
    : TournamentBusiness(static_cast<const TournamentBusiness&>(other)) {
    // The cast above picks the private member-by-member constructor; without it this constructor
    // would delegate to itself. The data is therefore complete before the alarms and subscriptions
    // move over.
    TakeOver(other);
}

TournamentBusiness& TournamentBusiness::operator=(TournamentBusiness& other) {
    // On self-assignment TakeOver would start each running alarm and then stop the same one,
    // leaving every request without its poll.
    if (this == &other) return *this;
    *this = static_cast<const TournamentBusiness&>(other);
    TakeOver(other);
    return *this;
}

void TournamentBusiness::TakeOver(TournamentBusiness& other) {
    // Binding comes first, so that an alarm started below already calls this object.
    BindTimers();
    // A running alarm starts afresh here and stops there: its answer is
    // taken by the object that now holds the subscriptions.
    for (int i = 0; i < kTimerCount; ++i) {
        timer::RepeatableTimer& mine = m_machine.timers[i];
        timer::RepeatableTimer& theirs = other.m_machine.timers[i];
        if (theirs.IsActive()) {
            // The period comes from the table, not from the source's alarm: a running
            // kUpdateRankings starts a full 30000 ms here, however much of its period had passed
            // there.
            mine.Start(kPeriods[i], -1);
            theirs.Stop();
        } else {
            // Matters for assignment: the target may have had a request of its own running, whose
            // data has just been replaced.
            mine.Stop();
        }
    }
    // A hookup calls the object it was made for: the copy gets a hookup of
    // its own with the same subscriptions, and the source's goes.
    if (other.m_machine.subscriptions) {
        // Released before Subscribe, so the two objects don't both hold the subscriptions at any
        // point.
        other.m_machine.subscriptions.reset();
        Subscribe();
    } else {
        // The source had none to give, for instance because an earlier copy took them. Copying A
        // to B and then A to C leaves B subscribed and C without subscriptions.
        m_machine.subscriptions.reset();
    }
}

TournamentBusiness::~TournamentBusiness() {
    // Done by hand because m_machine is the first data member and so is destroyed last: left to
    // that, alarms and handlers would still be attached while the tournaments and the other
    // members are already gone.
    for (timer::RepeatableTimer& alarm : m_machine.timers) alarm.Stop();
    m_machine.subscriptions.reset();
}

void TournamentBusiness::BindTimers() {
    struct Binding {
        TimerId id;
        void (TournamentBusiness::*callback)();
        const char* name;
    };
    // Needs one row for each TimerId. A forgotten row would be zero-filled and, having id 0, would
    // rebind kWaitingForAvailableTournaments to a null callback.
    static const Binding kBindings[kTimerCount] = {
        {kWaitingForAvailableTournaments, &TournamentBusiness::WaitingForAvailableTournaments,
         "Tournament::WaitingForAvailableTournaments"},
        {kWaitingForTournamentInfo, &TournamentBusiness::WaitingForTournamentInfo,
         "Tournament::WaitingForTournamentInfo"},
        {kWaitingForPlayerNames, &TournamentBusiness::WaitingForPlayerNames, "Tournament::WaitingForPlayerNames"},
        {kWaitingForTournamentResults, &TournamentBusiness::WaitingForTournamentResults,
         "Tournament::WaitingForTournamentResults"},
        {kWaitingForRegistrationDone, &TournamentBusiness::WaitingForRegistrationDone,
         "Tournament::WaitingForRegistrationDone"},
        {kWaitingForWithdrawDone, &TournamentBusiness::WaitingForWithdrawDone, "Tournament::WaitingForWithdrawDone"},
        {kWaitingForRebuyDone, &TournamentBusiness::WaitingForRebuyDone, "Tournament::WaitingForRebuyDone"},
        {kWaitingForTimeoutServerDown, &TournamentBusiness::WaitingForTimeoutServerDown,
         "Tournament::WaitingForTimeoutServerDown"},
        {kUpdateTournamentInfo, &TournamentBusiness::UpdateTournamentInfo, "Tournament::UpdateTournamentInfo"},
        {kUpdateRankings, &TournamentBusiness::UpdateRankings, "Tournament::UpdateRankings"},
        {kChangeDisplay, &TournamentBusiness::ChangeDisplay, "Tournament::ChangeDisplay"},
        {kUpdateTournamentDetails, &TournamentBusiness::UpdateTournamentDetails, "Tournament::UpdateTournamentDetails"},
        {kWaitingForQueuePos, &TournamentBusiness::WaitingForQueuePos, "TournamentBusiness::WaitingForQueuePos"},
        {kGetQueuePos, &TournamentBusiness::GetQueuePos, "TournamentBusiness::GetQueuePos"},
        {kWaitingForRollback, &TournamentBusiness::WaitingForRollback, "TournamentBusiness::WaitingForRollback"},
    };
    // The id picks the alarm, so the rows may stand in any order, unlike kPeriods, which is read
    // by position. Binding starts nothing; Ask starts a request's alarm.
    for (const Binding& binding : kBindings) m_machine.timers[binding.id].SetNotify(this, binding.callback, binding.name);
}

void TournamentBusiness::Subscribe() {
    using Handler = void (TournamentBusiness::*)(const ArgumentList&);
    using B = TournamentBusiness;
    struct Subscription {
        const char* name;
        Handler handler;
    };
    // Messages may share a handler: leaving a game and joining one both run OnTournamentGameExit,
    // and running out of rounds or of money both run OnTournamentRebuyDialog.
    const Subscription subscriptions[] = {
        {"Player.TournamentRegistration.Done", &B::OnTournamentRegistrationDone},
        {"Player.TournamentRegistration.Failed", &B::OnTournamentRegistrationFailed},
        {"Player.TournamentRegistration.Locked", &B::OnTournamentRegistrationLocked},
        {"Player.TournamentRegistration.TooManyRegistrations", &B::OnTournamentRegistrationTooMany},
        {"Player.TournamentWithdraw.Done", &B::OnTournamentWithdrawDone},
        {"Player.TournamentWithdraw.Failed", &B::OnTournamentWithdrawFailed},
        {"Player.TournamentRebuy.Done", &B::OnTournamentRebuyDone},
        {"Player.TournamentRebuy.Failed", &B::OnTournamentRebuyFailed},
        {"Player.TournamentRebuy.Locked", &B::OnTournamentRebuyLocked},
        {"GameExecuter.NewGame", &B::OnTournamentGameStart},
        {"GameExecuter.GameStarted", &B::OnTournamentGameStarted},
        {"GameExecuter.GameExited", &B::OnTournamentGameExit},
        {"GameExecuter.JoinGame", &B::OnTournamentGameExit},
        {"GameExecuter.StartReconnectGame", &B::OnTournamentReconnectGameStart},
        {"GameExecuter.GameLoadFailed", &B::OnTournamentGameStartFailed},
        {"GameExecuter.GameStopped", &B::OnTournamentGameStopped},
        {"GameExecuter.ConfirmExit", &B::OnTournamentConfirmExit},
        {"GameExecuter.GameLoadFailedMsgClosed", &B::OnGameLoadFailed},
        {"TournamentInfo.Minimize", &B::OnTournamentInfoMinimize},
        {"TournamentInfo.Maximize", &B::OnTournamentInfoMaximize},
        {"TournamentBusiness.UpdatePlayer", &B::OnTournamentUpdatePlayer},
        {"TournamentBusiness.TournamentInfo.Success", &B::OnTournamentInfoSuccess},
        {"TournamentBusiness.TournamentEnded", &B::OnTournamentEnded},
        {"TournamentBusiness.TournamentNoRoundsLeft", &B::OnTournamentRebuyDialog},
        {"TournamentBusiness.TournamentOutOfMoney", &B::OnTournamentRebuyDialog},
        {"TournamentBusiness.TournamentCancelled", &B::OnTournamentCancelledDialog},
        {"TournamentView.RequestFailedDialog.Closed", &B::OnTournamentRequestFailedDialogClose},
        {"TournamentView.EndDialog.Closed", &B::OnTournamentEndDialogClose},
        {"TournamentView.RebuyDialog.Cancelled", &B::OnTournamentRebuyCancelled},
        {"TournamentView.CancelledDialog.Closed", &B::OnTournamentCancelledDialogClose},
        {"TournamentView.ServerDownDialog.Closed", &B::OnTournamentServerDownDialogClosed},
        {"TournamentLobby.Show", &B::OnTournamentLobbyShow},
        {"ServerClock.ServerTime", &B::OnServerClockServerTime},
        {"CasinoMenu.DisableMenuPopup", &B::OnDisableMenuPopup},
        {"CasinoMenu.EnableMenuPopup", &B::OnEnableMenuPopup},
        {"TournamentBusiness.AvailableTournaments.Success", &B::OnAvailableTournaments},
        {"GameConfig.StatusUpdated", &B::OnGameConfigStatusUpdated},
    };
    // Replaces a hookup this object may already have, as when it is the target of an assignment,
    // so its handlers aren't registered twice.
    m_machine.subscriptions = std::make_unique<msgcoord::SubscriptionHookup<TournamentBusiness>>(this);
    for (const Subscription& s : subscriptions) m_machine.subscriptions->Subscribe(s.name, s.handler);
}

bool TournamentBusiness::Init() {
    // The answer comes back as "ServerClock.ServerTime" to OnServerClockServerTime; until then the
    // clock runs on local time.
    Publish(msgcoord::Message("ServerClock.Request"));
    return true;
}

bool TournamentBusiness::GetTournament(long id, TournamentInfo& out) const {
    auto found = m_tournaments.find(id);
    // An unknown id leaves out as it was.
    if (found == m_tournaments.end()) return false;
    out = found->second;
    return true;
}

// ---- server clock ----

void TournamentBusiness::OnServerClockServerTime(const ArgumentList& arguments) {
    // Without an argument the clock keeps its previous setting.
    if (arguments.empty()) return;
    // Text that is no number gives 0, which GetServerTime replaces.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(arguments[0].c_str(), &end, 10);
    // strtoll reports overflow only through errno, which it doesn't reset on success; hence the
    // clearing above. A number out of range counts as 0, while "12abc" counts as 12.
    m_serverTime = errno == 0 ? static_cast<int64_t>(value) : 0;
    // Taken together with the server's value, since GetServerTime measures the elapsed time from
    // this moment.
    m_serverTimeReceivedAt = platform::UnixTime();
}

int64_t TournamentBusiness::GetServerTime() {
    const int64_t now = platform::UnixTime();
    if (m_serverTime <= 0) {
        Logger().Info("TournamentBusiness::GetServerTime : time value is less or equals zero!");
        m_serverTime = now;
    }
    // The server's last value plus the local seconds since it came: 1000 received at local 990
    // gives 1005 at local 995. The two clocks need not agree, as only the local difference counts.
    return m_serverTime + (now - m_serverTimeReceivedAt);
}

// ---- request machinery ----

bool TournamentBusiness::Ask(const Service& service, const Fields& fields) {
    zr::xml::ParamIO request(":");
    // Each field becomes a node under the service's name: key "id" of service "S" is added as
    // "S:id".
    for (const auto& [key, value] : fields) request.AddNode((std::string(service.name) + ":" + key).c_str(), value);
    // When the request isn't accepted, no alarm is started, so no poll will wait for an answer
    // that can't come.
    if (!Connection::Instance().GetAppServerRequest().Ask(request, nullptr, false)) {
        Logger().Info("%s", service.requestLine);
        return false;
    }
    // The alarm's callback has to poll with this same service: Poll asks by its name and stops its
    // timer.
    m_machine.timers[service.timer].Start(kPollMs, -1);
    return true;
}

TournamentBusiness::Polled TournamentBusiness::Poll(const Service& service, zr::xml::ParamIO& answer) {
    Connection& connection = Connection::Instance();
    // A lost connection doesn't end the request: the alarm keeps running, and polling goes on once
    // the connection is back.
    if (!connection.IsConnectedToAppServer()) return Polled::kWaiting;
    AppServerCommData data;
    const AppServerRequest::E_ASK_RESULT result =
        connection.GetAppServerRequest().AskTicker(service.name, &data, false);
    if (result == AppServerRequest::ASK_RESULT_WORKING) return Polled::kWaiting;
    // Every result but ASK_RESULT_WORKING ends the request, so all returns below leave the alarm
    // stopped and the outcome is handled once.
    m_machine.timers[service.timer].Stop();
    if (result == AppServerRequest::ASK_RESULT_ERROR) {
        // A quiet refresh of the list fails without a trace for the player: neither the flag nor
        // the message is set off.
        if (service.timer == kWaitingForAvailableTournaments && m_quietRefresh) return Polled::kFailed;
        m_serverDown = true;
        // A request error marks the server as down at once, without the waiting time
        // ServerDownCheck allows. For the time-out request only the flag is set, with no message.
        if (service.timer != kWaitingForTimeoutServerDown) PublishServerDown();
        return Polled::kFailed;
    }
    if (result != AppServerRequest::ASK_RESULT_DONE) return Polled::kEnded;
    char* text = nullptr;
    unsigned long size = 0;
    data.GetXML(text, size);
    if (!text || size == 0) {
        Logger().Error("%s(): No XML in answer.", service.callback);
        // A service may have no failure message; then the caller learns of the empty answer from
        // kNoXml alone.
        if (service.failed) Publish(msgcoord::Message(service.failed));
        return Polled::kNoXml;
    }
    // Built with the explicit size, so the text needs no terminating NUL.
    answer.readString(std::string(text, size));
    // The time-out answer skips the check, so it neither clears m_serverDown nor counts as a
    // report that the server is down.
    if (service.timer == kWaitingForTimeoutServerDown) return Polled::kAnswer;
    return ServerDownCheck(service.name, answer) ? Polled::kServerDown : Polled::kAnswer;
}

bool TournamentBusiness::ServerDownCheck(const char* service, zr::xml::ParamIO& answer) {
    std::string ignored;
    // The node's presence alone decides; its text is ignored. An answer without it proves the
    // server is back and also resets the start of the waiting time, so the next outage is timed
    // afresh.
    if (!answer.read((std::string(service) + ":serverdown").c_str(), ignored)) {
        m_serverDown = false;
        m_firstServerDownTime = 0;
        return false;
    }
    if (m_playingTournament || m_quietRefresh) {
        const int64_t now = platform::UnixTime();
        // 0 means no outage is being timed; later reports keep the first one's time.
        if (m_firstServerDownTime == 0) m_firstServerDownTime = now;
        // During a game or a quiet refresh the outage must outlast the time-out. With 60 seconds
        // and a first report at 1000, a report at 1060 still changes nothing and one at 1061 sets
        // the flag.
        if (now > m_firstServerDownTime + m_serverDownTimeout) m_serverDown = true;
    } else {
        PublishServerDown();
    }
    // Also true while the waiting time still runs: the answer holds no data to read either way.
    return true;
}

bool TournamentBusiness::AnsweredId(zr::xml::ParamIO& answer, const Service& service, long& id) {
    if (answer.read((std::string(service.name) + ":tournament_id").c_str(), id)) return true;
    Logger().Error("%s(): Failed to retrieve tournament id.", service.callback);
    // Sent without an id, since none was read. The service must name a failure message here; only
    // Poll allows for a null one.
    Publish(service.failed);
    return false;
}

TournamentInfo* TournamentBusiness::AnsweredTournament(zr::xml::ParamIO& answer, const Service& service, long& id) {
    if (!AnsweredId(answer, service, id)) return nullptr;
    auto stored = m_tournaments.find(id);
    // Points into m_tournaments: changes through it reach the stored tournament, and it stays
    // valid until that entry is erased.
    if (stored != m_tournaments.end()) return &stored->second;
    Logger().Error("%s(): Tournament not found.", service.callback);
    // Here the id is known and goes with the message; the caller's id is set as well, although the
    // result is null.
    PublishWithId(service.failed, id);
    return nullptr;
}

void TournamentBusiness::PublishServerDown() { Publish(msgcoord::Message("TournamentBusiness.TournamentServerDown")); }

bool TournamentBusiness::CheckTournamentServerDown() {
    if (!m_serverDown) return false;
    PublishServerDown();
    return true;
}

// ---- game availability ----

void TournamentBusiness::OnGameConfigStatusUpdated(const ArgumentList& arguments) {
    // Only the first usable message builds the list. One with no argument or a count of 0 or less
    // leaves it unknown, so a later message can still fill it.
    if (m_gameListKnown || arguments.empty()) return;
    const long count = std::strtol(arguments[0].c_str(), nullptr, 10);
    if (count <= 0) return;
    std::set<long> unavailable;
    // Entries the message does not hold are not read.
    for (long i = 0; i < count && 2 + 3 * static_cast<size_t>(i) < arguments.size(); ++i) {
        // After the count come groups of three: the id at 1 + 3 * i, the availability at 2 + 3 *
        // i, and a third value that isn't used. For i = 1 these are arguments 4 and 5, so six
        // arguments are enough for two entries.
        const long gameId = std::strtol(arguments[1 + 3 * i].c_str(), nullptr, 10);
        const bool available = std::strtol(arguments[2 + 3 * i].c_str(), nullptr, 10) != 0;
        if (!available) unavailable.insert(gameId);
    }
    for (const GamestxtCFVModule* game : GameList::Instance().GetGames()) {
        // Only games reported as unavailable are left out; a game the message doesn't mention
        // stays available.
        if (unavailable.count(game->GetGameid())) continue;
        std::string name = game->GetModName();
        // Upper case because IsGameAvailable compares exactly. The cast to unsigned char is needed
        // since toupper is undefined for negative values other than EOF.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_availableGames.push_back(name);
    }
    // Set even when no game is left; IsGameAvailable then answers false for every name.
    m_gameListKnown = true;
}

bool TournamentBusiness::IsGameAvailable(const std::string& name) const {
    if (!m_gameListKnown) return true;
    for (const std::string& game : m_availableGames) {
        if (game == name) return true;
    }
    return false;
}

}  // namespace common
