#pragma once
// practice::PracticeLogin: the lobby task that logs the player in for
// practice play. Made by the lobby component "practicelogin.dll" (section
// "Practice" of "xrs/config_lobby.xrs") under the task name "PracticeLogin".
//
// It serves practice play only. When the task manager takes it while the
// connection is set to practice play (common::Connection::SetOnline(false))
// it publishes "PracticeLogin.Offline", and on "Connection.Done" (the
// practice servers are up): with a remembered practice account it logs in
// with it; without, it creates a practice account with a generated user
// name and password, remembers both, asks for the account and logs in.
// The practice server gives a new account the configured practice money at
// its first log-in. A remembered account that the server refuses (its user
// file was removed, or a start ended before the account was made)
// is replaced by a new one; a generated name that is taken is generated
// again, up to kCreateAttempts times. Taken while the connection is set to
// play online it does nothing but fail: a player who plays for real money
// logs in with his own account.
//
// The practice account is remembered apart from the player's own log-in
// (common::RememberedLogin under the key kRegistryKey below the brand's
// registry path), so that a real account remembered by the installer or
// the lobby stays as it is.
//
// The outcome is the player's "Player.Login.Success", or "PracticeLogin.Failed"
// when no log-in can be had. Main thread only.
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/tasks/task.h"

namespace practice {

class PracticeLogin : public common::Task {
public:
    static constexpr char kTaskName[] = "PracticeLogin";
    // Generated user names: this prefix and kNameDigits decimal digits.
    static constexpr char kNamePrefix[] = "Practice";
    static constexpr size_t kNameDigits = 8;
    // Generated passwords: this many letters and digits.
    static constexpr size_t kPasswordLength = 16;
    static constexpr int kCreateAttempts = 3;
    // The key of the remembered practice account, below the brand's
    // registry path.
    static constexpr char kRegistryKey[] = "Practice";

    PracticeLogin();
    PracticeLogin(const PracticeLogin&) = delete;
    PracticeLogin& operator=(const PracticeLogin&) = delete;
    ~PracticeLogin() override;

    // Subscribes and announces the way to connect; always true.
    bool Init() override;

    // A new user name or password from the kernel's random generator; empty
    // when it gives none.
    static std::string NewUsername();
    static std::string NewPassword();
    // The registry path of the remembered practice account.
    static std::string RegistryPath() {
        return common::ConfigMainXrs::Instance().GetRegistryPath() + "\\" + kRegistryKey;
    }

private:
    enum class Step { Connecting, Creating, LoggingIn, Finished };

    void OnConnected(const msgcoord::Message::ArgumentList& arguments);
    void OnCreated(const msgcoord::Message::ArgumentList& arguments);
    void OnCreateFailed(const msgcoord::Message::ArgumentList& arguments);
    void OnLoggedIn(const msgcoord::Message::ArgumentList& arguments);
    void OnLoginFailed(const msgcoord::Message::ArgumentList& arguments);

    void CreateAccount();
    void LogIn(const std::string& username, const std::string& password, bool remembered);
    void Fail(const char* reason);

    Step step = Step::Connecting;
    bool loginRemembered = false;  // the log-in under way uses the remembered account
    int createAttempts = 0;
    std::string username;
    std::string password;
    std::unique_ptr<msgcoord::SubscriptionHookup<PracticeLogin>> subscriptions;
};

}  // namespace practice
