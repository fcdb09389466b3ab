/*
 * Runs the wizard as a state machine that is polled once per Tick. A page's state method first
 * checks whether the player wants to leave, then waits for next, hides its page, shows the
 * following one and sets the state that belongs to it. Messages from the download cut across this
 * path: their handlers show the error box and put the machine into Idle. Init has to come before
 * the first Tick, and the texts are loaded again once the language is chosen, before the remaining
 * pages are built. The package page and the final page work on the same PackageDownload, which the
 * wizard refers to but does not own.
 */
#include "setupwiz/presentation/installerpresentation.h"

#include <cstdlib>

#include "basekit/app/appframe.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "common/update/campaigncode.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/format/texttags.h"
#include "lobbyrun/tasks/dynamicresourcestrings.h"
#include "platform/percentencode.h"
#include "platform/process.h"
#include "platform/window.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.installerpresentation")

constexpr const char* kErrorClosed = "Installer.ErrorMessageClosed";

// The kit's text; for the error boxes' identifiers the installer's own
// English when the kit's texts could not be loaded.
std::string Text(const char* id) { return TextOrBuiltIn(id); }

std::string LanguageFile(const char* name) { return LanguageHandler::Instance().GetLanguageFilename(name); }

// A value put into the registration address: letters, digits and "-._~"
// stay, every other byte is percent-encoded.
std::string AddressValue(const std::string& value) { return platform::PercentEncode(value, "-._~"); }

// A byte count of the downloader's messages as megabytes with one decimal
// ("12.5 MB"). What is needed is rounded up and what is free down, so that
// neither makes the room look larger than it is.
std::string Megabytes(const std::string& bytes, bool roundUp) {
    const unsigned long long value = std::strtoull(bytes.c_str(), nullptr, 10);
    // Only the remainder is multiplied by ten, so even the largest byte count cannot overflow. For
    // 1048577 bytes the remainder gives 10: rounded down that is 10 tenths, "1.0 MB"; rounded up,
    // (10 + 1048575) / 1048576 adds one tenth, "1.1 MB". Text without a number counts as 0 and
    // gives "0.0 MB".
    const unsigned long long rest = (value % 1048576ull) * 10;
    const unsigned long long tenths = (value / 1048576ull) * 10 + (rest + (roundUp ? 1048575ull : 0)) / 1048576ull;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

// The download is the shared default object, not a new one. Whoever replaces it must pass a valid
// pointer that outlives the wizard, because the constructor turns it into a reference.
InstallerPresentation::Parts::Parts()
    : registration(MakeRegistrationPages()),
      download(&PackageDownload::Default()),
      decodeCampaign(&DecodeCampaign),
      updater(platform::MapProgramName(kUpdater)),
      client(platform::MapProgramName(kClient)) {}

// Members are built in the order the class declares them, so download_ is bound before the two
// pages that take it. The subscriptions are made in the body, when every member a handler touches
// exists.
InstallerPresentation::InstallerPresentation(Parts parts)
    : download_(*parts.download),
      decodeCampaign_(parts.decodeCampaign),
      updater_(std::move(parts.updater)),
      client_(std::move(parts.client)),
      packagePage_(download_),
      registration_(std::move(parts.registration)),
      finishPage_(download_),
      hookup_(std::make_unique<msgcoord::SubscriptionHookup<InstallerPresentation>>(this)) {
    hookup_->Subscribe("UnableToConnect", &InstallerPresentation::OnUnableToConnect);
    hookup_->Subscribe("Downloader.DownloadError", &InstallerPresentation::OnDownloadError);
    hookup_->Subscribe("Downloader.DownloadErrorInsufficientDiskSpace", &InstallerPresentation::OnDiskFull);
    hookup_->Subscribe(kErrorClosed, &InstallerPresentation::OnErrorMessageClosed);
}

InstallerPresentation::~InstallerPresentation() {
    keyCodePage_.Destroy();
    downloadPage_.Destroy();
    packagePage_.Destroy();
    accountPage_.Destroy();
    // Any of the registration pages may be absent, so a null pointer is skipped here as it is in
    // InitViews.
    for (RegistrationPage* page :
         {registration_.newPlayer.get(), registration_.playerInfo.get(), registration_.registrationComplete.get()}) {
        if (page) page->Destroy();
    }
    finishPage_.Destroy();
}

// Runs once in Init and again in InitViews, when the language may have changed; the file names are
// worked out anew each time. The old strings are cleared first, so that no text of the former
// language remains. A missing main text file is only a warning, since the error boxes have
// built-in texts to fall back on.
void InstallerPresentation::LoadStrings() {
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    if (!lobbyrun::DynamicResourceStrings::LoadStringFile(LanguageFile("xrs/string_gui.xrs"))) {
        Logger().Warning("Init: Failed to load (%s)", "xrs/string_gui.xrs");
    }
    lobbyrun::DynamicResourceStrings::LoadStringFile(LanguageFile("xrs/string_customer.xrs"));
    lobbyrun::DynamicResourceStrings::LoadStringFile(LanguageFile("xrs/string_language.xrs"));
    ValidInput::Instance().ResetFilters();
    ValidInput::Instance().LoadConfig(LanguageFile("xrs/config_common_validinput.xrs"));
    // This also brings back the tags in the address, which OpenWebRegistration replaces in the
    // member itself.
    registrationUrl_ = Text("CONST_STR_REGISTRATION_URL");
    registrationTitle_ = Text("CONST_STR_WICKET_INSTALLER_REGISTRATION_UC");
    connectionErrorTitle_ = Text("CONST_MAIN_CONNECTION_ERROR");
    connectionErrorMessage_ = Text("CONST_MAIN_UNABLE_TO_CONNECT");
    downloadErrorTitle_ = Text("CONST_MAIN_DOWNLOAD_ERROR");
    downloadErrorMessage_ = Text("CONST_MAIN_UNABLE_TO_DOWNLOAD");
    diskFullMessage_ = Text("CONST_MAIN_INSUFFICIENT_DISK_SPACE");
    // The title is set only when there is a main window; the wizard runs without one as well.
    if (sglb && sglb->mainWindow) platform::SetWindowText(sglb->mainWindow, Text("CONST_CONFIG_INSTALLER_APPNAME"));
}

bool InstallerPresentation::Init() {
    LoadStrings();
    // The dialog is created from these resources. They are a member declared before it and so are
    // destroyed after it.
    if (!backgroundResources_.Load(kBackgroundFile)) {
        Logger().Error("Init: Failed to load %s", kBackgroundFile);
        return Logger().Error("Init: Failed to initialize background.");
    }
    if (!background_.Create(&backgroundResources_, kBackgroundDialog, nullptr, 0, nullptr)) {
        Logger().Error("Init: Couldn't create dlg. (id = %d)", static_cast<int>(kBackgroundDialog));
        return Logger().Error("Init: Failed to initialize background.");
    }
    if (!downloadPage_.Init()) return Logger().Error("Init: Failed to initialize download view.");
    if (!languagePage_.Init()) return Logger().Error("Init: Failed to initialize Language Selection view.");
    if (!exitDialog_.Init()) return Logger().Error("Init: Failed to initialize exit dialog.");
    // The identifier is the message the constructor subscribed to: closing the box arrives in
    // OnErrorMessageClosed.
    if (!errorBox_.Init(kErrorClosed, "", "")) return Logger().Error("Init: Failed to initialize error dialog.");

    // All states are registered before either branch below sets the first one.
    StateMachine::Init(this);
    AddState(&InstallerPresentation::SelectLanguage);
    AddState(&InstallerPresentation::EnterKeyCode);
    AddState(&InstallerPresentation::SelectGamePackages);
    AddState(&InstallerPresentation::ChooseExistingPlayer);
    AddState(&InstallerPresentation::CreateNewPlayer);
    AddState(&InstallerPresentation::RegisterNewPlayer);
    AddState(&InstallerPresentation::ShowRegistrationComplete);
    AddState(&InstallerPresentation::WaitInstallationFinished);
    AddState(&InstallerPresentation::Idle);

    downloadPage_.Show(true);
    // Without a language page nothing would later trigger InitViews, so the remaining pages are
    // built at once. Otherwise SelectLanguage does it when the player presses next.
    if (common::ConfigMainXrs::Instance().InstallerSkipLanguageSelection()) {
        InitViews();
        ShowKeyCodeOrPackages();
    } else {
        languagePage_.Show(true);
        SetState(&InstallerPresentation::SelectLanguage);
    }
    return true;
}

bool InstallerPresentation::InitViews() {
    LoadStrings();
    // The page was built with the texts known at the start, so it is destroyed and built again in
    // the chosen language.
    downloadPage_.Destroy();
    if (!downloadPage_.Init()) return Logger().Error("Init: Failed to initialize download view.");
    downloadPage_.Show(true);
    if (!keyCodePage_.Init()) return Logger().Error("Init: Failed to initialize Key code view.");
    if (!packagePage_.Init()) return Logger().Error("Init: Failed to initialize Selection view.");
    if (!accountPage_.Init()) return Logger().Error("Init: Failed to initialize Existing Player view.");
    const struct {
        RegistrationPage* page;
        const char* failure;
    } registration[] = {
        {registration_.newPlayer.get(), "Init: Failed to initialize New Player view."},
        {registration_.playerInfo.get(), "Init: Failed to initialize Player Info view."},
        {registration_.registrationComplete.get(), "Init: Failed to initialize Registration Complete view."},
    };
    for (const auto& entry : registration) {
        if (entry.page && !entry.page->Init()) return Logger().Error("%s", entry.failure);
    }
    if (!finishPage_.Init()) return Logger().Error("Init: Failed to initialize Finish view.");
    // The error box and the exit dialog were set up by Init already; this second time gives them
    // the texts of the chosen language.
    if (!errorBox_.Init(kErrorClosed, "", "")) return Logger().Error("Init: Failed to initialize error dialog.");
    if (!exitDialog_.Init()) return Logger().Error("Init: Failed to initialize exit dialog.");
    return true;
}

// While the exit dialog is up the state method is not called, so the page behind it cannot move
// on. A cancelled dialog resumes the same state, unless a download message has set Idle meanwhile.
// Before any state is set the answer is true.
bool InstallerPresentation::Tick() {
    if (!exitDialogShown_) {
        const State state = GetCurrentState();
        return !state || (this->*state)();
    }
    exitDialog_.ProcessButtons();
    if (exitDialog_.TakeExitConfirmed()) {
        exitDialogShown_ = false;
        Logger().Info("Tick: the player leaves the installation");
        // A client whose packages were chosen but not all installed must
        // not be started.
        if (deleteClientOnExit_) xFileDelete(client_.c_str());
        return ShutDown();
    }
    if (exitDialog_.TakeExitCancelled()) {
        // The request to quit has to be withdrawn: otherwise WantsToLeave would see it at the next
        // Tick and open the dialog again.
        xSetUserWantToQuit(false);
        exitDialogShown_ = false;
    }
    return true;
}

// The answer is false so that a state or Tick can return it directly and end the installer in the
// same step.
bool InstallerPresentation::ShutDown() {
    Logger().Info("ShutDown: Shutting down installer");
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Installer.Shutdown"));
    return false;
}

void InstallerPresentation::ShowExitDialog() {
    // The flag follows the dialog's answer. If it could not be shown, the states go on running
    // instead of waiting for buttons nobody can press.
    if (exitDialog_.Show()) exitDialogShown_ = true;
}

// A request to quit the whole program counts as much as the page's own cancel button. On true the
// caller must do nothing more in this Tick, or a next press could change the page under the exit
// dialog.
bool InstallerPresentation::WantsToLeave(SetupView& page) {
    if (!xDoUserWantToQuit() && !page.TakeCancelPressed()) return false;
    ShowExitDialog();
    return true;
}

// As above, but the page may be null; then only the request to quit the program counts.
bool InstallerPresentation::WantsToLeave(RegistrationPage* page) {
    if (!xDoUserWantToQuit() && !(page && page->TakeCancelPressed())) return false;
    ShowExitDialog();
    return true;
}

void InstallerPresentation::ShowKeyCodeOrPackages() {
    std::string keyCode;
    if (common::KeyCode::Instance().GetKeyCode(keyCode)) {
        packagePage_.Show(true);
        SetState(&InstallerPresentation::SelectGamePackages);
    } else {
        keyCodePage_.Show(true);
        SetState(&InstallerPresentation::EnterKeyCode);
    }
}

void InstallerPresentation::ShowFinalPage() {
    finishPage_.Show(true);
    SetState(&InstallerPresentation::WaitInstallationFinished);
}

bool InstallerPresentation::SelectLanguage() {
    if (WantsToLeave(languagePage_)) return true;
    if (!languagePage_.IsNextPressed()) return true;
    // The other pages carry text and are built only now, when the language is settled. They must
    // exist before ShowKeyCodeOrPackages shows one of them.
    InitViews();
    languagePage_.Show(false);
    ShowKeyCodeOrPackages();
    return true;
}

bool InstallerPresentation::EnterKeyCode() {
    if (WantsToLeave(keyCodePage_)) return true;
    if (!keyCodePage_.Tick()) return Logger().Error("RegisterNewPlayer: KeyCodeView::Tick() failed.");
    if (!keyCodePage_.IsNextPressed()) return true;
    keyCodePage_.Show(false);
    packagePage_.Show(true);
    SetState(&InstallerPresentation::SelectGamePackages);
    return true;
}

bool InstallerPresentation::SelectGamePackages() {
    if (WantsToLeave(packagePage_)) return true;
    if (!packagePage_.IsNextPressed()) return true;
    packagePage_.Show(false);
    // From here to the end of the run a confirmed exit deletes the client, on the final page too.
    // Leaving earlier keeps it, and only the exit branch of Tick looks at this flag.
    deleteClientOnExit_ = true;
    if (common::ConfigMainXrs::Instance().InstallerSkipUserRegistration()) {
        // With registration skipped no account is known, so the final page is told that it will be
        // asked for later.
        finishPage_.SetAccountAskedAtFirstStart(true);
        ShowFinalPage();
    } else {
        accountPage_.Show(true);
        SetState(&InstallerPresentation::ChooseExistingPlayer);
    }
    return true;
}

bool InstallerPresentation::ChooseExistingPlayer() {
    if (WantsToLeave(accountPage_)) return true;
    if (!accountPage_.IsNextPressed()) return true;
    switch (accountPage_.GetChoice()) {
    case 1:  // a new account
        if (common::ConfigMainXrs::Instance().IntegrationCustomer()) {
            // The account is made on a web page, so the wizard's own registration pages are passed
            // over and the final page follows at once.
            OpenWebRegistration();
            accountPage_.Show(false);
            finishPage_.SetAccountAskedAtFirstStart(true);
            ShowFinalPage();
        } else {
            accountPage_.Show(false);
            if (registration_.newPlayer) registration_.newPlayer->Show(true);
            SetState(&InstallerPresentation::CreateNewPlayer);
        }
        break;
    case 2:  // an existing account, which the casino asks for at its first start
        accountPage_.Show(false);
        finishPage_.SetAccountAskedAtFirstStart(true);
        ShowFinalPage();
        break;
    // Next without a valid choice changes nothing: the page stays open and is asked again at the
    // next Tick.
    default: break;
    }
    return true;
}

// The common step of the three registration states. It answers true both while the page waits and
// after it moved on; false means that the page's Tick failed, and it goes up through Tick and ends
// the installer.
bool InstallerPresentation::RegistrationStep(RegistrationPage* page, const char* failure, RegistrationPage* next,
                                             State nextState) {
    if (WantsToLeave(page)) return true;
    // Without a page there is nothing to press next on, so the state stays as it is and only a
    // request to quit gets out of it.
    if (!page) return true;
    if (!page->Tick()) return Logger().Error("%s", failure);
    if (!page->IsNextPressed()) return true;
    page->Show(false);
    // Null for the last registration page: the final page is not a RegistrationPage, so its caller
    // shows it.
    if (next) next->Show(true);
    SetState(nextState);
    return true;
}

bool InstallerPresentation::CreateNewPlayer() {
    return RegistrationStep(registration_.newPlayer.get(), "RegisterNewPlayer: NewPlayerView::Tick() failed.",
                            registration_.playerInfo.get(), &InstallerPresentation::RegisterNewPlayer);
}

bool InstallerPresentation::RegisterNewPlayer() {
    return RegistrationStep(registration_.playerInfo.get(), "RegisterNewPlayer: PlayerInfoView::Tick() failed.",
                            registration_.registrationComplete.get(), &InstallerPresentation::ShowRegistrationComplete);
}

bool InstallerPresentation::ShowRegistrationComplete() {
    if (!RegistrationStep(registration_.registrationComplete.get(),
                          "ShowRegistrationComplete: RegistrationCompleteView::Tick() failed.", nullptr,
                          &InstallerPresentation::WaitInstallationFinished)) {
        return false;
    }
    // A true from the step does not tell whether next was pressed; the state does. The final page
    // is shown only in the Tick that moved on, because afterwards this method is no longer called.
    if (GetCurrentState() == &InstallerPresentation::WaitInstallationFinished) finishPage_.Show(true);
    return true;
}

bool InstallerPresentation::WaitInstallationFinished() {
    if (WantsToLeave(finishPage_)) return true;
    if (!finishPage_.Tick()) return Logger().Error("WaitInstallationFinished: FinishView::Tick() failed.");
    if (!finishPage_.IsNextPressed()) return true;
    // The updater applies what was downloaded and starts the client; its
    // sign stands over this window.
    if (xFileExists(updater_.c_str())) {
        // This has to come before the start, as it concerns programs started afterwards.
        xPassWindowPlaceToStartedPrograms();
        unsigned long process = 0;
        xExecuteFile(updater_.c_str(), kUpdaterArguments, process);
    }
    return ShutDown();
}

void InstallerPresentation::OpenWebRegistration() {
    std::string keyCode;
    if (common::KeyCode::Instance().GetKeyCode(keyCode)) {
        // The sizes are those the decoder's contract demands, and the zeros keep the buffers
        // terminated strings from the start.
        char name[21] = {};
        char code[31] = {};
        char visitor[11] = {};
        if (decodeCampaign_(keyCode.c_str(), nullptr, name, code, visitor)) {
            // The values are encoded so that they cannot break the address: a campaign named "A&B"
            // goes in as "A%26B".
            common::ReplaceStringTag(registrationUrl_, "{CAMPAIGNNAME}", AddressValue(name));
            common::ReplaceStringTag(registrationUrl_, "{CAMPAIGNCODE}", AddressValue(code));
            common::ReplaceStringTag(registrationUrl_, "{CAMPAIGNID}", AddressValue(visitor));
        }
        // This tag takes the key code as it was stored, so it is filled even when the code could
        // not be decoded.
        common::ReplaceStringTag(registrationUrl_, "{CAMPCODE}", AddressValue(keyCode));
    }
    OpenRegistrationPage(common::ConfigMainXrs::Instance().UseWicketForInstaller(), registrationUrl_,
                         registrationTitle_);
}

void InstallerPresentation::OpenRegistrationPage(bool useWicket, const std::string& url, const std::string& title) {
    // Without an address no message is sent; the caller goes on to the final page all the same.
    if (url.empty()) return;
    msgcoord::Message message(useWicket ? "WICKET" : "URL");
    // The address comes first and the title second, for both kinds of message.
    message.AddArgument(url);
    message.AddArgument(title);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

void InstallerPresentation::OnUnableToConnect(const msgcoord::Message::ArgumentList&) {
    errorBox_.Show(connectionErrorTitle_, connectionErrorMessage_, 4, common::MessageDialog::DIALOG_TYPE_OK, true,
                   false);
    // Idle keeps the wizard from moving on behind the box. It does not check for leaving either,
    // so closing the box is the way out.
    SetState(&InstallerPresentation::Idle);
}

void InstallerPresentation::OnDownloadError(const msgcoord::Message::ArgumentList&) {
    errorBox_.Show(downloadErrorTitle_, downloadErrorMessage_, 4, common::MessageDialog::DIALOG_TYPE_OK, true, false);
    SetState(&InstallerPresentation::Idle);
}

// The download did not fit on the disk: the box says how much it needs, and
// the wizard never reaches its final page without the packages.
void InstallerPresentation::OnDiskFull(const msgcoord::Message::ArgumentList& arguments) {
    // A copy is filled in, so the stored text keeps its tags for another message of this kind.
    std::string text = diskFullMessage_;
    // The first argument is the free room, the second the required one; a missing argument is
    // shown as "0.0 MB".
    common::ReplaceStringTag(text, "{FREE}", Megabytes(arguments.size() > 0 ? arguments[0] : std::string(), false));
    common::ReplaceStringTag(text, "{REQUIRED}", Megabytes(arguments.size() > 1 ? arguments[1] : std::string(), true));
    errorBox_.Show(downloadErrorTitle_, text, 4, common::MessageDialog::DIALOG_TYPE_OK, true, false);
    SetState(&InstallerPresentation::Idle);
}

// The false from ShutDown goes nowhere here and Idle keeps answering true, so on this path the
// "Installer.Shutdown" message alone asks for the end.
void InstallerPresentation::OnErrorMessageClosed(const msgcoord::Message::ArgumentList&) { ShutDown(); }

}  // namespace installer
