// common::Player: the integration cashier of a licensee that keeps the
// player's money itself (general information, the balance in the player's
// currency, credit and debit transfers, the transfer-max choice, the
// sports-book address), the cashier pages handed to the client program, and
// the configuration of the cashier chat.
#include <cstdint>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Exchanges small documents with the licensee's back office and turns the answers into member
// values and published messages. Each integration request hands SendIntegrationDocument a Waiting
// value, and the waiting method that uses the same value picks up the answer. Those methods share
// WaitForIntegrationAnswer, which checks the common part and the root tag before a handler touches
// any field. The cashier pages involve no answer: they are published at once as SPORTSBOOK
// messages. The chat configuration travels as an information node item instead of a document, and
// its reply is read by position.
ZR_MODULE_LOG(Logger, "common.player")

// Every path is looked for from the document's start, so that the elements
// of an answer may come in any order.
template <class T>
bool Read(zr::xml::ParamIO& document, const std::string& path, T& value) {
    document.Restart();
    return document.read(path.c_str(), value);
}

// A number as the back office's 32-bit long: beyond its range it stops at
// the limit.
bool ReadLong(zr::xml::ParamIO& document, const std::string& path, long& value) {
    // The detour through int32_t matters where long has 64 bits: reading straight into it would
    // let larger numbers through. On failure value is left alone, so a default set by the caller
    // survives, such as the -1 of messageId.
    int32_t number = 0;
    if (!Read(document, path, number)) return false;
    value = number;
    return true;
}

// Outcome("Player.IntegrationDebit", false) gives "Player.IntegrationDebit.Failed". Listeners
// match these names, so a changed prefix changes both messages.
msgcoord::Message Outcome(const std::string& name, bool ok) {
    return msgcoord::Message(name + (ok ? ".Success" : ".Failed"));
}

}  // namespace

// ---- the requests ----

bool Player::IntegrationRequestGeneralInfo() {
    zr::xml::ParamIO document(":");
    document.write("integration:generalinforequest", std::string("1"));
    return SendIntegrationDocument("IntegrationRequestGeneralInfo", Waiting::IntegrationGeneralInfoResponse, document);
}

bool Player::IntegrationRequestBalanceInUserCurrency() {
    zr::xml::ParamIO document(":");
    document.write("integration:balancerequest", 1L);
    return SendIntegrationDocument("IntegrationRequestBalanceInUserCurrency",
                                   Waiting::IntegrationBalanceInUserCurrencyResponse, document);
}

// The new choice is not stored here but handed over as a lambda, which leaves it to
// SendIntegrationDocument whether m_transferAtNextLogin changes. The lambda captures the parameter
// by reference and so must run before this method returns.
bool Player::IntegrationRequestCredit(const xmoney& amount, bool transferMaxAtNextLogin) {
    zr::xml::ParamIO document(":");
    // The flag goes out as the text "1" or "0"; the general information answer brings it back as a
    // number.
    document.write("integration:creditrequest:transfermaxatnextlogin", std::string(transferMaxAtNextLogin ? "1" : "0"));
    document.write("integration:creditrequest:amount", amount);
    return SendIntegrationDocument("IntegrationRequestCredit", Waiting::IntegrationCreditResponse, document,
                                   [&] { m_transferAtNextLogin = transferMaxAtNextLogin; });
}

// A debit carries only the amount and leaves m_transferAtNextLogin as it is.
bool Player::IntegrationRequestDebit(const xmoney& amount) {
    zr::xml::ParamIO document(":");
    document.write("integration:debitrequest:amount", amount);
    return SendIntegrationDocument("IntegrationRequestDebit", Waiting::IntegrationDebitResponse, document);
}

// Sends the transfer choice alone, with no amount. The lambda follows the same rule as in
// IntegrationRequestCredit.
bool Player::IntegrationRequestSaveTransfer(bool transferMaxAtNextLogin) {
    zr::xml::ParamIO document(":");
    document.write("integration:savetransfer:transfermaxatnextlogin", std::string(transferMaxAtNextLogin ? "1" : "0"));
    return SendIntegrationDocument("IntegrationRequestSaveTransfer", Waiting::IntegrationSaveTransferResponse, document,
                                   [&] { m_transferAtNextLogin = transferMaxAtNextLogin; });
}

bool Player::RequestSportsBookURL(std::string request) {
    zr::xml::ParamIO document(":");
    document.write("integration:sportsbook:urlrequest", request);
    // The language element is added for the QTS client only; other clients send the request text
    // alone.
    if (ConfigMainXrs::Instance().IsQTSClient()) document.write("integration:sportsbook:urllanguage", m_languageIso);
    return SendIntegrationDocument("RequestSportsBookURL", Waiting::IntegrationSportsBookURLResponse, document);
}

// ---- the answers ----

bool Player::IntegrationGenericResponse(zr::xml::ParamIO& document, long& userId, long& ok, std::string& message,
                                        long& messageId) {
    // All four results get defaults first, so that every early return leaves the caller with
    // defined values: no user, not ok, no text, no message number.
    userId = -1;
    ok = 0;
    message.clear();
    messageId = -1;
    const std::string root = document.GetRootTag();
    // A text that is no document has no root, and so no response.
    if (root.empty()) return false;
    // The common part sits under the answer's own root: for the root "creditresponse" the success
    // flag is read from "creditresponse:generic_response:ok".
    const std::string response = root + ":generic_response:";
    if (!ReadLong(document, response + "userid", userId)) return false;
    if (!ReadLong(document, response + "ok", ok)) return false;
    // The text and its number are optional. Their results are ignored, so an answer without them
    // is still accepted, with messageId at -1; userid and ok above are required.
    Read(document, response + "message", message);
    ReadLong(document, response + "messageid", messageId);
    // A "userquit" document is turned down only after its fields were read, so its text still
    // reaches the caller.
    return root != "userquit";
}

void Player::WaitForIntegrationAnswer(Waiting waiting, const char* rootTag, bool keepWaiting,
                                      const HandleIntegrationAnswer& handle) {
    // The lambda returns true only for a complete answer with the expected root. An ok of 0 does
    // not make it false: a refusal is an answer too, and the handler must see it to publish the
    // failure.
    SnoopIntegrationDocument(waiting, keepWaiting, nullptr, [&](zr::xml::ParamIO& document) {
        long userId = -1, ok = 0, messageId = -1;
        std::string message;
        const bool accepted = IntegrationGenericResponse(document, userId, ok, message, messageId);
        // Stored before the check, so a document that is turned down also replaces the error text,
        // with an empty one if it brings none.
        m_integrationErrorMessage = message;
        if (!accepted || document.GetRootTag() != rootTag) return false;
        handle(document, ok != 0);
        return true;
    });
}

void Player::WaitingForIntegrationGeneralInfoResponse() {
    // This answer passes false for keepWaiting, where the other integration answers in this file
    // pass true.
    WaitForIntegrationAnswer(Waiting::IntegrationGeneralInfoResponse, "generalinfo", false,
                             [this](zr::xml::ParamIO& document, bool ok) {
                                 m_integrationCustomerId.clear();
                                 // A missing identifier is marked with the text "Err", so a filled
                                 // m_integrationCustomerId does not prove that one was received.
                                 // This happens whatever ok says.
                                 if (!Read(document, "generalinfo:externaluserid", m_integrationCustomerId)) {
                                     m_integrationCustomerId = "Err";
                                 }
                                 // Without the element the player has not chosen the transfer.
                                 long transfer = 0;
                                 ReadLong(document, "generalinfo:transfermaxatnextlogin", transfer);
                                 m_transferAtNextLogin = transfer != 0;
                                 Publish(Outcome("Player.IntegrationGenrealInfo", ok));
                             });
}

void Player::WaitingForIntegrationBalanceInUserCurrencyResponse() {
    WaitForIntegrationAnswer(Waiting::IntegrationBalanceInUserCurrencyResponse, "balanceresp", true,
                             [this](zr::xml::ParamIO& document, bool ok) {
                                 // The balance is read even from a refusal, which then replaces
                                 // the amounts held so far. Publishing comes second, so that
                                 // listeners find the new values in the members.
                                 ReadIntegrationBalance(document);
                                 Publish(Outcome("Player.IntegrationBalance", ok));
                             });
}

// The lobby balance and the QTS balance's validity stay as they are.
void Player::ReadIntegrationBalance(zr::xml::ParamIO& document) {
    // Cleared first because the reads below may fail one by one: a missing amount then shows as an
    // empty one and not as a leftover of an earlier answer.
    m_backOfficeCashBalance = m_backOfficeAccountBalance = m_backOfficeBonus = xmoney();
    m_backOfficeCurrency.clear();
    m_gameServerCurrency.clear();
    m_turnRequirements = m_maxWithdrawal = m_casinoBonus = m_chips = xmoney();
    Read(document, "balanceresp:backoffice_amount", m_backOfficeCashBalance);
    Read(document, "balanceresp:backoffice_withdrawable", m_backOfficeAccountBalance);
    Read(document, "balanceresp:backoffice_bonus", m_backOfficeBonus);
    if (!Read(document, "balanceresp:backoffice_iso_currency", m_backOfficeCurrency)) m_backOfficeCurrency = "Error";
    // The rate is not among the values cleared above, so a failed read resets it here.
    if (!Read(document, "balanceresp:exchange_ratio", m_backOfficeExchangeRate)) m_backOfficeExchangeRate = xmoney();
    if (!Read(document, "balanceresp:gameserver_iso_currency", m_gameServerCurrency)) m_gameServerCurrency = "Error";
    // The game server's figures land in members with other names: the amount in m_chips, the bonus
    // in m_casinoBonus, the withdrawable part in m_maxWithdrawal.
    Read(document, "balanceresp:gameserver_amount", m_chips);
    Read(document, "balanceresp:gameserver_bonus", m_casinoBonus);
    Read(document, "balanceresp:gameserver_withdrawable", m_maxWithdrawal);
    Read(document, "balanceresp:turnrequirements", m_turnRequirements);
}

// Only the outcome is announced. The balance members stay as they were until a balance request is
// answered.
void Player::WaitingForIntegrationCreditResponse() {
    WaitForIntegrationAnswer(Waiting::IntegrationCreditResponse, "creditresponse", true,
                             [](zr::xml::ParamIO&, bool ok) { Publish(Outcome("Player.IntegrationCredit", ok)); });
}

void Player::WaitingForIntegrationDebitResponse() {
    WaitForIntegrationAnswer(Waiting::IntegrationDebitResponse, "debitresponse", true,
                             [](zr::xml::ParamIO&, bool ok) { Publish(Outcome("Player.IntegrationDebit", ok)); });
}

void Player::WaitingForIntegrationSaveTransferResponse() {
    WaitForIntegrationAnswer(
        Waiting::IntegrationSaveTransferResponse, "savetransfer", true,
        [](zr::xml::ParamIO&, bool ok) { Publish(Outcome("Player.IntegrationSaveTransfer", ok)); });
}

void Player::WaitingForIntegrationSportsBookURLResponse() {
    WaitForIntegrationAnswer(Waiting::IntegrationSportsBookURLResponse, "sportsbook", true,
                             [](zr::xml::ParamIO& document, bool ok) {
                                 // A refusal carries no argument; its text, if any, is already in
                                 // m_integrationErrorMessage. Success carries the address.
                                 if (!ok) {
                                     Publish(msgcoord::Message("SportsbookRequest.Failed"));
                                     return;
                                 }
                                 std::string url;
                                 Read(document, "sportsbook:dynamic_url", url);
                                 msgcoord::Message success("SportsbookRequest.Success");
                                 success.AddArgument(url);
                                 Publish(success);
                             });
}

// ---- the cashier pages ----

void Player::SendSportsBookURLRequest(bool useWicket, const std::string& url, const std::string& page) const {
    // Listeners get the arguments by position: kind, page, address. With the wicket switched on,
    // IntegrationRequestHelpURL(url) publishes SPORTSBOOK with "WICKET", "HELP" and the url.
    msgcoord::Message message("SPORTSBOOK");
    message.AddArgument(std::string(useWicket ? "WICKET" : "URL"));
    message.AddArgument(page);
    message.AddArgument(url);
    Publish(message);
}

void Player::IntegrationRequestDepositURL(const std::string& url) {
    SendSportsBookURLRequest(ConfigMainXrs::Instance().UseWicketForDepositAndWithdraw(), url, "DEPOSIT");
}

void Player::IntegrationRequestWithdrawURL(const std::string& url) {
    SendSportsBookURLRequest(ConfigMainXrs::Instance().UseWicketForDepositAndWithdraw(), url, "WITHDRAWAL");
}

// The deposit and withdrawal setting also decides for the account and help pages.
void Player::IntegrationRequestAccountURL(const std::string& url) {
    SendSportsBookURLRequest(ConfigMainXrs::Instance().UseWicketForDepositAndWithdraw(), url, "ACCOUNT");
}

void Player::IntegrationRequestHelpURL(const std::string& url) {
    SendSportsBookURLRequest(ConfigMainXrs::Instance().UseWicketForDepositAndWithdraw(), url, "HELP");
}

// Here and for the terms the caller chooses between wicket and address; the configuration is not
// asked.
void Player::IntegrationRequestCustHomepageURL(bool useWicket, const std::string& url) {
    SendSportsBookURLRequest(useWicket, url, "CUST_HOMEPAGE");
}

void Player::IntegrationRequestTermsURL(bool useWicket, const std::string& url) {
    SendSportsBookURLRequest(useWicket, url, "TERMS");
}

// ---- the cashier chat's configuration ----

void Player::GetCashierChatConfiguration(const msgcoord::Message::ArgumentList&) {
    SendIdentifierRequest(Waiting::GetCashierChatConfiguration, "GetCashierChatConfiguration");
}

// The chat cannot connect without the server or the game system UID: an
// answer that lacks one keeps what it has but announces nothing.
void Player::WaitingForGetCashierChatConfiguration() {
    PollInfoNodeReply(Waiting::GetCashierChatConfiguration, "GetCashierChatConfiguration", [this](CNDRX& reply) {
        // The reply's values are fixed by position: 0 server, 1 port, 2 game system UID. Only the
        // port may be missing; it then becomes -1 and success is still announced.
        const bool hasServer = ndrx::Get(reply, 0, m_gpMessageServer);
        if (!ndrx::Get(reply, 1, m_gpMessageServerPort)) m_gpMessageServerPort = -1;
        const bool hasUid = ndrx::Get(reply, 2, m_qtsGameSystemUid);
        if (!hasServer || !hasUid) {
            // When both are missing, the log line names the message server only.
            Logger().Error("WaitingForGetCashierChatConfiguration(): no %s in response",
                           hasServer ? "QTS game system UID" : "message server");
            return;
        }
        Logger().Info("WaitingForGetCashierChatConfiguration(): Successfully received cashier chat configuration.");
        Publish(msgcoord::Message("Player.GetCashierChatConfiguration.Success"));
    });
}

}  // namespace common
