// common::Player: the singleton, construction, copies and destruction, Init,
// the two states and their senders, and the accessors with a rule.
#include "lobbykit/business/player/player.h"

#include "basekit/foundation/process/deviceid.h"
#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/machineinfo.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "wirekit/comm/commnode.h"

namespace common {
namespace {

// Requests to the casino are not sent at once: SendMachineInfoAndProductId and Login set a flag
// and switch to WaitingForConnection, and Tick runs that state until the info node exists and the
// packets can go out. A running timer marks a reply still awaited, and Tick gives up these waits
// when links are dropped. Init must come first, since it adds the states. Copying from a non-const
// player moves the timers, states and subscriptions over, so that only one of the two stays live.
ZR_MODULE_LOG(Logger, "common.player")

}  // namespace

Player& Player::Instance() {
    static Player player;
    return player;
}

// Event subscriptions begin here, but the states are added only by Init.
Player::Player() {
    BindTimers();
    Subscribe();
}

// The data is copied first, then TakeOver moves what is running. The source is changed by this:
// its timers stop and its subscriptions end.
Player::Player(Player& other) : Player(static_cast<const Player&>(other)) { TakeOver(other); }

Player& Player::operator=(Player& other) {
    // Without this check TakeOver would start each running timer and then stop the same one.
    if (this == &other) return *this;
    *this = static_cast<const Player&>(other);
    TakeOver(other);
    return *this;
}

// The subscriptions end first; the timers stop in their own destructors.
Player::~Player() { m_machine.hookup.reset(); }

void Player::Subscribe() {
    m_machine.hookup = std::make_unique<msgcoord::SubscriptionHookup<Player>>(this);
    m_machine.hookup->Subscribe("Player.GetCashierChatConfiguration", &Player::GetCashierChatConfiguration);
    m_machine.hookup->Subscribe("Player.GetCashierChatConfiguration.Success", &Player::QTSGetAuthenticationToken);
    m_machine.hookup->Subscribe("Player.Login.Success", &Player::QTSGetGeoCountryCode);
}

void Player::TakeOver(Player& other) {
    BindTimers();
    for (int i = 0; i < kWaitingCount; ++i) {
        timer::RepeatableTimer& mine = m_machine.timers[i];
        timer::RepeatableTimer& theirs = other.m_machine.timers[i];
        if (theirs.IsActive()) {
            // A taken timer begins a full new period; the time already elapsed is not carried
            // over.
            mine.Start(kPollMs, -1);
            theirs.Stop();
        } else {
            mine.Stop();
        }
    }

    zr2::common::StateMachine<Player>& source = other.m_machine.states;
    // The states are built anew rather than copied, because the machine must have this player as
    // its owner and not the source. A source without an owner was never initialised and leaves
    // this machine empty too.
    zr2::common::StateMachine<Player> states;
    if (source.GetOwner()) {
        states.Init(this);
        for (int i = 0; source.GetState(i); ++i) states.AddState(source.GetState(i));
        states.SetState(source.GetCurrentState());
    }
    m_machine.states = states;

    // The source lets go before this player subscribes, so no event is handled by both. A source
    // that has already given up its subscriptions passes none on.
    if (other.m_machine.hookup) {
        other.m_machine.hookup.reset();
        Subscribe();
    } else {
        m_machine.hookup.reset();
    }
}

bool Player::Init(std::string currencyIso, std::string languageIso, std::string casinoPrefix, std::string registryPath,
                  std::string casinoShortname) {
    m_currencyIso = std::move(currencyIso);
    m_languageIso = std::move(languageIso);
    m_casinoPrefix = std::move(casinoPrefix);
    m_registryPath = std::move(registryPath);
    m_casinoShortname = std::move(casinoShortname);
    // The owner comes first, then the states, and only then the selection of one of them.
    m_machine.states.Init(this);
    m_machine.states.AddState(&Player::Idle);
    m_machine.states.AddState(&Player::WaitingForConnection);
    m_machine.states.SetState(&Player::Idle);
    // Only the low 32 bits of the device id are kept; SendLogin sends them with the login.
    m_cin = static_cast<uint32_t>(DeviceId().GetDeviceId());
    return true;
}

bool Player::Tick() {
    // Checked before the state runs. A LoginResponse timer left over from a dropped link would
    // make SendLogin return early, and no new login would go out.
    const unsigned long dropped = Connection::Instance().GetDroppedLinks();
    if (dropped != m_droppedLinksSeen) {
        m_droppedLinksSeen = dropped;
        GiveUpWaits();
    }
    DropLateAnswers();
    const auto state = m_machine.states.GetCurrentState();
    // Without a current state there is nothing to do, and that counts as success.
    return !state || (this->*state)();
}

void Player::GiveUpWaits() {
    int given = 0;
    for (timer::RepeatableTimer& timer : m_machine.timers) {
        if (!timer.IsActive()) continue;
        timer.Stop();
        ++given;
    }
    m_pendingBalanceRequestKinds.clear();
    // Their answers would have come on the links that are gone.
    m_lateAnswers.clear();
    if (given) Logger().Info("Tick(): the links to the casino were dropped; %d waits for a reply are given up", given);
}

// ---- the machine announcement and the login ----

bool Player::SendMachineInfoAndProductId() {
    // The flag is set only if the state change succeeds, so a refused request leaves nothing
    // pending.
    if (!m_machine.states.SetState(&Player::WaitingForConnection)) return false;
    m_machineInfoPending = true;
    return true;
}

// Name, password and token are read when the packet is built, so changes made before the
// connection is ready still count.
bool Player::Login() {
    if (!m_machine.states.SetState(&Player::WaitingForConnection)) return false;
    m_loginPending = true;
    return true;
}

bool Player::WaitingForConnection() {
    // Not an error: the state stays and the next Tick looks again.
    if (!Connection::Instance().GetInfoNode()) return true;
    if (m_machineInfoPending) {
        // Cleared before sending, so a failure is reported once and the next Tick does not repeat
        // the announcement.
        m_machineInfoPending = false;
        if (!SendMachineIP()) return Logger().Error("WaitingForConnection() Login unable to send machine ip");
        if (!SendProductId()) return Logger().Error("WaitingForConnection() Login unable to send product id");
    }
    // When both are pending, the announcement goes out before the login.
    if (m_loginPending) {
        m_loginPending = false;
        if (!SendLogin()) return Logger().Error("WaitingForConnection() Login unable to send login");
    }
    m_machine.states.SetState(&Player::Idle);
    return true;
}

std::string Player::GetProductId() const { return ProductIdXrs::Instance().GetProductId(); }

bool Player::SendMachineIP() {
    const SendTexts texts{"SendMachineIP() infoNode for connection is not created.",
                          "SendMachineIP() Unable to init send on infoNode.",
                          "SendMachineIP() Unable to send NDRX packet on infoNode."};
    return SendAnnouncement(texts, "MachineIP", xGetMachineIP());
}

bool Player::SendProductId() {
    const SendTexts texts{"SendProductId() infoNode for connection is not created",
                          "SendProductId() Unable to init send on infoNode.",
                          "SendProductId() Unable to send NDRX packet on infoNode."};
    return SendAnnouncement(texts, "ProductId", GetProductId());
}

// "Player::SendMachineIP We are using MachineIP=%s\n" and its kin.
bool Player::SendAnnouncement(const SendTexts& texts, const char* item, const std::string& value) {
    // The callback only adds the item to the packet; the value is logged once the packet has been
    // sent.
    if (!SendInfoNodeItems(texts, [&](CNDRX& items) { return ndrx::NewItem(items, item, value) != 0; })) return false;
    Logger().Info("Player::Send%s We are using %s=%s\n", item, item, value.c_str());
    return true;
}

// The login (by password or by token), the machine's record and the
// campaign key code when one is stored, in one packet.
bool Player::SendLogin() {
    timer::RepeatableTimer& timer = TimerOf(Waiting::LoginResponse);
    // A login is already waiting for its reply, so a second request succeeds without another
    // packet.
    if (timer.IsActive()) return true;
    c2dbMachineInfo info;
    // Copies the last scan and does not start one.
    MachineInfo::Instance().FillInfo(info);
    const SendTexts texts{"SendLogin(): infoNode for connection is not created",
                          "SendLogin(): Unable to init send on infoNode.",
                          "Login::SendLogin(): Unable to send NDRX packet on node."};
    const unsigned long cin = m_cin;
    // If any item cannot be added the callback returns false, and the login counts as not sent.
    const bool sent = SendInfoNodeItems(texts, [&](CNDRX& items) {
        const bool login =
            m_token.empty()
                ? ndrx::NewItem(items, "Login", m_username, m_password, cin, m_currencyIso, m_languageIso, 2UL) != 0
                : ndrx::NewItem(items, "LoginWithToken", m_token, cin, m_currencyIso, m_languageIso, 2UL) != 0;
        if (!login || !AddMachineInfo(items, info)) return false;
        std::string keyCode;
        // No stored key code is a normal case; only a code that exists but cannot be added fails
        // the login.
        return !KeyCode::Instance().GetKeyCode(keyCode) || ndrx::NewItem(items, "CampaignInfo", keyCode) != 0;
    });
    if (!sent) return false;
    // Started only after a successful send, so a failed login does not block the next attempt.
    timer.Start(kPollMs, -1);
    return true;
}

bool Player::AddMachineInfo(CNDRX& items, const c2dbMachineInfo& info) {
    // The values follow the order of the record's fields, and the fixed-width numbers are widened
    // to long types for the item.
    return ndrx::NewItem(items, "MachineInfo", info.osDescription, info.directXVersion, info.processorName,
                         info.processorFeatures, info.screen, static_cast<unsigned long>(info.totalMemory),
                         static_cast<unsigned long>(info.availableMemory), static_cast<long>(info.bias),
                         info.standardName, static_cast<long>(info.standardBias), info.daylightName,
                         static_cast<long>(info.daylightBias), info.timeZoneId) != 0;
}

// ---- accessors with a rule ----

void Player::SetSex(Sex value) { UpdateUserAttribute(m_sex, value); }

void Player::UpdateUserAttribute(TDate& member, const TDate& value) {
    // An equal date returns early, so setting the same value again does not mark the profile as
    // changed.
    if (member.year == value.year && member.month == value.month && member.day == value.day) return;
    member = value;
    m_profileChanged = true;
}

void Player::SetPlaying(bool value) {
    // Tested before m_playing is overwritten, because only the step from playing to not playing
    // ends the replay.
    if (!value && m_playing && m_reconnectReplaying) m_reconnectReplaying = false;
    m_playing = value;
}

void Player::SetPlayingInstantGame(bool value) {
    m_playingInstantGame = value;
    // Leaving the game resets its funds; entering it keeps whatever was set before.
    if (!value) m_instantGameFunds = xmoney();
}

void Player::SetPlayingWebGame(bool value) {
    m_playingWebGame = value;
    if (!value) m_webGameFunds = xmoney();
}

bool Player::GetTransferMaxAtBuyIn(bool& choice) const {
    // While the choice is unknown the caller's variable is left untouched, so the result must be
    // checked first.
    if (!m_transferMaxKnown) return false;
    choice = m_transferMaxAtBuyIn;
    return true;
}

}  // namespace common
