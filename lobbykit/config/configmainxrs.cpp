// The brand's configuration: the key table, the two reading passes and the
// readers of the values.
#include "lobbykit/config/configmainxrs.h"

#include <type_traits>
#include <variant>

#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "platform/thread.h"
#include "platform/threadchecker.h"

namespace common {

namespace {

// The calls to Logger().Error below are also used as return values: a function that fails logs and
// returns its failure in one statement.
ZR_MODULE_LOG(Logger, "common.configmainxrs")

const char kMainFile[] = "xrs/config_common_main.xrs";
// This name is not opened as it stands. Load passes it to LanguageHandler, opens the file name
// that comes back, and uses this constant again only for the log line.
const char kLanguageFile[] = "xrs/config_language_main.xrs";

// A setting's field and the value it holds before any file was read.
template <class T>
struct Slot {
    // A pointer to member, not an address: the table can be static and without an owner, and the
    // constructor and HandleSettings apply it to their own object with this->*field. T also
    // selects the reader for the setting.
    T ConfigMainXrs::*field;
    // Rows that leave this out get a value-initialised T. The text and set rows do so and
    // therefore start empty, while the flag, number and amount rows spell out their default.
    T initial{};
};
using Bool = Slot<bool>;
using Long = Slot<long>;
using Money = Slot<xmoney>;
using Text = Slot<std::string>;
using Names = Slot<std::set<std::string>>;

// When a missing or unreadable key is logged. Plain ones only in the main
// file's pass; "any pass" in both; the conditional ones in both, while the
// flag read before them is on.
enum Report {
    kSilent,
    kWarn,
    kError,
    // A key that stands only in the main file is still reported during the language pass, although
    // the main file's value stays in force.
    kWarnAnyPass,
    // The message names the amount 0.01 literally, so it has to agree with the initial value in
    // the row that uses it, MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT.
    kWarnDefaultingToCent,     // kWarn with a text of its own
    // The flag is taken from the field at the moment the key is found missing, so the row of
    // USE_WEB_LOGIN has to stand above the rows that use this value.
    kErrorIfWebLogin,         // any pass, while USE_WEB_LOGIN is on
    kErrorIfDetailedTooltip,  // any pass, while SHOW_DETAILED_BALANCE_TOOLTIP is on
};

} // namespace

// One row of the key table. It is an aggregate filled by position, so a new member belongs at the
// end with a default, as `after` has; otherwise the existing rows would change meaning or stop
// compiling.
struct ConfigMainXrs::Setting {
    const char* key;
    // The alternative held here decides at compile time which reader HandleSettings calls. A new
    // kind of setting needs a Slot alias, a place in this variant and a branch of its own in
    // HandleSettings, because the last branch there takes whatever is left as a set of names.
    std::variant<Bool, Long, Money, Text, Names> slot;
    Report report;
    // Null for rows without a follow-up. A follow-up works on the field as it stands after the
    // attempt: the value just read, the main file's value, or the default.
    void (ConfigMainXrs::*after)() = nullptr;  // run after every attempt
};

// The constructor takes the defaults from this table and HandleSettings takes the keys, so a
// setting is added with one field, one row and one getter. The bool and long fields of the
// settings have no initialiser in the class: without a row they would hold an indeterminate value.
// The fields that have no row, such as m_useMiniCashier, are initialised in the class for that
// reason.
const std::vector<ConfigMainXrs::Setting>& ConfigMainXrs::Settings() {
    using C = ConfigMainXrs;
    // Built on the first call, which comes from the constructor, and shared from then on. The
    // order of rows is the order of reading, whatever the order in the file. It matters where one
    // row depends on another: USE_WEB_LOGIN precedes the three WEB_LOGIN keys, and
    // SHOW_DETAILED_BALANCE_TOOLTIP precedes its update interval.
    static const std::vector<Setting> table = {
        {"DEFAULT_PROXY_COMPRESS", Bool{&C::m_defaultProxyCompress, true}, kWarn},
        {"USE_LAUNCHER", Bool{&C::m_useLauncher, false}, kWarn},
        {"SHOW_GAME_NAME_IN_HEADER", Bool{&C::m_showGameNameInHeader, false}, kWarn},
        {"FULL_SCREEN_ENABLED", Bool{&C::m_fullScreenEnabled, true}, kWarn},
        {"GAME_CHAT_RESTRICTED", Bool{&C::m_gameChatRestricted, false}, kWarn},
        {"KEYCODE_MANDATORY", Bool{&C::m_keycodeMandatory, false}, kWarn},
        {"KEYCODE_BACKDOOR", Text{&C::m_keycodeBackdoor}, kWarn},
        {"KEYCODE_VALIDATION", Bool{&C::m_keycodeValidation, true}, kSilent},
        {"DEFAULT_DBCONNECTION", Text{&C::m_defaultDbconnection}, kWarn},
        {"RESOURCESTRINGS_DBCONNECTION", Text{&C::m_resourcestringsDbconnection}, kWarn},
        {"COUNTRYLIST_DBCONNECTION", Text{&C::m_countrylistDbconnection}, kWarn},
        {"JACKPOT_DBCONNECTION", Text{&C::m_jackpotDbconnection}, kWarn},
        {"MEMBERNOTE_DBCONNECTION", Text{&C::m_membernoteDbconnection}, kWarn},
        {"REGISTRY_PATH", Text{&C::m_registryPath}, kWarn},
        {"CASINO_SHORTNAME", Text{&C::m_casinoShortname}, kWarn},
        {"APPEND_CASINO_SHORTNAME_TO_PIN", Bool{&C::m_appendCasinoShortnameToPin, false}, kSilent},
        {"SHOW_EBO_PIN", Bool{&C::m_showEboPin, false}, kSilent},
        {"CASINO_PREFIX", Text{&C::m_casinoPrefix}, kWarn},
        {"LOBBY_MUSIC", Text{&C::m_lobbyMusic}, kWarn},
        {"LOBBY_START", Text{&C::m_lobbyStart}, kWarn},
        {"LOBBY_START2", Text{&C::m_lobbyStart2}, kWarn},
        {"LOBBY_END", Text{&C::m_lobbyEnd}, kWarn},
        {"LOBBY_END2", Text{&C::m_lobbyEnd2}, kWarn},
        {"INITIAL_FORFUNCASH", Money{&C::m_initialForfuncash, "0"}, kWarn},
        {"MINIMUM_FORFUNCASH", Money{&C::m_minimumForfuncash, "0"}, kWarn},
        {"STARTUP_PRACTICE_MONEY", Money{&C::m_startupPracticeMoney, "0"}, kWarn, &C::PublishStartupPracticeMoney},
        {"JACKPOT_REQUEST_TIME_INTERVAL", Long{&C::m_jackpotRequestTimeInterval, 0}, kWarn},
        {"MUTE_SOUND_WHEN_FOCUS_LOST", Bool{&C::m_muteSoundWhenFocusLost, true}, kWarn},
        {"FORCE_DOWNLOAD_GAMES", Bool{&C::m_forceDownloadGames, false}, kWarn},
        {"REQUEST_DYNAMICRESOURCESTRINGS_POST_LOGIN", Bool{&C::m_requestDynamicresourcestringsPostLogin, false}, kWarn},
        {"INTEGRATION_CUSTOMER", Bool{&C::m_integrationCustomer, false}, kWarn},
        {"INTEGRATION_ALLOW_GENDER_CHANGE", Bool{&C::m_integrationAllowGenderChange, false}, kWarn},
        {"VISIT_CUSTOMER_HOMEPAGE_ON_EXIT", Bool{&C::m_visitCustomerHomepageOnExit, false}, kWarn},
        {"SHOW_LINK_TO_CUSTOMER_IN_EXIT_DIALOGUE", Bool{&C::m_showLinkToCustomerInExitDialogue, false}, kWarn},
        {"CLOSE_EXIT_DIALOG_IF_USER_CLICKS_ON_LINK", Bool{&C::m_closeExitDialogIfUserClicksOnLink, false}, kWarn},
        {"SHOW_FORGOTTEN_PASSWORDLINK_DURING_LOGIN", Bool{&C::m_showForgottenPasswordlinkDuringLogin, false}, kWarn},
        {"USE_WICKET_FOR_EDIT_ACCOUNT", Bool{&C::m_useWicketForEditAccount, false}, kWarn},
        {"USE_WICKET_FOR_REGISTRATION", Bool{&C::m_useWicketForRegistration, false}, kWarn},
        {"SHOW_AUTOTRANSFER_IN_DIALOGUE", Bool{&C::m_showAutotransferInDialogue, false}, kWarn},
        {"SHOW_AUTOTRANSFER_OUT_DIALOGUE", Bool{&C::m_showAutotransferOutDialogue, false}, kWarn},
        {"USE_LOGIN_SAVE_PASSWORD_CONTROL", Bool{&C::m_useLoginSavePasswordControl, false}, kWarn},
        {"USE_LOGIN_SAVE_USERNAME_CONTROL", Bool{&C::m_useLoginSaveUsernameControl, false}, kWarn},
        {"USE_WICKET_FOR_DEPOSIT_AND_WITHDRAW", Bool{&C::m_useWicketForDepositAndWithdraw, false}, kWarn},
        {"OPEN_CASHIER_WHEN_ZERO_HOLDINGS", Bool{&C::m_openCashierWhenZeroHoldings, false}, kWarn},
        {"MINI_CASHIER_AMOUNT_EXPRESSION", Text{&C::m_miniCashierAmountExpression}, kWarn},
        {"MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT", Money{&C::m_miniCashierMinBuyChipsAmount, "0.01"}, kWarnDefaultingToCent},
        {"CHECK_ZERO_HOLDINGS_WHEN_GAME_START", Bool{&C::m_checkZeroHoldingsWhenGameStart, false}, kWarn},
        {"ENABLE_LICENSE_CHECK", Bool{&C::m_enableLicenseCheck, false}, kWarn},
        {"SHOW_NEW_USER_INFO", Bool{&C::m_showNewUserInfo, false}, kWarn},
        {"USE_WICKET_FOR_INSTALLER", Bool{&C::m_useWicketForInstaller, false}, kWarn},
        {"USE_WICKET_FOR_EXIT_DIALOGE", Bool{&C::m_useWicketForExitDialoge, false}, kWarn},
        {"USE_WICKET_FOR_HELP_TEXT_GAMES", Bool{&C::m_useWicketForHelpTextGames, false}, kWarn},
        {"USE_WICKET_FOR_HELP_TEXT_LOBBY", Bool{&C::m_useWicketForHelpTextLobby, false}, kWarn},
        {"USE_WICKET_FOR_LOBBY_CASHIER", Bool{&C::m_useWicketForLobbyCashier, false}, kWarn},
        {"USE_WICKET_FOR_LICENSE_TEXT", Bool{&C::m_useWicketForLicenseText, false}, kWarn},
        {"DISABLE_CASHIER_DURING_GAMES", Bool{&C::m_disableCashierDuringGames, false}, kWarn},
        {"USE_CHROMIUM_FOR_CASHIER", Long{&C::m_useChromiumForCashier, 0}, kWarn},
        {"SURF_WINDOW_WIDTH", Long{&C::m_surfWindowWidth, 1024}, kWarnAnyPass},
        {"SURF_WINDOW_HEIGHT", Long{&C::m_surfWindowHeight, 845}, kWarnAnyPass},
        {"BANNER_ROTATE", Bool{&C::m_bannerRotate, false}, kWarn},
        {"BANNER_DISPLAY_TIME", Long{&C::m_bannerDisplayTime, 0}, kWarn},
        {"BANNERDEFAULT_BANNERLINK", Text{&C::m_bannerdefaultBannerlink}, kError, &C::PublishBannerLink},
        {"DIALOGS_OVERLAPPING_FLASH_BANNER", Names{&C::m_dialogsOverlappingFlashBanner}, kError},
        {"MEMBER_NOTE_ENABLED", Bool{&C::m_memberNoteEnabled, false}, kError},
        {"MEMBER_NOTE_APPEND_MESSAGE_TOPIC", Bool{&C::m_memberNoteAppendMessageTopic, false}, kError},
        {"MEMBER_NOTE_MAX_WINDOW_TITLE_LENGTH", Long{&C::m_memberNoteMaxWindowTitleLength, 0}, kWarn},
        {"MEMBER_NOTE_TOOLTIP_TIMEOUT", Long{&C::m_memberNoteTooltipTimeout, 0}, kWarn},
        {"MEMBER_NOTE_COUNT", Long{&C::m_memberNoteCount, 0}, kWarn},
        {"MEMBER_NOTE_RECONNECT_ATTEMPTS", Long{&C::m_memberNoteReconnectAttempts, 0}, kWarn},
        {"REGISTRATIONFORM_SHOW_SENDPROMO_CHECKBOX", Bool{&C::m_registrationformShowSendpromoCheckbox, false}, kError},
        {"REGISTRATIONFORM_SHOW_EMAIL3RDPARTY_TEXT", Bool{&C::m_registrationformShowEmail3rdpartyText, false}, kError},
        {"SHOW_GENDER_IN_PERSONAL_DETAILS", Bool{&C::m_showGenderInPersonalDetails, false}, kError},
        {"ENABLE_LANGUAGE_SELECTION", Bool{&C::m_enableLanguageSelection, false}, kError},
        {"SHOW_AVATAR_IN_REGISTRATION", Bool{&C::m_showAvatarInRegistration, true}, kWarn},
        {"CASHIERTYPE", Text{&C::m_cashiertype}, kError, &C::UpdateMiniCashier},
        {"PLAYERS_ONLINE_ENTRIES_PER_PAGE", Long{&C::m_playersOnlineEntriesPerPage, 0}, kWarn},
        {"SHOW_INTRO_SCREEN", Bool{&C::m_showIntroScreen, false}, kError},
        {"INTRO_SCREEN_TIMEOUT", Long{&C::m_introScreenTimeout, 0}, kWarn},
        {"INTRO_SCREEN_MIN_COUNT", Long{&C::m_introScreenMinCount, 0}, kWarn},
        {"DISPLAY_LAST_LOGOUT_INFO", Bool{&C::m_displayLastLogoutInfo, false}, kWarn},
        {"COMP_PROGRAM_WAGERED_AMOUNT", Money{&C::m_compProgramWageredAmount, "0"}, kWarn},
        {"COMP_PROGRAM_MINIMUM_POINTS", Money{&C::m_compProgramMinimumPoints, "0"}, kWarn},
        {"COMP_PROGRAM_POINTS_CONVERTED", Money{&C::m_compProgramPointsConverted, "0"}, kWarn},
        {"COMP_PROGRAM_AMOUNT_RECEIVED", Money{&C::m_compProgramAmountReceived, "0"}, kWarn},
        {"REFERAFRIEND_AMOUNT_TO_RECEIVE", Money{&C::m_referafriendAmountToReceive, "0"}, kWarn},
        {"CHANGE_PASSWORD_IN_PERSONAL_INFO", Bool{&C::m_changePasswordInPersonalInfo, false}, kWarn},
        {"CREATE_PLAYER_SHOW_PROMOTIONAL_CODE", Bool{&C::m_createPlayerShowPromotionalCode, false}, kError},
        {"PLAYERINFORMATION_DISABLE_NICKNAME", Bool{&C::m_playerinformationDisableNickname, false}, kError},
        {"TOPNAV_DROPDOWN_CLOSE_TIMEOUT_LOBBY", Long{&C::m_topnavDropdownCloseTimeoutLobby, 0}, kWarn},
        {"TOPNAV_DROPDOWN_CLOSE_TIMEOUT_TABLESELECTION", Long{&C::m_topnavDropdownCloseTimeoutTableselection, 0}, kWarn},
        {"TOPNAV_SAVE_PLAYMODE_STATE", Bool{&C::m_topnavSavePlaymodeState, true}, kSilent},
        {"TOPNAV_ALLOW_REAL_PLAY", Bool{&C::m_topnavAllowRealPlay, true}, kSilent},
        {"TOPNAV_MAX_RECENT_GAMES", Long{&C::m_topnavMaxRecentGames, 5}, kSilent},
        {"TOPNAV_MAX_FAVORITE_GAMES", Long{&C::m_topnavMaxFavoriteGames, 12}, kSilent},
        {"TOPNAV_PREVIEW_DELAY", Long{&C::m_topnavPreviewDelay, 500}, kSilent},
        {"RFG_SHOW_POPUP", Bool{&C::m_rfgShowPopup, true}, kSilent},
        {"RFG_TIME", Long{&C::m_rfgTime, 6000}, kSilent},
        {"RFG_INTERVAL", Long{&C::m_rfgInterval, 3000}, kSilent},
        {"AVATAR_COUNT", Long{&C::m_avatarCount, 0}, kWarn},
        {"AVATAR_FILENAME", Text{&C::m_avatarFilename}, kWarn},
        {"TABLE_SELECTION_VIEW_SAVE_STATE", Bool{&C::m_tableSelectionViewSaveState, false}, kSilent},
        {"PREVIEW_TIME", Long{&C::m_previewTime, 3000}, kSilent},
        {"PREVIEW_INTERVAL", Long{&C::m_previewInterval, 2500}, kSilent},
        {"QTS_CLIENT", Bool{&C::m_qtsClient, false}, kWarn},
        {"QTS_AUTO_TRANSFER", Bool{&C::m_qtsAutoTransfer, false}, kWarn},
        {"QTS_PAGES_OPEN_IN_WICKET", Names{&C::m_qtsPagesOpenInWicket}, kWarn},
        {"QTS_CLIENT_REGISTRATION", Bool{&C::m_qtsClientRegistration, false}, kWarn},
        {"QTS_CASHIER_ALLOW_DETAILED_VIEW", Bool{&C::m_qtsCashierAllowDetailedView, true}, kWarn},
        {"QTS_CASHIER_SHOW_DETAILED_VIEW_DEFAULT", Bool{&C::m_qtsCashierShowDetailedViewDefault, false}, kWarn},
        {"QTS_LOBBY_BALANCE_SHOW_REFRESH_BUTTON", Bool{&C::m_qtsLobbyBalanceShowRefreshButton, false}, kWarn},
        {"QTS_LOBBY_BALANCE_REFRESH_INTERVAL", Long{&C::m_qtsLobbyBalanceRefreshInterval, 5}, kWarn},
        {"QTS_DEFAULT_BUYIN", Money{&C::m_qtsDefaultBuyin, "-1"}, kWarn},
        {"QTS_CASHIER_RESERVE_AMOUNT", Bool{&C::m_qtsCashierReserveAmount, false}, kWarn},
        {"QTS_DEFAULT_RESERVE", Money{&C::m_qtsDefaultReserve, "-1"}, kWarn},
        {"QTS_SHOW_RESERVED_AMOUNT_LOBBY", Bool{&C::m_qtsShowReservedAmountLobby, true}, kWarn},
        {"QTS_CASHIER_SHOW_BUYIN_TEXT", Bool{&C::m_qtsCashierShowBuyinText, false}, kWarn},
        {"QTS_CASHIER_SHOW_MIN_BUYIN_TEXT", Bool{&C::m_qtsCashierShowMinBuyinText, false}, kWarn},
        {"QTS_CASHIER_SHOW_BUYIN_CHECKBOX", Bool{&C::m_qtsCashierShowBuyinCheckbox, true}, kWarn},
        {"QTS_CASHIER_ALLOW_REMOVE_FUNDS", Bool{&C::m_qtsCashierAllowRemoveFunds, true}, kWarn},
        {"QTS_CASHIER_ALLOW_ADD_FUNDS", Bool{&C::m_qtsCashierAllowAddFunds, true}, kWarn},
        {"QTS_CASHIER_SHOW_ROUNDING_TEXT", Bool{&C::m_qtsCashierShowRoundingText, false}, kWarn},
        {"QTS_CASHIER_SHOW_BALANCE_TEXT", Bool{&C::m_qtsCashierShowBalanceText, true}, kWarn},
        {"QTS_CASHIER_SHOW_START_GAME_TAB", Bool{&C::m_qtsCashierShowStartGameTab, true}, kWarn},
        {"QTS_UPDATE_BALANCE_ON_FOCUS", Bool{&C::m_qtsUpdateBalanceOnFocus, false}, kWarn},
        {"QTS_SHOW_GAME_SESSION_IN_HISTORY", Bool{&C::m_qtsShowGameSessionInHistory, false}, kWarn},
        {"QTS_NUMBER_OF_DAYS_IN_TRANS_TOTAL", Long{&C::m_qtsNumberOfDaysInTransTotal, 0}, kWarn},
        {"QTS_ALLOW_SAME_NICK_AND_PASS", Bool{&C::m_qtsAllowSameNickAndPass, false}, kWarn},
        {"SHOW_TIME_IN_INFOBOX", Bool{&C::m_showTimeInInfobox, false}, kWarn},
        {"LOBBY_CLOCK_FORMAT", Long{&C::m_lobbyClockFormat, 0}, kWarn},
        {"SHOW_PERMANENT_EXCLUSION_CONFIRMATION", Bool{&C::m_showPermanentExclusionConfirmation, true}, kWarn},
        {"SHOW_NONPERMANENT_EXCLUSION_CONFIRMATION", Bool{&C::m_showNonpermanentExclusionConfirmation, true}, kWarn},
        {"SHOW_INDIRECT_EXCLUSION_CONFIRMATION", Bool{&C::m_showIndirectExclusionConfirmation, false}, kWarn},
        {"CLOSE_CLIENT_ON_INDIRECT_EXCLUSION", Bool{&C::m_closeClientOnIndirectExclusion, false}, kWarn},
        {"SHOW_SAVE_LIMITS_CONFIRMATION", Bool{&C::m_showSaveLimitsConfirmation, true}, kWarn},
        {"SHOW_WARNING_ON_EDIT_LIMITS", Bool{&C::m_showWarningOnEditLimits, false}, kWarn},
        {"SHOW_CURRENCY_SIGN_IN_LIMITSDIALOGUE", Bool{&C::m_showCurrencySignInLimitsdialogue, true}, kWarn},
        {"SHOW_DECIMALS_IN_LIMITSDIALOGUE", Bool{&C::m_showDecimalsInLimitsdialogue, true}, kWarn},
        {"INSTALLER_SKIP_USER_REGISTRATION", Bool{&C::m_installerSkipUserRegistration, false}, kWarn},
        {"INSTALLER_SKIP_LANGUAGE_SELECTION", Bool{&C::m_installerSkipLanguageSelection, false}, kWarn},
        {"DISABLE_REAL_MONEY_GAMES", Bool{&C::m_disableRealMoneyGames, false}, kWarn},
        {"CLIENT_REQUEST_CUST_HOMEPAGE_URL_FROM_SERVER", Bool{&C::m_clientRequestCustHomepageUrlFromServer, false}, kWarn},
        {"SHOW_RG_MENU_EVEN_IF_DISABLED_IN_DB", Bool{&C::m_showRgMenuEvenIfDisabledInDb, false}, kWarn},
        {"LOGOUT_PLAYER_TIMER", Long{&C::m_logoutPlayerTimer, 0}, kWarn},
        {"USE_WEB_LOGIN", Bool{&C::m_useWebLogin, false}, kSilent},
        {"WEB_LOGIN_PAGE", Text{&C::m_webLoginPage}, kErrorIfWebLogin},
        {"WEB_LOGIN_TOKEN_FIELD", Text{&C::m_webLoginTokenField}, kErrorIfWebLogin},
        {"WEB_LOGIN_RESULT_FIELD", Text{&C::m_webLoginResultField}, kErrorIfWebLogin},
        {"FLASH_GAME_TIMEOUT", Long{&C::m_flashGameTimeout, 60}, kWarn},
        {"FLASH_KEEP_ALIVE", Long{&C::m_flashKeepAlive, 0}, kWarn},
        {"FLASH_FAILED_RECONNECT", Long{&C::m_flashFailedReconnect, 0}, kWarn},
        {"FLASH_NOTIFY_PLAYER", Long{&C::m_flashNotifyPlayer, 0}, kWarn},
        {"FLASH_RECONNECT_ATTEMPTS", Long{&C::m_flashReconnectAttempts, 0}, kWarn},
        {"FLASH_ADDITIONAL_VARS", Text{&C::m_flashAdditionalVars}, kWarn},
        {"GAMESESSION_TIMER", Long{&C::m_gamesessionTimer, 0}, kError},
        {"LOGINSESSION_TIMER", Long{&C::m_loginsessionTimer, 0}, kError},
        {"GAMESESSION_TIMER_SWITCH_INTERVAL", Long{&C::m_gamesessionTimerSwitchInterval, 0}, kError},
        {"SHOW_DETAILED_BALANCE_TOOLTIP", Bool{&C::m_showDetailedBalanceTooltip, false}, kError},
        {"DETAILED_BALANCE_TOOLTIP_UPDATE_INTERVAL", Long{&C::m_detailedBalanceTooltipUpdateInterval, 10}, kErrorIfDetailedTooltip},
    };
    return table;
}

ConfigMainXrs& ConfigMainXrs::Instance() {
    // Construction only fills in the defaults and opens no file. Reading waits for the first Load,
    // which the getters trigger.
    static ConfigMainXrs config;
    return config;
}

// Puts the default of each table row into its field, so that a getter has a defined answer even
// when the main file cannot be loaded: SurfWindowWidth then gives 1024 and QTSDefaultBuyIn gives
// -1.
ConfigMainXrs::ConfigMainXrs() {
    for (const Setting& setting : Settings()) {
        // The generic lambda is instantiated once per slot type. Field and initial value share the
        // same T, so the assignment needs no conversion or type switch.
        std::visit([this](const auto& slot) { this->*slot.field = slot.initial; }, setting.slot);
    }
}

ConfigMainXrs::~ConfigMainXrs() = default;

// Layers the two files over the defaults by running the same pass twice on the same fields, so the
// later file wins. With SURF_WINDOW_WIDTH 1024 in the main file and 1280 in the language copy the
// result is 1280; if the copy lacks the key, 1024 stays. Reversing the two passes would reverse
// that precedence.
bool ConfigMainXrs::Load() {
    // The getters come through here on each call, so this test is what keeps them cheap after the
    // first load.
    if (m_loaded) return true;
#ifndef NDEBUG
    // The load is not guarded: it belongs on the main thread, before any
    // other thread asks.
    if (!platform::IsMainThread()) platform::OwnerThreadCheckFailed(__FILE__, __LINE__, __func__);
#endif
    CResData main;
    CResData language;
    // Returns before any field is written and before m_loaded is set. The defaults stay intact,
    // the language copy is not tried, and the next call starts again from the beginning.
    if (!main.Load(kMainFile)) return Logger().Error("ConfigXrs::Load(): Failed to load (%s)", kMainFile);
    // Passes true because a key missing here has no earlier file to fall back on, only its
    // default. The result is not used: what Load reports depends on opening the main file.
    HandleSettings(main, true);

    // Resolved when the load runs, so the language current at that moment decides which copy is
    // read. A later change of language does not bring in another copy, because m_loaded then ends
    // Load early.
    const std::string languageFile = LanguageHandler::Instance().GetLanguageFilename(kLanguageFile);
    // Failure here does not fail the load: control goes on to set m_loaded, so the attempt is not
    // repeated. The log line shows the general name, not the resolved one that was tried.
    if (!language.Load(languageFile.c_str())) {
        Logger().Error("ConfigXrs::Load(): Failed to load (%s)", kLanguageFile);
    } else {
        // Passes false because the language copy normally overrides just a few keys; the rest
        // would otherwise be logged as missing although the main file supplied them.
        HandleSettings(language, false);
    }
    // Set only after both passes. Until then a getter would enter Load again and restart the
    // reading, so code that runs during a pass, such as ReportMissing and the follow-up methods,
    // must use the fields directly.
    m_loaded = true;
    return true;
}

// Makes one pass over the key table, looking each key up by name, so items of the chunk that have
// no row are ignored. A key that is not found leaves its field alone, and this is what lets the
// second pass work as an overlay on the first.
bool ConfigMainXrs::HandleSettings(CResData& data, bool logMissing) {
    // Without the chunk no row is visited: no field changes, no missing key is reported and no
    // follow-up runs for this file.
    if (!data.EnterChunk("Config", true)) return Logger().Error("ConfigXrs::Load: unable to enter chunk (Config)");
    for (const Setting& setting : Settings()) {
        // Each branch of the lambda returns bool, as std::visit needs one result type for all
        // alternatives. False covers both an absent key and a value that could not be read; the
        // two are not told apart afterwards.
        const bool found = std::visit(
            [&](const auto& slot) {
                // A reference, so the reader writes straight into the member. T is the type
                // without the reference, which the comparisons below need in order to match.
                auto& field = this->*slot.field;
                using T = std::decay_t<decltype(field)>;
                // The choice has to be `if constexpr`: the visitor is compiled for all five slot
                // types, and a plain `if` would also have to compile calls such as GetXBoolSetting
                // with an xmoney field.
                if constexpr (std::is_same_v<T, bool>) return GetXBoolSetting(data, setting.key, field);
                else if constexpr (std::is_same_v<T, long>) return GetXLongSetting(data, setting.key, field);
                else if constexpr (std::is_same_v<T, xmoney>) return GetXMoneySetting(data, setting.key, field);
                else if constexpr (std::is_same_v<T, std::string>) return GetStringSetting(data, setting.key, field);
                else return GetStringSetSetting(data, setting.key, field);
            },
            setting.slot);
        // Comes after the read, so that the flags tested in ReportMissing already hold this file's
        // values for the rows above.
        if (!found) ReportMissing(setting, logMissing);
        // Not tied to `found`. If STARTUP_PRACTICE_MONEY is in neither file, its default 0 is
        // still published; if only the main file has it, the language pass publishes the same
        // amount again.
        if (setting.after) (this->*setting.after)();
    }
    // Values read up to here are kept if leaving the chunk fails; nothing is rolled back.
    if (!data.ExitChunk()) return Logger().Error("ConfigXrs::Load: Unable to leave NDRX data chunk\n");
    return true;
}

// Decides first whether the missing key is worth a line and then which one. In the language pass a
// missing BANNER_ROTATE (kWarn) returns silently, while a missing SURF_WINDOW_WIDTH (kWarnAnyPass)
// is logged as a warning. It changes no setting.
void ConfigMainXrs::ReportMissing(const Setting& setting, bool logMissing) const {
    bool error = false;
    // There is no default case. A new Report value without a case of its own would pass through
    // with `error` false and be logged as a warning in both passes.
    switch (setting.report) {
    case kSilent:
        return;
    case kWarn:
    case kWarnDefaultingToCent:
        if (!logMissing) return;
        break;
    case kError:
        if (!logMissing) return;
        error = true;
        break;
    case kWarnAnyPass:
        break;
    case kErrorIfWebLogin:
        // Tests the field, which may come from this file or still from the main one. If the main
        // file turns USE_WEB_LOGIN on and the language copy has neither that key nor
        // WEB_LOGIN_PAGE, the page is reported as an error in the language pass, even though the
        // main file's page stays in use.
        if (!m_useWebLogin) return;
        error = true;
        break;
    case kErrorIfDetailedTooltip:
        // Works like the web-login test: with the tooltip off, a missing update interval is passed
        // over in both files and the default of 10 or the main file's value stands.
        if (!m_showDetailedBalanceTooltip) return;
        error = true;
        break;
    }
    // Checked ahead of the general warning, since the switch treats this value just like kWarn and
    // only the text differs.
    if (setting.report == kWarnDefaultingToCent) {
        Logger().Warning("ConfigXrs::Load: Unable to retrieve item(%s), defaulting to 0.01", setting.key);
    } else if (error) {
        Logger().Error("ConfigXrs::Load: Unable to retrieve item(%s)", setting.key);
    } else {
        Logger().Warning("ConfigXrs::Load: Unable to retrieve item(%s)", setting.key);
    }
}

// FindItem selects the item that GetBool then reads from, so the order of the two calls is fixed;
// the && also skips the read when there is no such item. The number and amount readers follow the
// same pattern, and all three ask for value 0 alone.
bool ConfigMainXrs::GetXBoolSetting(CResData& data, const char* key, bool& value) {
    return data.FindItem(key) && data.GetBool(0, &value);
}

bool ConfigMainXrs::GetXLongSetting(CResData& data, const char* key, long& value) {
    return data.FindItem(key) && data.GetLong(0, &value);
}

// The amount is read directly as xmoney rather than through a floating-point number, so a default
// or setting such as 0.01 is not exposed to binary rounding in this class.
bool ConfigMainXrs::GetXMoneySetting(CResData& data, const char* key, xmoney& value) {
    return data.FindItem(key) && data.GetMoney(0, &value);
}

bool ConfigMainXrs::GetStringSetting(CResData& data, const char* key, std::string& value) {
    if (!data.FindItem(key)) return false;
    const char* text = data.GetString(0);
    // Tested before the assignment, because assigning a null pointer to a std::string is
    // undefined. The field keeps its earlier value and the key counts as missing.
    if (!text) return false;
    // Copies the characters. The field has to outlive `data`, which is a local object of Load.
    value = text;
    return true;
}

// Unlike the other readers it takes all values of the item and cannot fail once the item is found.
// An item without values gives an empty set and counts as found, which lets a language copy empty
// the main file's set.
bool ConfigMainXrs::GetStringSetSetting(CResData& data, const char* key, std::set<std::string>& value) {
    if (!data.FindItem(key)) return false;
    // Must follow the FindItem test and precede the inserts. Clearing earlier would lose the main
    // file's names when the language copy lacks the key; not clearing would merge both files. With
    // "deposit, withdraw" in the main file and "deposit" in the copy, the result is just
    // "deposit".
    value.clear();
    const long count = data.GetNumStrings();
    // The set drops repeated names and the order they had in the file. Names that differ in case
    // stay separate entries, so lookups such as QTSOpenPageInWicket need the exact spelling.
    for (long i = 0; i < count; ++i) value.insert(data.GetString(i));
    return true;
}

// Publishes the amount as text, so users of the shared strings see the formatted form and not the
// xmoney itself. It reads the member, not GetStartupPracticeMoney, since the load is still under
// way.
void ConfigMainXrs::PublishStartupPracticeMoney() {
    ResourceStrings::StringListManager::GetSharedInstance().SetString(
        "CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY",
        m_startupPracticeMoney.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE), "");
}

// The text goes out unchanged. When neither file holds the key, the string is still set, to the
// empty default.
void ConfigMainXrs::PublishBannerLink() {
    ResourceStrings::StringListManager::GetSharedInstance().SetString("CONST_STR_BANNERDEFAULT_BANNERLINK",
                                                                      m_bannerdefaultBannerlink, "");
}

// Assigns the comparison's result both ways rather than just switching the flag on. If the main
// file says "MiniCashier" and the language copy names another type, the first pass sets the flag
// and the second clears it. If the copy lacks the key, the main file's text is compared again with
// the same result; an empty type gives false.
void ConfigMainXrs::UpdateMiniCashier() { m_useMiniCashier = xStricmp(m_cashiertype.c_str(), "MINICASHIER") == 0; }

} // namespace common
