// common::Player: the account requests. Creating a real-money or practice
// account, checking a user name and password, reading and storing the
// profile, changing and checking the password, a lost password, referring
// a friend, the licence and self-exclusion addresses and the reality-check
// interval.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxget.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/connection/connection.h"
#include "xml/paramio.h"

namespace common {
namespace {

// Sends the player's account requests and turns their answers into published messages. A request
// method packs the player's members into an XML request for the application server or an NDRX
// packet for the info node, under a Waiting value that names the wait. The WaitingFor method of
// the same wait polls for the reply, updates the members it concerns and publishes the outcome. A
// true result from a request method therefore means sent, already waiting or nothing to do, and
// the outcome itself comes as a message. The profile methods share m_profileChanged, and a new
// password stays in m_newPassword until the server accepts it.
ZR_MODULE_LOG(Logger, "common.player")

constexpr char kCreate[] = "APPMODUser.Create";
// A service name is also the first part of its node paths: with ":Login" added it gives
// "APPMODUser.CheckLoginPassword:Login". The methods that read the answers spell these paths out
// in full, so a changed name has to be changed there too.
constexpr char kCheckLogin[] = "APPMODUser.CheckLoginPassword";
constexpr char kLicenseUrl[] = "APPMODUser.GetLicenseUrl";
constexpr char kSelfExclusionUrl[] = "APPMODUser.GetSelfExclusionUrl";

msgcoord::Message Named(const char* name) { return msgcoord::Message(name); }

std::string Number(long value) { return std::to_string(value); }

// "YYYYMMDD".
std::string BirthDateText(const TDate& date) {
    // 1985, 3 and 7 give "19850307". Only month and day are padded with zeros; the year is padded
    // with spaces, so a zero date gives three spaces and "00000", still eight characters, which
    // BirthDateOf reads back as a zero date.
    char text[32];
    std::snprintf(text, sizeof text, "%4d%02d%02d", date.year, date.month, date.day);
    return text;
}

// Year, month and day from the first eight characters; a shorter text
// leaves the date zero.
TDate BirthDateOf(const std::string& text) {
    // "19850307" gives 1985, 3 and 7. The parts are not checked for range, and a part without
    // digits becomes 0, as atoi returns 0 for it.
    TDate date{};
    if (text.size() < 8) return date;
    date.year = static_cast<int16_t>(std::atoi(text.substr(0, 4).c_str()));
    date.month = static_cast<int16_t>(std::atoi(text.substr(4, 2).c_str()));
    date.day = static_cast<int16_t>(std::atoi(text.substr(6, 2).c_str()));
    return date;
}

// The text of an item's first value when the packet holds the item.
bool ItemText(CNDRX& reply, const char* item, std::string& text) {
    // FindItem has to run first, because it places the cursor on the item whose value 0 is then
    // read.
    return reply.FindItem(item) && ndrx::Get(reply, 0, text);
}

// The long first value of an item; fallback when the item or value is
// missing.
int32_t ItemNumber(CNDRX& reply, const char* item, int32_t fallback) {
    // The value starts as the fallback, so both a missing item and a missing value end with it.
    int32_t value = fallback;
    if (reply.FindItem(item)) ndrx::Get(reply, 0, value);
    return value;
}

}  // namespace

// True only when the configuration demands a key code and none can be had. Without that demand the
// key code is not even asked for. The code itself is dropped, as only its presence counts here.
bool Player::KeyCodeMissing() {
    std::string code;
    return ConfigMainXrs::Instance().IsKeyCodeMandatory() && !KeyCode::Instance().GetKeyCode(code);
}

// ---- creating an account ----

bool Player::Create() {
    // Being online decides the kind of account: online, a real-money account is asked of the
    // application server; otherwise a practice account is asked of the info node. The two have
    // separate waits and separate messages.
    if (Connection::Instance().IsOnline()) {
        // A registration still waiting for its answer counts as done for the caller. Sending again
        // could register the same player twice.
        if (TimerOf(Waiting::CreateRealResponse).IsActive()) return true;
        if (KeyCodeMissing()) return Logger().Error("Create(): Unable to retrieve key-code.");
        zr::xml::ParamIO request(":");
        ::Tick now(true);
        // The tick is read just before the fields are built, because its value becomes the
        // RequestID of this registration.
        now.Update();
        // All values are turned into text here, so one loop can write them: numbers go through
        // Number or to_string, and the e-mail choice becomes "1" or "0".
        const std::pair<const char*, std::string> fields[] = {
            {"DBConnection", ConfigMainXrs::Instance().GetDefaultDBConnection()},
            {"Login", m_username},
            {"Password", m_password},
            {"HashPassword", "0"},
            {"IP", xGetMachineIP()},
            {"Name", m_firstName},
            {"MiddleName", m_middleName},
            {"LastName", m_lastName},
            {"Address1", m_address1},
            {"Address2", m_address2},
            {"Address3", m_address3},
            {"Zip", m_zip},
            {"Town", m_town},
            {"State", m_state},
            {"Country", m_countryIso},
            {"Phone", m_phone},
            {"Email", m_email},
            {"NickName", m_nickname},
            {"BirthDate", BirthDateText(m_birthDate)},
            {"Sex", Number(m_sex)},
            {"Age", Number(m_age)},
            {"Picture", Number(m_pictureIndex)},
            {"About", m_about},
            {"SendInfoByEmail", m_sendInfoByEmail ? "1" : "0"},
            {"Region", m_region},
            {"Language", m_languageIso},
            {"ExtXMLInfo", ""},
            {"CIN", std::to_string(m_cin)},
            {"Campaign", m_campaign},
            {"ProductID", GetProductId()},
            {"RequestID", std::to_string(now.GetValue())},
        };
        // A field that cannot be written is logged and left out.
        for (const auto& field : fields) AddAppServerField(request, kCreate, field.first, field.second);
        // The request goes out even when the loop had to leave a field out, so it is the server
        // that judges whether the remaining fields are enough.
        return AskAppServer(Waiting::CreateRealResponse, request);
    }

    const SendTexts texts{"Create infoNode for connection is not created.", "Create Unable to init send on infoNode.",
                          "Create Unable to send NDRX packet on infoNode."};
    // One empty text stands in for each detail a practice account does not give.
    const std::string e;
    const unsigned long cin = m_cin;
    return SendInfoNodeRequest(Waiting::CreateFunResponse, texts, [&](CNDRX& items) {
        // The values have no names in the packet and are known by their position alone, so the
        // empty texts and zeros must stay in place. The lambda holds e and cin by reference and
        // may not outlive this call. A result of 0 from NewItem means the item was not made.
        return ndrx::NewItem(items, "SetUserInfo", m_username, m_password, e, e, e, e, e, e, e, e, e, e, e, e, e,
                             m_nickname, e, e, e, 0L, 0L, 0L, cin, false, 1L, e, e, e, m_languageIso, e) != 0;
    });
}

void Player::WaitingForCreateRealResponse() {
    // Two handlers are given, one for an answer and one for silence. Silence is published under a
    // name of its own and not as a failure, because the account may exist and a user told of a
    // plain failure might register again.
    PollAppServerReply(
        Waiting::CreateRealResponse, kCreate, [this](zr::xml::ParamIO* answer) { ReadCreateRealAnswer(answer); },
        [this] {
            Logger().Warning(
                "WaitingForCreateRealResponse(): the casino did not answer the registration of (%s); it may have "
                "made the account all the same",
                m_username.c_str());
            Publish(Named("Player.CreateReal.NoAnswer"));
        });
}

// A success node with any value, 0 included, is a success.
void Player::ReadCreateRealAnswer(zr::xml::ParamIO* answer) {
    // Without an answer document there is nothing to read, so no message is published from here.
    if (!answer) return;
    if (answer->NodeExist("APPMODUser.Create:Success")) {
        Publish(Named("Player.CreateReal.Success"));
        return;
    }
    msgcoord::Message failed("Player.CreateReal.Failed");
    // The search for the success node has already gone through the answer, so reading starts again
    // from the top before ErrorID is looked for.
    answer->Restart();
    long error = 0;
    // The error number is added only when it can be read, so a listener must cope with a failure
    // message that has no argument.
    if (answer->read("APPMODUser.Create:ErrorID", error)) failed.AddArgument(static_cast<int32_t>(error));
    Publish(failed);
}

void Player::WaitingForCreateFunResponse() {
    // Three outcomes are possible: "Success" publishes success, "Message" publishes a failure with
    // the server's text, and an answer with neither publishes nothing.
    PollInfoNodeReply(Waiting::CreateFunResponse, "SetUserInfo", [](CNDRX& reply) {
        if (reply.FindItem("Success")) {
            Publish(Named("Player.CreateFun.Success"));
            return;
        }
        if (!reply.FindItem("Message")) return;
        msgcoord::Message failed("Player.CreateFun.Failed");
        std::string text;
        // The cursor stands on "Message" after the test above, so value 0 is its text. If it can't
        // be read, the failure goes out without an argument.
        if (ndrx::Get(reply, 0, text)) failed.AddArgument(text);
        Publish(failed);
    });
}

// ---- the user-name check ----

bool Player::CheckUsernamePassword() {
    zr::xml::ParamIO request(":");
    const std::string service = kCheckLogin;
    // A check already under way is not repeated. Its answer is for the name and password that were
    // sent with it, even if the members have changed since.
    if (TimerOf(Waiting::UsernameCheckResponse).IsActive()) return true;
    request.AddNode((service + ":DBConnection").c_str(), ConfigMainXrs::Instance().GetDefaultDBConnection());
    // Login, password, language and product must all be written. The first that fails ends the
    // check before anything is sent, and the caller gets false.
    if (!request.AddNode((service + ":Login").c_str(), m_username)) {
        return Logger().Error("CheckUsernamePassword(): Failed to write username: %s.", m_username.c_str());
    }
    if (!request.AddNode((service + ":Password").c_str(), m_password)) {
        // Unlike the other fields, the value is left out of the log line, since it is the
        // password.
        return Logger().Error("CheckUsernamePassword(): Failed to write password.");
    }
    if (!request.AddNode((service + ":Language").c_str(), m_languageIso)) {
        return Logger().Error("CheckUsernamePassword(): Failed to write language: %s.", m_languageIso.c_str());
    }
    const std::string product = GetProductId();
    if (!request.AddNode((service + ":ProductID").c_str(), product)) {
        return Logger().Error("CheckUsernamePassword(): Failed to write product: %s.", product.c_str());
    }
    return AskAppServer(Waiting::UsernameCheckResponse, request);
}

void Player::WaitingForUsernameCheckResponse() {
    PollAppServerReply(Waiting::UsernameCheckResponse, kCheckLogin,
                       [this](zr::xml::ParamIO* answer) { ReadUsernameCheckAnswer(answer); });
}

void Player::ReadUsernameCheckAnswer(zr::xml::ParamIO* answer) {
    // An answer without XML is logged only. Neither success nor failure is published for it.
    if (!answer) {
        Logger().Error("WaitingForUsernameCheckResponse(): No XML in answer.");
        return;
    }
    // The presence of the success node is what counts; its value is not read. Everything else is a
    // failure, with the error number added when there is one.
    if (answer->NodeExist("APPMODUser.CheckLoginPassword:Success")) {
        Publish(Named("Player.UsernameCheck.Success"));
        return;
    }
    msgcoord::Message failed("Player.UsernameCheck.Failed");
    answer->Restart();
    long error = 0;
    if (answer->read("APPMODUser.CheckLoginPassword:ErrorID", error)) failed.AddArgument(static_cast<int32_t>(error));
    Publish(failed);
}

// ---- the profile ----

bool Player::UpdateInfo() {
    // With nothing changed there is nothing to store, so success is published at once and no
    // packet is sent. Callers can thus wait for the same message in both cases.
    if (!m_profileChanged) {
        Publish(Named("Player.SetInfo.Success"));
        return true;
    }
    if (TimerOf(Waiting::SetInfoResponse).IsActive()) return true;
    if (KeyCodeMissing()) return Logger().Error("UpdateInfo(): Unable to retrieve keycode.");
    const SendTexts texts{"UpdateInfo(): infoNode for connection is not created.",
                          "UpdateInfo(): Unable to init send on infoNode.",
                          "UpdateInfo(): Unable to send NDRX packet on infoNode."};
    const std::string birthDate = BirthDateText(m_birthDate);
    return SendInfoNodeRequest(Waiting::SetInfoResponse, texts, [&](CNDRX& items) {
        // Positions matter here as well. After user name and password come the fifteen texts in
        // the order in which ReadUserInfo reads them, then the birth date. Only SEX_FEMALE is sent
        // as 1; male and unknown both go out as 0.
        return ndrx::NewItem(items, "SetUserInfo", m_username, m_password, m_firstName, m_middleName, m_lastName,
                             m_address1, m_address2, m_address3, m_region, m_zip, m_town, m_state, m_countryIso,
                             m_phone, m_email, m_nickname, m_about, birthDate, m_sex == SEX_FEMALE ? 1L : 0L,
                             static_cast<long>(m_age), static_cast<long>(m_pictureIndex), m_sendInfoByEmail != 0,
                             m_userInfoExtra) != 0;
    });
}

void Player::WaitingForSetInfoResponse() {
    PollInfoNodeReply(Waiting::SetInfoResponse, "SetUserInfo", [this](CNDRX& reply) {
        if (reply.FindItem("Success")) {
            // The flag is cleared only once the server has accepted the profile. After a failure
            // it stays set, so the next UpdateInfo sends the profile again instead of reporting
            // success.
            m_profileChanged = false;
            Publish(Named("Player.SetInfo.Success"));
            // Nickname and picture are part of the stored profile, so those who show them are told
            // separately that they may have changed.
            Publish(Named("Player.Nickname.Updated"));
            Publish(Named("Player.PlayerIcon.Updated"));
            return;
        }
        msgcoord::Message failed("Player.SetInfo.Failed");
        // Here the failure always carries a number: 0 stands for an answer without a readable
        // "ErrorCode".
        failed.AddArgument(ItemNumber(reply, "ErrorCode", 0));
        Publish(failed);
    });
}

bool Player::RequestInfo() {
    // The flag serves reading too. While it is clear, the members are taken to match the server
    // and success is published without a request. While it is set, the profile is fetched, and the
    // answer replaces whatever the members hold.
    if (!m_profileChanged) {
        Publish(Named("Player.GetInfo.Success"));
        return true;
    }
    const SendTexts texts{"RequestInfo() infoNode for connection is not created.",
                          "RequestInfo() Unable to init send on infoNode.",
                          "RequestInfo() Unable to send NDRX packet on infoNode."};
    return SendInfoNodeRequest(Waiting::GetInfoResponse, texts,
                               [](CNDRX& items) { return ndrx::NewItem(items, "GetUserInfo") != 0; });
}

void Player::WaitingForGetInfoResponse() {
    // The answer's item is called "UserInfo", while the request's is "GetUserInfo".
    PollInfoNodeReply(Waiting::GetInfoResponse, "UserInfo", [this](CNDRX& reply) { ReadUserInfo(reply); });
}

// The cursor stands on "UserInfo".
void Player::ReadUserInfo(CNDRX& reply) {
    // The order of this array is the order of the answer's values: m_firstName is value 0 and
    // m_about value 14. A member added or moved here shifts all that follow, while the later reads
    // use fixed positions from 15 on.
    std::string* const texts[] = {&m_firstName,  &m_middleName, &m_lastName, &m_address1, &m_address2,
                                  &m_address3,   &m_region,     &m_zip,      &m_town,     &m_state,
                                  &m_countryIso, &m_phone,      &m_email,    &m_nickname, &m_about};
    long n = 0;
    for (std::string* text : texts) {
        // Emptied first, so that a value the answer lacks does not leave the text of an earlier
        // profile behind.
        text->clear();
        ndrx::Get(reply, n++, *text);
    }
    std::string birthDate;
    ndrx::Get(reply, 15, birthDate);
    // A missing or short birth date text ends as a zero date.
    m_birthDate = BirthDateOf(birthDate);

    // The configuration decides which of two values is the pin: the text at 17 or the number at
    // 16. Either may get the casino's short name in front, so a short name "abc" and the number 42
    // give "abc42".
    if (ConfigMainXrs::Instance().ShowEBOPin()) {
        std::string pin;
        ndrx::Get(reply, 17, pin);
        m_pin = m_appendShortnameToPin ? m_casinoShortname + pin : pin;
    } else {
        int32_t number = 0;
        ndrx::Get(reply, 16, number);
        m_pin = (m_appendShortnameToPin ? m_casinoShortname : std::string()) + std::to_string(number);
    }

    // Starting at -1 makes a missing value unknown. 0 is male, 1 is female and any other number is
    // unknown.
    int32_t sex = -1;
    ndrx::Get(reply, 18, sex);
    m_sex = sex == 0 ? SEX_MALE : sex == 1 ? SEX_FEMALE : SEX_UNKNOWN;
    ndrx::Get(reply, 19, m_age);
    ndrx::Get(reply, 20, m_pictureIndex);
    bool byEmail = false;
    // The choice is replaced only when the answer holds it; otherwise the member keeps its value.
    if (ndrx::Get(reply, 21, byEmail)) m_sendInfoByEmail = byEmail ? 1 : 0;
    ndrx::Get(reply, 22, m_userInfoExtra);

    Publish(Named("Player.GetInfo.Success"));
    // The members now hold the server's profile. Until the flag is set again, RequestInfo and
    // UpdateInfo report success without sending anything.
    m_profileChanged = false;
}

// ---- the password ----

bool Player::ChangePassword(std::string newPassword) {
    // The password already in use needs no request, so success is published straight away.
    if (newPassword == m_password) {
        Publish(Named("Player.ChangePassword.Success"));
        return true;
    }
    // False, where other requests return true while waiting: the change under way is for an
    // earlier text, and this new password has not been taken.
    if (TimerOf(Waiting::ChangePasswordResponse).IsActive()) return false;
    const SendTexts texts{"ChangePassword(): infoNode for connection is not created.",
                          "ChangePassword(): Unable to init send on infoNode.",
                          "ChangePassword(): Unable to send NDRX packet on infoNode."};
    if (!SendInfoNodeRequest(Waiting::ChangePasswordResponse, texts, [&](CNDRX& items) {
            return ndrx::NewItem(items, "NamePassChange", m_username, newPassword) != 0;
        })) {
        return false;
    }
    // Kept only after the send has worked, and moved only now because the lambda above reads
    // newPassword by reference. Moving it earlier would send an emptied text.
    m_newPassword = std::move(newPassword);
    return true;
}

void Player::WaitingForChangePasswordResponse() {
    PollInfoNodeReply(Waiting::ChangePasswordResponse, "NamePassChange", [this](CNDRX& reply) {
        if (reply.FindItem("Success")) {
            // The password in use changes only when the server confirms it. After a refusal
            // m_password still holds the old one, which is the one the server knows.
            m_password = m_newPassword;
            m_newPassword.clear();
            // A forced change is announced under its own name, so that listeners can tell it from
            // one the player chose to make.
            Publish(Named(m_forcedPasswordChange ? "Player.ChangePasswordForced.Success"
                                                 : "Player.ChangePassword.Success"));
            return;
        }
        msgcoord::Message failed("Player.ChangePassword.Failed");
        std::string text;
        // The server's text is added if there is one; otherwise the failure goes out bare.
        if (ItemText(reply, "Message", text)) failed.AddArgument(text);
        Publish(failed);
    });
}

bool Player::ChangePasswordCheck() {
    if (TimerOf(Waiting::ChangePasswordCheckResponse).IsActive()) return false;
    const SendTexts texts{"ChangePasswordCheck(): infoNode for connection is not created.",
                          "ChangePasswordCheck(): Unable to init send on infoNode.",
                          "ChangePasswordCheck(): Unable to send NDRX packet on infoNode."};
    return SendInfoNodeRequest(Waiting::ChangePasswordCheckResponse, texts,
                               [](CNDRX& items) { return ndrx::NewItem(items, "ChangePasswordCheck") != 0; });
}

void Player::WaitingForChangePasswordCheckResponse() {
    PollInfoNodeReply(Waiting::ChangePasswordCheckResponse, "ChangePasswordCheck", [](CNDRX& reply) {
        if (!reply.FindItem("Success")) {
            Publish(Named("Player.ChangePasswordCheck.Failed"));
            return;
        }
        // The cursor stands on "Success", whose value 0 goes along as a number, or 0 when it can't
        // be read.
        int32_t value = 0;
        ndrx::Get(reply, 0, value);
        // Success is announced under the login's name and not the check's, so it reaches whoever
        // listens for a finished login. Only the failure has a name of its own.
        msgcoord::Message success("Player.Login.Success");
        success.AddArgument(value);
        Publish(success);
    });
}

bool Player::LostPassword(std::string first, std::string second) {
    if (TimerOf(Waiting::LostPasswordResponse).IsActive()) return false;
    const SendTexts texts{"LostPassword(): infoNode for connection is not created.",
                          "LostPassword(): Unable to init send on infoNode.",
                          "LostPassword(): Unable to send NDRX packet on infoNode."};
    // The machine's address is sent as the third value, after the caller's two texts.
    const std::string address = xGetMachineIP();
    return SendInfoNodeRequest(Waiting::LostPasswordResponse, texts, [&](CNDRX& items) {
        return ndrx::NewItem(items, "LostPassword", first, second, address) != 0;
    });
}

void Player::WaitingForLostPasswordResponse() {
    PollInfoNodeReply(Waiting::LostPasswordResponse, "LostPassword", [](CNDRX& reply) {
        // Any answer without "Success" counts as failed, and no reason is passed on.
        Publish(Named(reply.FindItem("Success") ? "Player.LostPassword.Success" : "Player.LostPassword.Failed"));
    });
}

// ---- referring a friend ----

bool Player::ReferAFriend(std::string first, std::string second) {
    const SendTexts texts{"ReferAFriend(): infoNode for connection is not created.",
                          "ReferAFriend(): Unable to init send on infoNode.",
                          "ReferAFriend(): Unable to send NDRX packet on infoNode."};
    return SendInfoNodeRequest(Waiting::ReferAFriendResponse, texts,
                               [&](CNDRX& items) { return ndrx::NewItem(items, "ReferAFriend", first, second) != 0; });
}

void Player::WaitingForReferAFriendResponse() {
    PollInfoNodeReply(Waiting::ReferAFriendResponse, "ReferAFriend", [](CNDRX& reply) {
        // The flag is value 0 of the "ReferAFriend" item itself, so it has to be read before
        // ItemNumber moves the cursor to "ErrorCode". An unreadable flag counts as a refusal.
        bool referred = false;
        ndrx::Get(reply, 0, referred);
        if (referred) {
            Publish(Named("Player.ReferAFriend.Success"));
            return;
        }
        msgcoord::Message failed("Player.ReferAFriend.Failed");
        failed.AddArgument(ItemNumber(reply, "ErrorCode", 0));
        Publish(failed);
    });
}

// ---- the licence and self-exclusion addresses ----

bool Player::RequestLicenseUrl() {
    if (TimerOf(Waiting::LicenseUrlResponse).IsActive()) return true;
    zr::xml::ParamIO request(":");
    AddAppServerField(request, kLicenseUrl, "ProductID", GetProductId());
    return AskAppServer(Waiting::LicenseUrlResponse, request);
}

void Player::WaitingForLicenseUrlResponse() {
    PollAppServerReply(Waiting::LicenseUrlResponse, kLicenseUrl,
                       [this](zr::xml::ParamIO* answer) { ReadLicenseUrlAnswer(answer); });
}

void Player::ReadLicenseUrlAnswer(zr::xml::ParamIO* answer) {
    if (!answer) {
        Logger().Error("WaitingForLicenseUrlResponse(): No XML in answer.");
        return;
    }
    // The address goes straight into the member. The message carries none, so listeners fetch it
    // from the player after the success.
    const bool found = answer->FindNodeValue("APPMODUser.GetLicenseUrl:Result", m_licenseUrl);
    Publish(Named(found ? "Player.GetLicenseUrl.Success" : "Player.GetLicenseUrl.Failed"));
}

bool Player::RequestSelfExclusionUrl() {
    // One request at a time: a second call joins the wait under way and its outcome.
    if (TimerOf(Waiting::SelfExclusionUrlResponse).IsActive()) return true;
    zr::xml::ParamIO request(":");
    AddAppServerField(request, kSelfExclusionUrl, "ProductID", GetProductId());
    return AskAppServer(Waiting::SelfExclusionUrlResponse, request);
}

void Player::WaitingForSelfExclusionUrlResponse() {
    PollAppServerReply(Waiting::SelfExclusionUrlResponse, kSelfExclusionUrl,
                       [this](zr::xml::ParamIO* answer) { ReadSelfExclusionUrlAnswer(answer); });
}

void Player::ReadSelfExclusionUrlAnswer(zr::xml::ParamIO* answer) {
    // As with the licence address, an answer without XML is logged and no message follows.
    if (!answer) {
        Logger().Error("WaitingForSelfExclusionUrlResponse(): No XML in answer.");
        return;
    }
    const bool found = answer->FindNodeValue("APPMODUser.GetSelfExclusionUrl:Result", m_selfExclusionUrl);
    Publish(Named(found ? "Player.GetSelfExclusionUrl.Success" : "Player.GetSelfExclusionUrl.Failed"));
}

// ---- the reality check ----

bool Player::RequestRealityCheckInterval() {
    const SendTexts texts{"RequestRealityCheckInterval() infoNode for connection is not created.",
                          "RequestRealityCheckInterval() Unable to init send on infoNode.",
                          "RequestRealityCheckInterval() Unable to send NDRX packet on infoNode."};
    return SendInfoNodeRequest(Waiting::GetRealityCheckIntervalResponse, texts,
                               [](CNDRX& items) { return ndrx::NewItem(items, "GetRealityCheckInterval") != 0; });
}

// The interval shares its member with the login's online time limit.
void Player::WaitingForGetRealityCheckIntervalResponse() {
    // The answer's item is "RealityCheckInterval", without the "Get" of the request.
    PollInfoNodeReply(Waiting::GetRealityCheckIntervalResponse, "RealityCheckInterval", [this](CNDRX& reply) {
        bool enabled = false;
        uint32_t minutes = 0;
        // An unreadable value falls back to disabled or to 0 minutes, and both lead to a limit of
        // 0.
        if (!ndrx::Get(reply, 0, enabled)) enabled = false;
        if (!ndrx::Get(reply, 1, minutes)) minutes = 0;
        Publish(Named("Player.GetRealityCheckInterval.Success"));
        // 0 means no limit: enabled with 60 gives 60, disabled with 60 gives 0.
        const uint32_t limit = enabled ? minutes : 0;
        // An unchanged limit ends here, so the update message is sent only for a real change, and
        // only after the member holds the new value.
        if (limit == m_onlineTimeLimit) return;
        m_onlineTimeLimit = limit;
        Publish(Named("Player.OnlineTimeLimitUpdated"));
    });
}

}  // namespace common
