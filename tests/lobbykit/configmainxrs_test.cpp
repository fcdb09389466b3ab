/*
 * Drives the XRS settings reader through its getters and checks the values, the log lines and the
 * strings it publishes to a shared list. A table pairs each setting with its file text, getter,
 * default and expected reading, and the tests walk that table with no files, with a full main file
 * and with a demo kit. The fixture writes small chunk files under relative paths, makes a new
 * config object for each test and counts matching text in the log. Order matters throughout: files
 * and language have to be in place before the first getter that succeeds in loading, because later
 * changes are not picked up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using C = common::ConfigMainXrs;

// The overloads turn each getter's result into text so that one table can hold them all. The
// argument type picks the overload: a getter returning int would be ambiguous between bool and
// long, and a char pointer would convert to bool rather than to std::string.
std::string Show(bool value) { return value ? "1" : "0"; }
std::string Show(long value) { return std::to_string(value); }
std::string Show(C::ClockFormat value) { return std::to_string(static_cast<long>(value)); }
// Trailing zeros are dropped, so expected texts must be written in short form: a file value of
// 12.50 is compared as "12.5" and 1000.00 as "1000".
std::string Show(const xmoney& value) { return value.ToStringRemoveTrailingZerosAndDecimal(-1, -1, xmoney::ROUND_NONE); }
std::string Show(const std::string& value) { return value; }
// std::set iterates in sorted order and holds no duplicates, so "b, a, b" in a file shows as
// "a|b". An empty set shows as an empty text.
std::string Show(const std::set<std::string>& value) {
    std::string text;
    for (const std::string& name : value) text += (text.empty() ? "" : "|") + name;
    return text;
}

// The fallback is an empty text, so a key that was never published and one published as empty look
// the same here.
std::string SharedString(const std::string& key) {
    return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
}

// Stands in for a getter where a setting has none and is checked through the shared list. The
// config argument is ignored, so calling it does not start a load; the test must have loaded the
// config before it expects the file's value.
std::function<std::string(C&)> Shared(const char* key) {
    return [key](C&) { return SharedString(key); };
}

// One setting: its key, a text for it in a file, how its getter answers
// (as text), its default and the value the text gives.
struct Row {
    // Deduces the getter's return type and wraps the call so that the matching Show overload is
    // chosen at compile time. The getters are called on a non-const object, since a call may first
    // have to load the files.
    template <class R>
    Row(const char* key, const char* text, R (C::*getter)(), const char* initial, const char* read)
        : Row(key, text, [getter](C& c) { return Show((c.*getter)()); }, initial, read) {}
    // Takes a ready-made function for rows that no single getter covers, such as a shared string
    // or a lookup that needs an argument.
    Row(const char* key, const char* text, std::function<std::string(C&)> get, const char* initial, const char* read)
        : key(key), text(text), get(std::move(get)), initial(initial), read(read) {}
    // These are bare pointers that the row does not own. The table passes string literals, which
    // live as long as the program.
    const char* key;
    // Written into the file exactly as it stands, so texts with spaces carry their own quotes
    // while the expected value in "read" does not.
    const char* text;
    std::function<std::string(C&)> get;
    // Expected both when no file could be loaded and, in tests that leave the key out, after a
    // successful load.
    const char* initial;
    const char* read;
};

// Every setting in reading order, each set to something other than its
// default in the "all" file.
const std::vector<Row>& AllSettings() {
    // Built once, on the first call, and shared by the tests. Numbers, amounts and quoted texts
    // differ from row to row, so a getter wired to a neighbour's key is noticed; a bool row can
    // only show that the value left its default. The QTS_PAGES_OPEN_IN_WICKET row looks up "a106"
    // and "A106" in turn, so "10" means that the first is found and the second, differing in case,
    // is not.
    static const std::vector<Row> rows = {
    {"DEFAULT_PROXY_COMPRESS", "FALSE", &C::GetDefaultProxyCompress, "1", "0"},
    {"USE_LAUNCHER", "yes", &C::UseLauncher, "0", "1"},
    {"SHOW_GAME_NAME_IN_HEADER", "1", &C::ShowGameName, "0", "1"},
    {"FULL_SCREEN_ENABLED", "No", &C::EnableFullscreen, "1", "0"},
    {"GAME_CHAT_RESTRICTED", "TRUE", &C::IsGameChatRestricted, "0", "1"},
    {"KEYCODE_MANDATORY", "yes", &C::IsKeyCodeMandatory, "0", "1"},
    {"KEYCODE_BACKDOOR", "\"text 7\"", &C::GetKeyCodeBackdoor, "", "text 7"},
    {"KEYCODE_VALIDATION", "No", &C::ValidateKeyCode, "1", "0"},
    {"DEFAULT_DBCONNECTION", "\"text 9\"", &C::GetDefaultDBConnection, "", "text 9"},
    {"RESOURCESTRINGS_DBCONNECTION", "\"text 10\"", &C::GetResourceStringsDBConnection, "", "text 10"},
    {"COUNTRYLIST_DBCONNECTION", "\"text 11\"", &C::GetCountryListDBConnection, "", "text 11"},
    {"JACKPOT_DBCONNECTION", "\"text 12\"", &C::GetJackpotDBConnection, "", "text 12"},
    {"MEMBERNOTE_DBCONNECTION", "\"text 13\"", &C::GetMemberNoteDBConnection, "", "text 13"},
    {"REGISTRY_PATH", "\"text 14\"", &C::GetRegistryPath, "", "text 14"},
    {"CASINO_SHORTNAME", "\"text 15\"", &C::GetCasinoShortname, "", "text 15"},
    {"APPEND_CASINO_SHORTNAME_TO_PIN", "Yes", &C::AppendCasinoShortnameToPin, "0", "1"},
    {"SHOW_EBO_PIN", "TRUE", &C::ShowEBOPin, "0", "1"},
    {"CASINO_PREFIX", "\"text 18\"", &C::GetCasinoPrefix, "", "text 18"},
    {"LOBBY_MUSIC", "\"text 19\"", &C::GetLobbyMusicPath, "", "text 19"},
    {"LOBBY_START", "\"text 20\"", &C::GetLobbyStartPath, "", "text 20"},
    {"LOBBY_START2", "\"text 21\"", &C::GetLobbyStartPath2, "", "text 21"},
    {"LOBBY_END", "\"text 22\"", &C::GetLobbyEndPath, "", "text 22"},
    {"LOBBY_END2", "\"text 23\"", &C::GetLobbyEndPath2, "", "text 23"},
    {"INITIAL_FORFUNCASH", "24.25", &C::GetInitialForFunMoney, "0", "24.25"},
    {"MINIMUM_FORFUNCASH", "25.25", &C::GetMinimumForFunMoney, "0", "25.25"},
    {"STARTUP_PRACTICE_MONEY", "26.25", &C::GetStartupPracticeMoney, "0", "26.25"},
    {"JACKPOT_REQUEST_TIME_INTERVAL", "192", &C::GetJackpotRequestTimeInterval, "0", "192"},
    {"MUTE_SOUND_WHEN_FOCUS_LOST", "No", &C::MuteSoundWhenFocusLost, "1", "0"},
    {"FORCE_DOWNLOAD_GAMES", "TRUE", &C::ForceDownloadGames, "0", "1"},
    {"REQUEST_DYNAMICRESOURCESTRINGS_POST_LOGIN", "yes", &C::RequestDynamicResourceStringsPostLogin, "0", "1"},
    {"INTEGRATION_CUSTOMER", "1", &C::IntegrationCustomer, "0", "1"},
    {"INTEGRATION_ALLOW_GENDER_CHANGE", "Yes", &C::GetIntegrationEnableGenderChange, "0", "1"},
    {"VISIT_CUSTOMER_HOMEPAGE_ON_EXIT", "TRUE", &C::VisitCustomerHomepageOnExit, "0", "1"},
    {"SHOW_LINK_TO_CUSTOMER_IN_EXIT_DIALOGUE", "yes", &C::ShowLinkToCustomerinExitDialogue, "0", "1"},
    {"CLOSE_EXIT_DIALOG_IF_USER_CLICKS_ON_LINK", "1", &C::CloseExitDialogIfUserClicksOnLink, "0", "1"},
    {"SHOW_FORGOTTEN_PASSWORDLINK_DURING_LOGIN", "Yes", &C::ShowForgottenPasswordLink, "0", "1"},
    {"USE_WICKET_FOR_EDIT_ACCOUNT", "TRUE", &C::UseWicketForEditAccountSettings, "0", "1"},
    {"USE_WICKET_FOR_REGISTRATION", "yes", &C::UseWicketForRegistration, "0", "1"},
    {"SHOW_AUTOTRANSFER_IN_DIALOGUE", "1", &C::ShowAutoTransferInDialogue, "0", "1"},
    {"SHOW_AUTOTRANSFER_OUT_DIALOGUE", "Yes", &C::ShowAutoTransferOutDialogue, "0", "1"},
    {"USE_LOGIN_SAVE_PASSWORD_CONTROL", "TRUE", &C::UseLoginSavePassword, "0", "1"},
    {"USE_LOGIN_SAVE_USERNAME_CONTROL", "yes", &C::UseLoginSaveUsername, "0", "1"},
    {"USE_WICKET_FOR_DEPOSIT_AND_WITHDRAW", "1", &C::UseWicketForDepositAndWithdraw, "0", "1"},
    {"OPEN_CASHIER_WHEN_ZERO_HOLDINGS", "Yes", &C::OpenCashierWhenZeroHoldings, "0", "1"},
    {"MINI_CASHIER_AMOUNT_EXPRESSION", "\"text 45\"", &C::GetMiniCashierAmountExpression, "", "text 45"},
    {"MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT", "46.25", &C::GetMiniCashierMinBuyChipsAmount, "0.01", "46.25"},
    {"CHECK_ZERO_HOLDINGS_WHEN_GAME_START", "1", &C::CheckZeroHoldingsWhenGameStarts, "0", "1"},
    {"ENABLE_LICENSE_CHECK", "Yes", &C::ShowAndCheckLicense, "0", "1"},
    {"SHOW_NEW_USER_INFO", "TRUE", &C::ShowNewUserInfo, "0", "1"},
    {"USE_WICKET_FOR_INSTALLER", "yes", &C::UseWicketForInstaller, "0", "1"},
    {"USE_WICKET_FOR_EXIT_DIALOGE", "1", &C::UseWicketForExitLink, "0", "1"},
    {"USE_WICKET_FOR_HELP_TEXT_GAMES", "Yes", &C::UseWicketForHelptextGame, "0", "1"},
    {"USE_WICKET_FOR_HELP_TEXT_LOBBY", "TRUE", &C::UseWicketForHelptextLobby, "0", "1"},
    {"USE_WICKET_FOR_LOBBY_CASHIER", "yes", &C::UseWicketForLobbyCashier, "0", "1"},
    {"USE_WICKET_FOR_LICENSE_TEXT", "1", &C::UseWicketForLicenseText, "0", "1"},
    {"DISABLE_CASHIER_DURING_GAMES", "Yes", &C::DisableCashierInGames, "0", "1"},
    {"USE_CHROMIUM_FOR_CASHIER", "402", &C::UseChromiumForCashier, "0", "402"},
    {"SURF_WINDOW_WIDTH", "409", &C::SurfWindowWidth, "1024", "409"},
    {"SURF_WINDOW_HEIGHT", "416", &C::SurfWindowHeight, "845", "416"},
    {"BANNER_ROTATE", "Yes", &C::GetRotateBanner, "0", "1"},
    {"BANNER_DISPLAY_TIME", "430", &C::GetBannerDisplayTime, "0", "430"},
    {"BANNERDEFAULT_BANNERLINK", "\"text 62\"", Shared("CONST_STR_BANNERDEFAULT_BANNERLINK"), "", "text 62"},
    {"DIALOGS_OVERLAPPING_FLASH_BANNER", "a63, b63", &C::GetBannerSetOfDialogsOverlappingFlash, "", "a63|b63"},
    {"MEMBER_NOTE_ENABLED", "Yes", &C::UseMemberNote, "0", "1"},
    {"MEMBER_NOTE_APPEND_MESSAGE_TOPIC", "TRUE", &C::AppendMessageTopicToWindow, "0", "1"},
    {"MEMBER_NOTE_MAX_WINDOW_TITLE_LENGTH", "465", &C::GetMaxWindowTitleLength, "0", "465"},
    {"MEMBER_NOTE_TOOLTIP_TIMEOUT", "472", &C::GetMemberNoteTooltipTimeout, "0", "472"},
    {"MEMBER_NOTE_COUNT", "479", &C::GetMemberNoteMaxCount, "0", "479"},
    {"MEMBER_NOTE_RECONNECT_ATTEMPTS", "486", &C::GetMemberNoteReconnectAttempts, "0", "486"},
    {"REGISTRATIONFORM_SHOW_SENDPROMO_CHECKBOX", "yes", &C::ShowPromoInfoCheckBox, "0", "1"},
    {"REGISTRATIONFORM_SHOW_EMAIL3RDPARTY_TEXT", "1", &C::ShowEmail3rdPartyText, "0", "1"},
    {"SHOW_GENDER_IN_PERSONAL_DETAILS", "Yes", &C::ShowGenderInPersonalDetails, "0", "1"},
    {"ENABLE_LANGUAGE_SELECTION", "TRUE", &C::GetEnableLanguageSelection, "0", "1"},
    {"SHOW_AVATAR_IN_REGISTRATION", "no", &C::ShowAvatarInRegistration, "1", "0"},
    {"CASHIERTYPE", "\"text 75\"", &C::GetCashierType, "", "text 75"},
    {"PLAYERS_ONLINE_ENTRIES_PER_PAGE", "535", &C::GetPlayersOnlineEntriesPerPage, "0", "535"},
    {"SHOW_INTRO_SCREEN", "TRUE", &C::ShowIntroScreen, "0", "1"},
    {"INTRO_SCREEN_TIMEOUT", "549", &C::GetIntroScreenTimeout, "0", "549"},
    {"INTRO_SCREEN_MIN_COUNT", "556", &C::GetIntroScreenMinCount, "0", "556"},
    {"DISPLAY_LAST_LOGOUT_INFO", "Yes", &C::DisplayLastLogoutInfo, "0", "1"},
    {"COMP_PROGRAM_WAGERED_AMOUNT", "81.25", &C::GetCompProgramWageredAmount, "0", "81.25"},
    {"COMP_PROGRAM_MINIMUM_POINTS", "82.25", &C::GetCompProgramMinimumPoints, "0", "82.25"},
    {"COMP_PROGRAM_POINTS_CONVERTED", "83.25", &C::GetCompProgramPointsConverted, "0", "83.25"},
    {"COMP_PROGRAM_AMOUNT_RECEIVED", "84.25", &C::GetCompProgramAmountReceived, "0", "84.25"},
    {"REFERAFRIEND_AMOUNT_TO_RECEIVE", "85.25", &C::GetReferAFriendAmountToReceive, "0", "85.25"},
    {"CHANGE_PASSWORD_IN_PERSONAL_INFO", "yes", &C::AllowChangePasswordInPersonalInfo, "0", "1"},
    {"CREATE_PLAYER_SHOW_PROMOTIONAL_CODE", "1", &C::ShowPromotionalCodeField, "0", "1"},
    {"PLAYERINFORMATION_DISABLE_NICKNAME", "Yes", &C::DisableNicknameInPersonalInfo, "0", "1"},
    {"TOPNAV_DROPDOWN_CLOSE_TIMEOUT_LOBBY", "626", &C::GetTopNavDropDownCloseTimeoutLobby, "0", "626"},
    {"TOPNAV_DROPDOWN_CLOSE_TIMEOUT_TABLESELECTION", "633", &C::GetTopNavDropDownCloseTimeoutTableSelection, "0", "633"},
    {"TOPNAV_SAVE_PLAYMODE_STATE", "0", &C::GetTopNavSavePlaymodeState, "1", "0"},
    {"TOPNAV_ALLOW_REAL_PLAY", "No", &C::GetTopNavAllowRealPlay, "1", "0"},
    {"TOPNAV_MAX_RECENT_GAMES", "654", &C::GetMaxRecentGames, "5", "654"},
    {"TOPNAV_MAX_FAVORITE_GAMES", "661", &C::GetMaxFavoriteGames, "12", "661"},
    {"TOPNAV_PREVIEW_DELAY", "668", &C::GetPreviewDelay, "500", "668"},
    {"RFG_SHOW_POPUP", "No", &C::GetRFGShowPopup, "1", "0"},
    {"RFG_TIME", "682", &C::GetRFGTime, "6000", "682"},
    {"RFG_INTERVAL", "689", &C::GetRFGInterval, "3000", "689"},
    {"AVATAR_COUNT", "696", &C::GetAvatarCount, "0", "696"},
    {"AVATAR_FILENAME", "\"text 100\"", &C::GetAvatarFilename, "", "text 100"},
    {"TABLE_SELECTION_VIEW_SAVE_STATE", "TRUE", &C::GetTableSelectionViewSaveState, "0", "1"},
    {"PREVIEW_TIME", "717", &C::GetPreviewTime, "3000", "717"},
    {"PREVIEW_INTERVAL", "724", &C::GetPreviewInterval, "2500", "724"},
    {"QTS_CLIENT", "Yes", &C::IsQTSClient, "0", "1"},
    {"QTS_AUTO_TRANSFER", "TRUE", &C::QTSAutoTransfer, "0", "1"},
    {"QTS_PAGES_OPEN_IN_WICKET", "a106, b106", [](C& c) { return Show(c.QTSOpenPageInWicket("a106")) + Show(c.QTSOpenPageInWicket("A106")); }, "00", "10"},
    {"QTS_CLIENT_REGISTRATION", "1", &C::QTSClientRegistration, "0", "1"},
    {"QTS_CASHIER_ALLOW_DETAILED_VIEW", "No", &C::QTSAllowDetailedView, "1", "0"},
    {"QTS_CASHIER_SHOW_DETAILED_VIEW_DEFAULT", "TRUE", &C::QTSShowDetailedViewDefault, "0", "1"},
    {"QTS_LOBBY_BALANCE_SHOW_REFRESH_BUTTON", "yes", &C::QTSShowRefreshBalanceButton, "0", "1"},
    {"QTS_LOBBY_BALANCE_REFRESH_INTERVAL", "780", &C::QTSLobbyBalanceRefreshInterval, "5", "780"},
    {"QTS_DEFAULT_BUYIN", "112.25", &C::QTSDefaultBuyIn, "-1", "112.25"},
    {"QTS_CASHIER_RESERVE_AMOUNT", "TRUE", &C::QTSUseReservedAmount, "0", "1"},
    {"QTS_DEFAULT_RESERVE", "114.25", &C::QTSDefaultReserve, "-1", "114.25"},
    {"QTS_SHOW_RESERVED_AMOUNT_LOBBY", "0", &C::QTSShowReservedAmountInLobby, "1", "0"},
    {"QTS_CASHIER_SHOW_BUYIN_TEXT", "Yes", &C::QTSShowBuyInText, "0", "1"},
    {"QTS_CASHIER_SHOW_MIN_BUYIN_TEXT", "TRUE", &C::QTSShowMinBuyInText, "0", "1"},
    {"QTS_CASHIER_SHOW_BUYIN_CHECKBOX", "no", &C::QTSShowBuyInCheckbox, "1", "0"},
    {"QTS_CASHIER_ALLOW_REMOVE_FUNDS", "0", &C::QTSAllowRemoveFunds, "1", "0"},
    {"QTS_CASHIER_ALLOW_ADD_FUNDS", "No", &C::QTSAllowAddFunds, "1", "0"},
    {"QTS_CASHIER_SHOW_ROUNDING_TEXT", "TRUE", &C::QTSShowRoundingText, "0", "1"},
    {"QTS_CASHIER_SHOW_BALANCE_TEXT", "no", &C::QTSShowBalanceText, "1", "0"},
    {"QTS_CASHIER_SHOW_START_GAME_TAB", "0", &C::QTSShowStartGameTab, "1", "0"},
    {"QTS_UPDATE_BALANCE_ON_FOCUS", "Yes", &C::QTSUpdateBalanceOnFocus, "0", "1"},
    {"QTS_SHOW_GAME_SESSION_IN_HISTORY", "TRUE", &C::QTSShowGameSessionInGameHistory, "0", "1"},
    {"QTS_NUMBER_OF_DAYS_IN_TRANS_TOTAL", "885", &C::QTSNumberOfDaysInTransTotal, "0", "885"},
    {"QTS_ALLOW_SAME_NICK_AND_PASS", "1", &C::QTSAllowSameNickAndPass, "0", "1"},
    {"SHOW_TIME_IN_INFOBOX", "Yes", &C::ShowTimeInInfobox, "0", "1"},
    {"LOBBY_CLOCK_FORMAT", "2", &C::GetLobbyClockFormat, "0", "2"},
    {"SHOW_PERMANENT_EXCLUSION_CONFIRMATION", "no", &C::ConfirmPermanentExclusion, "1", "0"},
    {"SHOW_NONPERMANENT_EXCLUSION_CONFIRMATION", "0", &C::ConfirmNonPermanentExclusion, "1", "0"},
    {"SHOW_INDIRECT_EXCLUSION_CONFIRMATION", "Yes", &C::ConfirmIndirectExclusion, "0", "1"},
    {"CLOSE_CLIENT_ON_INDIRECT_EXCLUSION", "TRUE", &C::CloseClientOnIndirectExclusion, "0", "1"},
    {"SHOW_SAVE_LIMITS_CONFIRMATION", "no", &C::ConfirmSaveLimits, "1", "0"},
    {"SHOW_WARNING_ON_EDIT_LIMITS", "1", &C::WarningOnEditLimits, "0", "1"},
    {"SHOW_CURRENCY_SIGN_IN_LIMITSDIALOGUE", "No", &C::UseCurrencySignInLimitsDialogue, "1", "0"},
    {"SHOW_DECIMALS_IN_LIMITSDIALOGUE", "FALSE", &C::UseDecimalsInLimitsDialogue, "1", "0"},
    {"INSTALLER_SKIP_USER_REGISTRATION", "yes", &C::InstallerSkipUserRegistration, "0", "1"},
    {"INSTALLER_SKIP_LANGUAGE_SELECTION", "1", &C::InstallerSkipLanguageSelection, "0", "1"},
    {"DISABLE_REAL_MONEY_GAMES", "Yes", &C::DisableRealMoneyGames, "0", "1"},
    {"CLIENT_REQUEST_CUST_HOMEPAGE_URL_FROM_SERVER", "TRUE", &C::RequestCustHomepageURLFromServer, "0", "1"},
    {"SHOW_RG_MENU_EVEN_IF_DISABLED_IN_DB", "yes", &C::ShowRgMenuEvenIfDisabledInDb, "0", "1"},
    {"LOGOUT_PLAYER_TIMER", "1004", &C::GetLogoutPlayerTime, "0", "1004"},
    {"USE_WEB_LOGIN", "Yes", &C::UseWebLogin, "0", "1"},
    {"WEB_LOGIN_PAGE", "\"text 145\"", &C::GetWebLoginPage, "", "text 145"},
    {"WEB_LOGIN_TOKEN_FIELD", "\"text 146\"", &C::GetWebLoginTokenField, "", "text 146"},
    {"WEB_LOGIN_RESULT_FIELD", "\"text 147\"", &C::GetWebLoginResultField, "", "text 147"},
    {"FLASH_GAME_TIMEOUT", "1039", &C::GetFlashGameTimeout, "60", "1039"},
    {"FLASH_KEEP_ALIVE", "1046", &C::GetFlashKeepAlive, "0", "1046"},
    {"FLASH_FAILED_RECONNECT", "1053", &C::GetFlashFailedReconnect, "0", "1053"},
    {"FLASH_NOTIFY_PLAYER", "1060", &C::GetFlashNotifyPlayer, "0", "1060"},
    {"FLASH_RECONNECT_ATTEMPTS", "1067", &C::GetFlashReconnectAttempts, "0", "1067"},
    {"FLASH_ADDITIONAL_VARS", "\"text 153\"", &C::GetFlashAdditionalVars, "", "text 153"},
    {"GAMESESSION_TIMER", "1081", &C::GetGameSessionTimer, "0", "1081"},
    {"LOGINSESSION_TIMER", "1088", &C::GetLoginSessionTimer, "0", "1088"},
    {"GAMESESSION_TIMER_SWITCH_INTERVAL", "1095", &C::GetGameSessionTimerSwitchInterval, "0", "1095"},
    {"SHOW_DETAILED_BALANCE_TOOLTIP", "TRUE", &C::ShowDetailedTooltip, "0", "1"},
    {"DETAILED_BALANCE_TOOLTIP_UPDATE_INTERVAL", "1109", &C::GetDetailedTooltipUpdateInterval, "10", "1109"},
    };
    return rows;
}

// GoogleTest builds a new fixture object for each test, but the string list, the language and the
// log are reached outside it, so set-up and tear-down have to deal with them explicitly.
class ConfigMainXrsTest : public FoundationTest {
protected:
    // The base set-up runs first, as the steps after it create folders and files relative to the
    // working directory. Logging has to be on before a test runs, because many expectations are
    // counts of log lines.
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        fs::create_directories("xrs");
        // The list is a process-wide singleton: without clearing it, a value published by an
        // earlier test could satisfy or break a check in this one.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        // A new object starts unloaded. Reusing one that has loaded would hide the files a test
        // writes, since a loaded config does not read again.
        config = common::ConfigMainXrsTestPeer::Make();
    }
    void TearDown() override {
        // The language belongs to a singleton too, and some tests switch it to "en". Left in
        // place, it would send a later test's language copy to another folder.
        LanguageHandler::Instance().SetCurrentLanguage("");
        config.reset();
        FoundationTest::TearDown();
    }

    // Wraps the items in the "Config" chunk that the reader enters. Each item must end with a line
    // break, the last one included, so that the closing brace stands on its own line.
    static void WriteMain(const std::string& items) {
        testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\n" + items + "}\n");
    }
    // Writes the language copy that is read when no language is chosen. With "en" selected the
    // copy is taken from language/_en/xrs instead, and a test has to write it there itself.
    static void WriteLanguage(const std::string& items) {
        testenv::WriteFile("xrs/config_language_main.xrs", "{ = Config\n" + items + "}\n");
    }
    // Every setting with its text from the table.
    static std::string AllItems() {
        std::string items;
        for (const Row& row : AllSettings()) items += std::string(row.key) + " = " + row.text + "\n";
        return items;
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // Counts occurrences of a piece of text, not whole lines, and reads the log anew on each call.
    // Callers therefore decide how strict the match is: a needle ending in a line break also fixes
    // where the line ends.
    static size_t Count(const std::string& line) {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }
    // The closing bracket and line break are part of the match, so a message that goes on after
    // the key, such as one naming its default, is not counted.
    static std::string Missing(const char* level, const std::string& key) {
        return std::string(level) + " ConfigXrs::Load: Unable to retrieve item(" + key + ")\n";
    }
    // Both texts include the logger's name and the file's path, which lets a test tell a missing
    // main file from a missing language copy.
    static const std::string kMainFailed;
    static const std::string kLanguageFailed;

    // Owned by the fixture. Tests that need a second load replace it halfway through instead of
    // loading the same object again.
    std::unique_ptr<C> config;
};

const std::string ConfigMainXrsTest::kMainFailed =
    "common.configmainxrs - ERROR ConfigXrs::Load(): Failed to load (xrs/config_common_main.xrs)\n";
const std::string ConfigMainXrsTest::kLanguageFailed =
    "common.configmainxrs - ERROR ConfigXrs::Load(): Failed to load (xrs/config_language_main.xrs)\n";

// With neither file present a load fails, yet the getters still have to answer, so each answer
// must be the built-in default.
TEST_F(ConfigMainXrsTest, WithoutFilesEveryGetterAnswersItsDefaultAndTriesAgain) {
    // Pins the table's size because the log count in MissingKeysAreLoggedAsTheirRuleSays is worked
    // out from 158. Adding a setting means changing both places.
    EXPECT_EQ(AllSettings().size(), 158u);
    for (const Row& row : AllSettings()) EXPECT_EQ(row.get(*config), row.initial) << row.key;
    EXPECT_FALSE(config->InstallerSkipUserRegistration());
    // This getter and QTSBuyInCheckbox have no row of their own in the table, so their defaults
    // are checked by hand.
    EXPECT_FALSE(config->UseMiniCashier());
    EXPECT_FALSE(config->QTSBuyInCheckbox());
    EXPECT_FALSE(config->Load());
    // Every getter tries the load again.
    const size_t failed = Count(kMainFailed);
    // A lower bound, because rows and load attempts do not pair off one to one: the shared-string
    // row makes none, the QTS_PAGES_OPEN_IN_WICKET row makes two, and three more getters and Load
    // itself ran above.
    EXPECT_GE(failed, AllSettings().size());
    EXPECT_EQ(config->GetCasinoPrefix(), "");
    // Here the count is exact: one getter call on an unloaded config makes one attempt.
    EXPECT_EQ(Count(kMainFailed), failed + 1);
    // When the file cannot be opened no key is looked up, so there are no lines for single keys.
    EXPECT_EQ(Count("Unable to retrieve"), 0u);
    // Nothing is published by a failed load. After a load that opens the file but finds no such
    // key, the same string is "0" instead.
    EXPECT_EQ(SharedString("CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY"), "");
}

TEST_F(ConfigMainXrsTest, EverySettingIsReadFromTheMainFile) {
    WriteMain(AllItems());
    // Load succeeds although there is no language copy; the main file alone is enough. ASSERT ends
    // the test here because the row checks would otherwise just repeat the defaults.
    ASSERT_TRUE(config->Load());
    for (const Row& row : AllSettings()) EXPECT_EQ(row.get(*config), row.read) << row.key;
    EXPECT_EQ(SharedString("CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY"), "26.25");
    // The silence also shows that no language pass took place: a pass over a copy lacking
    // SURF_WINDOW_WIDTH would log that key again.
    EXPECT_EQ(Count("Unable to retrieve"), 0u) << Log();
    // The language copy is missing: logged once, never tried again.
    EXPECT_EQ(Count(kLanguageFailed), 1u);
    EXPECT_EQ(config->GetCasinoShortname(), "text 15");
    EXPECT_EQ(Count(kLanguageFailed), 1u);
    EXPECT_EQ(Count(kMainFailed), 0u);
}

TEST_F(ConfigMainXrsTest, AFailedLoadIsTriedAgainAtTheNextGetter) {
    // The first getter answers the default and leaves the config unloaded. The file written next
    // is then found by the second getter without any explicit Load.
    EXPECT_EQ(config->SurfWindowWidth(), 1024);
    EXPECT_EQ(Count(kMainFailed), 1u);
    WriteMain("SURF_WINDOW_WIDTH = 800\n");
    EXPECT_EQ(config->SurfWindowWidth(), 800);
    // The file was loaded but lacks this key, so 845 is the default of a missing key and not a
    // sign of another failed load, as the unchanged count confirms.
    EXPECT_EQ(config->SurfWindowHeight(), 845);
    EXPECT_EQ(Count(kMainFailed), 1u);
    // Loaded now: a changed file is not read again.
    WriteMain("SURF_WINDOW_WIDTH = 640\n");
    EXPECT_EQ(config->SurfWindowWidth(), 800);
}

TEST_F(ConfigMainXrsTest, TheLanguageCopyWinsAndReplacesSetsWhole) {
    // Each key sets up one case for the copy below: a text to override, one to keep, a set to
    // replace, a set to empty and a cashier type to change.
    WriteMain("CASINO_SHORTNAME = Main\nCASINO_PREFIX = MAIN\nDIALOGS_OVERLAPPING_FLASH_BANNER = a, b, c\n"
              "QTS_PAGES_OPEN_IN_WICKET = deposit\nCASHIERTYPE = MiniCashier\n");
    fs::create_directories("language/_en/xrs");
    // The shortname key is in lower case here and still overrides the main file's value, so item
    // names match regardless of case.
    testenv::WriteFile("language/_en/xrs/config_language_main.xrs",
                       "{ = Config\ncasino_shortname = English\nDIALOGS_OVERLAPPING_FLASH_BANNER = d\n"
                       "QTS_PAGES_OPEN_IN_WICKET\nCASHIERTYPE = standard\n}\n");
    // Must come before the first getter, since that call loads both files and settles which
    // language copy is used.
    LanguageHandler::Instance().SetCurrentLanguage("en");
    EXPECT_EQ(config->GetCasinoShortname(), "English");
    EXPECT_EQ(config->GetCasinoPrefix(), "MAIN");
    // The main file gave a, b and c. Seeing just "d" shows that the sets are not merged.
    EXPECT_EQ(Show(config->GetBannerSetOfDialogsOverlappingFlash()), "d");
    // An item without values is an empty set.
    EXPECT_FALSE(config->QTSOpenPageInWicket("deposit"));
    EXPECT_FALSE(config->UseMiniCashier());
    EXPECT_EQ(config->GetCashierType(), "standard");
    EXPECT_EQ(Count(kLanguageFailed), 0u);
}

TEST_F(ConfigMainXrsTest, ReadersAcceptAndRefuseTexts) {
    struct Case {
        const char* text;
        std::function<std::string(C&)> get;
        const char* expected;  // the default when the text is refused
        // Tells a refused text from an accepted one where the answer is the same. For
        // CASINO_SHORTNAME, a quoted empty text and a key with no value both answer an empty text,
        // but the second is logged.
        bool refused;
    };
    // Numbers are read from the front, so "12abc" gives 12, while "abc" has no digits and is
    // refused. 4294967296 is 2 to the power of 32: the answer is 0 either way, and the logged
    // refusal shows that this is the default and not a wrapped value. A plain text takes its first
    // value and ignores what follows the comma.
    const Case cases[] = {
        {"USE_LAUNCHER = yes", [](C& c) { return Show(c.UseLauncher()); }, "1", false},
        {"USE_LAUNCHER = Yes", [](C& c) { return Show(c.UseLauncher()); }, "1", false},
        {"USE_LAUNCHER = TRUE", [](C& c) { return Show(c.UseLauncher()); }, "1", false},
        {"USE_LAUNCHER = on", [](C& c) { return Show(c.UseLauncher()); }, "0", true},
        {"USE_LAUNCHER = 2", [](C& c) { return Show(c.UseLauncher()); }, "0", true},
        {"FULL_SCREEN_ENABLED = no", [](C& c) { return Show(c.EnableFullscreen()); }, "0", false},
        {"FULL_SCREEN_ENABLED = off", [](C& c) { return Show(c.EnableFullscreen()); }, "1", true},
        {"BANNER_DISPLAY_TIME = 12abc", [](C& c) { return Show(c.GetBannerDisplayTime()); }, "12", false},
        {"BANNER_DISPLAY_TIME = \" -5\"", [](C& c) { return Show(c.GetBannerDisplayTime()); }, "-5", false},
        {"BANNER_DISPLAY_TIME = abc", [](C& c) { return Show(c.GetBannerDisplayTime()); }, "0", true},
        {"BANNER_DISPLAY_TIME = 4294967296", [](C& c) { return Show(c.GetBannerDisplayTime()); }, "0", true},
        {"BANNER_DISPLAY_TIME", [](C& c) { return Show(c.GetBannerDisplayTime()); }, "0", true},
        {"INITIAL_FORFUNCASH = \" 12.50\"", [](C& c) { return Show(c.GetInitialForFunMoney()); }, "12.5", false},
        {"QTS_DEFAULT_BUYIN = 0.75", [](C& c) { return Show(c.QTSDefaultBuyIn()); }, "0.75", false},
        {"QTS_DEFAULT_BUYIN", [](C& c) { return Show(c.QTSDefaultBuyIn()); }, "-1", true},
        {"CASINO_SHORTNAME = \"Demo Casino\", ignored", [](C& c) { return c.GetCasinoShortname(); }, "Demo Casino",
         false},
        {"CASINO_SHORTNAME = \"\"", [](C& c) { return c.GetCasinoShortname(); }, "", false},
        {"CASINO_SHORTNAME", [](C& c) { return c.GetCasinoShortname(); }, "", true},
        {"DIALOGS_OVERLAPPING_FLASH_BANNER = b, a, b",
         [](C& c) { return Show(c.GetBannerSetOfDialogsOverlappingFlash()); }, "a|b", false},
        {"LOBBY_CLOCK_FORMAT = 7", [](C& c) { return Show(static_cast<long>(c.GetLobbyClockFormat())); }, "7",
         false},
    };
    for (const Case& one : cases) {
        // Each case needs an unloaded config, or the text of the first case would answer for all
        // the others.
        config = common::ConfigMainXrsTestPeer::Make();
        WriteMain(std::string(one.text) + "\n");
        // Emptied before the getter runs, so that the counts below belong to this case alone.
        testenv::WriteFile("logs/log.txt", "");
        EXPECT_EQ(one.get(*config), one.expected) << one.text;
        // The key is what stands before the first space: "USE_LAUNCHER = on" has it at position 12
        // and yields "USE_LAUNCHER". An item without a value has no space, find returns npos, and
        // substr then keeps the whole text.
        const std::string key = std::string(one.text).substr(0, std::string(one.text).find(' '));
        EXPECT_EQ(Count("Unable to retrieve item(" + key + ")"), one.refused ? 1u : 0u) << one.text;
    }
}

TEST_F(ConfigMainXrsTest, MissingKeysAreLoggedAsTheirRuleSays) {
    // The main file lacks three keys of each rule; the language copy lacks
    // everything.
    WriteMain("USE_WEB_LOGIN = TRUE\nSHOW_DETAILED_BALANCE_TOOLTIP = TRUE\n");
    // An empty chunk still opens and is entered, so a second pass runs in which each key is
    // missing. With no file at all there would be no such pass to count.
    WriteLanguage("");
    ASSERT_TRUE(config->Load());
    // Plain rules: the main file's pass only.
    EXPECT_EQ(Count(Missing("WARN", "USE_LAUNCHER")), 1u);
    EXPECT_EQ(Count(Missing("ERROR", "CASHIERTYPE")), 1u);
    // Zero because this key's message continues after the bracket with its default. The next check
    // matches that longer form.
    EXPECT_EQ(Count(Missing("WARN", "MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT")), 0u);
    EXPECT_EQ(Count("WARN ConfigXrs::Load: Unable to retrieve item(MINI_CASHIER_MIN_BUY_CHIPS_AMOUNT), "
                    "defaulting to 0.01\n"),
              1u);
    // Never logged.
    EXPECT_EQ(Count("item(KEYCODE_VALIDATION)"), 0u);
    EXPECT_EQ(Count("item(TOPNAV_MAX_RECENT_GAMES)"), 0u);
    // Any pass: both.
    EXPECT_EQ(Count(Missing("WARN", "SURF_WINDOW_WIDTH")), 2u);
    // Logged in both passes because the main file turned USE_WEB_LOGIN on and the language copy
    // does not mention it, so the switch is still on in the second pass.
    EXPECT_EQ(Count(Missing("ERROR", "WEB_LOGIN_PAGE")), 2u);
    EXPECT_EQ(Count(Missing("ERROR", "WEB_LOGIN_RESULT_FIELD")), 2u);
    EXPECT_EQ(Count(Missing("ERROR", "DETAILED_BALANCE_TOOLTIP_UPDATE_INTERVAL")), 2u);
    // Every key in the main pass but the 15 silent ones (USE_WEB_LOGIN among
    // them) and SHOW_DETAILED_BALANCE_TOOLTIP; the two any-pass keys and the
    // four conditional keys again in the language pass.
    EXPECT_EQ(Count("ConfigXrs::Load: Unable to retrieve item("), 158u - 15 - 1 + 2 + 4);
    EXPECT_EQ(config->GetMiniCashierMinBuyChipsAmount(), xmoney("0.01"));
}

TEST_F(ConfigMainXrsTest, ConditionalKeysFollowTheirSwitch) {
    WriteMain("USE_WEB_LOGIN = TRUE\nWEB_LOGIN_PAGE = https://login.test/\n");
    // The language copy switches the web login off before its keys.
    WriteLanguage("USE_WEB_LOGIN = FALSE\nSURF_WINDOW_WIDTH = 1\nSURF_WINDOW_HEIGHT = 2\n");
    ASSERT_TRUE(config->Load());
    EXPECT_EQ(Count(Missing("ERROR", "WEB_LOGIN_PAGE")), 0u);
    // Missing from both files but logged once: the switch is on during the main pass and off by
    // the time the language pass reaches this key.
    EXPECT_EQ(Count(Missing("ERROR", "WEB_LOGIN_TOKEN_FIELD")), 1u);
    EXPECT_EQ(Count(Missing("WARN", "SURF_WINDOW_WIDTH")), 1u);  // the main file's pass
    // SHOW_DETAILED_BALANCE_TOOLTIP is in neither file and defaults to off, so the missing
    // interval is not reported in either pass.
    EXPECT_EQ(Count(Missing("ERROR", "DETAILED_BALANCE_TOOLTIP_UPDATE_INTERVAL")), 0u);
    // Switching the web login off does not clear the page that the main file already supplied.
    EXPECT_EQ(config->GetWebLoginPage(), "https://login.test/");
    EXPECT_FALSE(config->UseWebLogin());
}

TEST_F(ConfigMainXrsTest, PublishedValuesFollowEveryReadingAttempt) {
    // Found in neither file: still published, from the defaults.
    WriteMain("CASINO_PREFIX = X\n");
    WriteLanguage("CASHIERTYPE = minicashier\n");
    ASSERT_TRUE(config->Load());
    EXPECT_EQ(SharedString("CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY"), "0");
    // The type is written in lower case here and still counts as the mini cashier, so this
    // comparison ignores case.
    EXPECT_TRUE(config->UseMiniCashier());

    // The shared list is not cleared between the two halves, so the second load also has to
    // replace the "0" published by the first.
    config = common::ConfigMainXrsTestPeer::Make();
    WriteMain("STARTUP_PRACTICE_MONEY = 1000.00\nBANNERDEFAULT_BANNERLINK = https://a.test/\nCASHIERTYPE = MINICASHIER\n");
    WriteLanguage("STARTUP_PRACTICE_MONEY = 0.5000\nCASHIERTYPE = MINICASHIER2\n");
    ASSERT_TRUE(config->Load());
    // The language copy is read last and its amount is the one that stays published, in short
    // form: 0.5000 becomes "0.5".
    EXPECT_EQ(SharedString("CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY"), "0.5");
    EXPECT_EQ(SharedString("CONST_STR_BANNERDEFAULT_BANNERLINK"), "https://a.test/");
    // The language copy's MINICASHIER2 replaces the main file's MINICASHIER and does not count, so
    // the whole text has to match and not just its beginning.
    EXPECT_FALSE(config->UseMiniCashier());
}

TEST_F(ConfigMainXrsTest, DerivedGetters) {
    WriteMain("INSTALLER_SKIP_USER_REGISTRATION = FALSE\nQTS_CLIENT = TRUE\nQTS_CASHIER_SHOW_BUYIN_CHECKBOX = TRUE\n"
              "QTS_PAGES_OPEN_IN_WICKET = Deposit, withdraw\n");
    // The key itself says FALSE, so the answer comes from QTS_CLIENT being on. The full table
    // cannot show this, because it turns both keys on.
    EXPECT_TRUE(config->InstallerSkipUserRegistration());
    EXPECT_TRUE(config->QTSShowBuyInCheckbox());
    // Stays false though its similarly named neighbour is true, so the two getters must not be
    // swapped for one another.
    EXPECT_FALSE(config->QTSBuyInCheckbox());
    EXPECT_TRUE(config->QTSOpenPageInWicket("Deposit"));
    // Page names are compared with case, unlike item names and the cashier type.
    EXPECT_FALSE(config->QTSOpenPageInWicket("deposit"));
    EXPECT_FALSE(config->QTSOpenPageInWicket(""));
}

TEST_F(ConfigMainXrsTest, AFileWithoutTheChunkContributesNothing) {
    // The same key stands once outside any chunk and once in a chunk of another name; neither may
    // be picked up.
    testenv::WriteFile("xrs/config_common_main.xrs", "CASINO_PREFIX = X\n{ = Other\nCASINO_PREFIX = Y\n}\n");
    WriteLanguage("CASINO_SHORTNAME = Language\n");
    // Opening the main file is enough for success even when its chunk is absent, and the language
    // copy is still read.
    ASSERT_TRUE(config->Load());
    EXPECT_EQ(config->GetCasinoPrefix(), "");
    EXPECT_EQ(config->GetCasinoShortname(), "Language");
    EXPECT_EQ(Count("ERROR ConfigXrs::Load: unable to enter chunk (Config)\n"), 1u);
    // The language pass logs its two any-pass keys.
    EXPECT_EQ(Count("Unable to retrieve"), 2u);
}

TEST_F(ConfigMainXrsTest, OnceLoadedAnyThreadMayRead) {
    WriteMain("CASINO_PREFIX = X\n");
    // Loading here, on the test's own thread, is what allows the read below: the getter on the
    // other thread finds the config loaded and has no need to load it.
    ASSERT_TRUE(config->Load());
    // The join is required, as destroying a joinable std::thread ends the process. It also keeps
    // the fixture alive while the lambda uses it.
    std::thread([this] { EXPECT_EQ(config->GetCasinoPrefix(), "X"); }).join();
}

#ifndef NDEBUG
using ConfigMainXrsDeathTest = ConfigMainXrsTest;

TEST_F(ConfigMainXrsDeathTest, AFirstLoadOffTheMainThreadStopsDebugBuilds) {
    WriteMain("CASINO_PREFIX = X\n");
    // EXPECT_DEATH runs the statement in a child process and matches the text against its error
    // output, so the config in this process stays unloaded.
    EXPECT_DEATH(std::thread([this] { config->Load(); }).join(), "called on a thread that does not own the object");
}
#endif

// The demo brand kit holds every key, the practice money among them.
TEST_F(ConfigMainXrsTest, TheDemoBrandKitSetsEverySetting) {
    const fs::path kit = fs::path(CASINO_SOURCE_DIR) / "demo" / "brand";
    // Copied into the working directory because the config opens its files by relative path.
    // Overwriting is allowed since SetUp has already made the xrs folder there.
    fs::copy(kit, ".", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    LanguageHandler::Instance().SetCurrentLanguage("en");
    ASSERT_TRUE(config->Load());
    // Also covers the load itself: a missing language copy or an absent chunk would each be logged
    // as an error.
    EXPECT_EQ(Count("ERROR"), 0u) << Log();
    EXPECT_EQ(Count("WARN"), 0u) << Log();
    EXPECT_EQ(config->GetCasinoShortname(), "Demo Casino");
    EXPECT_EQ(config->GetStartupPracticeMoney(), xmoney("1000"));
    EXPECT_EQ(config->GetInitialForFunMoney(), xmoney("1000"));
    EXPECT_EQ(SharedString("CONST_STR_GAME_COMMON_STARTUP_PRACTICE_MONEY"), "1000");
    EXPECT_EQ(SharedString("CONST_STR_BANNERDEFAULT_BANNERLINK"), "https://demo.casino.test/en/");
    // Each key of the main file, found by name.
    CResData main;
    // Opens the file directly because the getters and the log cannot prove that a key is there:
    // some keys are never logged when missing, and their getters would simply answer the default.
    ASSERT_TRUE(main.Load("xrs/config_common_main.xrs"));
    ASSERT_TRUE(main.EnterChunk("Config", true));
    for (const Row& row : AllSettings()) EXPECT_TRUE(main.FindItem(row.key)) << row.key;
}

} // namespace
