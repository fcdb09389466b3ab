// common::Player: addresses and identifiers of the QTS service. The portal
// and session pages, the self-exclusion page (with the application server
// asked when QTS has none), the authentication token and game client
// identifier of the cashier chat, and the country the player is in.
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/keycode.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.player")

// Status, page and address of a portal answer; false, logged, when the page
// or the address is missing. The status stays "unknown" when it is missing.
bool ReadPortalAnswer(CNDRX& reply, const char* operation, std::string& status, std::string& page, std::string& url) {
    ndrx::Get(reply, 0, status);
    if (status != "OK") return false;
    if (ndrx::Get(reply, 1, page) && ndrx::Get(reply, 2, url)) return true;
    return Logger().Error("%s(): missing page or URL in response", operation);
}

}  // namespace

// ---- portal addresses ----

bool Player::QTSGetURL(const std::string& page) {
    std::string campaign, visitor;
    if (page == "register") {
        KeyCode::Instance().GetCampaignCode(campaign);
        KeyCode::Instance().GetVisitorId(visitor);
    }
    return SendInfoNodeRequest(Waiting::QTSGetURL, SendTexts::Of("QTSGetURL"), [&](CNDRX& items) {
        return ndrx::NewItem(items, "QTSGetURL", page, m_languageIso, campaign, visitor) != 0;
    });
}

bool Player::QTSGetSessionURL(const std::string& page) {
    if (!m_loggedIn) return Logger().Error("QTSGetSessionURL(): not logged in");
    const char* language = m_languageIso == "DE" ? "de" : "en";
    return SendInfoNodeRequest(Waiting::QTSGetSessionURL, SendTexts::Of("QTSGetSessionURL"), [&](CNDRX& items) {
        return ndrx::NewItem(items, "QTSGetSessionURL", page, language) != 0;
    });
}

bool Player::RequestSelfExclusionUrlFromQTS() {
    m_selfExclusionUrlViaQts = true;
    if (QTSGetURL("selfexclusion")) return true;
    // Nothing went out: no answer is to be taken for the page.
    m_selfExclusionUrlViaQts = false;
    return false;
}

void Player::WaitingForQTSGetSessionURL() {
    PollInfoNodeReply(Waiting::QTSGetSessionURL, "QTSGetSessionURL", [](CNDRX& reply) {
        std::string status = "unknown", page, url;
        if (ReadPortalAnswer(reply, "WaitingForQTSGetSessionURL", status, page, url)) {
            msgcoord::Message address("QTS.SessionURL");
            address.AddArgument(page);
            address.AddArgument(url);
            Publish(address);
            return;
        }
        msgcoord::Message failed("QTS.SessionURLFailed");
        failed.AddArgument(status);
        Publish(failed);
    });
}

// The self-exclusion mark holds until this answer: other packets on the
// node leave it as it is.
void Player::WaitingForQTSGetURL() {
    PollInfoNodeReply(Waiting::QTSGetURL, "QTSGetURL", [this](CNDRX& reply) {
        const bool selfExclusion = m_selfExclusionUrlViaQts;
        m_selfExclusionUrlViaQts = false;
        std::string status = "unknown", page, url;
        if (ReadPortalAnswer(reply, "WaitingForQTSGetURL", status, page, url)) {
            if (selfExclusion) {
                m_selfExclusionUrl = url;
                Publish(msgcoord::Message("Player.GetSelfExclusionUrl.Success"));
            } else {
                msgcoord::Message address("QTS.URL");
                address.AddArgument(page);
                address.AddArgument(url);
                Publish(address);
            }
            return;
        }
        if (selfExclusion) {
            Logger().Info("WaitingForQTSGetURL: got no self exclusion url from QTS, requesting from Appserver");
            RequestSelfExclusionUrl();
            return;
        }
        msgcoord::Message failed("QTS.URLFailed");
        failed.AddArgument(status);
        Publish(failed);
    });
}

// ---- token, client identifier, country ----

// The log lines' last ending names the information node.
void Player::SendIdentifierRequest(Waiting waiting, const char* item) {
    SendTexts texts = SendTexts::Of(item);
    texts.sendFailed = std::string(item) + "(): Unable to send NDRX packet on infoNode.";
    SendInfoNodeRequest(waiting, texts, [item](CNDRX& items) { return ndrx::NewItem(items, item) != 0; });
}

void Player::QTSGetAuthenticationToken(const msgcoord::Message::ArgumentList&) {
    SendIdentifierRequest(Waiting::QTSGetAuthenticationToken, "QTSGetAuthenticationToken");
}

void Player::QTSGetGameClientUID(const msgcoord::Message::ArgumentList&) {
    SendIdentifierRequest(Waiting::QTSGetGameClientUID, "QTSGetGameClientUID");
}

void Player::QTSGetGeoCountryCode(const msgcoord::Message::ArgumentList&) {
    SendIdentifierRequest(Waiting::QTSGetGeoCountryCode, "QTSGetGeoCountryCode");
}

void Player::ReadIdentifierAnswer(Waiting waiting, const char* item, const char* success, const char* what,
                                  std::string& target) {
    const std::string operation = std::string("WaitingFor") + item;
    PollInfoNodeReply(waiting, item, [&](CNDRX& reply) {
        std::string status, value;
        // Without a status the answer is not read, and nobody is told.
        if (!ndrx::Get(reply, 0, status)) return;
        const std::string name = std::string("Player.") + item;
        if (status != success) {
            Logger().Error("%s(): Failed to retrieve %s: %s", operation.c_str(), what, status.c_str());
        } else if (!ndrx::Get(reply, 1, value)) {
            Logger().Error("%s(): Failed to retrieve %s: no %s in response", operation.c_str(), what, what);
        } else {
            target = value;
            Logger().Info("%s(): Successfully received %s.", operation.c_str(), what);
            Publish(msgcoord::Message(name + ".Success"));
            return;
        }
        Publish(msgcoord::Message(name + ".Failed"));
    });
}

void Player::WaitingForQTSGetAuthenticationToken() {
    ReadIdentifierAnswer(Waiting::QTSGetAuthenticationToken, "QTSGetAuthenticationToken", "OK", "authentication token",
                         m_qtsAuthenticationToken);
}

void Player::WaitingForQTSGetGameClientUID() {
    ReadIdentifierAnswer(Waiting::QTSGetGameClientUID, "QTSGetGameClientUID", "TRUE", "game client UID",
                         m_qtsGameClientUid);
}

void Player::WaitingForQTSGetGeoCountryCode() {
    PollInfoNodeReply(Waiting::QTSGetGeoCountryCode, "QTSGetGeoCountryCode", [this](CNDRX& reply) {
        std::string code;
        if (!ndrx::Get(reply, 0, code)) {
            Logger().Error("WaitingForQTSGetGeoCountryCode(): QTSGetGeoCountryCode - no country code in response");
            return;
        }
        m_qtsGeoCountryCode = code;
        Logger().Info("WaitingForQTSGetGeoCountryCode(): Successfully received geo country code.");
        Publish(msgcoord::Message("Player.QTSGetGeoCountryCode.Success"));
    });
}

}  // namespace common
