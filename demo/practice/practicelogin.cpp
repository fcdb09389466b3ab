/*
 * Runs a log-in as a small state machine driven by messages. Init subscribes the handlers, and
 * each handler acts only in the step it belongs to, so a late or repeated message is dropped. The
 * path goes from Connecting either straight to LoggingIn with a stored account or through Creating
 * first, and ends in Finished. CreateAccount and LogIn set the step and then send their request
 * through the shared Player; the reply comes back as a message to the next handler.
 */
#include "demo/practice/practicelogin.h"

#include <cstdint>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/business/player/rememberedlogin.h"
#include "lobbykit/connection/connection.h"
#include "platform/random.h"

namespace practice {
namespace {

ZR_MODULE_LOG(Logger, "practice.login")

void Publish(const char* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

// count characters drawn evenly from the alphabet (rejection sampling, so
// that no character is likelier than another); empty without random bytes.
std::string RandomText(const std::string& alphabet, size_t count) {
    // The largest multiple of the alphabet's size that fits in 256: for 10 digits 256 - 6 = 250,
    // so bytes 250 to 255 are skipped and each digit stands for 25 byte values; for 62 characters
    // it is 248. The alphabet must not be empty, as its size is the divisor.
    const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
    std::string text;
    uint8_t bytes[64];
    // Skipped bytes can leave the text short after 64 bytes, so another block is drawn until count
    // is reached.
    while (text.size() < count) {
        if (!platform::RandomBytes(bytes, sizeof bytes)) return {};
        for (uint8_t byte : bytes) {
            if (byte >= limit) continue;
            text += alphabet[byte % alphabet.size()];
            if (text.size() == count) break;
        }
    }
    return text;
}

}  // namespace

PracticeLogin::PracticeLogin() : common::Task(kTaskName) {}

PracticeLogin::~PracticeLogin() { subscriptions.reset(); }

bool PracticeLogin::Init() {
    if (common::Connection::Instance().IsOnline()) {
        // A player who plays for real money logs in with his own account.
        Fail("Init(): the practice log-in serves practice play only");
        // Returns before subscribing, so no later message can start a log-in.
        return true;
    }
    // The handlers are in place before the message below goes out, so that a "Connection.Done"
    // that follows it is not missed.
    subscriptions = std::make_unique<msgcoord::SubscriptionHookup<PracticeLogin>>(this);
    subscriptions->Subscribe("Connection.Done", &PracticeLogin::OnConnected);
    subscriptions->Subscribe("Player.CreateFun.Success", &PracticeLogin::OnCreated);
    subscriptions->Subscribe("Player.CreateFun.Failed", &PracticeLogin::OnCreateFailed);
    subscriptions->Subscribe("Player.Login.Success", &PracticeLogin::OnLoggedIn);
    subscriptions->Subscribe("Player.Login.Failed", &PracticeLogin::OnLoginFailed);
    Publish("PracticeLogin.Offline");
    return true;
}

std::string PracticeLogin::NewUsername() {
    const std::string digits = RandomText("0123456789", kNameDigits);
    return digits.empty() ? std::string() : kNamePrefix + digits;
}

std::string PracticeLogin::NewPassword() {
    return RandomText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", kPasswordLength);
}

void PracticeLogin::OnConnected(const msgcoord::Message::ArgumentList&) {
    if (step != Step::Connecting) return;
    common::RememberedLogin remembered(RegistryPath());
    const std::string storedName = remembered.GetUsername();
    const std::string storedPassword = remembered.GetPassword();
    // Both parts are needed; a name without a password counts as no account.
    if (!storedName.empty() && !storedPassword.empty()) {
        Logger().Info("OnConnected(): logging in as the remembered player (%s)", storedName.c_str());
        LogIn(storedName, storedPassword, true);
        return;
    }
    CreateAccount();
}

void PracticeLogin::CreateAccount() {
    // Counted before anything can fail. Refusals at counts 1 and 2 lead to another call, the one
    // at 3 ends the task.
    ++createAttempts;
    username = NewUsername();
    password = NewPassword();
    if (username.empty() || password.empty()) {
        Fail("CreateAccount(): no random bytes for a practice account");
        return;
    }
    // Remembered before it is made: a start that ends between the two
    // leaves a remembered account that the next start logs in with (or,
    // when it was never made, replaces), never one that no start knows.
    // Without the store the account still serves this run; the next run
    // makes another one.
    common::RememberedLogin remembered(RegistryPath());
    // When the name cannot be stored, the password is not written either.
    if (!remembered.SetUsername(username) || !remembered.SetPassword(password)) {
        Logger().Error("CreateAccount(): the practice account (%s) could not be remembered", username.c_str());
    }
    common::Player& player = common::Player::Instance();
    player.SetUsername(username);
    player.SetPassword(password);
    player.SetNickname(username);
    // Set before the request, since OnCreated and OnCreateFailed ignore replies in any other step.
    step = Step::Creating;
    Logger().Info("CreateAccount(): creating the practice account (%s)", username.c_str());
    if (!player.Create()) Fail("CreateAccount(): the practice account could not be requested");
}

void PracticeLogin::OnCreated(const msgcoord::Message::ArgumentList&) {
    if (step != Step::Creating) return;
    LogIn(username, password, false);
}

void PracticeLogin::OnCreateFailed(const msgcoord::Message::ArgumentList& arguments) {
    if (step != Step::Creating) return;
    Logger().Warning("OnCreateFailed(): the practice account (%s) was refused: %s", username.c_str(),
                     arguments.empty() ? "" : arguments.front().c_str());
    if (createAttempts >= kCreateAttempts) {
        Fail("OnCreateFailed(): no practice account could be created");
        return;
    }
    // Draws a fresh name and password, which also replace the remembered ones.
    CreateAccount();
}

void PracticeLogin::LogIn(const std::string& name, const std::string& secret, bool remembered) {
    common::Player& player = common::Player::Instance();
    player.SetUsername(name);
    player.SetPassword(secret);
    // Tells OnLoginFailed whether a refusal may still be answered with a new account.
    loginRemembered = remembered;
    step = Step::LoggingIn;
    if (!player.Login()) Fail("LogIn(): the log-in could not be requested");
}

void PracticeLogin::OnLoggedIn(const msgcoord::Message::ArgumentList&) {
    if (step != Step::LoggingIn) return;
    step = Step::Finished;
    Logger().Info("OnLoggedIn(): logged in (%s)", common::Player::Instance().GetUsername().c_str());
}

void PracticeLogin::OnLoginFailed(const msgcoord::Message::ArgumentList& arguments) {
    if (step != Step::LoggingIn) return;
    // Arguments: the error code, then the server's text.
    const std::string text = arguments.size() > 1 ? arguments[1] : std::string();
    // Only a stored account gets this second chance. The log-in after CreateAccount passes false,
    // so a refused new account ends in Fail instead of looping.
    if (loginRemembered) {
        Logger().Warning("OnLoginFailed(): the remembered practice account was refused (%s); a new one is made",
                         text.c_str());
        CreateAccount();
        return;
    }
    Logger().Error("OnLoginFailed(): %s", text.c_str());
    Fail("OnLoginFailed(): the log-in was refused");
}

void PracticeLogin::Fail(const char* reason) {
    // Finished matches no handler's guard, so replies still under way change nothing after the
    // failure is published.
    step = Step::Finished;
    Logger().Error("%s", reason);
    Publish("PracticeLogin.Failed");
}

}  // namespace practice
