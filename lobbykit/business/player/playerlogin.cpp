// common::Player: the login and its reply, the login given up, the logout
// and the pre-logout, the clearing of a stuck session and the acceptance of
// the terms.
#include <cstdlib>
#include <functional>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Carries the player's session from the login reply to the logout. ReadLoginReply stores the core
// values, then lets ReadLoginProtection and ReadFundsTransfer add theirs, and announces the login
// only after both agree; an incomplete reply goes to ReadLoginRefusal. Logout and pre-logout share
// one sender and one reader. Clearing a stuck session and accepting the QTS terms both end in a
// new Login(). m_loggedIn links these steps: the login reply sets it, a successful logout or
// pre-logout clears it, and the logout requests and the integration terms request check it first.
ZR_MODULE_LOG(Logger, "common.player")

// The first value of the item as text; false when the item is missing or
// its value cannot be read.
bool FirstString(CNDRX& reply, const char* item, std::string& out) {
    // The order of the two calls counts: Get names no item and reads from the one FindItem has
    // just found.
    return reply.FindItem(item) && ndrx::Get(reply, 0, out);
}

// The message with its arguments.
template <class... Arguments>
msgcoord::Message Named(const std::string& name, const Arguments&... arguments) {
    // The fold over the comma operator runs from left to right, so listeners find the arguments in
    // the order of the call.
    msgcoord::Message message(name);
    (message.AddArgument(arguments), ...);
    return message;
}

// The logger's result serves as the false of the calling step, which lets callers log and fail in
// one return.
bool FailedToGet(const char* item) {
    return Logger().Error("WaitingForLoginResponse(): Failed to GetItem (%s)\n", item);
}

}  // namespace

// ---- the login reply ----

void Player::WaitingForLoginResponse() {
    PollInfoNodeReply(Waiting::LoginResponse, "Login", [this](CNDRX& reply) { ReadLoginReply(reply); },
                      /*stopWhenTaken=*/true);
}

void Player::ReadLoginReply(CNDRX& reply) {
    int32_t id = 0, sex = 0, picture = 0, reconnect = 0, instantReconnect = 0;
    xmoney total;
    std::string nickname, country;
    // Nothing is stored unless the whole item was read.
    const bool success = reply.FindItem("Success") && ndrx::Get(reply, 0, id) && ndrx::Get(reply, 1, total) &&
                         ndrx::Get(reply, 2, nickname) && ndrx::Get(reply, 3, country) &&
                         ndrx::Get(reply, 4, sex) && ndrx::Get(reply, 5, picture) &&
                         ndrx::Get(reply, 6, reconnect) && ndrx::Get(reply, 7, instantReconnect);
    // An incomplete item counts as no success at all: if only value 7 is missing, the seven values
    // already read are dropped with the locals and the reply is handled as a refusal.
    if (!success) {
        ReadLoginRefusal(reply);
        return;
    }
    m_id = id;
    m_totalBalance = total;
    m_sex = sex != 0 ? SEX_FEMALE : SEX_MALE;
    m_pictureIndex = picture;
    // One value sets both flags: a round to reconnect also counts as being replayed.
    m_hasReconnect = m_reconnectReplaying = reconnect != 0;
    m_hasInstantReconnect = instantReconnect != 0;
    if (reply.FindItem("SP")) {
        int supervisor = 0;
        // An SP item that cannot be read withdraws the supervisor flag but does not stop the
        // login.
        if (reply.GetBool(0, &supervisor)) {
            m_supervisor = supervisor != 0;
        } else {
            Logger().Info("WaitingForLoginResponse(): Unable to get SP\n");
            m_supervisor = false;
        }
    }
    m_nickname = nickname;
    m_countryIso = country;
    // From here on the session counts as open, even if a return below skips
    // "Player.Login.Success". Logout() therefore still sends its request in those cases.
    m_loggedIn = true;

    ConfigMainXrs& config = ConfigMainXrs::Instance();
    // The open round cannot be resumed while real money games are switched off, so the login ends
    // with a message of its own in place of the success.
    if (m_hasReconnect && config.DisableRealMoneyGames()) {
        Publish(msgcoord::Message("Player.Login.RealMoneyFailed"));
        Logger().Error("WaitingForLoginResponse(): Reconnect round not allowed when real money games disabled\n");
        return;
    }
    // "PP" is a required item: without it the reply ends here, logged, and no success is
    // published.
    if (!ReadLoginProtection(reply)) return;
    uint32_t limit = 0, warning = 0;
    // Limit and warning are stored as a pair, once both were read; otherwise the former pair stays
    // and no update is announced.
    if (reply.FindItem("OnlineTimeLimit") && ndrx::Get(reply, 0, limit) && ndrx::Get(reply, 1, warning)) {
        m_onlineTimeLimit = limit;
        m_onlineTimeWarning = warning;
        Publish(msgcoord::Message("Player.OnlineTimeLimitUpdated"));
    }
    // The terms entry leaves the menu only if all three settings are off; any one of them keeps
    // it.
    if (!config.IsQTSClient() && !config.IntegrationCustomer() && !config.ShowAndCheckLicense()) {
        Publish(Named("MenuPopupView.RemoveCtrl", "IDB_TERMSANDCONDITIONS"));
    }
    int newAccount = 0;
    if (reply.FindItem("NewAccount") && reply.GetBool(0, &newAccount)) m_newQtsAccount = newAccount == 1;
    std::string text;
    // Each of these texts is cut to 50 characters: one of 60 keeps its first 50, a shorter one
    // stays whole. A missing item leaves the member unchanged.
    if (FirstString(reply, "QTSPartnerUID", text)) m_qtsPartnerId = text.substr(0, 50);
    if (FirstString(reply, "FrequentPlayerLevel", text)) m_frequentPlayerLevel = text.substr(0, 50);
    if (FirstString(reply, "PlayerCampaign", text)) m_playerCampaign = text.substr(0, 50);
    // Has to run before the balance is published below, because it may replace m_totalBalance.
    if (!ReadFundsTransfer(reply)) return;

    msgcoord::Message accepted("Player.Login.Success");
    // The action is optional, and without it the message has no argument. An action that is
    // present but cannot be read ends the reply without a success.
    if (reply.FindItem("Action")) {
        std::string action;
        if (!ndrx::Get(reply, 0, action)) {
            Logger().Error("WaitingForLoginResponse(): Action is NULL");
            return;
        }
        accepted.AddArgument(action);
    }
    // The login is announced before nickname and balance, and all three only after the members are
    // filled, so a listener can read them from the player at once.
    Publish(accepted);
    Publish(msgcoord::Message("Player.Nickname.Updated"));
    Publish(Named("Player.Balance.Updated", m_totalBalance.ToString(-1, 2, xmoney::ROUND_NONE)));
}

// The player-protection flags; false (logged) when "PP" cannot be read.
bool Player::ReadLoginProtection(CNDRX& reply) {
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    int32_t delayDays = 0;
    // Five flags and the delay are read into locals first. If one of the six is missing, none of
    // the player's protection members changes.
    if (!reply.FindItem("PP") || !reply.GetBool(0, &a) || !reply.GetBool(1, &b) || !reply.GetBool(2, &c) ||
        !reply.GetBool(3, &d) || !reply.GetBool(4, &e) || !ndrx::Get(reply, 5, delayDays)) {
        return FailedToGet("PP");
    }
    m_ppEnabled = a != 0;
    // The delay is put into the string list as text, whether or not protection is enabled: 7 days
    // become "7".
    ResourceStrings::StringListManager::GetSharedInstance().SetString(
        "STR_RESPONSIBLEGAMING_NEW_LIMIT_DELAY_DAYS", std::to_string(delayDays), "");
    if (m_ppEnabled) {
        m_ppForceValues = b != 0;
        m_ppOpenOnLogin = c != 0;
        m_ppShowConfirmLimits = d == 1;
        m_ppLimitsViaQts = e == 1;
        Logger().Debug(
            "WaitingForLoginResponse(): Responsible gaming enabled in database:\n\tLimits required: %s\n\tDisplay "
            "limits dialog on login: %s\n",
            m_ppForceValues ? "YES" : "NO", m_ppOpenOnLogin ? "YES" : "NO");
        return true;
    }
    // Only these two are reset here; m_ppShowConfirmLimits and m_ppLimitsViaQts keep what they
    // held.
    m_ppForceValues = false;
    m_ppOpenOnLogin = false;
    // The configuration can keep the menu entry although the database has protection disabled.
    if (!ConfigMainXrs::Instance().ShowRgMenuEvenIfDisabledInDb()) {
        Publish(Named("MenuPopupView.RemoveCtrl", "IDB_RESPONSIBLEGAMING"));
    }
    Logger().Debug("WaitingForLoginResponse(): Responsible gaming disabled in database");
    return true;
}

// The funds moved from the sportsbook at login; stored only when the whole
// chunk was read. False (logged) when an item of it is missing.
bool Player::ReadFundsTransfer(CNDRX& reply) {
    static const char kChunk[] = "FundsTransfered";
    // No transfer is the ordinary case and no error: the login goes on with the total from
    // "Success".
    if (!reply.FindItem("{", kChunk) || !reply.EnterChunk()) return true;
    xmoney toAmount, bonus, withdrawable;
    double rate = 0;
    std::string toCurrency, fromCurrency;
    // Pairs each item's name with its read, so that the log can tell which one failed. The reads
    // capture this call's locals by reference, so the table must not become static.
    struct Step {
        const char* item;
        std::function<bool()> read;
    };
    const Step steps[] = {
        {"ToAmount", [&] { return ndrx::Get(reply, 0, toAmount); }},
        {"Bonus", [&] { return ndrx::Get(reply, 0, bonus); }},
        {"Withdrawable", [&] { return ndrx::Get(reply, 0, withdrawable); }},
        {"Exchange_rate", [&] { return ndrx::Get(reply, 0, rate); }},
        {"ToCurrency", [&] { return ndrx::Get(reply, 0, toCurrency); }},
        {"FromCurrency", [&] { return ndrx::Get(reply, 0, fromCurrency); }},
    };
    // Stops at the first item that is missing or unreadable. The members below are then untouched,
    // and the caller ends the login reply.
    for (const Step& step : steps) {
        if (!reply.FindItem(step.item) || !step.read()) return FailedToGet(step.item);
    }
    m_sportsBookCurrency = fromCurrency;
    m_casinoCurrency = toCurrency;
    m_exchangeRate = rate;
    m_casinoAmount = toAmount;
    // The transferred amount also becomes the total: with 10 in "Success" and 25 in "ToAmount",
    // the balance published at the end is 25.
    m_totalBalance = toAmount;
    m_bonusBalance = bonus;
    m_accountBalance = withdrawable;
    // A failed exit is only logged, since the values are already stored.
    if (!reply.ExitChunk()) Logger().Error("WaitingForLoginResponse(): Failed to Exit Chunk (%s)\n", kChunk);
    return true;
}

// A reply without a complete "Success": an action to take, or a refusal.
void Player::ReadLoginRefusal(CNDRX& reply) {
    // An action without a login uses the same message name as an accepted login, but m_loggedIn is
    // not set here.
    if (reply.FindItem("Action")) {
        std::string action;
        if (!ndrx::Get(reply, 0, action)) {
            Logger().Error("WaitingForLoginResponse(): Action is NULL");
            return;
        }
        Publish(Named("Player.Login.Success", action));
        return;
    }
    std::string message, page;
    int32_t code = 0;
    FirstString(reply, "Message", message);
    if (reply.FindItem("ErrorCode")) ndrx::Get(reply, 0, code);
    msgcoord::Message failed("Player.Login.Failed");
    // Code and text are added even when the reply lacks them, as 0 and an empty text, so that a
    // page, if there is one, is the third argument.
    failed.AddArgument(code);
    failed.AddArgument(message);
    // Self-exclusion takes precedence: if the reply has both items, the page comes from
    // "SelfExcluded" and "ErrorURL" is ignored.
    if (reply.FindItem("SelfExcluded")) {
        ndrx::Get(reply, 0, page);
        failed.AddArgument(page);
    } else if (reply.FindItem("ErrorURL")) {
        ndrx::Get(reply, 0, page);
        failed.AddArgument(page);
    }
    Publish(failed);
}

// Ends the waiting on this side only: the timer stops, but nothing is sent and m_loggedIn stays as
// it is.
void Player::GiveUpLogin() {
    m_loginPending = false;
    TimerOf(Waiting::LoginResponse).Stop();
}

// ---- logout ----

bool Player::Logout() { return SendLogout(Waiting::LogoutResponse, "Logout", "SendLogout"); }
// Differs from Logout() only in the waiting value and the names; the request carries the same user
// name and password.
bool Player::PreLogout() { return SendLogout(Waiting::PreLogoutResponse, "PreLogout", "SendPreLogout"); }

bool Player::SendLogout(Waiting waiting, const char* item, const char* operation) {
    // Without a session there is nothing to end, so this reports true though nothing was sent. A
    // caller must not count on a reply message in that case.
    if (!m_loggedIn) return true;
    return SendInfoNodeRequest(waiting, SendTexts::Of(operation), [&](CNDRX& items) {
        return ndrx::NewItem(items, item, m_username, m_password) != 0;
    });
}

void Player::WaitingForLogoutResponse() {
    ReadLogoutReply(Waiting::LogoutResponse, "Logout", "WaitingForLogoutResponse(): Message is NULL");
}
void Player::WaitingForPreLogoutResponse() {
    ReadLogoutReply(Waiting::PreLogoutResponse, "PreLogout", "WaitingForPreLogoutResponse(): Message is NULL");
}

// Item and waiting value must belong to the same request. The item also forms the message name:
// "PreLogout" gives "Player.PreLogout.Success".
void Player::ReadLogoutReply(Waiting waiting, const std::string& item, const char* noMessageText) {
    PollInfoNodeReply(waiting, item.c_str(), [&](CNDRX& reply) {
        if (reply.FindItem("Success")) {
            // A successful pre-logout clears the flag too, so a Logout() after it returns true
            // without sending anything.
            m_loggedIn = false;
            Publish(msgcoord::Message("Player." + item + ".Success"));
            return;
        }
        msgcoord::Message failed("Player." + item + ".Failed");
        if (reply.FindItem("Message")) {
            std::string message;
            // An unreadable text is logged, but the failure is still published, only without its
            // argument.
            if (ndrx::Get(reply, 0, message)) {
                failed.AddArgument(message);
            } else {
                Logger().Error("%s", noMessageText);
            }
        }
        Publish(failed);
    });
}

// ---- a stuck session, the terms ----

bool Player::LogoutStuckSession() { return SendLogoutStuckSession(); }

bool Player::SendLogoutStuckSession() {
    const SendTexts texts = SendTexts::Of("LogoutStuckSession");
    // atoi gives 0 for an identifier that does not start with a number, and the request then goes
    // out with product 0.
    const unsigned long product = static_cast<unsigned long>(std::atoi(GetProductId().c_str()));
    return SendInfoNodeRequest(Waiting::LogoutStuckSessionResponse, texts, [&](CNDRX& items) {
        return ndrx::NewItem(items, "QTSLogoutStuckSession", m_username, product) != 0;
    });
}

void Player::WaitingForLogoutStuckSessionResponse() {
    PollInfoNodeReply(Waiting::LogoutStuckSessionResponse, "QTSLogoutStuckSession", [this](CNDRX& reply) {
        if (reply.FindItem("Success")) {
            // With the old session cleared the login is tried again at once. There is no success
            // message for this step; listeners learn the result from the login's own messages.
            Login();
            return;
        }
        std::string message;
        int32_t code = 0;
        FirstString(reply, "Message", message);
        if (reply.FindItem("ErrorCode")) ndrx::Get(reply, 0, code);
        // Both arguments are always there; an item missing from the reply shows as code 0 or an
        // empty text.
        Publish(Named("Player.LogoutStukcSession.Failed", code, message));
    });
}

bool Player::AcceptTNC() { return SendAcceptTNC(); }

bool Player::SendAcceptTNC() {
    // The texts are given by position: no node, sending not started, packet not sent. They are
    // written out because the name in the log differs from the method's.
    const SendTexts texts{"QTSAcceptTNC(): infoNode for connection is not created",
                          "QTSAcceptTNC(): Unable to init send on infoNode.",
                          "QTSAcceptTNC(): Unable to send NDRX packet on node"};
    const unsigned long product = static_cast<unsigned long>(std::atoi(GetProductId().c_str()));
    return SendInfoNodeRequest(Waiting::AcceptTNCResponse, texts, [&](CNDRX& items) {
        return ndrx::NewItem(items, "QTSAcceptTnc", m_username, product) != 0;
    });
}

void Player::WaitingForAcceptTNCResponse() {
    PollInfoNodeReply(Waiting::AcceptTNCResponse, "QTSAcceptTnc", [this](CNDRX& reply) {
        std::string answer;
        if (!ndrx::Get(reply, 0, answer)) answer = "unknown";
        // Limits what reaches the failure message to 40 characters. The comparison after it is
        // exact, so "ok" in small letters counts as a failure.
        answer = answer.substr(0, 40);
        if (answer == "OK") {
            Login();
            return;
        }
        Publish(Named("Player.AcceptTNC.Failed", answer));
    });
}

// In contrast to AcceptTNC(), which ends in a new login, this needs a player who is already logged
// in, and it goes out as an integration document. Without a session it returns false, where
// SendLogout returns true.
bool Player::SendAcceptTermsAndConditions() {
    if (!m_loggedIn) return false;
    zr::xml::ParamIO document(":");
    document.AddNode("integration:accept_tc", "1");
    return SendIntegrationDocument("SendAcceptTermsAndConditions", Waiting::AcceptTermsAndConditionsResponse, document);
}

void Player::WaitingForAcceptTermsAndConditionsResponse() {
    SnoopIntegrationReply(Waiting::AcceptTermsAndConditionsResponse, "accept_tc", false,
                          "WaitingForAcceptTermsAndConditionsResponse(): infoNode for connection is not created.",
                          [](zr::xml::ParamIO& document) {
                              long ok = 0;
                              // "Done" means that an answer was readable, not that it was
                              // positive: an ok of 0 is published as "AcceptTermsAndCond.Done"
                              // with the argument 0. "Failed" is kept for an answer without the
                              // element.
                              if (document.read("accept_tc:generic_response:ok", ok)) {
                                  Publish(Named("AcceptTermsAndCond.Done", ok));
                              } else {
                                  Publish(msgcoord::Message("AcceptTermsAndCond.Failed"));
                              }
                          });
}

}  // namespace common
