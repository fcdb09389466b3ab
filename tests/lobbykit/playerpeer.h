#pragma once
// Reaches the private parts of the player session: the player put back as
// made, its machinery, and the request pattern driven by a test's own
// waiting operations (a Wait binds one of the player's timers to a poll of
// the test's choice until it is destroyed). The later families' tests,
// the fuzz target and the benchmark use it too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "basekit/foundation/formats/ndrx.h"
#include "lobbykit/business/player/player.h"
#include "timer/repeatabletimer.h"
#include "wirekit/appserver/appservercommdata.h"
#include "xml/paramio.h"

namespace common {

class PlayerTestPeer {
public:
    using Waiting = Player::Waiting;
    using ReadReply = Player::ReadReply;
    using ReadAnswer = Player::ReadAnswer;
    using ReadDocument = Player::ReadDocument;

    // Everything released and made afresh: members, timers (stopped) and
    // subscriptions as at construction, no state.
    static void Reset(Player& player) {
        player.~Player();
        new (&player) Player;
    }

    static timer::RepeatableTimer& TimerOf(Player& player, Waiting waiting) { return player.TimerOf(waiting); }
    static int StateIndex(Player& player) { return player.m_machine.states.GetStateIndex(); }
    static Player* StateOwner(Player& player) { return player.m_machine.states.GetOwner(); }
    static bool Subscribed(const Player& player) { return player.m_machine.hookup != nullptr; }
    static bool LoginPending(const Player& player) { return player.m_loginPending; }
    static bool MachineInfoPending(const Player& player) { return player.m_machineInfoPending; }
    static void SetOnlineTimeLimit(Player& player, uint32_t limit, uint32_t lead) {
        player.m_onlineTimeLimit = limit;
        player.m_onlineTimeWarning = lead;
    }
    // As a log-in leaves it.
    static void SetId(Player& player, int32_t id) { player.m_id = id; }
    static void SetNickname(Player& player, const std::string& name) { player.m_nickname = name; }
    // As the login reply leaves it.
    static void SetLoggedIn(Player& player, bool value) { player.m_loggedIn = value; }
    static void SetHasReconnect(Player& player, bool value) { player.m_hasReconnect = value; }
    // The player-protection changes on their way: "L" limits, "S" session
    // limit, "R" reality check, "-" for each that is not.
    static std::string PPMarks(const Player& player) {
        return std::string(player.m_ppLimitsPending ? "L" : "-") + (player.m_ppSessionLimitPending ? "S" : "-") +
               (player.m_ppRealityCheckPending ? "R" : "-");
    }
    // As the user-info reply leaves it.
    static void ClearProfileChanged(Player& player) { player.m_profileChanged = false; }
    static std::string UserInfoExtra(const Player& player) { return player.m_userInfoExtra; }
    static void SetUserInfoExtra(Player& player, const std::string& text) { player.m_userInfoExtra = text; }
    // The account family's readers, as their waits call them.
    static void ReadUserInfo(Player& player, CNDRX& reply) { player.ReadUserInfo(reply); }
    static void ReadAccountAnswer(Player& player, Waiting waiting, zr::xml::ParamIO* answer) {
        switch (waiting) {
        case Waiting::CreateRealResponse: player.ReadCreateRealAnswer(answer); break;
        case Waiting::UsernameCheckResponse: player.ReadUsernameCheckAnswer(answer); break;
        case Waiting::LicenseUrlResponse: player.ReadLicenseUrlAnswer(answer); break;
        case Waiting::SelfExclusionUrlResponse: player.ReadSelfExclusionUrlAnswer(answer); break;
        default: break;
        }
    }
    static std::string IntegrationErrorMessage(const Player& player) { return player.m_integrationErrorMessage; }
    static void SetIntegrationErrorMessage(Player& player, const std::string& text) {
        player.m_integrationErrorMessage = text;
    }

    // The balances and the QTS game session.
    static bool BalanceValid(const Player& player) { return player.m_qtsBalanceValid; }
    static void SetBalanceValid(Player& player, bool value) { player.m_qtsBalanceValid = value; }
    static void SetQtsCurrentGameId(Player& player, int32_t id) { player.m_qtsCurrentGameId = id; }
    static void SetStartedGameTournamentId(Player& player, int32_t id) { player.m_startedGameTournamentId = id; }
    static void SetEffectiveReservedAmountAtGameStart(Player& player, const xmoney& amount) {
        player.m_effectiveReservedAmountAtGameStart = amount;
    }
    static xmoney EffectiveReservedAmountAtGameStart(const Player& player) {
        return player.m_effectiveReservedAmountAtGameStart;
    }
    static int32_t BalanceRequestGameId(const Player& player) { return player.m_balanceRequestGameId; }
    // Which answer the balance request of every casino waits for.
    static void SetBalanceRequestViaQts(Player& player, bool value) { player.m_balanceRequestViaQts = value; }
    static size_t PendingBalanceRequests(const Player& player) { return player.m_pendingBalanceRequestKinds.size(); }
    static bool SelfExclusionViaQts(const Player& player) { return player.m_selfExclusionUrlViaQts; }
    static bool UpdateLobbyBalance(Player& player, bool convert) { return player.QTSUpdateLobbyBalance(convert); }
    static void UpdateEboTransferId(Player& player, const std::string& transferId, const std::string& extra) {
        player.UpdateEboTransferId(transferId, extra);
    }
    // The back office's amounts as a full balance answer leaves them.
    static void SetBackOffice(Player& player, const xmoney& account, const xmoney& bonus, const xmoney& rate,
                              const xmoney& chips = xmoney()) {
        player.m_chips = chips;
        player.m_backOfficeAccountBalance = account;
        player.m_backOfficeBonus = bonus;
        player.m_backOfficeExchangeRate = rate;
        player.m_qtsBalanceValid = true;
    }

    // The request pattern, as the families use it.
    template <typename... Values>
    static bool Request(Player& player, Waiting waiting, const char* item, const Values&... values) {
        return player.SendInfoNodeRequest(waiting, Player::SendTexts::Of(std::string("Send") + item),
                                          [&](CNDRX& items) { return ndrx::NewItem(items, item, values...) != 0; });
    }
    template <typename... Values>
    static bool SendItem(Player& player, const char* item, const Values&... values) {
        return player.SendInfoNodeItems(Player::SendTexts::Of(std::string("Send") + item),
                                        [&](CNDRX& items) { return ndrx::NewItem(items, item, values...) != 0; });
    }
    static bool Ask(Player& player, Waiting waiting, const zr::xml::ParamIO& request) {
        return player.AskAppServer(waiting, request);
    }
    static bool AddField(zr::xml::ParamIO& request, const std::string& service, const char* field,
                         const std::string& value) {
        return Player::AddAppServerField(request, service, field, value);
    }
    static void ReadAppServerAnswer(const AppServerCommData& answer, const ReadAnswer& read) {
        Player::ReadAppServerAnswer(answer, read);
    }

    // A waiting operation of the test's: while it lives, the timer calls
    // fire instead of the player's own operation.
    class Wait {
    public:
        Wait(Player& player, Waiting waiting, std::function<void(Player&, Waiting)> fire)
            : player_(player), waiting_(waiting), fire_(std::move(fire)) {
            player.TimerOf(waiting).SetNotify(this, &Wait::Fire, "Player::TestWait");
        }
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
        ~Wait() { player_.BindTimers(); }
        void Fire() {
            ++fired;
            fire_(player_, waiting_);
        }
        int fired = 0;

    private:
        Player& player_;
        Waiting waiting_;
        std::function<void(Player&, Waiting)> fire_;
    };

    // The three kinds of poll, for Wait.
    static std::function<void(Player&, Waiting)> InfoNodePoll(std::string item, ReadReply read) {
        return [item, read](Player& player, Waiting waiting) { player.PollInfoNodeReply(waiting, item.c_str(), read); };
    }
    static std::function<void(Player&, Waiting)> AppServerPoll(std::string service, ReadAnswer read) {
        return [service, read](Player& player, Waiting waiting) {
            player.PollAppServerReply(waiting, service.c_str(), read);
        };
    }
    static std::function<void(Player&, Waiting)> IntegrationPoll(std::string rootTag, bool keepWaiting,
                                                                 ReadDocument read) {
        return [rootTag, keepWaiting, read](Player& player, Waiting waiting) {
            player.SnoopIntegrationReply(waiting, rootTag.c_str(), keepWaiting, nullptr, read);
        };
    }
};

}  // namespace common
