#include "demo/host/onlinelogin.h"

#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/format/dberrormessage.h"
#include "lobbykit/tasks/taskmanager.h"
#include "wirekit/comm/commremote.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.onlinelogin")

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

std::string Sentences(const char* first, const char* second) { return std::string(first) + " " + second; }

// Whether the start-up parameters name the casino's servers: the casino's
// file map (or the preset servers) named them.
bool ServersNamed() { return !common::InitParams::Instance().mainServerHosts.empty(); }

// Whether the lobby can ask for the casino's file map (its client runs).
bool FileMapClientRuns() { return common::TaskManager::Instance().TaskExist("FilemapClient"); }

// Whether a wait of ms begun at since is over on the clock. The kit's
// alarms count from the frame before they start, so a long frame (a
// socket's bounded wait) brings one early: it is started again for the
// rest.
bool WaitOver(timer::RepeatableTimer& alarm, const ::Tick& since, uint32_t ms) {
    const uint32_t waited = since.Elapsed();
    if (waited >= ms) return true;
    alarm.Start(ms - waited, 1);
    return false;
}

}  // namespace

OnlineLogin::OnlineLogin(Notice notice, Refusal refusal, Notice say)
    : notice_(std::move(notice)),
      refusal_(std::move(refusal)),
      say_(std::move(say)),
      subscriptions_(std::make_unique<msgcoord::SubscriptionHookup<OnlineLogin>>(this)) {
    subscriptions_->Subscribe("Connection.ConnectRemote", &OnlineLogin::OnConnectRemote);
    subscriptions_->Subscribe("Connection.ConnectedToUserProcess", &OnlineLogin::OnConnected);
    subscriptions_->Subscribe("Player.Login.Success", &OnlineLogin::OnLoggedIn);
    subscriptions_->Subscribe("Player.Login.Failed", &OnlineLogin::OnLoginFailed);
    subscriptions_->Subscribe("UnableToConnect", &OnlineLogin::OnUnableToConnect);
    subscriptions_->Subscribe("Disconnected", &OnlineLogin::OnDisconnected);
    subscriptions_->Subscribe("Connection.Failed", &OnlineLogin::OnConnectionFailed);
    subscriptions_->Subscribe("FilemapClient.Success", &OnlineLogin::OnFileMap);
    subscriptions_->Subscribe("FilemapClient.Failed", &OnlineLogin::OnFileMapFailed);
    retry_.SetNotify(this, &OnlineLogin::Retry, "OnlineLogin::Retry");
    answer_.SetNotify(this, &OnlineLogin::OnNoAnswer, "OnlineLogin::OnNoAnswer");
}

OnlineLogin::~OnlineLogin() { subscriptions_.reset(); }

std::string OnlineLogin::RefusalText(const msgcoord::Message::ArgumentList& arguments) {
    const int code = arguments.empty() ? 0 : std::atoi(arguments[0].c_str());
    common::Player& player = common::Player::Instance();
    if (code != 0) {
        const std::string mapped =
            common::GetDBErrorMessage(code, player.GetUsername().c_str(), nullptr, player.GetCIN());
        if (!mapped.empty()) return mapped;
    }
    std::string message = arguments.size() > 1 ? arguments[1] : std::string();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? kRefused : message;
}

void OnlineLogin::OnConnectRemote(const msgcoord::Message::ArgumentList&) { attempt_ = Attempt::kConnect; }

void OnlineLogin::OnConnected(const msgcoord::Message::ArgumentList&) {
    attempt_ = Attempt::kNone;
    linked_ = true;
    retry_.Stop();
    if (keepTrying_) {
        keepTrying_ = false;
        Logger().Info("OnConnected(): the casino is back");
        // A new user process: it learns the machine before the log-in.
        common::Player::Instance().SendMachineInfoAndProductId();
    }
    if (typed_) {
        if (!typedPassword_.empty()) {
            // An account kept while the casino was away: the dialog waits
            // for the casino's answer again.
            if (!loggingIn_) Say(kBackLoggingIn);
            return SendLogin(typedName_, typedPassword_, "the player who typed his account");
        }
        Logger().Info("OnConnected(): nothing goes out for the account (%s) until the player types it again",
                      typedName_.c_str());
        return Back(true);
    }
    if (rememberedRefused_) {
        Logger().Info("OnConnected(): the casino refused the remembered account; it is not sent again");
        return Back(true);
    }
    common::RememberedLogin remembered(common::ConfigMainXrs::Instance().GetRegistryPath());
    const std::string name = remembered.GetUsername();
    const std::string password = remembered.GetPassword();
    if (name.empty() || password.empty()) return Fail(kNoAccount);
    SendLogin(name, password, "the remembered player");
}

void OnlineLogin::LogIn(const std::string& name, const std::string& password) {
    typed_ = true;
    typedName_ = name;
    typedPassword_ = password;
    loggingIn_ = true;
    // The dialog says that it waits for the casino.
    said_.clear();
    StartAnswerWait();
    if (linked_) return SendLogin(typedName_, typedPassword_, "the player who typed his account");
    if (keepTrying_ && retry_.IsActive()) {
        // The player waits: the casino is tried at once.
        retry_.Stop();
        retryWait_ = 0;
        Retry();
    }
}

void OnlineLogin::GiveUp() {
    asking_ = false;
    keepTrying_ = false;
    attempt_ = Attempt::kNone;
    retry_.Stop();
    typedPassword_.clear();
    if (!loggingIn_) return;
    Logger().Info("GiveUp(): the player gave the log-in up");
    DropLogIn();
}

void OnlineLogin::SendLogin(const std::string& name, const std::string& password, const char* whose) {
    common::Player& player = common::Player::Instance();
    player.SetUsername(name);
    player.SetPassword(password);
    loggingIn_ = true;
    if (!answer_.IsActive()) StartAnswerWait();
    Logger().Info("SendLogin(): logging in at the casino as %s (%s)", whose, name.c_str());
    if (!player.Login()) Fail("The log-in could not be sent to the casino.");
}

void OnlineLogin::OnLoggedIn(const msgcoord::Message::ArgumentList&) {
    if (!loggingIn_) return;
    loggingIn_ = false;
    answer_.Stop();
    // The log-in dialog closes: the lobby's notices tell from now on.
    if (typed_) asking_ = false;
    Back(true);
    if (!typed_) return;
    typed_ = false;
    // Remembered as the installer remembers the player it registered.
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    common::RememberedLogin remembered(config.GetRegistryPath());
    const bool name = !config.UseLoginSaveUsername() || remembered.SetUsername(typedName_);
    const bool password = !config.UseLoginSavePassword() || remembered.SetPassword(typedPassword_);
    if (name && password) {
        Logger().Info("OnLoggedIn(): this computer remembers the account (%s)", typedName_.c_str());
    } else {
        Logger().Error("OnLoggedIn(): the account (%s) could not be remembered", typedName_.c_str());
    }
    typedName_.clear();
    typedPassword_.clear();
}

void OnlineLogin::OnLoginFailed(const msgcoord::Message::ArgumentList& arguments) {
    if (!loggingIn_) return;
    common::Player& player = common::Player::Instance();
    const std::string text = RefusalText(arguments);
    Logger().Warning("OnLoginFailed(): the casino refused the log-in of (%s): %s", player.GetUsername().c_str(),
                     text.c_str());
    // The casino answers again.
    Back(false);
    // The refused password goes: the account goes out again only once the
    // player typed it again (a remembered one not in this run).
    if (EndTypedWait(text)) return;
    EndWait(true);
    rememberedRefused_ = true;
    // The flow leaves for the lobby on the refusal itself.
    if (notice_) notice_(text);
}

void OnlineLogin::StartAnswerWait() {
    answerSince_ = ::Tick(true);
    answer_.Start(kAnswerMs, 1);
}

void OnlineLogin::OnNoAnswer() {
    if (!loggingIn_) return;
    if (!WaitOver(answer_, answerSince_, kAnswerMs)) return;
    const bool sent = linked_;
    if (!sent && typed_ && (keepTrying_ || attempt_ != Attempt::kNone)) {
        // Nothing went out: the lobby goes on trying, and the account with
        // it.
        Logger().Warning("OnNoAnswer(): the casino was not reached within %u ms; the account (%s) logs in once it is",
                         static_cast<unsigned>(kAnswerMs), typedName_.c_str());
        KeepTyped(kCannotReach);
        Publish("OnlineLogin.Failed");
        return;
    }
    Logger().Warning("OnNoAnswer(): %s within %u ms; the log-in of (%s) is given up",
                     sent ? "the casino did not answer the log-in" : "the casino was not reached",
                     static_cast<unsigned>(kAnswerMs),
                     (typed_ ? typedName_ : common::Player::Instance().GetUsername()).c_str());
    if (DropLogIn()) {
        keepTrying_ = true;
        RetryLater();
    }
    if (typed_) {
        // Nothing goes out for it until the player logs in again.
        typedPassword_.clear();
        AskAgain(sent ? Sentences(kNoAnswer, kTryAgain) : std::string(kUnreachable));
    } else {
        Tell(Sentences(kNoAnswer, kKeepsTrying));
    }
    // The flow goes on to the lobby without a log-in.
    Publish("OnlineLogin.Failed");
}

void OnlineLogin::EndWait(bool forgetLogin) {
    loggingIn_ = false;
    answer_.Stop();
    if (!forgetLogin) return;
    common::Player& player = common::Player::Instance();
    player.GiveUpLogin();
    player.SetPassword("");
}

bool OnlineLogin::DropLogIn() {
    EndWait(true);
    if (!linked_) return false;
    // What the casino did with the log-in is not known: the link it went
    // out on goes, so that an answer that still comes logs nobody in and
    // holds back no other reply.
    linked_ = false;
    common::Connection::Instance().Exit();
    Logger().Info("DropLogIn(): the link the log-in went out on is dropped");
    return true;
}

bool OnlineLogin::EndTypedWait(const std::string& text) {
    // Waiting for the answer, or kept for the casino's return.
    if (!typed_ || typedPassword_.empty()) return false;
    EndWait(true);
    typedPassword_.clear();
    AskAgain(text);
    return true;
}

bool OnlineLogin::KeepTyped(const std::string& what) {
    if (!typed_ || typedPassword_.empty()) return false;
    if (loggingIn_) Logger().Info("KeepTyped(): the account (%s) logs in once the casino is back", typedName_.c_str());
    EndWait(true);
    Say(what + " " + kLogsInOnceBack);
    return true;
}

void OnlineLogin::AskAgain(const std::string& text) {
    said_ = text;
    if (refusal_) {
        refusal_(text);
    } else if (notice_) {
        notice_(text);
    }
}

void OnlineLogin::OnUnableToConnect(const msgcoord::Message::ArgumentList&) {
    // Also the file map's: counted only when the lobby asked for it.
    if (attempt_ == Attempt::kNone) return;
    const bool full = attempt_ == Attempt::kConnect &&
                      common::Connection::Instance().GetErrorType() == common::Connection::ERROR_CASINO_FULL;
    attempt_ = Attempt::kNone;
    linked_ = false;
    Logger().Warning("OnUnableToConnect(): %s", full ? "the casino is full" : "the casino cannot be reached");
    AttemptFailed(full ? kFull : kCannotReach);
}

void OnlineLogin::OnDisconnected(const msgcoord::Message::ArgumentList&) {
    if (!linked_) {
        // An attempt to reach the casino that failed (the connection had
        // reached a user process before).
        if (attempt_ == Attempt::kNone) return;
        attempt_ = Attempt::kNone;
        Logger().Warning("OnDisconnected(): the casino cannot be reached");
        AttemptFailed(kCannotReach);
        return;
    }
    // An application-server exchange that failed leaves a link that is up.
    CCommRemoteClient* link = common::Connection::Instance().GetCommObject();
    if (link && link->IsConnected()) return Tell(kLost);
    linked_ = false;
    Logger().Warning("OnDisconnected(): the connection to the casino is gone");
    keepTrying_ = true;
    RetryLater();
    if (KeepTyped(kLost)) return;
    const std::string text = Sentences(kLost, kConnectsAgain);
    // The remembered account logs in again once the casino is back.
    EndWait(false);
    Tell(text);
}

void OnlineLogin::OnConnectionFailed(const msgcoord::Message::ArgumentList&) {
    if (attempt_ != Attempt::kConnect) return;
    attempt_ = Attempt::kNone;
    // Without the casino's file map the start-up parameters name no casino:
    // the file map is asked for, at once the first time (the start-up could
    // not have it), then after the schedule's waits.
    if (!ServersNamed() && FileMapClientRuns()) {
        if (fileMapAsked_) return AttemptFailed(kCannotReach);
        Logger().Info("OnConnectionFailed(): no casino is named yet; asking for the casino's file map");
        return AskForFileMap();
    }
    // The start-up parameters name no casino to reach: no attempt can start.
    keepTrying_ = false;
    retry_.Stop();
    Logger().Error("OnConnectionFailed(): the casino cannot be reached; the lobby stays without it");
    if (!EndTypedWait(kUnreachable)) Tell(kUnreachable);
}

void OnlineLogin::OnFileMap(const msgcoord::Message::ArgumentList&) {
    if (attempt_ != Attempt::kFileMap) return;
    Logger().Info("OnFileMap(): the casino's file map came; connecting to the casino");
    Publish("Connection.ConnectRemote");
}

void OnlineLogin::OnFileMapFailed(const msgcoord::Message::ArgumentList&) {
    if (attempt_ != Attempt::kFileMap) return;
    attempt_ = Attempt::kNone;
    Logger().Warning("OnFileMapFailed(): the casino's file map did not come");
    AttemptFailed(kCannotReach);
}

void OnlineLogin::AttemptFailed(const std::string& what) {
    // A typed account that waits goes out once the casino is back.
    if (!KeepTyped(what)) Tell(what + " " + kKeepsTrying);
    keepTrying_ = true;
    RetryLater();
}

void OnlineLogin::Tell(const std::string& text) {
    if (Asking()) return Say(text);
    if (!told_.empty()) return;
    told_ = text;
    if (notice_) notice_(text);
}

void OnlineLogin::Say(const std::string& text) {
    if (text == said_) return;
    said_ = text;
    if (say_) {
        say_(text);
    } else if (notice_) {
        notice_(text);
    }
}

void OnlineLogin::Back(bool tellBack) {
    schedule_.Reset();
    if (Asking()) {
        if (tellBack && !said_.empty()) Say(kBack);
        return;
    }
    if (told_.empty()) return;
    Logger().Info("Back(): the notice of the lost casino is withdrawn");
    if (withdraw_) withdraw_(told_);
    told_.clear();
    if (tellBack && notice_) notice_(kBack);
}

void OnlineLogin::RetryLater() {
    if (retry_.IsActive()) return;
    retryWait_ = schedule_.Next();
    retrySince_ = ::Tick(true);
    Logger().Info("RetryLater(): the next attempt to reach the casino in %u ms", static_cast<unsigned>(retryWait_));
    retry_.Start(retryWait_, 1);
}

void OnlineLogin::Retry() {
    if (!keepTrying_ || linked_) return;
    if (!WaitOver(retry_, retrySince_, retryWait_)) return;
    if (!ServersNamed()) {
        Logger().Info("Retry(): asking for the casino's file map again");
        return AskForFileMap();
    }
    Logger().Info("Retry(): connecting to the casino again");
    Publish("Connection.ConnectRemote");
}

void OnlineLogin::AskForFileMap() {
    fileMapAsked_ = true;
    attempt_ = Attempt::kFileMap;
    Publish("FilemapClient.Request");
}

void OnlineLogin::Fail(const std::string& text) {
    Logger().Error("The player cannot log in at the casino: %s", text.c_str());
    if (!EndTypedWait(text)) {
        EndWait(false);
        if (notice_) notice_(text);
    }
    Publish("OnlineLogin.Failed");
}

}  // namespace host
