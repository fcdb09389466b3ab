#pragma once
// common::Player: the player's session. Who the player is, the profile, the
// balances and session values that the servers report, the game and
// reconnect flags, the messages waiting for the player and the values of
// the QTS back office. Every request the client makes on the player's
// behalf goes out through it, and every reply comes back as a message
// ("Player.<request>.Success", ".Failed", ".Done", "QTS.<answer>").
//
// Requests follow one pattern (player.h's private part, playerrequest.cpp):
// an NDRX item on the connection's information node, or a ParamIO document
// on the connection's application-server request, then the request's own
// 100 ms repeatable timer polls for the answer. A request whose timer runs
// sends nothing and answers true; nothing times out by itself, but a wait
// may be given up (the table start's: GiveUpStartGame; the table start-up's
// answer is owed here: OweLateAnswer), and its answer is then dropped when
// it comes late.
//
// One player per process (Instance), on the main thread: calls, Tick, the
// timers (fired by timer::Timer::Tick) and the message handlers all run
// there, and nothing takes a lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/playerprotection.h"
#include "basekit/foundation/formats/datetime.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/player/rewards.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/statemachine.h"
#include "timer/repeatabletimer.h"

class AppServerCommData;
class CNDRX;
struct c2dbMachineInfo;

namespace zr {
namespace xml {
class ParamIO;
}  // namespace xml
}  // namespace zr

namespace common {

class PlayerTestPeer;

class LOBBYKIT_API Player {
public:
    enum Sex { SEX_MALE = 0, SEX_FEMALE = 1, SEX_UNKNOWN = 2 };

    // The waiting operations that own a timer, one timer each, in the order
    // of the requests' families.
    enum class Waiting : int {
        // login and logout
        LoginResponse,
        LogoutResponse,
        PreLogoutResponse,
        LogoutStuckSessionResponse,
        AcceptTNCResponse,
        AcceptTermsAndConditionsResponse,
        // account requests
        CreateRealResponse,
        CreateFunResponse,
        UsernameCheckResponse,
        GetInfoResponse,
        SetInfoResponse,
        ChangePasswordResponse,
        ChangePasswordCheckResponse,
        LostPasswordResponse,
        ReferAFriendResponse,
        LicenseUrlResponse,
        SelfExclusionUrlResponse,
        GetRealityCheckIntervalResponse,
        // balances, the QTS game-session account, rewards and win/loss
        BalanceInfoResponse,
        QTSGetGameBalance,
        QTSTransferToGameSession,
        QTSTransferFromGameSession,
        QTSEndGameSession,
        QTSGetBalanceInfo,
        QTSGetTransferMaxBuyIn,
        QTSSetTransferMaxBuyIn,
        QTSGetRewards,
        QTSGetPlayerWinLost,
        // QTS portal addresses and identifiers
        QTSGetSessionURL,
        QTSGetURL,
        QTSGetAuthenticationToken,
        QTSGetGameClientUID,
        QTSGetGeoCountryCode,
        // integration cashier
        GetCashierChatConfiguration,
        IntegrationGeneralInfoResponse,
        IntegrationBalanceInUserCurrencyResponse,
        IntegrationCreditResponse,
        IntegrationDebitResponse,
        IntegrationSaveTransferResponse,
        IntegrationSportsBookURLResponse,
        // player-protection limits
        PPSettings,
        PPSetNewLimits,
        PPSetNewSessionLimit,
        PPSetNewRealityCheck,
        PPNumSelfExclusions,
        PPLimitedSelfExclusionAvailable,
        PPSetSelfExcluded,
        PPConfirmPending,
        // game start, end and reconnect
        ReconnectInfoResponse,
        CreateReconnectResponse,
        DeleteReconnectResponse,
        InstantReconnectInfoResponse,
        WebReconnectInfoResponse,
        StartGame,
        StartInstantGame,
        StartWebGame,
        EndWebGame,
        // favourite, recent and featured games
        RecentGames,
        FavoriteGames,
        FeaturedGames,
        AddFavoriteGame,
        RemoveFavoriteGame,
        // tournament transactions
        TournamentRegistration,
        TournamentWithdraw,
        TournamentRebuy,
        Count
    };
    static constexpr int kWaitingCount = static_cast<int>(Waiting::Count);
    // Every request timer fires this often while its answer is awaited.
    static constexpr unsigned long kPollMs = 100;
    // How long the answer of a request whose wait was given up is still
    // looked for, to be dropped (see GiveUpWait).
    static constexpr uint32_t kLateAnswerMs = 300000;

    // The player of the process, made on first use.
    static Player& Instance();

    Player();
    // A copy takes every member and the session's subscriptions: the copy's
    // hookup, timers and state machine call the copy, and the source
    // receives no more messages. Waits that were running go on in the copy.
    Player(Player& other);
    Player& operator=(Player& other);
    virtual ~Player();

    // Stores the installation's values, registers the states (Idle current)
    // and takes the machine identifier. Always true.
    bool Init(std::string currencyIso, std::string languageIso, std::string casinoPrefix, std::string registryPath,
              std::string casinoShortname);
    // Runs the current state; true without one. First, when the connection
    // dropped its links since the last tick (a new connection to the casino
    // is made), every running wait is given up: its reply was awaited on a
    // link that is gone, and the request may be made again on the new one;
    // no late answer is looked for any more either. Then a late answer at
    // the head of the information node is taken off and dropped.
    bool Tick();
    void Exit() {}

    // Marks the machine's address and the product id, or the login, to go
    // out on the first tick at which the information node exists. False
    // only before Init.
    bool SendMachineInfoAndProductId();
    bool Login();
    // Gives the login up: one still waiting for the information node is not
    // sent, and the wait for the reply ends. A reply that still comes is
    // read by nobody and holds back every reply behind it: the caller drops
    // the link the login went out on (Connection::Exit).
    void GiveUpLogin();
    // The product id of the product resource of the current language.
    std::string GetProductId() const;
    // Logs out (or announces the logout); true at once when not logged in.
    bool Logout();
    bool PreLogout();
    // Asks the server to close a session it still holds open; the login
    // goes out again when it did.
    bool LogoutStuckSession();
    // The player accepts the terms; the login goes out again on "OK".
    bool AcceptTNC();
    // The integration form of the acceptance; false when not logged in.
    bool SendAcceptTermsAndConditions();

    // ---- account requests (playeraccount.cpp) ----
    // Each answers true when its request went out or is still waiting, false
    // (logged) when it cannot be sent; the outcome comes later as
    // "Player.<request>.Success" or ".Failed".

    // Online a real-money account ("APPMODUser.Create"), offline a practice
    // account on the local user process, from the user name, password and
    // profile set on the player. A real-money registration that the casino
    // did not answer (the exchange ended at its receive limit, or its link
    // broke) publishes "Player.CreateReal.NoAnswer" besides "Disconnected"
    // and ends its wait, so that it can be sent again: the casino may have
    // made the account all the same.
    bool Create();
    bool CheckUsernamePassword();
    // Stores the profile; answers at once while it is unchanged.
    bool UpdateInfo();
    // Reads the profile; answers at once while it is unchanged.
    bool RequestInfo();
    // False while a change is waiting; the current password succeeds unsent.
    bool ChangePassword(std::string newPassword);
    // False while a check is waiting.
    bool ChangePasswordCheck();
    // False while a request is waiting.
    bool LostPassword(std::string first, std::string second);
    bool ReferAFriend(std::string first, std::string second);
    bool RequestLicenseUrl();
    // Asks the application server ("APPMODUser.GetSelfExclusionUrl", with
    // the product id) for the address of the self-exclusion page. True when
    // asked or still waiting, false when the request cannot be made. Then
    // "Player.GetSelfExclusionUrl.Success" (GetSelfExclusionUrl holds the
    // address) or "Player.GetSelfExclusionUrl.Failed" (the answer has none);
    // "Disconnected" when the exchange fails.
    bool RequestSelfExclusionUrl();
    bool RequestRealityCheckInterval();

    // ---- remembered credentials (playercredentials.cpp) ----
    // "Username" and "Password" of the registry key that Init named, kept as
    // common::RememberedLogin keeps them: the password in the desktop's
    // secret service when one runs, else sealed under the key file
    // "credential.key" beside the key's values; a value of the older clients
    // is read once and stored again so. Empty texts remove the values;
    // getters answer empty on any failure.
    bool SetStoredUsername(std::string name);
    std::string GetStoredUsername();
    bool SetStoredPassword(std::string password);
    std::string GetStoredPassword();

    // ---- identity, credentials and session ----
    const std::string& GetUsername() const { return m_username; }
    void SetUsername(const std::string& value) { UpdateUserAttribute(m_username, value); }
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(const std::string& value) { UpdateUserAttribute(m_password, value); }
    const std::string& GetToken() const { return m_token; }
    void SetToken(const std::string& value) { UpdateUserAttribute(m_token, value); }
    int32_t GetId() const { return m_id; }
    uint32_t GetCIN() const { return m_cin; }
    const std::string& GetPin() const { return m_pin; }
    bool IsSupervisor() const { return m_supervisor; }
    bool IsLoggedIn() const { return m_loggedIn; }
    bool IsLoggedOut() const { return !m_loggedIn; }
    bool GetChangePasswordCheck() const { return m_changePasswordCheck; }
    void SetChangePasswordCheck(bool value) { UpdateUserAttribute(m_changePasswordCheck, value); }
    bool GetForcedPasswordChange() const { return m_forcedPasswordChange; }
    void SetForcedPasswordChange(bool value) { UpdateUserAttribute(m_forcedPasswordChange, value); }

    // ---- profile ----
    const std::string& GetFirstName() const { return m_firstName; }
    void SetFirstName(const std::string& value) { UpdateUserAttribute(m_firstName, value); }
    const std::string& GetMiddleName() const { return m_middleName; }
    void SetMiddleName(const std::string& value) { UpdateUserAttribute(m_middleName, value); }
    const std::string& GetLastName() const { return m_lastName; }
    void SetLastName(const std::string& value) { UpdateUserAttribute(m_lastName, value); }
    const TDate& GetBirthDate() const { return m_birthDate; }
    void SetBirthDate(const TDate& value) { UpdateUserAttribute(m_birthDate, value); }
    Sex GetSex() const { return m_sex; }
    void SetSex(Sex value);
    const std::string& GetAddress1() const { return m_address1; }
    void SetAddress1(const std::string& value) { UpdateUserAttribute(m_address1, value); }
    const std::string& GetAddress2() const { return m_address2; }
    void SetAddress2(const std::string& value) { UpdateUserAttribute(m_address2, value); }
    const std::string& GetAddress3() const { return m_address3; }
    void SetAddress3(const std::string& value) { UpdateUserAttribute(m_address3, value); }
    const std::string& GetTown() const { return m_town; }
    void SetTown(const std::string& value) { UpdateUserAttribute(m_town, value); }
    const std::string& GetZip() const { return m_zip; }
    void SetZip(const std::string& value) { UpdateUserAttribute(m_zip, value); }
    const std::string& GetState() const { return m_state; }
    void SetState(const std::string& value) { UpdateUserAttribute(m_state, value); }
    const std::string& GetRegion() const { return m_region; }
    void SetRegion(const std::string& value) { UpdateUserAttribute(m_region, value); }
    const std::string& GetCountryISOCode() const { return m_countryIso; }
    void SetCountryISOCode(const std::string& value) { UpdateUserAttribute(m_countryIso, value); }
    const std::string& GetPhone() const { return m_phone; }
    void SetPhone(const std::string& value) { UpdateUserAttribute(m_phone, value); }
    const std::string& GetEmail() const { return m_email; }
    void SetEmail(const std::string& value) { UpdateUserAttribute(m_email, value); }
    bool GetSendInfoByEmail() const { return m_sendInfoByEmail != 0; }
    void SetSendInfoByEmail(bool value) { UpdateUserAttribute(m_sendInfoByEmail, value ? 1 : 0); }
    const std::string& GetNickname() const { return m_nickname; }
    void SetNickname(const std::string& value) { UpdateUserAttribute(m_nickname, value); }
    int32_t GetAge() const { return m_age; }
    void SetAge(int32_t value) { UpdateUserAttribute(m_age, value); }
    int32_t GetPictureIndex() const { return m_pictureIndex; }
    void SetPictureIndex(int32_t value) { UpdateUserAttribute(m_pictureIndex, value); }
    const std::string& GetAbout() const { return m_about; }
    void SetAbout(const std::string& value) { UpdateUserAttribute(m_about, value); }
    const std::string& GetLanguageISOCode() const { return m_languageIso; }
    void SetLanguage(const std::string& value) { UpdateUserAttribute(m_languageIso, value); }
    bool IsProfileChanged() const { return m_profileChanged; }

    // ---- installation values and settings ----
    bool SetAppendCasinoShortnameToPin(bool value) {
        m_appendShortnameToPin = value;
        return true;
    }
    bool SetInitialForFunMoney(const xmoney& value) {
        m_initialForFunMoney = value;
        return true;
    }
    void SetCampaign(std::string value) { m_campaign = std::move(value); }
    const std::string& GetCampaign() const { return m_campaign; }

    // ---- values of the login reply and the account requests ----
    xmoney GetTotalBalance() const { return m_totalBalance; }
    xmoney GetAccountBalance() const { return m_accountBalance; }
    xmoney GetBonusBalance() const { return m_bonusBalance; }
    std::string GetLicenseUrl() const { return m_licenseUrl; }
    std::string GetSelfExclusionUrl() const { return m_selfExclusionUrl; }
    std::string QTSGetPartnerId() const { return m_qtsPartnerId; }
    const std::string& GetFrequentPlayerLevel() const { return m_frequentPlayerLevel; }
    const std::string& GetPlayerCampaign() const { return m_playerCampaign; }
    bool IsNewQTSAccount() const { return m_newQtsAccount; }
    // The online time limit in milliseconds, and the moment of its warning
    // (the limit less the warning lead), in milliseconds; in minutes below.
    uint32_t GetOnlineTimeLimit() const { return m_onlineTimeLimit * 60000u; }
    uint32_t GetOnlineTimeLimitWarning() const { return (m_onlineTimeLimit - m_onlineTimeWarning) * 60000u; }
    uint32_t GetOnlineTimeLimitMinutes() const { return m_onlineTimeLimit; }
    const std::string& GetSportsBookCurrency() const { return m_sportsBookCurrency; }
    const std::string& GetCasinoCurrency() const { return m_casinoCurrency; }
    double GetExchangeRate() const { return m_exchangeRate; }
    xmoney GetCasinoAmmount() const { return m_casinoAmount; }
    bool HasReconnect() const { return m_hasReconnect; }
    bool IsReconnectReplaying() const { return m_reconnectReplaying; }
    bool HasInstantReconnect() const { return m_hasInstantReconnect; }

    // ---- messages for the player and the reality check ----
    bool GetMessageWithoutForcedOpenExists() const { return m_messageWithoutForcedOpen; }
    void SetMessageWithoutForcedOpenExists(bool value) { m_messageWithoutForcedOpen = value; }
    int32_t GetMessageWithoutForcedOpenId() const { return m_messageWithoutForcedOpenId; }
    void SetMessageWithoutForcedOpenId(int32_t value) { m_messageWithoutForcedOpenId = value; }
    int32_t GetMessageWithoutForcedOpenPriority() const { return m_messageWithoutForcedOpenPriority; }
    void SetMessageWithoutForcedOpenPriority(int32_t value) { m_messageWithoutForcedOpenPriority = value; }
    int32_t GetMessageToOpenNormallyId() const { return m_messageToOpenNormallyId; }
    void SetMessageToOpenNormallyId(int32_t value) { m_messageToOpenNormallyId = value; }
    bool GetShowForcedMessage() const { return m_showForcedMessage; }
    void SetShowForcedMessage(bool value) { m_showForcedMessage = value; }
    bool GetOpenNewRealityCheck() const { return m_openNewRealityCheck; }
    void SetOpenNewRealityCheck(bool value) { m_openNewRealityCheck = value; }
    bool GetRealityCheckWindowEnabled() const { return m_realityCheckWindowEnabled; }
    void SetRealityCheckWindowEnabled(bool value) { m_realityCheckWindowEnabled = value; }

    // ---- game state ----
    bool IsPlaying() const { return m_playing; }
    // Leaving a game ends a reconnect replay.
    void SetPlaying(bool value);
    bool IsPlayingInstantGame() const { return m_playingInstantGame; }
    // Leaving an instant game drops its funds.
    void SetPlayingInstantGame(bool value);
    bool IsPlayingWebGame() const { return m_playingWebGame; }
    // Leaving a web game drops its funds.
    void SetPlayingWebGame(bool value);
    bool IsWebGameInBackground() const { return m_webGameInBackground; }
    void SetWebGameInBackground(bool value) { m_webGameInBackground = value; }
    bool IsInGameRound() const { return m_inGameRound; }
    void SetInGameRound(bool value) { m_inGameRound = value; }
    bool IsReconnecting() const { return m_reconnecting; }
    void SetReconnecting(bool value) { m_reconnecting = value; }
    bool IsReconnectLimitExceededDone() const { return m_reconnectLimitExceededDone; }
    void ReconnectLimitExceededDone() { m_reconnectLimitExceededDone = true; }
    xmoney GetInstantGameFunds() const { return m_instantGameFunds; }
    void SetInstantGameFunds(const xmoney& value) { m_instantGameFunds = value; }
    xmoney GetWebGameFunds() const { return m_webGameFunds; }
    void SetWebGameFunds(const xmoney& value) { m_webGameFunds = value; }

    // ---- balances and the QTS game-session account ----
    // The lobby balance: "QTSGetBalanceInfo" for a QTS client unless
    // plainRequest, else "BalanceInfo". Not checked for a login.
    bool RequestBalanceInfo(bool forceFull, bool plainRequest, bool flag);
    // The back-office balances of a QTS client; gameId asks for the bonus
    // of one game (0 while a game session is open).
    bool QTSGetBalanceInfo(int32_t gameId, bool forceFull);
    // "Player.Balance.Updated" without an argument; false when logged out.
    bool RefreshBalance();
    // "QTS.TransferMaxBuyIn" at once when the choice is known, else asked.
    bool QTSGetTransferMaxBuyIn();
    bool QTSSetTransferMaxBuyIn(bool value);
    bool QTSGetGameBalance(int32_t gameId);
    bool QTSTransferToGameSession(xmoney amount);
    bool QTSTransferFromGameSession(xmoney amount);
    // Ends the open game session here and, unless noWait, waits for the
    // service's "QTSEndGameSession".
    bool QTSWaitForEndGameSession(bool noWait);

    xmoney GetBackOfficeAccountBalance() const { return m_backOfficeAccountBalance; }
    xmoney GetBackOfficeCashBalance() const { return m_backOfficeCashBalance; }
    // The bonus of the game asked for last while there is one, else the
    // general back-office bonus.
    xmoney GetBackOfficeBonus() const { return m_gameBonusGameId != 0 ? m_gameBonus : m_backOfficeBonus; }
    xmoney GetBackOfficeExchangeRate() const { return m_backOfficeExchangeRate; }
    std::string GetGameServerCurrency() const { return m_gameServerCurrency; }
    std::string GetBackOfficeCurrency() const { return m_backOfficeCurrency; }
    xmoney GetTurnRequirements() const { return m_turnRequirements; }
    xmoney GetMaxWithdrawal() const { return m_maxWithdrawal; }
    xmoney GetBonus() const { return m_casinoBonus; }
    xmoney GetChips() const { return m_chips; }
    int32_t GetQtsCurrentGameId() const { return m_qtsCurrentGameId; }
    bool GetReciveEndgamesession() const { return m_endGameSessionReceived; }

    // The reserved amount: the part of the balance set aside for play;
    // below 0 it stands for the whole balance.
    bool UsingQtsReservedAmount() const;
    bool ShowQtsReservedAmountInLobby() const;
    bool HasQtsReservedAmount() const;
    xmoney GetQtsReservedAmount() const;
    void SetQtsReservedAmount(const xmoney& amount);
    void SetQtsReserveAll();
    void UpdateQtsReservedAmount(const xmoney& amount);
    void ReduceQtsReservedAmount(const xmoney& amount);
    xmoney GetQtsEffectiveReservedAmount(bool atGameStart) const;
    xmoney GetQtsEffectiveReservedAmountAtGameStart() const;
    xmoney GetMaxTransferToGame() const;
    bool CheckZeroHoldingsWhenGameStarts() const;
    xmoney GetMiniCashierMinBuyChipsAmount() const;

    // ---- QTS portal addresses and identifiers ----
    // "QTS.URL" page, address; campaign code and visitor id go only with
    // the page "register". Not checked for a login.
    bool QTSGetURL(const std::string& page);
    bool QTSGetSessionURL(const std::string& page);
    // The self-exclusion page through QTS; without an address the
    // application server is asked instead.
    bool RequestSelfExclusionUrlFromQTS();
    // Message handlers, also called directly; the arguments are not read.
    void QTSGetAuthenticationToken(const msgcoord::Message::ArgumentList& arguments);
    void QTSGetGameClientUID(const msgcoord::Message::ArgumentList& arguments);
    void QTSGetGeoCountryCode(const msgcoord::Message::ArgumentList& arguments);

    // ---- the integration cashier and its chat (playerintegration.cpp) ----
    // For a casino run as an integration customer. Each request sends an
    // XML document in the item "XML" and starts its wait again, whether or
    // not an answer is awaited; false, logged, when it cannot be sent. The
    // login is not checked. Answers come as "Player.Integration<kind>.Success"
    // or ".Failed" ("Player.IntegrationGenrealInfo.*", "SportsbookRequest.*"
    // for the sports book); the balance, credit, debit, save-transfer and
    // sports-book waits go on taking later answers of their kind.
    bool IntegrationRequestGeneralInfo();
    bool IntegrationRequestBalanceInUserCurrency();
    // Credit and save-transfer store the choice once the packet is begun.
    bool IntegrationRequestCredit(const xmoney& amount, bool transferMaxAtNextLogin);
    bool IntegrationRequestDebit(const xmoney& amount);
    bool IntegrationRequestSaveTransfer(bool transferMaxAtNextLogin);
    // With the player's language for a QTS client.
    bool RequestSportsBookURL(std::string request);
    // The cashier pages for the client program: "SPORTSBOOK" with "WICKET"
    // or "URL", the page and the address. Deposit, withdrawal, account and
    // help open in the companion window when USE_WICKET_FOR_DEPOSIT_AND_WITHDRAW
    // says so; the licensee's home page and terms as the caller says.
    void IntegrationRequestDepositURL(const std::string& url);
    void IntegrationRequestWithdrawURL(const std::string& url);
    void IntegrationRequestAccountURL(const std::string& url);
    void IntegrationRequestHelpURL(const std::string& url);
    void IntegrationRequestCustHomepageURL(bool useWicket, const std::string& url);
    void IntegrationRequestTermsURL(bool useWicket, const std::string& url);
    void SendSportsBookURLRequest(bool useWicket, const std::string& url, const std::string& page) const;
    // The message of the last answer document looked at on this tick of an
    // integration wait (a refusal's reason); empty from the next tick on.
    const std::string& GetIntegrationErrorMessage() const { return m_integrationErrorMessage; }
    // "Err" when the general information had none.
    const std::string& GetIntegrationCustomerId() const { return m_integrationCustomerId; }
    bool GetTransferMaxAtNextLogin() const { return m_transferAtNextLogin; }

    // The cashier chat's configuration: the player-message server, its port
    // and the QTS game system UID. Handler of
    // "Player.GetCashierChatConfiguration", also called directly; the
    // arguments are not read. Sends nothing while the answer is awaited;
    // a complete answer publishes "Player.GetCashierChatConfiguration.Success".
    void GetCashierChatConfiguration(const msgcoord::Message::ArgumentList& arguments);
    // -1 (as unsigned) when the answer had no port.
    uint32_t GetGPMessageServerPort() const { return static_cast<uint32_t>(m_gpMessageServerPort); }

    // ---- values whose requests come with their own families ----
    std::string GetQTSAuthenticationToken() const { return m_qtsAuthenticationToken; }
    std::string GetQTSGameSystemUID() const { return m_qtsGameSystemUid; }
    std::string GetQTSGameClientUID() const { return m_qtsGameClientUid; }
    std::string GetQTSGeoCountryCode() const { return m_qtsGeoCountryCode; }
    std::string GetGPMessageServer() const { return m_gpMessageServer; }
    // A maximum game balance below 0 means no limit.
    bool HasMaxGameBalance() const { return m_maxGameBalance >= 0L; }
    // False while the choice is not known; else the choice.
    bool GetTransferMaxAtBuyIn(bool& choice) const;
    const PPSettings& GetPPSettings() const { return m_ppSettings; }

    // ---- player protection (playerprotection.cpp) ----
    // The flags of the login reply.
    bool PPEnabled() const { return m_ppEnabled; }
    bool PPForceValues() const { return m_ppEnabled && m_ppForceValues; }
    bool PPOpenOnLogin() const { return (m_ppEnabled && m_ppOpenOnLogin) || PPShowConfirmLimits(); }
    bool PPShowConfirmLimits() const { return m_ppShowConfirmLimits; }
    bool PPLimitsViaQTS() const { return m_ppLimitsViaQts; }
    // Every request below needs the player logged in (else false, logged)
    // and, while its answer is awaited, sends nothing and answers true. A
    // change is refused with its ".Failed" message, without a status, while
    // the settings are not read or a change of its kind is on its way.
    //
    // Reads the settings, or answers "Player.PP.SettingsRetrieved" at once
    // while they are read and no change is on its way; force counts every
    // change as on its way, so the settings are read again.
    bool RequestPPSettings(bool force);
    // Sends the limits whose value differs, in the order given.
    bool PPSetNewLimits(const std::list<PPNewLimit>& limits);
    bool PPSetNewSessionLimit(uint32_t minutes);
    bool PPSetNewRealityCheck(bool on);
    bool PPConfirmPendingLimits(bool confirm);
    // Awaits no answer: whether the packet went.
    bool PPConfirmLoginNoSettings();
    // Answered at once once known; asked once per player.
    bool PPGetNumSelfExclusions();
    bool PPLimitedSelfExclusionAvailable();
    bool PPSetSelfExcluded(uint32_t selfExclusion);

    // ---- tournament transactions (playertournament.cpp) ----
    // The player's request to register for, buy back into or withdraw from
    // a tournament, on the information node; the flag goes to the server
    // unchanged. False (logged) when not logged in or not sent. The reply
    // comes as "Player.Tournament<request>.Done" (tournament id, ticket
    // id), ".Locked" (the three limits that block it), registration's
    // ".TooManyRegistrations" (tournament id) or ".Failed" (the status).
    bool TournamentRegistration(long tournamentId, bool flag);
    bool TournamentWithdraw(long tournamentId);
    bool TournamentRebuy(long tournamentId, bool flag);

    // ---- rewards and win/loss of the QTS back office (playerrewards.cpp) ----
    // Empties the rewards, then asks for them (unless already asked).
    bool QTSRequestRewards();
    void QTSGetPlayerWinLost();
    const Rewards* QTSGetRewards() const { return &m_rewards; }
    xmoney GetQTSPlayerWin() const { return m_qtsPlayerWin; }
    xmoney GetQTSPlayerLost() const { return m_qtsPlayerLost; }

    // ---- game start, end and reconnect (playergames.cpp) ----
    // One interrupted instant game. The key and the time are both the
    // number the date text begins with (a stamp of up to 19 digits).
    struct InstantReconnectInfo {
        int64_t key = 0;
        int32_t gameId = 0;
        xmoney pendingBet;
        int64_t time = 0;
        std::string sessionId;
        std::string gameName;  // the game's module name; empty when it is not in the game list
    };
    using InstantReconnectList = std::map<int64_t, InstantReconnectInfo>;

    // Every request below answers true when it went out or is still
    // waiting, false (logged) when it cannot be sent; the starts need the
    // player logged in. The game executer hears "GameExecuter.StartGameSuccess",
    // "GameExecuter.StartInstantGame" or "GameExecuter.StartWebGame", or
    // "GameExecuter.StartGameFailed" (result and texts of the answer).
    //
    // A table game, or a tournament's when tournamentId is not 0 (no buy-in
    // then). Puts the game at the front of the recent games.
    bool StartGame(long gameId, long tournamentId, long freeGameId, const xmoney& buyIn, bool buyInFlag);
    // With a reconnect session id a QTS client resumes that session instead
    // of buying in.
    bool StartInstantGame(long gameId, const xmoney& buyIn, bool buyInFlag, std::string& reconnectSessionId);
    // The game must be in the game list.
    bool StartWebGame(long gameId);
    // Tells the server (the user handler, or the main server's navigator)
    // that the table game ended; awaits no answer. Asks for the QTS balance.
    // The player's process leaves the casino's table with it.
    bool GameFinished();
    // Gives up the last table start (the game executer stopped waiting for
    // it) and ends at the casino what it opened there. While its answer has
    // not come, its wait ends, so that the next StartGame goes out, and the
    // answer is dropped when it comes, even after the next start went out
    // (the casino answers in order): an "OK" then ends the game it started
    // (GameFinished). A start answered as started
    // already ends its game now. False when no start waits or is started.
    bool GiveUpStartGame();
    // Whether the answer of a table start is awaited: a start's
    // "GameExecuter.StartGame…" message that comes while the next start's
    // answer is awaited answers a start that was given up.
    bool IsStartingGame() { return TimerOf(Waiting::StartGame).IsActive(); }
    // A wait outside the session for an answer holding replyItem was given
    // up (the table start-up's "ProcessCreated", when the game executer
    // stops waiting for its table): the answer is owed as a given-up wait's
    // (GiveUpWait): dropped when it comes, and no wait for the item takes a
    // packet before. The casino may also never send it (it cancels a table
    // answer not sent yet when the game ends), so it is owed only until an
    // answer holding endItem is taken off the node. The caller sees to it
    // that such an answer answers a request sent after the wait given up,
    // and so comes after the owed answer (a table is asked for only once
    // its game start, "StartGame", was answered).
    void OweLateAnswer(const char* replyItem, const char* endItem);
    // Whether an answer holding the item is still owed to a wait that was
    // given up: no wait for the item takes a packet meanwhile.
    bool LateAnswerOwed(const char* replyItem) const;
    // Nothing is sent: the game session is over and the balance asked for.
    bool EndInstantGame();
    // Ends the web game's session at the server; the QTS game id is cleared
    // first, whatever follows.
    bool EndWebGame();
    void AddFundsToInstantGame(const xmoney& amount) { m_instantGameFunds += amount; }
    void AddFundsToWebGame(const xmoney& amount) { m_webGameFunds += amount; }
    // The interrupted game the server keeps for the player:
    // "Player.GetReconnectInfo.Success" or ".Failed" (the server's text).
    bool RequestReconnectInfo();
    // Opens it again: "Player.CreateReconnect.Success" or ".Failed".
    bool CreateReconnect();
    // Forgets it: "Player.DeleteReconnect.Success"; no failure message.
    bool DeleteReconnect();
    // The interrupted instant games: "Player.InstantReconnectInfo.Done"
    // once the list holds any.
    bool RequestInstantReconnectInfo();
    bool InReconnectReplaying() const { return m_hasReconnect && m_reconnectReplaying; }
    bool InInstantReconnectReplaying() const { return m_instantReconnectReplaying; }
    bool InWebReconnectReplaying() const { return m_webReconnectReplaying; }
    xmoney GetReconnectAmount() const { return m_reconnectAmount; }
    int32_t GetReconnectGameId() const { return m_reconnectGameId; }
    int32_t GetReconnectTableId() const { return m_reconnectTableId; }
    ETableType GetReconnectTableType() const { return m_reconnectTableType; }
    const std::string& GetReconnectGameName() const { return m_reconnectGameName; }
    // -1 for a tournament game (reconnect info), the tournament's id once
    // recreated, else 0.
    int32_t GetReconnectTournamentId() const { return m_reconnectTournamentId; }
    const InstantReconnectList& GetInstantReconnectInfo() const { return m_instantReconnectInfo; }

    // ---- featured, recent and favourite games (playertopnav.cpp) ----
    // The three list requests and the favourite changes answer false while
    // their own request waits (and when they cannot be sent); the lists
    // are asked for with the configured maximum. Then
    // "Player.GetFeaturedGames.Done", "Player.GetRecentPlayedGames.Done",
    // "Player.GetFavoriteGames.Done", "Player.AddingFavoriteGame.Done" (game
    // id) or ".Failed", "Player.RemoveFavoriteGame.Done" (game id) or
    // ".Failed".
    const std::vector<int32_t>& GetFeaturedGames() const { return m_featuredGames; }
    const std::vector<int32_t>& GetRecentGames() const { return m_recentGames; }
    const std::vector<int32_t>& GetFavoriteGames() const { return m_favoriteGames; }
    // Sorted by game id once its answer is read.
    bool RequestFeaturedGames();
    // Both empty their list first, even while their request waits.
    bool RequestRecentGames();
    bool RequestFavoriteGames();
    // Refused for a favourite or when the list is full; the game becomes a
    // favourite when the server agrees.
    bool AddFavoriteGame(int gameId);
    // The game leaves the list at once, whatever the server answers.
    bool RemoveFavoriteGame(int gameId);
    bool IsGameFavorite(int gameId) const;
    // Local only: the game to the front, the list cut to the recent
    // maximum (a negative maximum counts as 0); "Player.AddRecentGame.Done".
    void AddRecentGame(int gameId);

private:
    friend class PlayerTestPeer;

    // ---- the states ----
    bool Idle() { return true; }
    bool WaitingForConnection();

    // ---- the request pattern (playerrequest.cpp) ----

    // The three log lines of a request that cannot be sent.
    struct SendTexts {
        SendTexts(std::string noNode, std::string initFailed, std::string sendFailed, std::string addFailed = {})
            : noNode(std::move(noNode)),
              initFailed(std::move(initFailed)),
              sendFailed(std::move(sendFailed)),
              addFailed(std::move(addFailed)) {}
        std::string noNode;      // the information node does not exist
        std::string initFailed;  // CCommNode::SendInit failed
        std::string sendFailed;  // CCommNode::SendNDRXPacket failed
        std::string addFailed;   // the items could not be written; empty: sendFailed
        // "<operation>(): infoNode for connection is not created", "<operation>():
        // Unable to init send on infoNode." and "<operation>(): Unable to send
        // NDRX packet on node".
        static SendTexts Of(const std::string& operation);
    };
    using AddItems = std::function<bool(CNDRX& items)>;
    using ReadReply = std::function<void(CNDRX& reply)>;
    using ReplyLost = std::function<void()>;
    using ReadAnswer = std::function<void(zr::xml::ParamIO* answer)>;
    using ReadDocument = std::function<void(zr::xml::ParamIO& document)>;
    // Answers whether the document is the wait's; it was then read.
    using TakeDocument = std::function<bool(zr::xml::ParamIO& document)>;
    using HandleIntegrationAnswer = std::function<void(zr::xml::ParamIO& document, bool ok)>;

    timer::RepeatableTimer& TimerOf(Waiting waiting) { return m_machine.timers[static_cast<int>(waiting)]; }
    // Info-node request: true without sending while the timer runs; else
    // the items go out in one packet and the timer starts. False (the text
    // logged) when the node is missing or the packet cannot be sent.
    bool SendInfoNodeRequest(Waiting waiting, const SendTexts& texts, const AddItems& add);
    // A packet that awaits no answer: no timer is looked at or started.
    // begun, when given, runs once the packet is begun on the node.
    bool SendInfoNodeItems(const SendTexts& texts, const AddItems& add, const std::function<void()>& begun = nullptr);
    // The document in an "XML" item on the information node, then the
    // wait's timer starts (again, when it runs); false, logged with the
    // operation's name, when it cannot be sent.
    bool SendIntegrationDocument(const char* operation, Waiting waiting, const zr::xml::ParamIO& document,
                                 const std::function<void()>& begun = nullptr);
    // One poll of an info-node answer: only while the user process is
    // reached, data waits and the packet at the head holds replyItem. Then
    // the timer stops, the packet is taken, the cursor set on replyItem
    // (searches wrap) and read is called; the packet is always released.
    // With stopWhenTaken the timer stops only once a packet holding
    // replyItem was taken; a packet that cannot be taken keeps it polling.
    // When the packet cannot be taken, lost is called, if given. Nothing is
    // taken while an earlier answer of the item is owed to a wait that was
    // given up (GiveUpWait).
    void PollInfoNodeReply(Waiting waiting, const char* replyItem, const ReadReply& read, bool stopWhenTaken = false,
                           const ReplyLost& lost = nullptr);
    // What is done with an answer that came after its wait was given up.
    using LateAnswer = std::function<void(Player& player, CNDRX& answer)>;
    // Gives up the running wait of an info-node request: its timer stops, so
    // that the next request of its kind goes out, and its answer (holding
    // replyItem) is awaited late. False when the wait did not run.
    //
    // The casino answers the requests of the node in the order they came,
    // so the first packet that holds the item is the answer given up: Tick
    // takes it off the node and hands a copy to drop (when given), and
    // until then no wait for the item takes a packet (LateAnswerOwed). So a
    // late answer is never read as the next request's, nor left at the head
    // of the node holding every other wait back. It is looked for no longer
    // than kLateAnswerMs (then the next answer of the item is a request's
    // own again), nor once the connection dropped its links.
    bool GiveUpWait(Waiting waiting, const char* replyItem, LateAnswer drop = nullptr);
    // Takes an owed answer at the head of the node off and drops it; forgets
    // those looked for longer than kLateAnswerMs.
    void DropLateAnswers();
    // An answer holding the item was taken off the node: the owed answers
    // that it ends (OweLateAnswer) can come no longer and are forgotten.
    void EndLateAnswers(const char* takenItem);
    // Application-server request: true without asking while the timer
    // runs; else Ask, and the timer starts when Ask took the document.
    bool AskAppServer(Waiting waiting, const zr::xml::ParamIO& request);
    // Adds "<service>:<field>" = value to a request; false, logged, when it
    // cannot be added.
    static bool AddAppServerField(zr::xml::ParamIO& request, const std::string& service, const char* field,
                                  const std::string& value);
    // One poll of an application-server answer: 0 waits; 1 stops the timer
    // and calls read with the answer's document (null when the answer holds
    // no XML); any other result publishes "Disconnected" and keeps polling,
    // or, with givenUp, stops the timer and calls it: the request object
    // dropped the exchange, so no answer comes for it.
    void PollAppServerReply(Waiting waiting, const char* service, const ReadAnswer& read,
                            const ReplyLost& givenUp = nullptr);
    // The answer's document of a finished exchange, as PollAppServerReply
    // reads it.
    static void ReadAppServerAnswer(const AppServerCommData& answer, const ReadAnswer& read);
    // One poll of an integration answer ("XML" item holding a document whose
    // root tag is rootTag): the head packet is looked at without taking it;
    // when it is the answer, read is called and the packet taken and
    // released, and the timer stops (keepWaiting false) or starts again.
    // missingNodeText, when given, is logged while the node does not exist.
    void SnoopIntegrationReply(Waiting waiting, const char* rootTag, bool keepWaiting, const char* missingNodeText,
                               const ReadDocument& read);
    // The same poll, with take deciding on each document parsed.
    void SnoopIntegrationDocument(Waiting waiting, bool keepWaiting, const char* missingNodeText,
                                  const TakeDocument& take);
    // Queues the message for the main loop.
    static void Publish(const msgcoord::Message& message);
    // Value n of the current item as text of at most maxLength characters.
    static bool TextValue(CNDRX& item, long n, size_t maxLength, std::string& out);
    // Money in message arguments: two places, cut.
    static std::string MoneyText(const xmoney& amount);

    // ---- the machine announcement and the login ----
    bool SendMachineIP();
    bool SendProductId();
    // One item of one text that awaits no answer, and its line in the log.
    bool SendAnnouncement(const SendTexts& texts, const char* item, const std::string& value);
    bool SendLogin();
    static bool AddMachineInfo(CNDRX& items, const c2dbMachineInfo& info);
    // The login reply: success, the player-protection flags, the funds
    // moved at login, and the refusal.
    void ReadLoginReply(CNDRX& reply);
    bool ReadLoginProtection(CNDRX& reply);
    bool ReadFundsTransfer(CNDRX& reply);
    void ReadLoginRefusal(CNDRX& reply);
    bool SendLogout(Waiting waiting, const char* item, const char* operation);
    void ReadLogoutReply(Waiting waiting, const std::string& item, const char* noMessageText);
    bool SendLogoutStuckSession();
    bool SendAcceptTNC();

    // ---- readers of the account answers (playeraccount.cpp) ----
    void ReadUserInfo(CNDRX& reply);
    void ReadCreateRealAnswer(zr::xml::ParamIO* answer);
    void ReadUsernameCheckAnswer(zr::xml::ParamIO* answer);
    void ReadLicenseUrlAnswer(zr::xml::ParamIO* answer);
    void ReadSelfExclusionUrlAnswer(zr::xml::ParamIO* answer);
    // The key code is mandatory and none is stored.
    static bool KeyCodeMissing();

    // ---- the waiting operations, one per timer ----
    void WaitingForLoginResponse();
    void WaitingForLogoutResponse();
    void WaitingForPreLogoutResponse();
    void WaitingForLogoutStuckSessionResponse();
    void WaitingForAcceptTNCResponse();
    void WaitingForAcceptTermsAndConditionsResponse();
    void WaitingForCreateRealResponse();
    void WaitingForCreateFunResponse();
    void WaitingForUsernameCheckResponse();
    void WaitingForGetInfoResponse();
    void WaitingForSetInfoResponse();
    void WaitingForChangePasswordResponse();
    void WaitingForChangePasswordCheckResponse();
    void WaitingForLostPasswordResponse();
    void WaitingForReferAFriendResponse();
    void WaitingForLicenseUrlResponse();
    void WaitingForSelfExclusionUrlResponse();
    void WaitingForGetRealityCheckIntervalResponse();
    void WaitingForBalanceInfoResponse();
    void WaitingForQTSGetGameBalance();
    void WaitingForQTSTransferToGameSession();
    void WaitingForQTSTransferFromGameSession();
    void WaitingForQTSEndGameSession();
    void WaitingForQTSGetBalanceInfo();
    void WaitingForQTSGetTransferMaxBuyIn();
    void WaitingForQTSSetTransferMaxBuyIn();
    void WaitingForQTSGetRewards();
    void WaitingForQTSGetPlayerWinLost();
    void WaitingForQTSGetSessionURL();
    void WaitingForQTSGetURL();
    void WaitingForQTSGetAuthenticationToken();
    void WaitingForQTSGetGameClientUID();
    void WaitingForQTSGetGeoCountryCode();
    void WaitingForGetCashierChatConfiguration();
    void WaitingForIntegrationGeneralInfoResponse();
    void WaitingForIntegrationBalanceInUserCurrencyResponse();
    void WaitingForIntegrationCreditResponse();
    void WaitingForIntegrationDebitResponse();
    void WaitingForIntegrationSaveTransferResponse();
    void WaitingForIntegrationSportsBookURLResponse();
    void WaitingForPPSettings();
    void WaitingForPPSetNewLimits();
    void WaitingForPPSetNewSessionLimit();
    void WaitingForPPSetNewRealityCheck();
    void WaitingForPPNumSelfExclusions();
    void WaitingForPPLimitedSelfExclusionAvailable();
    void WaitingForPPSetSelfExcluded();
    void WaitingForPPConfirmPending();
    void WaitingForReconnectInfoResponse();
    void WaitingForCreateReconnectResponse();
    void WaitingForDeleteReconnectResponse();
    void WaitingForInstantReconnectInfoResponse();
    void WaitingForWebReconnectInfoResponse();
    void WaitingForStartGame();
    void WaitingForStartInstantGame();
    void WaitingForStartWebGame();
    void WaitingForEndWebGame();
    void WaitingForRecentGames();
    void WaitingForFavoriteGames();
    void WaitingForFeaturedGames();
    void WaitingForAddFavoriteGame();
    void WaitingForRemoveFavoriteGame();
    void WaitingForTournamentRegistration();
    void WaitingForTournamentWithdraw();
    void WaitingForTournamentRebuy();

    // ---- the integration answers (playerintegration.cpp) ----
    // The generic response under the root element: false when it lacks the
    // user id or the ok value, or the root is "userquit".
    static bool IntegrationGenericResponse(zr::xml::ParamIO& document, long& userId, long& ok, std::string& message,
                                           long& messageId);
    // One poll of an integration wait: every document parsed sets the
    // integration error message; one that is accepted and has the root
    // element is handled and taken.
    void WaitForIntegrationAnswer(Waiting waiting, const char* rootTag, bool keepWaiting,
                                  const HandleIntegrationAnswer& handle);
    void ReadIntegrationBalance(zr::xml::ParamIO& document);

    // ---- the QTS balance items (playerbalance.cpp) ----
    // "QTS.AccountBalance" (when readAccount) and "QTS.CasinoBalance" of a
    // received reply; a missing one marks the balance invalid.
    bool QTSReadBalanceResponse(CNDRX& reply, bool readAccount);
    // The above, then "QTS.BalanceInfo" (when readInfo), "QTS.BuyinLimits"
    // and the optional "QTS.MaxBuyIn". A full read makes the balance
    // valid, a partial one keeps its validity, a failed one clears it.
    bool QTSReadBalanceInfoResponse(CNDRX& reply, bool readAccount, bool readInfo);
    // The lobby balance from the back office's (converted by its rate) or
    // from the casino's values; false while the balance is not valid.
    bool QTSUpdateLobbyBalance(bool convert);
    // "GameExecuter.EBOTransferId" for the game history of a QTS client.
    void UpdateEboTransferId(const std::string& transferId, const std::string& extra);
    // The kind (full or not) of the request an "OK" balance answer belongs to.
    bool TakeBalanceRequestKind();
    // The transfer-max answers: accepted, and the choice.
    void ReadTransferMaxAnswer(CNDRX& reply);
    // ---- the QTS identifiers (playerportal.cpp) ----
    void SendIdentifierRequest(Waiting waiting, const char* item);
    // The answer of an identifier request: its status, success when it is
    // success, then the value stored in target.
    void ReadIdentifierAnswer(Waiting waiting, const char* item, const char* success, const char* what,
                              std::string& target);
    // The back-office amount in the game server's currency (rounded to
    // four places when round); false when the rate is 0 or below.
    bool ConvertFromBackOffice(const xmoney& amount, bool round, xmoney& out) const;

    // ---- player protection and rewards ----
    // "<operation>(): not logged in" unless logged in.
    bool CheckLoggedIn(const char* operation) const;
    // The reply of a change of the limits, the session limit or the
    // reality check: the status ("unknown" when unreadable) and, for "OK",
    // its part of the settings read again (else the status failedRead).
    struct PPChangeReply;
    void WaitForPPChange(const PPChangeReply& change);
    void ReadRewards(CNDRX& reply, std::string& status, bool& read);
    // ---- tournament transactions ----
    // The reply of a tournament request: its status and what follows it.
    void WaitForTournamentReply(Waiting waiting, const char* item, bool lockable, bool tooMany);

    // ---- game start and reconnect (playergames.cpp) ----
    // A start that failed: no game session, "GameExecuter.StartGameFailed".
    void StartFailed(const msgcoord::Message& failed);
    struct TableStartAnswer;
    bool TableStartSucceeded(CNDRX& reply, const TableStartAnswer& answer);
    bool AcceptGameStart(CNDRX& reply, int32_t& gameId);
    // The answer of a table start that was given up: a game it started is
    // ended (GameFinished).
    void DropLateTableStart(CNDRX& reply);
    void ReadInstantStartAnswer(CNDRX& reply);
    void ReadWebStartAnswer(CNDRX& reply);
    void ReadReconnectAnswer(CNDRX& reply);
    void ReadReconnectCreated(CNDRX& reply);
    // The "GetGameInfo" entries of an instant or web reconnect answer.
    void ReadReconnectList(CNDRX& reply, const char* answer);
    void PollReconnectList(Waiting waiting, const char* answer);
    // ---- the top navigation's lists (playertopnav.cpp) ----
    void PollGameList(Waiting waiting, const char* answer, const char* prefix, std::vector<int32_t>& list,
                      const char* done);
    void PollFavoriteChange(Waiting waiting, const char* answer, const char* published, bool add);

    // Binds every timer to its waiting operation on this object.
    void BindTimers();
    // Makes the hookup of this object and its subscriptions.
    void Subscribe();
    // The members of other, the machinery left as it is.
    Player(const Player& other) = default;
    Player& operator=(const Player& other) = default;
    // Takes over other's machinery: timers bound here (running ones keep
    // running), the state machine on this object, the subscriptions moved.
    void TakeOver(Player& other);
    // Stops every running wait and forgets the balance requests sent and
    // the late answers looked for.
    void GiveUpWaits();

    // Stores value and marks the profile changed when it differs.
    template <class T>
    void UpdateUserAttribute(T& member, const T& value) {
        if (member == value) return;
        member = value;
        m_profileChanged = true;
    }
    // Dates compare by year, month and day; a change copies the whole record.
    void UpdateUserAttribute(TDate& member, const TDate& value);

    // identity, credentials and session
    std::string m_username;
    std::string m_password;
    std::string m_token;
    int32_t m_id = -1;
    uint32_t m_cin = 0;
    std::string m_pin;
    bool m_supervisor = false;
    bool m_loggedIn = false;
    std::string m_newPassword;
    bool m_changePasswordCheck = false;
    bool m_forcedPasswordChange = false;
    bool m_machineInfoPending = false;
    bool m_loginPending = false;

    // profile
    std::string m_firstName;
    std::string m_middleName;
    std::string m_lastName;
    TDate m_birthDate{};
    Sex m_sex = SEX_UNKNOWN;
    std::string m_address1;
    std::string m_address2;
    std::string m_address3;
    std::string m_town;
    std::string m_zip;
    std::string m_state;
    std::string m_region;
    std::string m_countryIso;
    std::string m_phone;
    std::string m_email;
    int32_t m_sendInfoByEmail = 0;
    std::string m_nickname;
    int32_t m_age = 0;
    int32_t m_pictureIndex = -1;
    std::string m_about;
    std::string m_userInfoExtra;
    bool m_profileChanged = true;

    // installation values and settings
    std::string m_currencyIso;
    std::string m_languageIso;
    std::string m_casinoPrefix;
    std::string m_registryPath;
    std::string m_casinoShortname;
    bool m_appendShortnameToPin = false;
    xmoney m_initialForFunMoney;
    std::string m_campaign;

    // the login reply and the account requests
    xmoney m_totalBalance;
    xmoney m_accountBalance;
    xmoney m_bonusBalance;
    std::string m_licenseUrl;
    std::string m_selfExclusionUrl;
    std::string m_qtsPartnerId;
    std::string m_frequentPlayerLevel;
    std::string m_playerCampaign;
    bool m_newQtsAccount = false;
    uint32_t m_onlineTimeLimit = 0;    // minutes
    uint32_t m_onlineTimeWarning = 0;  // minutes before the limit
    std::string m_sportsBookCurrency;
    std::string m_casinoCurrency;
    double m_exchangeRate = 0;
    xmoney m_casinoAmount;
    bool m_hasReconnect = false;
    bool m_reconnectReplaying = false;
    bool m_hasInstantReconnect = false;
    // the player-protection flags of the login reply
    bool m_ppEnabled = false;
    bool m_ppForceValues = false;
    bool m_ppOpenOnLogin = false;
    bool m_ppShowConfirmLimits = false;
    bool m_ppLimitsViaQts = false;

    // messages for the player, the reality check
    bool m_messageWithoutForcedOpen = false;
    int32_t m_messageWithoutForcedOpenId = -1;
    int32_t m_messageWithoutForcedOpenPriority = -1;
    int32_t m_messageToOpenNormallyId = -1;
    bool m_showForcedMessage = false;
    bool m_openNewRealityCheck = false;
    bool m_realityCheckWindowEnabled = false;

    // game state
    bool m_playing = false;
    bool m_playingInstantGame = false;
    bool m_playingWebGame = false;
    bool m_webGameInBackground = false;
    bool m_inGameRound = false;
    bool m_reconnecting = false;
    bool m_reconnectLimitExceededDone = false;
    xmoney m_instantGameFunds;
    xmoney m_webGameFunds;
    bool m_instantReconnectReplaying = false;
    bool m_webReconnectReplaying = false;

    // balances and the QTS game-session account
    bool m_qtsBalanceValid = false;
    xmoney m_backOfficeAccountBalance;
    xmoney m_backOfficeCashBalance;
    xmoney m_backOfficeBonus;
    xmoney m_gameBonus;
    int32_t m_gameBonusGameId = 0;
    int32_t m_balanceRequestGameId = 0;
    xmoney m_backOfficeExchangeRate;  // back-office currency per game-server unit
    std::string m_gameServerCurrency;
    std::string m_backOfficeCurrency;
    xmoney m_turnRequirements;
    xmoney m_maxWithdrawal;
    xmoney m_casinoBonus;
    xmoney m_chips;
    xmoney m_minimumBuyIn{-1L};
    xmoney m_maxGameBalance{-1L};
    bool m_transferMaxKnown = false;
    bool m_transferMaxAtBuyIn = false;
    bool m_fullBalanceRequest = false;
    // One entry per QTS balance request awaiting its answer: whether it
    // asked for every item.
    std::deque<bool> m_pendingBalanceRequestKinds;
    bool m_balanceRequestViaQts = false;
    int32_t m_qtsCurrentGameId = 0;
    int32_t m_startedGameTournamentId = 0;
    xmoney m_qtsReservedAmount{-1L};
    xmoney m_effectiveReservedAmountAtGameStart{-1L};
    bool m_endGameSessionReceived = false;
    // The last table start was answered as started, and its game has not
    // been finished since.
    bool m_tableGameStarted = false;
    // QTS portal addresses and identifiers
    bool m_selfExclusionUrlViaQts = false;
    std::string m_qtsAuthenticationToken;
    std::string m_qtsGameClientUid;
    std::string m_qtsGeoCountryCode;
    bool m_selfExcluded = false;
    // integration cashier and its chat
    std::string m_integrationCustomerId;
    bool m_transferAtNextLogin = false;
    std::string m_integrationErrorMessage;
    std::string m_gpMessageServer;
    int32_t m_gpMessageServerPort = 0;
    std::string m_qtsGameSystemUid;
    // player protection
    PPSettings m_ppSettings;
    bool m_ppSettingsValid = false;
    bool m_ppLimitsPending = false;
    bool m_ppSessionLimitPending = false;
    bool m_ppRealityCheckPending = false;
    bool m_ppSelfExclusionsKnown = false;
    uint32_t m_ppSelfExclusions1 = 0;
    uint32_t m_ppSelfExclusions2 = 0;
    // rewards and win/loss
    Rewards m_rewards;
    xmoney m_qtsPlayerWin;
    xmoney m_qtsPlayerLost;
    // the reconnect record
    int32_t m_reconnectGameId = 0;
    int32_t m_reconnectTableId = -1;
    ETableType m_reconnectTableType = TABLETYPE_NONE;
    std::string m_reconnectGameName;
    int32_t m_reconnectTournamentId = 0;
    xmoney m_reconnectAmount;
    InstantReconnectList m_instantReconnectInfo;
    // recent, favourite and featured games
    std::vector<int32_t> m_recentGames;
    std::vector<int32_t> m_favoriteGames;
    std::vector<int32_t> m_featuredGames;

    // The connection's count of dropped links as the last tick saw it.
    unsigned long m_droppedLinksSeen = 0;
    // The answers still owed to waits that were given up, oldest first.
    struct OwedAnswer {
        std::string item;
        LateAnswer drop;
        ::Tick since{true};
        // Owed only until an answer holding this item is taken; empty:
        // until it comes.
        std::string endItem;
    };
    std::deque<OwedAnswer> m_lateAnswers;

    // The state machine, the request timers and the subscriptions. Every
    // player has its own: a copy starts without and takes them over.
    struct Machinery {
        Machinery() = default;
        Machinery(const Machinery&) {}
        Machinery& operator=(const Machinery&) { return *this; }
        zr2::common::StateMachine<Player> states;
        timer::RepeatableTimer timers[kWaitingCount];
        std::unique_ptr<msgcoord::SubscriptionHookup<Player>> hookup;
    };
    Machinery m_machine;
};

}  // namespace common
