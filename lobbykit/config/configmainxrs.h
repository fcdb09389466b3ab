#pragma once
// common::ConfigMainXrs: the brand's configuration of the client, 158
// settings (flags, numbers, amounts, texts and sets of names) read from two
// resource files: first the main file "xrs/config_common_main.xrs", then the
// current language's copy of "xrs/config_language_main.xrs". Both hold the
// settings as items of the chunk "Config"; a setting the language copy
// holds replaces the main file's value (a set as a whole), one it lacks
// keeps it. A setting that neither file holds keeps its default.
//
//   { = Config
//    CASINO_SHORTNAME = Demo
//    SURF_WINDOW_WIDTH = 1024
//    STARTUP_PRACTICE_MONEY = 1000.00
//    QTS_PAGES_OPEN_IN_WICKET = deposit, withdraw
//   }
//
// Every getter loads the configuration first when it has not been loaded:
// nobody loads it explicitly. A failed load of the main file is logged and
// tried again by the next getter (which answers the default meanwhile); a
// missing language copy is logged once and the main file's values stand.
// Once loaded, the configuration is never read again in the process.
//
// Keys are matched without regard to case and may stand in any order.
// Values: flags "TRUE", "1", "YES" or "FALSE", "0", "NO" in any case;
// numbers read as "%ld" reads them ("12abc" is 12, 32 bits); amounts as
// xmoney reads text; texts whole; sets from all values of the item. A value
// that cannot be read counts as missing. Which missing keys are logged, and
// in which file, is part of the key table in configmainxrs.cpp.
//
// Reading also publishes STARTUP_PRACTICE_MONEY and BANNERDEFAULT_BANNERLINK
// as the shared strings CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY and
// CONST_STR_BANNERDEFAULT_BANNERLINK (list ""), and sets UseMiniCashier from
// CASHIERTYPE.
//
// Main thread: neither the singleton nor the load is guarded by a lock.
// Load it on the main thread before any worker thread asks (debug builds
// stop a first load on another thread); after that any thread may read.
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "lobbykit/export.h"

class CResData;

namespace common {

class LOBBYKIT_API ConfigMainXrs {
public:
    // The lobby clock (LOBBY_CLOCK_FORMAT).
    enum ClockFormat : long {
        CLOCK_LOCAL = 0,       // local time
        CLOCK_GMT = 1,         // GMT
        CLOCK_SELECTABLE = 2,  // local time or GMT, as the player chose
    };

    // The configuration, made on first use, destroyed at exit.
    static ConfigMainXrs& Instance();

    virtual ~ConfigMainXrs();
    ConfigMainXrs(const ConfigMainXrs&) = delete;
    ConfigMainXrs& operator=(const ConfigMainXrs&) = delete;

    // Reads both files unless they have been read; true when the
    // configuration is loaded (false: the main file could not be read).
    virtual bool Load();

    // The getters, in the order the settings are read.
    // Compression flag of a proxy entry of the command-line block that lacks its fifth value; also read by the
    // file-map client.
    bool GetDefaultProxyCompress() { return Get(m_defaultProxyCompress); }
    bool UseLauncher() { return Get(m_useLauncher); }
    bool ShowGameName() { return Get(m_showGameNameInHeader); }
    bool EnableFullscreen() { return Get(m_fullScreenEnabled); }
    bool IsGameChatRestricted() { return Get(m_gameChatRestricted); }
    // A campaign key code is required; also read by the player's account requests.
    bool IsKeyCodeMandatory() { return Get(m_keycodeMandatory); }
    // A key code that the key-code handling accepts as entered, without validation (compared ignoring case); empty
    // means none.
    std::string GetKeyCodeBackdoor() { return Get(m_keycodeBackdoor); }
    // Entered key codes are checked by the campaign-code validation.
    bool ValidateKeyCode() { return Get(m_keycodeValidation); }
    // Value of the "DBConnection" parameter of the application-server requests that create a player, check a login
    // and handle free games.
    std::string GetDefaultDBConnection() { return Get(m_defaultDbconnection); }
    // "DBConnection" parameter of the dynamic resource strings request.
    std::string GetResourceStringsDBConnection() { return Get(m_resourcestringsDbconnection); }
    // "DBConnection" parameter of the country list request.
    std::string GetCountryListDBConnection() { return Get(m_countrylistDbconnection); }
    std::string GetJackpotDBConnection() { return Get(m_jackpotDbconnection); }
    // "DBConnection" parameter of the player-message account and message-status requests.
    std::string GetMemberNoteDBConnection() { return Get(m_membernoteDbconnection); }
    // Registry key under which the remembered login is kept.
    std::string GetRegistryPath() { return Get(m_registryPath); }
    // The casino's short name.
    std::string GetCasinoShortname() { return Get(m_casinoShortname); }
    // Handed to the player session at lobby start.
    bool AppendCasinoShortnameToPin() { return Get(m_appendCasinoShortnameToPin); }
    // The PIN of the player-information answer is kept for display.
    bool ShowEBOPin() { return Get(m_showEboPin); }
    // The casino's prefix (key-code handling, installer, lobby start).
    std::string GetCasinoPrefix() { return Get(m_casinoPrefix); }
    // Sound file that the lobby loads at start; so are the next four.
    std::string GetLobbyMusicPath() { return Get(m_lobbyMusic); }
    std::string GetLobbyStartPath() { return Get(m_lobbyStart); }
    std::string GetLobbyStartPath2() { return Get(m_lobbyStart2); }
    std::string GetLobbyEndPath() { return Get(m_lobbyEnd); }
    std::string GetLobbyEndPath2() { return Get(m_lobbyEnd2); }
    // Practice money of a new practice player (local practice servers, player session).
    xmoney GetInitialForFunMoney() { return Get(m_initialForfuncash); }
    // Practice-money floor handed to the local practice servers.
    xmoney GetMinimumForFunMoney() { return Get(m_minimumForfuncash); }
    // Also the string CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY of the shared string tables.
    xmoney GetStartupPracticeMoney() { return Get(m_startupPracticeMoney); }
    long GetJackpotRequestTimeInterval() { return Get(m_jackpotRequestTimeInterval); }
    // The sound player mutes while the client window has no focus.
    bool MuteSoundWhenFocusLost() { return Get(m_muteSoundWhenFocusLost); }
    // Read by the downloader when it selects game modules; while true, queueing a single module is refused.
    bool ForceDownloadGames() { return Get(m_forceDownloadGames); }
    // The dynamic resource strings are requested after login instead of before it.
    bool RequestDynamicResourceStringsPostLogin() { return Get(m_requestDynamicresourcestringsPostLogin); }
    // Partner-integration client; changes the installer's flow and hides the licence-terms controls.
    bool IntegrationCustomer() { return Get(m_integrationCustomer); }
    bool GetIntegrationEnableGenderChange() { return Get(m_integrationAllowGenderChange); }
    bool VisitCustomerHomepageOnExit() { return Get(m_visitCustomerHomepageOnExit); }
    bool ShowLinkToCustomerinExitDialogue() { return Get(m_showLinkToCustomerInExitDialogue); }
    bool CloseExitDialogIfUserClicksOnLink() { return Get(m_closeExitDialogIfUserClicksOnLink); }
    bool ShowForgottenPasswordLink() { return Get(m_showForgottenPasswordlinkDuringLogin); }
    bool UseWicketForEditAccountSettings() { return Get(m_useWicketForEditAccount); }
    bool UseWicketForRegistration() { return Get(m_useWicketForRegistration); }
    bool ShowAutoTransferInDialogue() { return Get(m_showAutotransferInDialogue); }
    bool ShowAutoTransferOutDialogue() { return Get(m_showAutotransferOutDialogue); }
    // The login offers to remember the password.
    bool UseLoginSavePassword() { return Get(m_useLoginSavePasswordControl); }
    // The login offers to remember the user name.
    bool UseLoginSaveUsername() { return Get(m_useLoginSaveUsernameControl); }
    // Deposit, withdrawal, account and help pages of an integration client open in the companion window.
    bool UseWicketForDepositAndWithdraw() { return Get(m_useWicketForDepositAndWithdraw); }
    bool OpenCashierWhenZeroHoldings() { return Get(m_openCashierWhenZeroHoldings); }
    std::string GetMiniCashierAmountExpression() { return Get(m_miniCashierAmountExpression); }
    // Smallest chip purchase that the player session offers through the mini cashier.
    xmoney GetMiniCashierMinBuyChipsAmount() { return Get(m_miniCashierMinBuyChipsAmount); }
    // The player session checks for zero holdings when a game starts.
    bool CheckZeroHoldingsWhenGameStarts() { return Get(m_checkZeroHoldingsWhenGameStart); }
    // The player is shown the licence terms: when false, the installer's registration form hides its licence-terms
    // controls and the lobby drops its terms-and-conditions menu entry.
    bool ShowAndCheckLicense() { return Get(m_enableLicenseCheck); }
    bool ShowNewUserInfo() { return Get(m_showNewUserInfo); }
    // The installer shows its pages in the companion window.
    bool UseWicketForInstaller() { return Get(m_useWicketForInstaller); }
    bool UseWicketForExitLink() { return Get(m_useWicketForExitDialoge); }
    bool UseWicketForHelptextGame() { return Get(m_useWicketForHelpTextGames); }
    // The lobby help page opens in the companion window instead of the browser.
    bool UseWicketForHelptextLobby() { return Get(m_useWicketForHelpTextLobby); }
    bool UseWicketForLobbyCashier() { return Get(m_useWicketForLobbyCashier); }
    // The licence text opens in the companion window.
    bool UseWicketForLicenseText() { return Get(m_useWicketForLicenseText); }
    bool DisableCashierInGames() { return Get(m_disableCashierDuringGames); }
    // Value 1 opens the cashier page in the embedded Chromium browser.
    long UseChromiumForCashier() { return Get(m_useChromiumForCashier); }
    // Width of the external browser window in pixels.
    long SurfWindowWidth() { return Get(m_surfWindowWidth); }
    // Height of the external browser window in pixels.
    long SurfWindowHeight() { return Get(m_surfWindowHeight); }
    bool GetRotateBanner() { return Get(m_bannerRotate); }
    long GetBannerDisplayTime() { return Get(m_bannerDisplayTime); }
    // Names of the dialogs that overlap the banner (a copy).
    std::set<std::string> GetBannerSetOfDialogsOverlappingFlash() { return Get(m_dialogsOverlappingFlashBanner); }
    // The player-message channel is started at lobby start and used.
    bool UseMemberNote() { return Get(m_memberNoteEnabled); }
    bool AppendMessageTopicToWindow() { return Get(m_memberNoteAppendMessageTopic); }
    long GetMaxWindowTitleLength() { return Get(m_memberNoteMaxWindowTitleLength); }
    long GetMemberNoteTooltipTimeout() { return Get(m_memberNoteTooltipTimeout); }
    // Number of stored player messages kept; older ones are removed.
    long GetMemberNoteMaxCount() { return Get(m_memberNoteCount); }
    // Reconnection attempts of the player-message channel.
    long GetMemberNoteReconnectAttempts() { return Get(m_memberNoteReconnectAttempts); }
    // Control of the installer's registration form; so are the next four.
    bool ShowPromoInfoCheckBox() { return Get(m_registrationformShowSendpromoCheckbox); }
    bool ShowEmail3rdPartyText() { return Get(m_registrationformShowEmail3rdpartyText); }
    bool ShowGenderInPersonalDetails() { return Get(m_showGenderInPersonalDetails); }
    bool GetEnableLanguageSelection() { return Get(m_enableLanguageSelection); }
    bool ShowAvatarInRegistration() { return Get(m_showAvatarInRegistration); }
    // Cashier type; "MINICASHIER" (any case) switches UseMiniCashier on.
    std::string GetCashierType() { return Get(m_cashiertype); }
    // CASHIERTYPE is "MINICASHIER", in any case.
    bool UseMiniCashier() { return Get(m_useMiniCashier); }
    long GetPlayersOnlineEntriesPerPage() { return Get(m_playersOnlineEntriesPerPage); }
    bool ShowIntroScreen() { return Get(m_showIntroScreen); }
    long GetIntroScreenTimeout() { return Get(m_introScreenTimeout); }
    long GetIntroScreenMinCount() { return Get(m_introScreenMinCount); }
    bool DisplayLastLogoutInfo() { return Get(m_displayLastLogoutInfo); }
    xmoney GetCompProgramWageredAmount() { return Get(m_compProgramWageredAmount); }
    xmoney GetCompProgramMinimumPoints() { return Get(m_compProgramMinimumPoints); }
    xmoney GetCompProgramPointsConverted() { return Get(m_compProgramPointsConverted); }
    xmoney GetCompProgramAmountReceived() { return Get(m_compProgramAmountReceived); }
    xmoney GetReferAFriendAmountToReceive() { return Get(m_referafriendAmountToReceive); }
    bool AllowChangePasswordInPersonalInfo() { return Get(m_changePasswordInPersonalInfo); }
    bool ShowPromotionalCodeField() { return Get(m_createPlayerShowPromotionalCode); }
    bool DisableNicknameInPersonalInfo() { return Get(m_playerinformationDisableNickname); }
    long GetTopNavDropDownCloseTimeoutLobby() { return Get(m_topnavDropdownCloseTimeoutLobby); }
    long GetTopNavDropDownCloseTimeoutTableSelection() { return Get(m_topnavDropdownCloseTimeoutTableselection); }
    bool GetTopNavSavePlaymodeState() { return Get(m_topnavSavePlaymodeState); }
    bool GetTopNavAllowRealPlay() { return Get(m_topnavAllowRealPlay); }
    // Number of recently played games requested from the server and kept.
    long GetMaxRecentGames() { return Get(m_topnavMaxRecentGames); }
    // Number of favourite games requested from the server and allowed.
    long GetMaxFavoriteGames() { return Get(m_topnavMaxFavoriteGames); }
    long GetPreviewDelay() { return Get(m_topnavPreviewDelay); }
    bool GetRFGShowPopup() { return Get(m_rfgShowPopup); }
    long GetRFGTime() { return Get(m_rfgTime); }
    long GetRFGInterval() { return Get(m_rfgInterval); }
    // Number of avatars offered by the registration form.
    long GetAvatarCount() { return Get(m_avatarCount); }
    // Avatar file name used by the registration form.
    std::string GetAvatarFilename() { return Get(m_avatarFilename); }
    bool GetTableSelectionViewSaveState() { return Get(m_tableSelectionViewSaveState); }
    long GetPreviewTime() { return Get(m_previewTime); }
    long GetPreviewInterval() { return Get(m_previewInterval); }
    // The client works with the QTS back office (balance requests, key-code validation, installer registration
    // skipped).
    bool IsQTSClient() { return Get(m_qtsClient); }
    bool QTSAutoTransfer() { return Get(m_qtsAutoTransfer); }
    // The QTS page opens in the companion window: its name is in QTS_PAGES_OPEN_IN_WICKET (exact match).
    bool QTSOpenPageInWicket(const std::string& page) {
        Load();
        return m_qtsPagesOpenInWicket.count(page) != 0;
    }
    bool QTSClientRegistration() { return Get(m_qtsClientRegistration); }
    bool QTSAllowDetailedView() { return Get(m_qtsCashierAllowDetailedView); }
    bool QTSShowDetailedViewDefault() { return Get(m_qtsCashierShowDetailedViewDefault); }
    // Read by the balance requests of a QTS client.
    bool QTSShowRefreshBalanceButton() { return Get(m_qtsLobbyBalanceShowRefreshButton); }
    long QTSLobbyBalanceRefreshInterval() { return Get(m_qtsLobbyBalanceRefreshInterval); }
    xmoney QTSDefaultBuyIn() { return Get(m_qtsDefaultBuyin); }
    // With QTS_CLIENT, the player session uses a reserved amount.
    bool QTSUseReservedAmount() { return Get(m_qtsCashierReserveAmount); }
    xmoney QTSDefaultReserve() { return Get(m_qtsDefaultReserve); }
    // With QTS_CLIENT, the lobby shows the reserved amount.
    bool QTSShowReservedAmountInLobby() { return Get(m_qtsShowReservedAmountLobby); }
    bool QTSShowBuyInText() { return Get(m_qtsCashierShowBuyinText); }
    bool QTSShowMinBuyInText() { return Get(m_qtsCashierShowMinBuyinText); }
    bool QTSShowBuyInCheckbox() { return Get(m_qtsCashierShowBuyinCheckbox); }
    // Always false: no setting loads it.
    bool QTSBuyInCheckbox() { return Get(m_qtsBuyInCheckbox); }
    bool QTSAllowRemoveFunds() { return Get(m_qtsCashierAllowRemoveFunds); }
    bool QTSAllowAddFunds() { return Get(m_qtsCashierAllowAddFunds); }
    bool QTSShowRoundingText() { return Get(m_qtsCashierShowRoundingText); }
    bool QTSShowBalanceText() { return Get(m_qtsCashierShowBalanceText); }
    bool QTSShowStartGameTab() { return Get(m_qtsCashierShowStartGameTab); }
    bool QTSUpdateBalanceOnFocus() { return Get(m_qtsUpdateBalanceOnFocus); }
    // With QTS_CLIENT, the game-session transfer id is published for the game history.
    bool QTSShowGameSessionInGameHistory() { return Get(m_qtsShowGameSessionInHistory); }
    long QTSNumberOfDaysInTransTotal() { return Get(m_qtsNumberOfDaysInTransTotal); }
    bool QTSAllowSameNickAndPass() { return Get(m_qtsAllowSameNickAndPass); }
    bool ShowTimeInInfobox() { return Get(m_showTimeInInfobox); }
    // LOBBY_CLOCK_FORMAT as it stands, without a range check.
    ClockFormat GetLobbyClockFormat() { return static_cast<ClockFormat>(Get(m_lobbyClockFormat)); }
    bool ConfirmPermanentExclusion() { return Get(m_showPermanentExclusionConfirmation); }
    bool ConfirmNonPermanentExclusion() { return Get(m_showNonpermanentExclusionConfirmation); }
    bool ConfirmIndirectExclusion() { return Get(m_showIndirectExclusionConfirmation); }
    bool CloseClientOnIndirectExclusion() { return Get(m_closeClientOnIndirectExclusion); }
    bool ConfirmSaveLimits() { return Get(m_showSaveLimitsConfirmation); }
    bool WarningOnEditLimits() { return Get(m_showWarningOnEditLimits); }
    bool UseCurrencySignInLimitsDialogue() { return Get(m_showCurrencySignInLimitsdialogue); }
    bool UseDecimalsInLimitsDialogue() { return Get(m_showDecimalsInLimitsdialogue); }
    // The installer skips the registration: INSTALLER_SKIP_USER_REGISTRATION, or a QTS client.
    bool InstallerSkipUserRegistration() { return Get(m_installerSkipUserRegistration) || IsQTSClient(); }
    // The installer skips the language selection.
    bool InstallerSkipLanguageSelection() { return Get(m_installerSkipLanguageSelection); }
    // A login to a real-money account is refused by the player session.
    bool DisableRealMoneyGames() { return Get(m_disableRealMoneyGames); }
    bool RequestCustHomepageURLFromServer() { return Get(m_clientRequestCustHomepageUrlFromServer); }
    // The responsible-gaming menu entry stays although the account disables it.
    bool ShowRgMenuEvenIfDisabledInDb() { return Get(m_showRgMenuEvenIfDisabledInDb); }
    long GetLogoutPlayerTime() { return Get(m_logoutPlayerTimer); }
    // Turns on the checks of the three web-login keys that follow.
    bool UseWebLogin() { return Get(m_useWebLogin); }
    std::string GetWebLoginPage() { return Get(m_webLoginPage); }
    std::string GetWebLoginTokenField() { return Get(m_webLoginTokenField); }
    std::string GetWebLoginResultField() { return Get(m_webLoginResultField); }
    long GetFlashGameTimeout() { return Get(m_flashGameTimeout); }
    long GetFlashKeepAlive() { return Get(m_flashKeepAlive); }
    long GetFlashFailedReconnect() { return Get(m_flashFailedReconnect); }
    long GetFlashNotifyPlayer() { return Get(m_flashNotifyPlayer); }
    long GetFlashReconnectAttempts() { return Get(m_flashReconnectAttempts); }
    std::string GetFlashAdditionalVars() { return Get(m_flashAdditionalVars); }
    long GetGameSessionTimer() { return Get(m_gamesessionTimer); }
    long GetLoginSessionTimer() { return Get(m_loginsessionTimer); }
    long GetGameSessionTimerSwitchInterval() { return Get(m_gamesessionTimerSwitchInterval); }
    // Turns on the check of the next key.
    bool ShowDetailedTooltip() { return Get(m_showDetailedBalanceTooltip); }
    long GetDetailedTooltipUpdateInterval() { return Get(m_detailedBalanceTooltipUpdateInterval); }

private:
    friend class ConfigMainXrsTestPeer;
    struct Setting;

    ConfigMainXrs();

    // The key table: one row per setting, in reading order.
    static const std::vector<Setting>& Settings();

    template <class T>
    T Get(const T& field) {
        Load();
        return field;
    }

    // Reads every setting of the chunk "Config" of one file. logMissing:
    // the main file's pass, which logs missing keys that the language pass
    // passes over.
    bool HandleSettings(CResData& data, bool logMissing);
    void ReportMissing(const Setting& setting, bool logMissing) const;
    // The readers: true when the key was found and its value read; the
    // field is written only then.
    bool GetXBoolSetting(CResData& data, const char* key, bool& value);
    bool GetXLongSetting(CResData& data, const char* key, long& value);
    bool GetXMoneySetting(CResData& data, const char* key, xmoney& value);
    bool GetStringSetting(CResData& data, const char* key, std::string& value);
    bool GetStringSetSetting(CResData& data, const char* key, std::set<std::string>& value);
    // Run after every attempt to read their key, found or not.
    void PublishStartupPracticeMoney();
    void PublishBannerLink();
    void UpdateMiniCashier();

    bool m_loaded = false;
    // One field per setting, in reading order, named after its key; the
    // defaults are in the key table.
    bool m_defaultProxyCompress;
    bool m_useLauncher;
    bool m_showGameNameInHeader;
    bool m_fullScreenEnabled;
    bool m_gameChatRestricted;
    bool m_keycodeMandatory;
    std::string m_keycodeBackdoor;
    bool m_keycodeValidation;
    std::string m_defaultDbconnection;
    std::string m_resourcestringsDbconnection;
    std::string m_countrylistDbconnection;
    std::string m_jackpotDbconnection;
    std::string m_membernoteDbconnection;
    std::string m_registryPath;
    std::string m_casinoShortname;
    bool m_appendCasinoShortnameToPin;
    bool m_showEboPin;
    std::string m_casinoPrefix;
    std::string m_lobbyMusic;
    std::string m_lobbyStart;
    std::string m_lobbyStart2;
    std::string m_lobbyEnd;
    std::string m_lobbyEnd2;
    xmoney m_initialForfuncash;
    xmoney m_minimumForfuncash;
    xmoney m_startupPracticeMoney;
    long m_jackpotRequestTimeInterval;
    bool m_muteSoundWhenFocusLost;
    bool m_forceDownloadGames;
    bool m_requestDynamicresourcestringsPostLogin;
    bool m_integrationCustomer;
    bool m_integrationAllowGenderChange;
    bool m_visitCustomerHomepageOnExit;
    bool m_showLinkToCustomerInExitDialogue;
    bool m_closeExitDialogIfUserClicksOnLink;
    bool m_showForgottenPasswordlinkDuringLogin;
    bool m_useWicketForEditAccount;
    bool m_useWicketForRegistration;
    bool m_showAutotransferInDialogue;
    bool m_showAutotransferOutDialogue;
    bool m_useLoginSavePasswordControl;
    bool m_useLoginSaveUsernameControl;
    bool m_useWicketForDepositAndWithdraw;
    bool m_openCashierWhenZeroHoldings;
    std::string m_miniCashierAmountExpression;
    xmoney m_miniCashierMinBuyChipsAmount;
    bool m_checkZeroHoldingsWhenGameStart;
    bool m_enableLicenseCheck;
    bool m_showNewUserInfo;
    bool m_useWicketForInstaller;
    bool m_useWicketForExitDialoge;
    bool m_useWicketForHelpTextGames;
    bool m_useWicketForHelpTextLobby;
    bool m_useWicketForLobbyCashier;
    bool m_useWicketForLicenseText;
    bool m_disableCashierDuringGames;
    long m_useChromiumForCashier;
    long m_surfWindowWidth;
    long m_surfWindowHeight;
    bool m_bannerRotate;
    long m_bannerDisplayTime;
    std::string m_bannerdefaultBannerlink;
    std::set<std::string> m_dialogsOverlappingFlashBanner;
    bool m_memberNoteEnabled;
    bool m_memberNoteAppendMessageTopic;
    long m_memberNoteMaxWindowTitleLength;
    long m_memberNoteTooltipTimeout;
    long m_memberNoteCount;
    long m_memberNoteReconnectAttempts;
    bool m_registrationformShowSendpromoCheckbox;
    bool m_registrationformShowEmail3rdpartyText;
    bool m_showGenderInPersonalDetails;
    bool m_enableLanguageSelection;
    bool m_showAvatarInRegistration;
    std::string m_cashiertype;
    long m_playersOnlineEntriesPerPage;
    bool m_showIntroScreen;
    long m_introScreenTimeout;
    long m_introScreenMinCount;
    bool m_displayLastLogoutInfo;
    xmoney m_compProgramWageredAmount;
    xmoney m_compProgramMinimumPoints;
    xmoney m_compProgramPointsConverted;
    xmoney m_compProgramAmountReceived;
    xmoney m_referafriendAmountToReceive;
    bool m_changePasswordInPersonalInfo;
    bool m_createPlayerShowPromotionalCode;
    bool m_playerinformationDisableNickname;
    long m_topnavDropdownCloseTimeoutLobby;
    long m_topnavDropdownCloseTimeoutTableselection;
    bool m_topnavSavePlaymodeState;
    bool m_topnavAllowRealPlay;
    long m_topnavMaxRecentGames;
    long m_topnavMaxFavoriteGames;
    long m_topnavPreviewDelay;
    bool m_rfgShowPopup;
    long m_rfgTime;
    long m_rfgInterval;
    long m_avatarCount;
    std::string m_avatarFilename;
    bool m_tableSelectionViewSaveState;
    long m_previewTime;
    long m_previewInterval;
    bool m_qtsClient;
    bool m_qtsAutoTransfer;
    std::set<std::string> m_qtsPagesOpenInWicket;
    bool m_qtsClientRegistration;
    bool m_qtsCashierAllowDetailedView;
    bool m_qtsCashierShowDetailedViewDefault;
    bool m_qtsLobbyBalanceShowRefreshButton;
    long m_qtsLobbyBalanceRefreshInterval;
    xmoney m_qtsDefaultBuyin;
    bool m_qtsCashierReserveAmount;
    xmoney m_qtsDefaultReserve;
    bool m_qtsShowReservedAmountLobby;
    bool m_qtsCashierShowBuyinText;
    bool m_qtsCashierShowMinBuyinText;
    bool m_qtsCashierShowBuyinCheckbox;
    bool m_qtsCashierAllowRemoveFunds;
    bool m_qtsCashierAllowAddFunds;
    bool m_qtsCashierShowRoundingText;
    bool m_qtsCashierShowBalanceText;
    bool m_qtsCashierShowStartGameTab;
    bool m_qtsUpdateBalanceOnFocus;
    bool m_qtsShowGameSessionInHistory;
    long m_qtsNumberOfDaysInTransTotal;
    bool m_qtsAllowSameNickAndPass;
    bool m_showTimeInInfobox;
    long m_lobbyClockFormat;
    bool m_showPermanentExclusionConfirmation;
    bool m_showNonpermanentExclusionConfirmation;
    bool m_showIndirectExclusionConfirmation;
    bool m_closeClientOnIndirectExclusion;
    bool m_showSaveLimitsConfirmation;
    bool m_showWarningOnEditLimits;
    bool m_showCurrencySignInLimitsdialogue;
    bool m_showDecimalsInLimitsdialogue;
    bool m_installerSkipUserRegistration;
    bool m_installerSkipLanguageSelection;
    bool m_disableRealMoneyGames;
    bool m_clientRequestCustHomepageUrlFromServer;
    bool m_showRgMenuEvenIfDisabledInDb;
    long m_logoutPlayerTimer;
    bool m_useWebLogin;
    std::string m_webLoginPage;
    std::string m_webLoginTokenField;
    std::string m_webLoginResultField;
    long m_flashGameTimeout;
    long m_flashKeepAlive;
    long m_flashFailedReconnect;
    long m_flashNotifyPlayer;
    long m_flashReconnectAttempts;
    std::string m_flashAdditionalVars;
    long m_gamesessionTimer;
    long m_loginsessionTimer;
    long m_gamesessionTimerSwitchInterval;
    bool m_showDetailedBalanceTooltip;
    long m_detailedBalanceTooltipUpdateInterval;
    bool m_useMiniCashier = false;
    bool m_qtsBuyInCheckbox = false;
};

} // namespace common
