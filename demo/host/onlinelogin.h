#pragma once
// The log-in of a player who plays online. Once the casino's servers are
// reached ("Connection.ConnectedToUserProcess") the player logs in with the
// account remembered under the brand's registry path (as the installer or
// an earlier log-in left it); the practice log-in has no part in it and
// never touches that account. The player is told, through the notice
// function, why no log-in can be had or why it ended: no remembered
// account, a log-in the casino refuses ("Player.Login.Failed": the text of
// the casino's error code where the kit maps it, else the casino's
// message), a casino that cannot be reached ("UnableToConnect", or a full
// casino) and a connection that went down ("Disconnected", once until the
// casino is back). Without a log-in it publishes "OnlineLogin.Failed" (the
// kit's flow then shows the lobby without one).
//
// A player whose account this computer does not remember types it in the
// lobby's log-in dialog (LogIn): it is used in place of the remembered
// one, at once when the casino's servers are reached already. A refusal of
// it goes to the refusal function (the dialog asks again) in place of a
// notice; once the casino accepts it, it is remembered as the installer
// remembers the player's log-in (the user name and the sealed password,
// each where the kit's configuration keeps it).
//
// When the link to the casino breaks, the connection is made again
// ("Connection.ConnectRemote") every kRetryMs until the casino is back; each
// attempt that fails is only logged. Once it is reached, the machine's
// address and product id go to the new user process and the player logs in
// again (with the account he typed until the casino accepted it, else the
// remembered one). The password is never logged. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "timer/repeatabletimer.h"

namespace host {

class OnlineLogin {
public:
    using Notice = std::function<void(const std::string& text)>;

    // The texts the player is told.
    static constexpr char kNoAccount[] =
        "No casino account is remembered on this computer. Register or log in with the installer, or play for "
        "practice.";
    static constexpr char kRefused[] = "The casino refused the log-in.";
    static constexpr char kUnreachable[] = "The casino cannot be reached. Please try again later.";
    static constexpr char kFull[] = "The casino has reached its maximum number of players. Please try again later.";
    static constexpr char kLost[] = "The connection to the casino was lost.";
    // Told with kLost when the link broke.
    static constexpr char kConnectsAgain[] = "The lobby connects again as soon as the casino is back.";
    // How long after a lost link, or an attempt that failed, the connection
    // is made again.
    static constexpr uint32_t kRetryMs = 5000;

    using Refusal = std::function<void(const std::string& text)>;

    explicit OnlineLogin(Notice notice, Refusal refusal = nullptr);
    ~OnlineLogin();
    OnlineLogin(const OnlineLogin&) = delete;
    OnlineLogin& operator=(const OnlineLogin&) = delete;

    // The text for a refused log-in, from "Player.Login.Failed"'s arguments
    // (the error code, the casino's message, ...).
    static std::string RefusalText(const msgcoord::Message::ArgumentList& arguments);

    // Logs in with the account the player typed, once the casino's servers
    // are reached.
    void LogIn(const std::string& name, const std::string& password);

private:
    void OnConnected(const msgcoord::Message::ArgumentList& arguments);
    void OnLoggedIn(const msgcoord::Message::ArgumentList& arguments);
    void SendLogin(const std::string& name, const std::string& password, const char* whose);
    void OnLoginFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnUnableToConnect(const msgcoord::Message::ArgumentList& arguments);
    void OnDisconnected(const msgcoord::Message::ArgumentList& arguments);
    void OnConnectionFailed(const msgcoord::Message::ArgumentList& arguments);
    void Fail(const std::string& text);
    // The next attempt to reach the casino again, after kRetryMs.
    void RetryLater();
    void Retry();

    Notice notice_;
    Refusal refusal_;
    bool loggingIn_ = false;
    // The account the player typed, until the casino answered its log-in.
    bool typed_ = false;
    std::string typedName_;
    std::string typedPassword_;
    bool lostTold_ = false;
    // The link to the user process is up (since it was last reached).
    bool linked_ = false;
    // A lost link is being made again.
    bool reconnecting_ = false;
    timer::RepeatableTimer retry_;
    std::unique_ptr<msgcoord::SubscriptionHookup<OnlineLogin>> subscriptions_;
};

}  // namespace host
