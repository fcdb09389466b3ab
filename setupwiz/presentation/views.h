#pragma once
// The installer's pages that carry no player data (language, download
// progress, campaign key code, game packages, the account question, the
// final page) and the exit dialog. Each page builds its dialog from its own
// resource file; everything runs on the main thread.
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/tasks/statemachine.h"
#include "setupwiz/presentation/gamepackages.h"
#include "setupwiz/presentation/packagedownload.h"
#include "setupwiz/presentation/setupview.h"

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace installer {

// What every page shares: its resource file, its dialog and its buttons.
class SetupPage : public SetupView {
public:
    struct Layout {
        const char* fileName;
        long dialogId;
        long nextId;    // 0: none
        long cancelId;  // 0: none
        const char* createError;
    };

    // Loads the resource file, builds the dialog (hidden) and runs Setup.
    bool Init() override;
    void Destroy() override;
    bool Show(bool show);
    CDialog& Dialog() { return dialog_; }
    // The error box has gone: the field it was about takes the focus, else
    // a shown page whose focus the box took takes it again, so that the keys
    // reach the page.
    void OnErrorDialogDone(const std::vector<std::string>& arguments) override;

protected:
    explicit SetupPage(const Layout& layout) : layout_(layout) {}
    virtual const zr::log::Log& Log() const = 0;
    // The page's own steps after the dialog is built.
    virtual bool Setup() { return true; }
    // An event of the page's dialog; a released button (2) goes on to
    // OnButton.
    virtual void OnEvent(long event, long control);
    // A released button of the page's dialog.
    virtual void OnButton(long control);
    // False when the dialog has no such control.
    bool SetState(long control, long state);
    // The control's text without blanks, tabs and line ends around it;
    // empty when the dialog has no such control.
    std::string FieldText(long control);
    // Gives the control the focus with the caret behind its text when it is
    // an edit field.
    void FocusAtEnd(long control);
    // A shown page without a focus takes it: on its first choice (the first
    // control that takes the keys other than its next and cancel buttons: a
    // list, a group, a field), else on its next button.
    void TakeFocus();
    // Shows the error box about the control; once the box has gone, the
    // control has the focus (the caret behind the text of a field), so that
    // the person can mend it at once.
    void ShowFieldError(const std::string& titleId, const std::string& messageId, long control);
    // The same with the box's texts themselves.
    void ShowFieldErrorText(const std::string& title, const std::string& message, long control);

    CResData resources_;
    CDialog dialog_;

private:
    static void Callback(long message, long windowId, long control, long value, void* user);

    Layout layout_;
    // The control the shown error box is about; 0: none.
    long errorField_ = 0;
};

class LanguageSelectionView : public SetupPage {
public:
    LanguageSelectionView();
    // Stores the chosen language when it differs from the current one.
    void ApplyLanguage();

protected:
    const zr::log::Log& Log() const override;
    bool Setup() override;
    void OnButton(long control) override;
};

class DownloadView : public SetupPage {
public:
    // The strip's title: the kit's text of "CONST_DOWNLOAD_RUNNING" while a
    // download runs, of "CONST_DOWNLOAD_DONE" once it has finished.
    static constexpr long kTitle = 2091;

    DownloadView();
    ~DownloadView() override;

protected:
    const zr::log::Log& Log() const override;
    void OnButton(long) override {}

private:
    void OnProgress(const std::vector<std::string>& arguments);
    void OnValidatingEnded(const std::vector<std::string>& arguments);
    void OnDownloadStarted(const std::vector<std::string>& arguments);
    void OnDownloadFinished(const std::vector<std::string>& arguments);
    void SetBar(double value);
    void SetTitle(const char* id);

    std::unique_ptr<msgcoord::SubscriptionHookup<DownloadView>> hookup_;
};

class KeyCodeView : public SetupPage {
public:
    KeyCodeView();
    bool Init() override;
    bool Show(bool show);
    // Runs the current step; true when there is none.
    bool Tick() override;

protected:
    const zr::log::Log& Log() const override;
    void OnButton(long control) override;

private:
    bool CheckKeyCode();
    bool Idle() { return true; }
    bool WaitForErrorDialog();

    zr2::common::StateMachine<KeyCodeView> states_;
    bool nextClicked_ = false;
    bool cancelClicked_ = false;
};

class GamePackageView : public SetupPage {
public:
    static constexpr int kMaxPackages = 8;

    // download: where the chosen package goes (default: the downloader).
    explicit GamePackageView(PackageDownload& download = PackageDownload::Default());

protected:
    const zr::log::Log& Log() const override;
    bool Setup() override;
    void OnButton(long control) override;

private:
    bool SetupPackages();
    void InitiatePackageDownload();

    GamePackages packages_;
    PackageDownload& download_;
};

class ExistingPlayerView : public SetupPage {
public:
    ExistingPlayerView();
    // 2 for a player with an account (4002), 1 for a new player (4003), else 0.
    int GetChoice();

protected:
    const zr::log::Log& Log() const override;
    void OnButton(long control) override;
};

class FinishView : public SetupPage {
public:
    explicit FinishView(PackageDownload& download = PackageDownload::Default());
    // Runs the current step; true when there is none.
    bool Tick() override;
    // The installer remembers no account (the player has one, registers on
    // the web or registers later): the casino asks for it at its first
    // start, and the page says so once the games are installed
    // ("CONST_FINISH_DONE_EXISTING_ACCOUNT" in place of "CONST_FINISH_DONE",
    // which a kit without that text says).
    void SetAccountAskedAtFirstStart(bool asked) { accountAskedAtFirstStart_ = asked; }

protected:
    const zr::log::Log& Log() const override;
    bool Setup() override;
    void OnButton(long control) override;

private:
    bool WaitingForDownload();
    bool Idle() { return true; }

    zr2::common::StateMachine<FinishView> states_;
    PackageDownload& download_;
    bool accountAskedAtFirstStart_ = false;
};

// The dialog that asks whether the player really wants to leave; built anew
// at every showing.
class ExitInstallerView {
public:
    ExitInstallerView() = default;
    ExitInstallerView(const ExitInstallerView&) = delete;
    ExitInstallerView& operator=(const ExitInstallerView&) = delete;
    virtual ~ExitInstallerView();

    bool Init();
    bool Show();
    bool ProcessButtons();
    bool TakeExitConfirmed();
    bool TakeExitCancelled();
    bool IsShowing() const { return dialog_.IsShowing(); }

private:
    static void Callback(long message, long windowId, long control, long value, void* user);

    CDialog dialog_;
    CResData resources_;
    bool leavePressed_ = false;
    bool stayPressed_ = false;
    bool exitConfirmed_ = false;
    bool exitCancelled_ = false;
};

}  // namespace installer
