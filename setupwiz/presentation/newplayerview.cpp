// installer::NewPlayerView: the new player's user name and password, checked
// by the rules and then by the server; and installer::RegistrationCompleteView,
// the page that confirms the new account.
#include <cstdlib>

#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/windows/controlbase.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/format/dberrormessage.h"
#include "setupwiz/presentation/registrationviews.h"

namespace installer {

namespace {

// Each class in this file writes to a logger of its own, which it hands to SetupPage's code
// through Log().
ZR_MODULE_LOG(NewPlayerLogger, "installer.newplayerview")
ZR_MODULE_LOG(CompleteLogger, "installer.registrationcompleteview")

constexpr long kUsername = 5001, kPassword = 5002, kPasswordAgain = 5003, kNext = 5020, kCancel = 5021;
// All errors of this page share this title; the message id and the field change with the case.
constexpr char kTitle[] = "CONST_NEWPLAYER_ERROR_TITLE";

}  // namespace

NewPlayerView::NewPlayerView()
    : SetupPage({"xrs/gui_installer_newplayer.xrs", 5000, kNext, kCancel, "Init: Couldn't create dialog."}) {}

NewPlayerView::~NewPlayerView() = default;

const zr::log::Log& NewPlayerView::Log() const { return NewPlayerLogger(); }

bool NewPlayerView::Init() {
    // A page initialised again (another language) keeps one subscription.
    hookup_ = std::make_unique<msgcoord::SubscriptionHookup<NewPlayerView>>(this);
    // The two possible outcomes of the check that Tick() starts with CheckUsernamePassword(). They
    // are subscribed to before the page itself is initialised.
    hookup_->Subscribe("Player.UsernameCheck.Success", &NewPlayerView::OnUsernameCheckSuccess);
    hookup_->Subscribe("Player.UsernameCheck.Failed", &NewPlayerView::OnUsernameCheckFailed);
    return SetupPage::Init();
}

bool NewPlayerView::Setup() {
    // Tick() asks this validator about the user name and the password, so the page must not come
    // up without its rules.
    if (!validator_.Init(kPlayerInfoRules, false)) return Log().Error("Init: Failed to init RulesetValidator.");
    return true;
}

bool NewPlayerView::Show(bool show) {
    SetupPage::Show(show);
    if (show) FocusAtEnd(kUsername);
    return true;
}

// A click only leaves a flag here. The checks and the request to the server run in the next
// Tick().
void NewPlayerView::OnButton(long control) {
    if (control == kNext) {
        Log().Info("NEXT");
        nextClicked_ = true;
    } else if (control == kCancel) {
        cancelClicked_ = true;
        Log().Info("CANCEL");
    }
}

// Handles the clicks left by OnButton(). A form with an error still returns true, because a wrong
// entry is the person's to mend and no failure of the page.
bool NewPlayerView::Tick() {
    if (TakeFlag(nextClicked_)) {
        const std::string username = FieldText(kUsername);
        const std::string password = FieldText(kPassword);
        const std::string again = FieldText(kPasswordAgain);
        // The first thing missing or wrong, and the field it is about.
        const char* error = nullptr;
        long field = 0;
        // The order decides which error is told when several apply: empty fields first, from top
        // to bottom, then the comparisons, then the rule set. With "anna" in all three fields the
        // two passwords match, so the check of name against password is the one that stops it.
        if (username.empty()) {
            error = "CONST_NEWPLAYER_NO_USERNAME";
            field = kUsername;
        } else if (password.empty()) {
            error = "CONST_NEWPLAYER_NO_PASSWORD";
            field = kPassword;
        } else if (again.empty()) {
            error = "CONST_NEWPLAYER_NO_VERFIED_PASSWORD";
            field = kPasswordAgain;
        } else if (again != password) {
            error = "CONST_NEWPLAYER_VERFIED_PASSWORD_DOES_NOT_MATCH_PASSWORD";
            field = kPasswordAgain;
        } else if (username == password) {
            error = "CONST_NEWPLAYER_ERROR_SAME_USERNAME_PASSWORD";
            field = kPassword;
        } else if (!validator_.Validate("Username", username, true)) {
            error = "CONST_NEWPLAYER_USERNAME_INVALID_LENGTH";
            field = kUsername;
        } else if (!validator_.Validate("Password", password, true)) {
            error = "CONST_NEWPLAYER_PASSWORD_INVALID_LENGTH";
            field = kPassword;
        }
        if (error) {
            ShowFieldError(kTitle, error, field);
        } else {
            // Next stays disabled while the server is asked, so that a second click cannot start
            // another check. OnUsernameCheckFailed() releases it again.
            SetState(kNext, kDisabled);
            common::Player& player = common::Player::Instance();
            // The check takes no arguments, so the name and password must be in the player first.
            // They stay there for the registration form, which reads them back from the same
            // instance.
            player.SetUsername(username);
            player.SetPassword(password);
            player.CheckUsernamePassword();
        }
    }
    if (TakeFlag(cancelClicked_)) cancel_ = true;
    return true;
}

// The name is free and the rules are met, so the wizard may leave the page.
void NewPlayerView::OnUsernameCheckSuccess(const std::vector<std::string>&) { next_ = true; }

void NewPlayerView::OnUsernameCheckFailed(const std::vector<std::string>& arguments) {
    // The first argument carries the error code. A missing argument or a text without a number
    // gives 0.
    const int code = arguments.empty() ? 0 : std::atoi(arguments[0].c_str());
    std::string message;
    if (code == kUsernameTaken) {
        // The last argument is 0xFFFFFFFF here, in the place where the registration form passes
        // the player's GetCIN().
        message = common::GetDBErrorMessage(kUsernameTaken, FieldText(kUsername).c_str(), nullptr, 0xFFFFFFFFu);
    }
    // Covers both the codes without a text here and a lookup that came back empty, so the box
    // never lacks a message for want of a code.
    if (message.empty()) message = TextOrId("CONST_NEWPLAYER_ERROR_INTERNAL_ERROR");
    Log().Info("OnUsernameCheckFailed: %d: %s", code, message.c_str());
    // The person can try again with another name, so Next, disabled by Tick(), comes back.
    SetState(kNext, kReleased);
    // A name that is taken is mended in its field, which has the keys once
    // the box has gone.
    if (code == kUsernameTaken) {
        ShowFieldErrorText(TextOrId(kTitle), message, kUsername);
    } else {
        // Other failures are not about one field, so the box names none.
        ShowErrorText(TextOrId(kTitle), message);
    }
}

// ---- the confirmation ----

RegistrationCompleteView::RegistrationCompleteView()
    : SetupPage({"xrs/gui_installer_registrationcomplete.xrs", 7000, 7020, 7021, "Init: Couldn't create dialog."}) {}

const zr::log::Log& RegistrationCompleteView::Log() const { return CompleteLogger(); }

// Fills in the account's data on each showing and not at set-up, since the person types them only
// on an earlier page.
bool RegistrationCompleteView::Show(bool show) {
    if (show) {
        const common::Player& player = common::Player::Instance();
        dialog_.SetText(7001, player.GetUsername());
        // The password appears as asterisks, one for each character counted: a length of 6 gives
        // "******".
        dialog_.SetText(7002, std::string(static_cast<size_t>(GetStringUTF8Length(player.GetPassword())), '*'));
    }
    return SetupPage::Show(show);
}

// There is nothing to check on this page, so the click sets the outcome at once, without a flag
// for Tick().
void RegistrationCompleteView::OnButton(long control) {
    if (control == 7020) {
        Log().Info("NEXT");
        next_ = true;
    } else if (control == 7021) {
        cancel_ = true;
        Log().Info("CANCEL");
    }
}

}  // namespace installer
