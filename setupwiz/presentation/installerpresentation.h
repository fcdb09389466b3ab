#pragma once
// installer::InstallerPresentation: the wizard. It owns the background
// window, every page, the error box and the exit dialog, loads the
// installer's texts in the current language and walks the player through
// the pages: language, campaign key code, game packages, whether the player
// has an account, the registration pages and the final page, which starts
// the updater. Every page can lead to the exit dialog; a connection or
// download error, or a download that does not fit on the disk, shows the
// error box, whose closing ends the installer.
//
// Tick answers false when the installer is to end (finished, left, or a
// page failed); Main then destroys the wizard and stops the business.
// Main thread only.
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "lobbykit/tasks/statemachine.h"
#include "setupwiz/presentation/packagedownload.h"
#include "setupwiz/presentation/registrationpages.h"
#include "setupwiz/presentation/views.h"

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace installer {

class InstallerPresentation : public zr2::common::StateMachine<InstallerPresentation> {
public:
    // Decodes a campaign key code into its name (21 bytes), code (31) and
    // visitor id (11); nonzero on success.
    typedef int (*CampaignDecoder)(const char* code, const char* keyFile, char* name, char* campaignCode,
                                   char* visitorId);

    // What the wizard works with; the defaults are the installer's own.
    struct Parts {
        Parts();
        RegistrationPages registration;
        PackageDownload* download;
        CampaignDecoder decodeCampaign;
        // The updater started at the end and the client deleted when the
        // player leaves half-way: the programs "patchrun.exe" and
        // "casino.exe" of the program folder.
        std::string updater;
        std::string client;
    };

    static constexpr long kBackgroundDialog = 1000;
    static constexpr const char* kBackgroundFile = "xrs/gui_installer_background.xrs";
    static constexpr const char* kUpdater = "patchrun.exe";
    static constexpr const char* kUpdaterArguments = "updateconf=restart=1,restart_app=casino.exe";
    static constexpr const char* kClient = "casino.exe";

    explicit InstallerPresentation(Parts parts = Parts());
    InstallerPresentation(const InstallerPresentation&) = delete;
    InstallerPresentation& operator=(const InstallerPresentation&) = delete;
    // Destroys every page's dialog.
    ~InstallerPresentation() override;

    // The texts, the background, the download, language and exit pages and
    // the error box; then the first page. False, logged, on a failure.
    bool Init();
    // One frame; false when the installer is to end.
    bool Tick();
    // Asks the business to stop ("Installer.Shutdown"); false.
    bool ShutDown();

private:
    friend class InstallerPresentationTestPeer;

    void LoadStrings();
    // The pages that carry text, after the language is known.
    bool InitViews();
    // The states, registered in this order.
    bool SelectLanguage();
    bool EnterKeyCode();
    bool SelectGamePackages();
    bool ChooseExistingPlayer();
    bool CreateNewPlayer();
    bool RegisterNewPlayer();
    bool ShowRegistrationComplete();
    bool WaitInstallationFinished();
    bool Idle() { return true; }

    // At the start of every state but Idle: true when the player asked to
    // leave (the exit dialog is shown then).
    bool WantsToLeave(SetupView& page);
    bool WantsToLeave(RegistrationPage* page);
    void ShowExitDialog();
    // The key-code page, or the game-package page when a key code is stored.
    void ShowKeyCodeOrPackages();
    // A registration page's step: its Tick, then on next the following page.
    bool RegistrationStep(RegistrationPage* page, const char* failure, RegistrationPage* next, State nextState);
    void ShowFinalPage();
    void OpenWebRegistration();
    void OpenRegistrationPage(bool useWicket, const std::string& url, const std::string& title);

    void OnUnableToConnect(const msgcoord::Message::ArgumentList& arguments);
    void OnDownloadError(const msgcoord::Message::ArgumentList& arguments);
    // "Downloader.DownloadErrorInsufficientDiskSpace": free and required
    // bytes.
    void OnDiskFull(const msgcoord::Message::ArgumentList& arguments);
    void OnErrorMessageClosed(const msgcoord::Message::ArgumentList& arguments);

    PackageDownload& download_;
    CampaignDecoder decodeCampaign_;
    std::string updater_;
    std::string client_;
    CResData backgroundResources_;
    CDialog background_;
    LanguageSelectionView languagePage_;
    DownloadView downloadPage_;
    KeyCodeView keyCodePage_;
    GamePackageView packagePage_;
    ExistingPlayerView accountPage_;
    RegistrationPages registration_;
    FinishView finishPage_;
    common::MessageDialog errorBox_;
    ExitInstallerView exitDialog_;
    bool exitDialogShown_ = false;
    std::string registrationUrl_;
    std::string registrationTitle_;
    std::unique_ptr<msgcoord::SubscriptionHookup<InstallerPresentation>> hookup_;
    std::string connectionErrorTitle_;
    std::string connectionErrorMessage_;
    std::string downloadErrorTitle_;
    std::string downloadErrorMessage_;
    std::string diskFullMessage_;
    bool deleteClientOnExit_ = false;
};

}  // namespace installer
