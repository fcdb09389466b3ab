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
// When the link to the casino breaks, the connection is made again
// ("Connection.ConnectRemote") every kRetryMs until the casino is back; each
// attempt that fails is only logged. Once it is reached, the machine's
// address and product id go to the new user process and the player logs in
// again with the remembered account. The password is never logged. Main
// thread only.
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

    explicit OnlineLogin(Notice notice);
    ~OnlineLogin();
    OnlineLogin(const OnlineLogin&) = delete;
    OnlineLogin& operator=(const OnlineLogin&) = delete;

    // The text for a refused log-in, from "Player.Login.Failed"'s arguments
    // (the error code, the casino's message, ...).
    static std::string RefusalText(const msgcoord::Message::ArgumentList& arguments);

private:
    void OnConnected(const msgcoord::Message::ArgumentList& arguments);
    void OnLoginFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnUnableToConnect(const msgcoord::Message::ArgumentList& arguments);
    void OnDisconnected(const msgcoord::Message::ArgumentList& arguments);
    void OnConnectionFailed(const msgcoord::Message::ArgumentList& arguments);
    void Fail(const std::string& text);
    // The next attempt to reach the casino again, after kRetryMs.
    void RetryLater();
    void Retry();

    Notice notice_;
    bool loggingIn_ = false;
    bool lostTold_ = false;
    // The link to the user process is up (since it was last reached).
    bool linked_ = false;
    // A lost link is being made again.
    bool reconnecting_ = false;
    timer::RepeatableTimer retry_;
    std::unique_ptr<msgcoord::SubscriptionHookup<OnlineLogin>> subscriptions_;
};

}  // namespace host
