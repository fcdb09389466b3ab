// installer::PlayerInfoView: the registration form that creates the
// player's real-money account: set-up, the form's events, the avatars, the
// promotional code and the server's answers.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/formats/datetime.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/bitmapmanager.h"
#include "common/update/countrylist.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/format/dberrormessage.h"
#include "lobbykit/format/texttags.h"
#include "setupwiz/presentation/registrationviews.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.playerinfoview")

// The form's controls.
enum : long {
    kFirstName = 6002,
    kMiddleName = 6003,
    kLastName = 6004,
    kBirthDay = 6005,
    kBirthMonth = 6007,
    kBirthYear = 6010,
    kGender = 6011,
    kMale = 6012,
    kFemale = 6013,
    kAddress1 = 6014,
    kAddress2 = 6015,
    kAddress3 = 6016,
    kTown = 6017,
    kZip = 6018,
    kState = 6019,
    kCountry = 6020,
    kPhone = 6022,
    kEmail = 6023,
    kSendInfo = 6024,
    kNickname = 6025,
    kEmailNote = 6027,
    kGenderLabel = 6028,
    kAvatar = 6030,
    kAvatarPrevious = 6031,
    kAvatarNext = 6032,
    kPromoGroup = 6033,
    // The ids of the three code fields must stay consecutive: OnCodeTyped() reaches the next field
    // by adding 1 to the id.
    kPromoCode1 = 6034,
    kPromoCode2 = 6035,
    kPromoCode3 = 6036,
    kTerms = 6040,
    kTermsLink = 6041,
    kAvatarLabel1 = 6043,
    kAvatarLabel2 = 6044,
    kNext = 6100,
    kCancel = 6101,
};

constexpr char kTitle[] = "CONST_PLAYERINFO_ERROR_TITLE";
// Given to the box in Setup() and subscribed to in Init(), so both places must use this constant.
// The same holds for the name below.
constexpr char kPromoDialogClosed[] = "PlayerInfoView.PromoCodeDialogClosed";
constexpr char kAccountFoundClosed[] = "PlayerInfoView.AccountFoundDialogClosed";
// The message box's information icon.
constexpr common::MessageDialog::ICON_TYPES kInformation = 0;

// The codes of the server's refusals that have a text of their own.
bool HasOwnText(int code) {
    // A code that is not in this list gets the general text in ShowCreateRefused(), without a
    // lookup.
    for (const int known : {kUsernameTaken, 24113, 24117, 24120, 24612, 24613, 24616, 24618, 24626}) {
        if (code == known) return true;
    }
    return false;
}

// The value of a decimal text as a year; 0 for a text that is no number
// or a number no date has.
int16_t YearOf(const std::string& text) {
    // strtol sets errno only on failure, so an old value must be cleared before the call for the
    // check below to mean anything.
    errno = 0;
    const long year = std::strtol(text.c_str(), nullptr, 10);
    // "1985" gives 1985, while "40000" is above SHRT_MAX (32767) and gives 0 instead of wrapping
    // around in the cast to int16_t. SendForm() takes 0 for a missing year.
    if (errno != 0 || year < 0 || year > SHRT_MAX) return 0;
    return static_cast<int16_t>(year);
}

// The selected entry's position + 1 (day or month); 0 without a selection.
int16_t PositionOf(CControlBase* control) {
    // The index counts from 0 and dates from 1, so the first entry of the month list gives 1. The
    // value is right only while the lists hold their entries in calendar order without gaps.
    auto* combo = dynamic_cast<CComboboxEx*>(control);
    return static_cast<int16_t>(combo ? combo->GetSelectedIndex() + 1 : 0);
}

void Publish(msgcoord::Message message) { msgcoord::Coordinator::Instance().SendAsync(message); }

}  // namespace

PlayerInfoView::PlayerInfoView()
    : SetupPage({"xrs/gui_installer_playerinfo_create.xrs", 6000, kNext, kCancel, "Init: Couldn't create main dlg."}) {}

// The clips are owned by this view and are not freed by the vector. A release after Destroy()
// finds the list empty and does nothing.
PlayerInfoView::~PlayerInfoView() { ReleaseAvatars(); }

const zr::log::Log& PlayerInfoView::Log() const { return Logger(); }

bool PlayerInfoView::Init() {
    // A page initialised again (another language) keeps one subscription.
    hookup_ = std::make_unique<msgcoord::SubscriptionHookup<PlayerInfoView>>(this);
    // The answers to Player::Create() in SendForm(): success, refusal and, further down, no answer
    // at all. Each of them ends the wait in which Next is disabled.
    hookup_->Subscribe("Player.CreateReal.Success", &PlayerInfoView::OnCreateSuccess);
    hookup_->Subscribe("Player.CreateReal.Failed", &PlayerInfoView::OnCreateFailed);
    hookup_->Subscribe(kPromoDialogClosed, &PlayerInfoView::OnPromoCodeDialogClosed);
    hookup_->Subscribe("Player.GetLicenseUrl.Success", &PlayerInfoView::OnLicenseUrl);
    hookup_->Subscribe("Player.GetLicenseUrl.Failed", &PlayerInfoView::ShowLicenseUrlError);
    hookup_->Subscribe("URLDispatcher.BrowserFailed", &PlayerInfoView::OnBrowserFailed);
    hookup_->Subscribe("Player.CreateReal.NoAnswer", &PlayerInfoView::OnCreateNoAnswer);
    // The messages from here to the box's closing serve the log-in check after an unanswered
    // registration. Other parts of the program may cause them too, so the handlers look at
    // logInCheck_ before they act.
    hookup_->Subscribe("Connection.ConnectedToUserProcess", &PlayerInfoView::OnConnected);
    hookup_->Subscribe("Player.Login.Success", &PlayerInfoView::OnLoggedIn);
    hookup_->Subscribe("Player.Login.Failed", &PlayerInfoView::OnLogInRefused);
    hookup_->Subscribe("Disconnected", &PlayerInfoView::OnLinkLost);
    hookup_->Subscribe("UnableToConnect", &PlayerInfoView::OnUnableToConnect);
    hookup_->Subscribe(kAccountFoundClosed, &PlayerInfoView::OnAccountFoundClosed);
    return SetupPage::Init();
}

// Prepares the boxes, hides what the configuration does not want and loads the avatars. The first
// step that fails ends the set-up with an error.
bool PlayerInfoView::Setup() {
    if (!promoBox_.Init(kPromoDialogClosed, "", "")) {
        return Log().Error("Init: Failed to init promocode question dialog.");
    }
    if (!licenseBox_.Init("PlayerInfoView.LicenseUrlErrorDialogClosed", "", "")) {
        return Log().Error("Init: Failed to init license url error dialog.");
    }
    if (!accountFoundBox_.Init(kAccountFoundClosed, "", "")) {
        return Log().Error("Init: Failed to init the dialog of an account found.");
    }
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    // The optional controls are in the dialog in any case and are only hidden here; SendForm()
    // still reads the fields among them.
    auto hide = [this](std::initializer_list<long> controls) {
        for (const long control : controls) SetState(control, kHidden);
    };
    if (!config.ShowPromoInfoCheckBox()) hide({kSendInfo});
    if (!config.ShowEmail3rdPartyText()) hide({kEmailNote});
    if (!config.ShowGenderInPersonalDetails()) hide({kGender, kGenderLabel});
    // Without the terms there is no checkbox whose check could release Next in OnEvent(), so the
    // button is released here.
    if (config.IsQTSClient() || config.IntegrationCustomer() || !config.ShowAndCheckLicense()) {
        hide({kTermsLink, kTerms});
        SetState(kNext, kReleased);
    }
    if (!config.ShowAvatarInRegistration()) {
        hide({kAvatar, kAvatarPrevious, kAvatarNext, kAvatarLabel1, kAvatarLabel2});
    }
    // Must come before PromoCodeNeeded() below, which asks the same validator about the campaign
    // code.
    if (!validator_.Init(kPlayerInfoRules, false)) return Log().Error("Init: Failed to init RulesetValidator.");
    if (!LoadAvatars()) return Log().Error("Init: Failed to load avatars.");
    SetAvatarImage();
    // The code fields appear only if no valid campaign code came with the installer.
    SetState(kPromoGroup, PromoCodeNeeded() ? kReleased : kHidden);
    // The dialog has been set up afresh and its country list is empty, so the next Show(true) has
    // to fill it.
    countriesFilled_ = false;
    return Show(false);
}

void PlayerInfoView::Destroy() {
    // The page goes before the clips, since its avatar control may still refer to one of them.
    SetupPage::Destroy();
    ReleaseAvatars();
}

bool PlayerInfoView::Show(bool show) {
    if (!show) return SetupPage::Show(false);
    // The countries are filled in at the first showing and then kept, so that going back and forth
    // does not lose the selection.
    if (!countriesFilled_) {
        FillCountries();
        countriesFilled_ = true;
    }
    SetupPage::Show(true);
    dialog_.SetFocus(dialog_.GetCtrl(kFirstName));
    return true;
}

// Lists the countries that are not marked hidden. SendForm() later finds the ISO code through the
// name shown, so the names must be the list's own.
void PlayerInfoView::FillCountries() {
    auto* combo = dynamic_cast<CComboboxEx*>(dialog_.GetCtrl(kCountry));
    if (!combo) return;
    combo->RemoveAll();
    std::vector<std::string> names;
    CLList& countries = CCountryList::GetCountryList();
    // First() and Next() tell whether there is an entry and Get() returns it; an empty list ends
    // the loop at once.
    for (short more = countries.First(); more; more = countries.Next()) {
        const auto* country = static_cast<const CountryEntry*>(countries.Get());
        if (country && !country->hidden) names.emplace_back(country->name);
    }
    combo->Add(names);
}

// ---- the form's events ----

void PlayerInfoView::OnEvent(long event, long control) {
    switch (event) {
        case XGUI_RELEASED:
            if (control == kAvatarPrevious) StepAvatar(-1);
            if (control == kAvatarNext) StepAvatar(1);
            if (control == kTermsLink) common::Player::Instance().RequestLicenseUrl();
            if (control == kNext) {
                Log().Info("NEXT");
                // The form is not sent from within the event but in the next Tick(), as with a
                // repeat that the promotional code question asks for.
                nextClicked_ = true;
            }
            if (control == kCancel) {
                cancelClicked_ = true;
                Log().Info("CANCEL");
            }
            break;
        case GUIMSG_KEY:
            // The third code field is left out, as there is none after it to move to.
            if (control == kPromoCode1 || control == kPromoCode2) OnCodeTyped(control);
            break;
        case XGUI_CHECKED:
        case XGUI_UNCHECKED:
            // Next follows the terms checkbox in both directions: taking the check away disables
            // it again.
            if (control == kTerms) SetState(kNext, event == XGUI_CHECKED ? kReleased : kDisabled);
            // Only the checked event counts, as the other button of the pair becomes unchecked by
            // the same click.
            if (event == XGUI_CHECKED && (control == kMale || control == kFemale)) ChooseGenderAvatars(control);
            break;
        default:
            break;
    }
}

// Moves on to the next code field once this one is full. With a maximum of 4, the fourth character
// moves the keys and the third does not.
void PlayerInfoView::OnCodeTyped(long control) {
    auto* field = dynamic_cast<Edit*>(dialog_.GetCtrl(control));
    if (!field) return;
    const long length = static_cast<long>(field->GetTextLength());
    // The test for more than 0 keeps an empty field with a maximum of 0 from passing the keys on.
    if (length > 0 && length >= field->GetMaxLength()) FocusAtEnd(control + 1);
}

// ---- avatars ----

bool PlayerInfoView::LoadAvatars() {
    // Entering and leaving at once only tests whether the data chunk can be opened, before
    // anything is loaded.
    if (!resources_.EnterDataChunk()) return Log().Error("LoadAvatars: Failed to enter data-chunk.");
    resources_.ExitDataChunk();
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    const std::string fileName = config.GetAvatarFilename();
    BitmapManager& bitmaps = BitmapManager::Instance();
    Bitmap* strip = bitmaps.LoadShared(fileName);
    if (!strip) return Log().Error("LoadAvatars: Failed to load %s", fileName.c_str());
    // The clips of an earlier set-up go only once the new strip is there, and the index goes back
    // to the first avatar.
    ReleaseAvatars();
    avatarIndex_ = 0;
    const long count = config.GetAvatarCount();
    // Checked before the division by count below. From here on, each way out has to give the strip
    // back.
    if (count < 1) {
        bitmaps.Destroy(strip);
        return Log().Error("LoadAvatars: Avatar count set to less than 1.");
    }
    // The strip has two rows of count cells. At 320 by 128 pixels and 5 avatars, a cell is 64 wide
    // and 64 high. Pixels left over by the division are not used.
    const int width = static_cast<int>(strip->GetWidth() / count), height = strip->GetHeight() / 2;
    if (width < 1 || height < 1) {
        bitmaps.Destroy(strip);
        return Log().Error("LoadAvatars: %s has no room for two rows of %ld avatars.", fileName.c_str(), count);
    }
    for (int row = 0; row < 2; ++row) {
        for (long cell = 0; cell < count; ++cell) {
            // The cell at row 1, column 2 of that strip starts at x = 128, y = 64.
            const render::Rectangle<int> area(static_cast<int>(cell) * width, row * height, width, height);
            if (BitmapClip* clip = bitmaps.CreateClip(strip, area)) avatars_.push_back(clip);
        }
    }
    bitmaps.Destroy(strip);
    return true;
}

void PlayerInfoView::ReleaseAvatars() {
    // DestroyClip gets a reference to the entry itself, so the loop runs over references and the
    // list is cleared afterwards.
    for (BitmapClip*& clip : avatars_) BitmapManager::Instance().DestroyClip(clip);
    avatars_.clear();
}

void PlayerInfoView::SetAvatarImage() {
    // An empty list ends here too, since index 0 is then already out of range; the picture stays
    // as it is.
    if (avatarIndex_ < 0 || static_cast<size_t>(avatarIndex_) >= avatars_.size()) {
        Log().Error("SetAvatarImage: Avatar index out of range (%d)", avatarIndex_);
        return;
    }
    if (CControlBase* image = dialog_.GetCtrl(kAvatar)) {
        const BitmapClip* clip = avatars_[static_cast<size_t>(avatarIndex_)];
        image->SetBitmap(clip, clip, clip, clip);
    }
    dialog_.Invalidate();
}

void PlayerInfoView::StepAvatar(int step) {
    const int count = static_cast<int>(avatars_.size());
    if (count == 0) return;
    // Wraps around at both ends. The remainder of a negative number is negative in C++, hence the
    // added count: with 10 avatars, a step of -1 from 0 gives (-1 + 10) % 10 = 9, and a step of 1
    // from 9 gives 0.
    avatarIndex_ = ((avatarIndex_ + step) % count + count) % count;
    SetAvatarImage();
}

// Goes to the first avatar of the chosen gender's row: the upper row for male, the lower for
// female. The arrows can still leave that row.
void PlayerInfoView::ChooseGenderAvatars(long control) {
    const int perRow = static_cast<int>(common::ConfigMainXrs::Instance().GetAvatarCount());
    const int row = control == kFemale ? 1 : 0;
    // An avatar already picked from the right row is kept. With 5 in a row, index 7 is in row 7 /
    // 5 = 1, so choosing female changes nothing, while choosing male goes to index 0.
    if (perRow > 0 && avatarIndex_ / perRow == row) return;
    avatarIndex_ = row * perRow;
    SetAvatarImage();
}

// ---- sending the form ----

bool PlayerInfoView::Tick() {
    // Only kWaiting has a time limit here, as logInSince_ is set when the connection is up. While
    // connecting, the connection's own messages end the check.
    if (logInCheck_ == LogInCheck::kWaiting && logInSince_.Timeout(kLogInAnswerMs)) {
        // The player gives the log-in up first, so that the person can send the form again without
        // an attempt still open.
        common::Player::Instance().GiveUpLogin();
        EndLogInUnanswered("the casino did not answer the log-in");
    }
    if (TakeFlag(nextClicked_) && !SendForm()) return false;
    if (TakeFlag(cancelClicked_)) cancel_ = true;
    return true;
}

// Reads the whole form, reports the first error, and otherwise hands the data to the player and
// starts the registration. False means that the dialog lacks a control it must have; wrong entries
// and an open question return true.
bool PlayerInfoView::SendForm() {
    common::Player& player = common::Player::Instance();
    // The birth date: all three controls or none.
    TDate born{};
    CControlBase* dateParts[3] = {dialog_.GetCtrl(kBirthDay), dialog_.GetCtrl(kBirthMonth), dialog_.GetCtrl(kBirthYear)};
    const long dateIds[3] = {kBirthDay, kBirthMonth, kBirthYear};
    const bool anyDate = dateParts[0] || dateParts[1] || dateParts[2];
    for (int i = 0; anyDate && i < 3; ++i) {
        // A dialog with only some of the date controls is a mistake in the dialog's file and not
        // in the person's entry, so it fails the page.
        if (!dateParts[i]) return Log().Error("Tick: Failed to find control (%d).", static_cast<int>(dateIds[i]));
    }
    if (anyDate) {
        born.day = PositionOf(dateParts[0]);
        born.month = PositionOf(dateParts[1]);
        born.year = YearOf(TrimBlanks(dateParts[2]->GetText()));
    }
    const std::string first = FieldText(kFirstName), middle = FieldText(kMiddleName), last = FieldText(kLastName);
    CControlBase* gender = dialog_.GetCtrl(kGender);
    // Male is the default when the group is missing or nothing is selected in it.
    const auto sex = gender && gender->GetSelected() == kFemale ? common::Player::SEX_FEMALE : common::Player::SEX_MALE;
    const std::string address1 = FieldText(kAddress1), address2 = FieldText(kAddress2),
                      address3 = FieldText(kAddress3), town = FieldText(kTown), zip = FieldText(kZip),
                      state = FieldText(kState);
    auto* countries = dynamic_cast<CComboboxEx*>(dialog_.GetCtrl(kCountry));
    CControlBase* chosen = countries ? countries->GetSelectedControl() : nullptr;
    // Checked before the other fields, because the ISO code below needs the chosen entry. A
    // missing country is therefore told even before a missing first name.
    if (!chosen) {
        ShowFieldError(kTitle, "CONST_PLAYERINFO_NO_COUNTRY", kCountry);
        return true;
    }
    char iso[3] = {};
    // A name without a code leaves the text empty, which the checks below report as a missing
    // country.
    if (!CCountryList::GetISOCode(chosen->GetText().c_str(), iso)) iso[0] = '\0';
    // strnlen stops at the end of the array, so the copy stays within it whether or not the code
    // is terminated.
    const std::string country(iso, strnlen(iso, sizeof iso));
    const std::string phone = FieldText(kPhone), email = FieldText(kEmail), nickname = FieldText(kNickname);
    CControlBase* sendInfo = dialog_.GetCtrl(kSendInfo);
    const bool sendInfoByEmail = sendInfo && sendInfo->GetState() == XGUI_CHECKED;

    // The three parts are tested before VerifyDate(), which then sees no zeros. The earliest year
    // allowed is 1890.
    const bool dateValid = born.day != 0 && born.month != 0 && born.year > 1889 && VerifyDate(&born);
    // The first thing missing or wrong, and the control it is about.
    const char* error = nullptr;
    long field = 0;
    // The checks follow the form from top to bottom, apart from the country, and only the first
    // error is told. The middle name and the other address lines may stay empty.
    if (first.empty()) {
        error = "CONST_PLAYERINFO_NO_FIRSTNAME";
        field = kFirstName;
    } else if (last.empty()) {
        error = "CONST_PLAYERINFO_NO_LASTNAME";
        field = kLastName;
    } else if (address1.empty()) {
        error = "CONST_PLAYERINFO_NO_ADDRESS";
        field = kAddress1;
    } else if (town.empty()) {
        error = "CONST_PLAYERINFO_NO_TOWN";
        field = kTown;
    } else if (zip.empty()) {
        error = "CONST_PLAYERINFO_NO_ZIP";
        field = kZip;
    } else if (country.empty()) {
        error = "CONST_PLAYERINFO_NO_COUNTRY";
        field = kCountry;
    } else if (country == "US" && state.empty()) {
        // The state is required for the United States only.
        error = "CONST_PLAYERINFO_NO_STATE";
        field = kState;
    } else if (!player.IsLoggedIn() && !dateValid) {
        error = "CONST_PLAYERINFO_INVALID_BIRTHDATE";
        // Points to the part that is at fault. For 31 February 1980 each part is fine by itself
        // and only the combination fails, so the keys go to the day.
        field = born.day == 0 ? kBirthDay : born.month == 0 ? kBirthMonth : born.year <= 1889 ? kBirthYear : kBirthDay;
    } else if (phone.empty()) {
        error = "CONST_PLAYERINFO_NO_PHONE";
        field = kPhone;
    } else if (email.empty()) {
        error = "CONST_PLAYERINFO_NO_EMAIL";
        field = kEmail;
    } else if (!validator_.Validate("Email", email, true)) {
        error = "CONST_PLAYERINFO_INVALID_FORMAT_EMAIL";
        field = kEmail;
    } else if (nickname.empty()) {
        error = "CONST_PLAYERINFO_NO_NICKNAME";
        field = kNickname;
    } else if (GetStringUTF8Length(nickname) <= 1) {
        // Measured with GetStringUTF8Length, as size() would count bytes and let a single letter
        // of two bytes pass as two.
        error = "CONST_PLAYERINFO_NOT_LONG_ENOUGH_NICKNAME";
        field = kNickname;
    } else if (StrICmp(nickname, player.GetPassword())) {
        error = "CONST_PLAYERINFO_ERROR_SAME_NICKNAME_PASSWORD";
        field = kNickname;
    }
    if (error) {
        ShowFieldError(kTitle, error, field);
        return true;
    }

    // Nothing reaches the player before the whole form has passed, so a rejected form leaves its
    // data untouched.
    player.SetFirstName(first);
    player.SetMiddleName(middle);
    player.SetLastName(last);
    player.SetBirthDate(born);
    player.SetSex(sex);
    player.SetAddress1(address1);
    player.SetAddress2(address2);
    player.SetAddress3(address3);
    player.SetTown(town);
    player.SetZip(zip);
    player.SetState(state);
    // The form has one field for both, so the region is the state again.
    player.SetRegion(state);
    player.SetCountryISOCode(country);
    player.SetPhone(phone);
    player.SetEmail(email);
    player.SetSendInfoByEmail(sendInfoByEmail);
    player.SetNickname(nickname);
    player.SetAge(0);
    // The index counts over both rows, so it tells the gender's row as well as the picture.
    player.SetPictureIndex(avatarIndex_);
    player.SetAbout("");

    // The player's data are already set, but nothing is sent while the question is open. A yes
    // runs the whole form again.
    if (!ApplyPromoCode()) return true;  // the question is up
    if (player.Create()) {
        // Next stays disabled until an answer comes, so the same registration is not sent twice.
        // The handlers for a refusal and for no answer release it.
        SetState(kNext, kDisabled);
    } else {
        Log().Error("Tick: Unable to create player.");
        // This page receives the message too, but without a log-in check running
        // OnUnableToConnect() ignores it.
        Publish(msgcoord::Message("UnableToConnect"));
    }
    return true;
}

// ---- the promotional code ----

bool PlayerInfoView::PromoCodeNeeded() {
    if (!common::ConfigMainXrs::Instance().ShowPromotionalCodeField()) return false;
    std::string campaign;
    if (common::KeyCode::Instance().GetCampaignCode(campaign)) return !validator_.Validate("PromoCode", campaign, true);
    return true;
}

// Sets the player's campaign from the typed code or the stored key code. False means that the
// question about an invalid code has been put and sending must wait.
bool PlayerInfoView::ApplyPromoCode() {
    common::Player& player = common::Player::Instance();
    common::KeyCode& keyCode = common::KeyCode::Instance();
    std::string stored;
    if (!PromoCodeNeeded()) {
        // An empty stored code does not overwrite the campaign that the player already has.
        if (keyCode.GetKeyCode(stored) && !stored.empty()) player.SetCampaign(stored);
        return true;
    }
    // The three fields are parts of one code: "AB", "CD" and "EF" give "ABCDEF".
    const std::string code = FieldText(kPromoCode1) + FieldText(kPromoCode2) + FieldText(kPromoCode3);
    // The code is optional: an empty one, or a wrong one that the person agreed to go without,
    // falls back on the stored key code, or on none.
    if (acceptWithoutPromoCode_ || code.empty()) {
        if (!keyCode.GetKeyCode(stored)) stored.clear();
        player.SetCampaign(stored);
        return true;
    }
    if (!validator_.Validate("PromoCodeValidation", code, true)) {
        promoBox_.Show(TextOrId("CONST_PLAYERINFO_ERROR_INVALID_PROMOCODE_TITLE"),
                       TextOrId("CONST_PLAYERINFO_ERROR_INVALID_PROMOCODE_MESSAGE"), 5,
                       common::MessageDialog::DIALOG_TYPE_YES_NO, false, false);
        return false;
    }
    player.SetCampaign(code);
    // Only a code that passed the rules is stored as the key code, where later calls of
    // GetKeyCode() look.
    keyCode.SetKeyCode(code);
    return true;
}

// ---- the server's answers ----

void PlayerInfoView::OnPromoCodeDialogClosed(const std::vector<std::string>&) {
    // Any answer but yes leaves the form as it is, with Next still usable, so the code can be
    // corrected.
    if (promoBox_.GetResult() != common::MessageDialog::DIALOG_RESULT_YES) return;
    acceptWithoutPromoCode_ = true;
    // Acts like a click on Next: the next Tick() checks the whole form again, and the flag above
    // lets ApplyPromoCode() pass without the typed code.
    nextClicked_ = true;
}

void PlayerInfoView::OnCreateSuccess(const std::vector<std::string>&) {
    // The registration has its answer, so a later refusal must not be taken for the echo of an
    // unanswered one.
    unanswered_.clear();
    RememberAccount();
    next_ = true;
}

// Keeps the name and the password for later log-ins, each only if the configuration wants it.
// Called both for a normal success and for an account found by log-in.
void PlayerInfoView::RememberAccount() {
    common::ConfigMainXrs& config = common::ConfigMainXrs::Instance();
    common::Player& player = common::Player::Instance();
    if (config.UseLoginSaveUsername()) player.SetStoredUsername(player.GetUsername());
    if (config.UseLoginSavePassword()) player.SetStoredPassword(player.GetPassword());
}

void PlayerInfoView::OnCreateFailed(const std::vector<std::string>& arguments) {
    // The consent to go without a code holds for one registration; after a refusal a typed code is
    // checked again.
    acceptWithoutPromoCode_ = false;
    const int code = arguments.empty() ? 0 : std::atoi(arguments[0].c_str());
    // A name that is taken may be the person's own if an earlier registration under it got no
    // answer. After an unanswered "anna", a refusal of "anna" starts the log-in check, while a
    // refusal of "bert" is shown as it is.
    if (code == kUsernameTaken && !unanswered_.empty() && unanswered_ == common::Player::Instance().GetUsername()) {
        CheckAccountByLogIn();
        return;
    }
    ShowCreateRefused(code);
}

void PlayerInfoView::ShowCreateRefused(int code) {
    const common::Player& player = common::Player::Instance();
    // The text for 24613 is made with the nickname, the others with the user name.
    const std::string& name = code == 24613 ? player.GetNickname() : player.GetUsername();
    std::string message;
    if (HasOwnText(code)) message = common::GetDBErrorMessage(code, name.c_str(), nullptr, player.GetCIN());
    if (message.empty()) message = TextOrId("CONST_PLAYERINFO_UNABLE_TO_CREATE_PLAYER_UNKNOWN_ERROR");
    ShowErrorText(TextOrId(kTitle), message);
    // Next was disabled when the form was sent; the person can now change the entry and send it
    // again.
    SetState(kNext, kReleased);
}

void PlayerInfoView::OnCreateNoAnswer(const std::vector<std::string>&) {
    acceptWithoutPromoCode_ = false;
    // Remembered for OnCreateFailed(), which compares it with the name of the next refused
    // registration.
    unanswered_ = common::Player::Instance().GetUsername();
    Log().Warning("OnCreateNoAnswer: the registration of (%s) got no answer; the person may send it again",
                  unanswered_.c_str());
    ShowNoAnswer();
}

void PlayerInfoView::ShowNoAnswer() {
    ShowErrorText(TextOrId(kTitle), TextOrId("CONST_PLAYERINFO_NO_ANSWER"));
    SetState(kNext, kReleased);
}

// ---- the log-in that tells whether an unanswered registration was made ----

// The casino may have stored the registration that it did not answer: then
// the name is its own, and the typed password logs in. The log-in goes out
// on a link of its own to the player's user process, so that no answer
// that an earlier log-in left behind is taken for its own.
void PlayerInfoView::CheckAccountByLogIn() {
    Log().Info(
        "OnCreateFailed: the user name (%s) is taken after its registration got no answer; a log-in with its "
        "password tells whether the casino made the account",
        unanswered_.c_str());
    // Set before the connection is asked for, as OnConnected() acts only in this state. The check
    // then goes from kConnecting to kWaiting and ends in kNone.
    logInCheck_ = LogInCheck::kConnecting;
    Publish(msgcoord::Message("Connection.ConnectRemote"));
}

void PlayerInfoView::OnConnected(const std::vector<std::string>&) {
    // A connection made for another reason must not start a log-in here.
    if (logInCheck_ != LogInCheck::kConnecting) return;
    // The state changes before the log-in goes out, as the handlers of its answers accept them
    // only while kWaiting.
    logInCheck_ = LogInCheck::kWaiting;
    // The leading colons are needed: within this class, Tick alone names the member function.
    logInSince_ = ::Tick(true);
    if (common::Player::Instance().Login()) return;
    Log().Error("OnConnected: the log-in of (%s) could not be sent", unanswered_.c_str());
    logInCheck_ = LogInCheck::kNone;
    // Without a log-in nothing more can be learned, so the person gets the refusal that started
    // the check.
    ShowCreateRefused(kUsernameTaken);
}

void PlayerInfoView::OnLoggedIn(const std::vector<std::string>&) {
    // Ignores log-ins that this check did not start, and answers that come after the time limit
    // has ended it.
    if (logInCheck_ != LogInCheck::kWaiting) return;
    logInCheck_ = LogInCheck::kNone;
    Log().Info("OnLoggedIn: the casino made the account (%s) of the registration that got no answer",
               unanswered_.c_str());
    unanswered_.clear();
    common::Player& player = common::Player::Instance();
    // The lobby logs in with the account; the installer's session ends.
    player.Logout();
    RememberAccount();
    // The wizard goes on when the person closes the box. If the box cannot be shown, no closing
    // will come, so the page goes on at once.
    if (!accountFoundBox_.Show(TextOrId("CONST_PLAYERINFO_ACCOUNT_FOUND_TITLE"),
                               TextOrId("CONST_PLAYERINFO_ACCOUNT_FOUND"), kInformation,
                               common::MessageDialog::DIALOG_TYPE_OK, false, false)) {
        next_ = true;
    }
}

void PlayerInfoView::OnAccountFoundClosed(const std::vector<std::string>&) { next_ = true; }

void PlayerInfoView::OnLogInRefused(const std::vector<std::string>&) {
    if (logInCheck_ != LogInCheck::kWaiting) return;
    logInCheck_ = LogInCheck::kNone;
    Log().Info("OnLogInRefused: the casino refused the log-in of (%s): the name is another player's",
               unanswered_.c_str());
    // The taken name is now told as a plain refusal, which also releases Next. unanswered_ keeps
    // its value, so the same name would be checked by log-in again.
    ShowCreateRefused(kUsernameTaken);
}

void PlayerInfoView::OnLinkLost(const std::vector<std::string>&) {
    // A lost link matters to this page only during the check, in either of its two stages.
    if (logInCheck_ == LogInCheck::kNone) return;
    common::Player::Instance().GiveUpLogin();
    EndLogInUnanswered("the link to the casino went");
}

// The installer's connection error tells the person, and the installer
// ends once its box has gone.
void PlayerInfoView::OnUnableToConnect(const std::vector<std::string>&) {
    if (logInCheck_ == LogInCheck::kNone) return;
    // No box is opened here, as the person would otherwise get two for the same failure.
    logInCheck_ = LogInCheck::kNone;
    common::Player::Instance().GiveUpLogin();
    Log().Warning("OnUnableToConnect: the casino cannot be reached for the log-in of (%s)", unanswered_.c_str());
}

// Ends a check without a result, after a timeout or a lost link. unanswered_ is kept on purpose:
// if the form is sent again and the name is refused as taken, the check starts once more.
void PlayerInfoView::EndLogInUnanswered(const char* why) {
    logInCheck_ = LogInCheck::kNone;
    Log().Warning("EndLogInUnanswered: %s; whether the casino made the account (%s) is not known", why,
                  unanswered_.c_str());
    ShowNoAnswer();
}

void PlayerInfoView::OnLicenseUrl(const std::vector<std::string>&) {
    const std::string url = common::Player::Instance().GetLicenseUrl();
    // An answer without an address is treated like a failed request.
    if (url.empty()) {
        ShowLicenseUrlError();
        return;
    }
    // The address goes out as a message in both cases; the configuration only decides whether the
    // program's own window or the URL handler gets it.
    if (common::ConfigMainXrs::Instance().UseWicketForLicenseText()) {
        msgcoord::Message wicket("WICKET");
        wicket.AddArgument(url);
        wicket.AddArgument(std::string("CONST_STR_WICKET_LICENSE_UC"));
        Publish(wicket);
    } else {
        msgcoord::Message open("URL");
        open.AddArgument(url);
        Publish(open);
    }
}

// No browser showed the terms (none installed, or the opener failed): the
// box says so and where they can be read.
void PlayerInfoView::OnBrowserFailed(const std::vector<std::string>& arguments) {
    const std::string url = common::Player::Instance().GetLicenseUrl();
    // The message reports any address that could not be opened, so only the one of the terms is
    // answered here. Before the address is known there is nothing to compare with.
    if (arguments.empty() || url.empty() || arguments[0] != url) return;
    std::string message = TextOrId("CONST_PLAYERINFO_LICENSE_NOT_SHOWN_MESSAGE");
    // Puts the address itself into the text, so the person can open it by hand.
    common::ReplaceStringTag(message, "{URL}", url);
    licenseBox_.Show(TextOrId("CONST_PLAYERINFO_ERROR_LICENSE_URL_TITLE"), message, 0,
                     common::MessageDialog::DIALOG_TYPE_OK, false, false);
}

// Serves the failed request as its message handler, and OnLicenseUrl() calls it without arguments
// when the address is empty.
void PlayerInfoView::ShowLicenseUrlError(const std::vector<std::string>&) {
    licenseBox_.Show(TextOrId("CONST_PLAYERINFO_ERROR_LICENSE_URL_TITLE"),
                     TextOrId("CONST_PLAYERINFO_ERROR_LICENSE_URL_MESSAGE"), 0,
                     common::MessageDialog::DIALOG_TYPE_OK, false, false);
}

}  // namespace installer
