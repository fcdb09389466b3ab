#include "demo/host/onlinelogin.h"

#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/connection/connection.h"
#include "lobbykit/format/dberrormessage.h"
#include "wirekit/comm/commremote.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.onlinelogin")

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

}  // namespace

OnlineLogin::OnlineLogin(Notice notice, Refusal refusal)
    : notice_(std::move(notice)),
      refusal_(std::move(refusal)),
      subscriptions_(std::make_unique<msgcoord::SubscriptionHookup<OnlineLogin>>(this)) {
    subscriptions_->Subscribe("Connection.ConnectedToUserProcess", &OnlineLogin::OnConnected);
    subscriptions_->Subscribe("Player.Login.Success", &OnlineLogin::OnLoggedIn);
    subscriptions_->Subscribe("Player.Login.Failed", &OnlineLogin::OnLoginFailed);
    subscriptions_->Subscribe("UnableToConnect", &OnlineLogin::OnUnableToConnect);
    subscriptions_->Subscribe("Disconnected", &OnlineLogin::OnDisconnected);
    subscriptions_->Subscribe("Connection.Failed", &OnlineLogin::OnConnectionFailed);
    retry_.SetNotify(this, &OnlineLogin::Retry, "OnlineLogin::Retry");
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

void OnlineLogin::OnConnected(const msgcoord::Message::ArgumentList&) {
    linked_ = true;
    if (reconnecting_) {
        reconnecting_ = false;
        lostTold_ = false;
        retry_.Stop();
        Logger().Info("OnConnected(): the casino is back");
        // A new user process: it learns the machine before the log-in.
        common::Player::Instance().SendMachineInfoAndProductId();
    }
    if (loggingIn_) return;
    if (typed_) return SendLogin(typedName_, typedPassword_, "the player who typed his account");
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
    if (linked_ && !loggingIn_) SendLogin(typedName_, typedPassword_, "the player who typed his account");
}

void OnlineLogin::SendLogin(const std::string& name, const std::string& password, const char* whose) {
    common::Player& player = common::Player::Instance();
    player.SetUsername(name);
    player.SetPassword(password);
    loggingIn_ = true;
    Logger().Info("SendLogin(): logging in at the casino as %s (%s)", whose, name.c_str());
    if (!player.Login()) Fail("The log-in could not be sent to the casino.");
}

void OnlineLogin::OnLoggedIn(const msgcoord::Message::ArgumentList&) {
    if (!loggingIn_ || !typed_) return;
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
    loggingIn_ = false;
    const std::string text = RefusalText(arguments);
    Logger().Warning("OnLoginFailed(): the casino refused the log-in of (%s): %s",
                     common::Player::Instance().GetUsername().c_str(), text.c_str());
    if (typed_ && refusal_) {
        // The player is asked again.
        typedPassword_.clear();
        refusal_(text);
        return;
    }
    // The flow leaves for the lobby on the refusal itself.
    if (notice_) notice_(text);
}

void OnlineLogin::OnUnableToConnect(const msgcoord::Message::ArgumentList&) {
    linked_ = false;
    if (reconnecting_) return RetryLater();
    const bool full = common::Connection::Instance().GetErrorType() == common::Connection::ERROR_CASINO_FULL;
    Logger().Warning("OnUnableToConnect(): %s", full ? "the casino is full" : "the casino cannot be reached");
    if (notice_) notice_(full ? kFull : kUnreachable);
}

void OnlineLogin::OnDisconnected(const msgcoord::Message::ArgumentList&) {
    // Also an attempt to reach the casino again that failed (the connection
    // had reached a user process before).
    if (reconnecting_) return RetryLater();
    // An application-server exchange that failed leaves a link that is up.
    CCommRemoteClient* link = common::Connection::Instance().GetCommObject();
    const bool broken = linked_ && !(link && link->IsConnected());
    if (broken) {
        linked_ = false;
        loggingIn_ = false;
        reconnecting_ = true;
        RetryLater();
    }
    if (lostTold_) return;
    lostTold_ = true;
    Logger().Warning("OnDisconnected(): the connection to the casino is gone");
    if (notice_) notice_(broken ? std::string(kLost) + " " + kConnectsAgain : std::string(kLost));
}

void OnlineLogin::OnConnectionFailed(const msgcoord::Message::ArgumentList&) {
    if (!reconnecting_) return;
    // The start-up parameters name no casino to reach: no attempt can start.
    reconnecting_ = false;
    retry_.Stop();
    Logger().Error("OnConnectionFailed(): the casino cannot be reached again; the lobby stays without it");
}

void OnlineLogin::RetryLater() {
    if (!retry_.IsActive()) retry_.Start(kRetryMs, 1);
}

void OnlineLogin::Retry() {
    if (!reconnecting_) return;
    Logger().Info("Retry(): connecting to the casino again");
    Publish("Connection.ConnectRemote");
}

void OnlineLogin::Fail(const std::string& text) {
    loggingIn_ = false;
    Logger().Error("The player cannot log in at the casino: %s", text.c_str());
    if (notice_) notice_(text);
    Publish("OnlineLogin.Failed");
}

}  // namespace host
