#pragma once
// The installer's registration pages, shown when the player has no account
// yet: the new player's user name and password (checked by the rules of
// "xrs/config_playerinfovalidator.xrs", then by the server), the
// registration form that creates the real-money account, and the page that
// confirms it. The server requests are the player session's
// (common::Player); its answers arrive as messages. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/threads/tick.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "lobbykit/validation/rulesetvalidator.h"
#include "setupwiz/presentation/views.h"

class BitmapClip;

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace installer {

// The file of the rules that user names, passwords, e-mail addresses and
// promotional codes must pass.
constexpr char kPlayerInfoRules[] = "xrs/config_playerinfovalidator.xrs";
// The server's code for a user name that another account has.
constexpr int kUsernameTaken = 24101;

// User name (5001), password (5002) and the password again (5003); next
// asks the server whether the name is free.
class NewPlayerView : public SetupPage {
public:
    NewPlayerView();
    ~NewPlayerView() override;

    bool Init() override;
    bool Show(bool show);
    bool Tick() override;

    void OnUsernameCheckSuccess(const std::vector<std::string>& arguments);
    // The first argument: the server's error code.
    void OnUsernameCheckFailed(const std::vector<std::string>& arguments);

protected:
    const zr::log::Log& Log() const override;
    bool Setup() override;
    void OnButton(long control) override;

private:
    bool nextClicked_ = false;
    bool cancelClicked_ = false;
    common::RulesetValidator validator_;
    std::unique_ptr<msgcoord::SubscriptionHookup<NewPlayerView>> hookup_;
};

// The registration form: personal data, country, birth date, gender and
// avatar, promotional code and the acceptance of the terms; next creates
// the account.
class PlayerInfoView : public SetupPage {
public:
    // How long the log-in that looks for an unanswered registration's
    // account waits for the casino's answer once it went out.
    static constexpr uint32_t kLogInAnswerMs = 30000;

    PlayerInfoView();
    ~PlayerInfoView() override;

    bool Init() override;
    // Destroys the dialog and gives back the avatar pictures.
    void Destroy() override;
    // The first showing fills the country list.
    bool Show(bool show);
    // False only when the birth-date controls are partly there.
    bool Tick() override;

    // Cuts the configured avatar picture into its two rows of cells.
    bool LoadAvatars();
    // Shows the current avatar in 6030.
    void SetAvatarImage();
    // Whether the form must ask for a promotional code.
    bool PromoCodeNeeded();
    // Hands the campaign to the player; false while the question whether to
    // go on without the typed (invalid) code is up.
    bool ApplyPromoCode();

    void OnCreateSuccess(const std::vector<std::string>& arguments);
    // The first argument: the server's error code. A name taken after a
    // registration of it that got no answer is logged in with the typed
    // password: accepted, the casino had made the account (the person is
    // told so, and the page goes on as after its creation); refused, the
    // name is taken.
    void OnCreateFailed(const std::vector<std::string>& arguments);
    // The casino did not answer the registration: the person is told that
    // the account may have been made and can send the form again.
    void OnCreateNoAnswer(const std::vector<std::string>& arguments);
    void OnPromoCodeDialogClosed(const std::vector<std::string>& arguments);
    void OnLicenseUrl(const std::vector<std::string>& arguments);
    void ShowLicenseUrlError(const std::vector<std::string>& arguments = {});
    // "URLDispatcher.BrowserFailed": the terms' address could not be shown.
    void OnBrowserFailed(const std::vector<std::string>& arguments);

    int GetAvatarIndex() const { return avatarIndex_; }
    size_t GetAvatarCount() const { return avatars_.size(); }

protected:
    const zr::log::Log& Log() const override;
    bool Setup() override;
    void OnEvent(long event, long control) override;

private:
    // Reads and checks the form, then sends it; false when the installer
    // must end.
    bool SendForm();
    void StepAvatar(int step);
    void ChooseGenderAvatars(long control);
    void FillCountries();
    void ReleaseAvatars();
    // The next code field takes the focus once this one is full.
    void OnCodeTyped(long control);
    // The player's log-in as the installer remembers a registered one.
    void RememberAccount();
    // The box of a refused registration (the server's error code).
    void ShowCreateRefused(int code);
    void ShowNoAnswer();

    // ---- the log-in that tells whether an unanswered registration was made ----
    void CheckAccountByLogIn();
    void OnConnected(const std::vector<std::string>& arguments);
    void OnLoggedIn(const std::vector<std::string>& arguments);
    void OnLogInRefused(const std::vector<std::string>& arguments);
    // The link to the casino went, or could not be made again, while the
    // log-in waited.
    void OnLinkLost(const std::vector<std::string>& arguments);
    void OnUnableToConnect(const std::vector<std::string>& arguments);
    void OnAccountFoundClosed(const std::vector<std::string>& arguments);
    // The log-in ends without the casino's word: the person is told, as of
    // the registration itself.
    void EndLogInUnanswered(const char* why);

    common::MessageDialog promoBox_;
    common::MessageDialog licenseBox_;
    // Tells that the casino had made the account after all.
    common::MessageDialog accountFoundBox_;
    // The user name of a registration that the casino did not answer.
    std::string unanswered_;
    enum class LogInCheck { kNone, kConnecting, kWaiting };
    LogInCheck logInCheck_ = LogInCheck::kNone;
    ::Tick logInSince_{true};
    bool nextClicked_ = false;
    bool cancelClicked_ = false;
    bool countriesFilled_ = false;
    bool acceptWithoutPromoCode_ = false;
    common::RulesetValidator validator_;
    std::vector<BitmapClip*> avatars_;  // given back by ReleaseAvatars
    int avatarIndex_ = 0;
    std::unique_ptr<msgcoord::SubscriptionHookup<PlayerInfoView>> hookup_;
};

// Confirms the new account: the user name (7001) and the password as stars
// (7002).
class RegistrationCompleteView : public SetupPage {
public:
    RegistrationCompleteView();
    bool Show(bool show);
    bool Tick() override { return true; }

protected:
    const zr::log::Log& Log() const override;
    void OnButton(long control) override;
};

}  // namespace installer
