// The key-code and game-package pages and the exit dialog.
#include <initializer_list>

#include "basekit/gui/controls/boxcontrol.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/radiobutton.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/sound/soundplayer.h"
#include "setupwiz/presentation/views.h"

namespace installer {

namespace {

// The key-code and package pages log under separate module names; each returns its own logger from
// Log().
ZR_MODULE_LOG(KeyCodeLogger, "installer.keycodeview")
ZR_MODULE_LOG(GamePackageLogger, "installer.gamepackageview")

constexpr long kKeyCodeEdit = 9001;
// The page's text above the field.
constexpr long kKeyCodeInfo = 9002;
constexpr long kKeyCodeNext = 9020;
// The radio buttons have consecutive numbers: package i belongs to control 3003 + i, so the third
// package (i = 2) is 3005.
constexpr long kFirstPackage = 3003;

std::string Text(const char* id) { return ResourceStrings::StringListManager::GetSharedInstance().GetString(id, ""); }

// The kit's text of the first identifier that has one; else the
// installer's own of the first.
std::string FirstText(std::initializer_list<const char*> ids) {
    // Order is preference, and an empty text counts as none. With a missing-code title and an
    // error title given, a kit that has only the second gets the second; one that has neither gets
    // the built-in text of the first. The list must hold at least one identifier, since its first
    // element is read at the end.
    for (const char* id : ids) {
        std::string text = Text(id);
        if (!text.empty()) return text;
    }
    return TextOrBuiltIn(*ids.begin());
}

// A radio button's caption: its caption part's text, else its own.
std::string CaptionOf(CControlBase& control) {
    // The cast gives null for a control that is no box, and its own text is used then. The result
    // must equal a package's name, because InitiatePackageDownload looks the modules up by it.
    auto* box = dynamic_cast<CBoxControl*>(&control);
    CControlBase* caption = box ? box->GetCaption() : nullptr;
    return caption ? caption->GetText() : control.GetText();
}

void PlaySound(const char* name) { common::SoundPlayer::Instance().Play(name, true, false, false); }

}  // namespace

// ---- key code ----

KeyCodeView::KeyCodeView()
    : SetupPage({"xrs/gui_installer_keycode.xrs", 9000, kKeyCodeNext, 9021, "Init: Couldn't create dlg."}) {}

const zr::log::Log& KeyCodeView::Log() const { return KeyCodeLogger(); }

bool KeyCodeView::Init() {
    // Has to come first: the controls used below belong to the dialog that the base page sets up.
    if (!SetupPage::Init()) return false;
    // The states must be registered before the Show(false) at the end, which makes Idle current.
    states_.Init(this);
    states_.AddState(&KeyCodeView::CheckKeyCode);
    states_.AddState(&KeyCodeView::Idle);
    states_.AddState(&KeyCodeView::WaitForErrorDialog);
    // Where the casino needs a key code, the page asks for one rather than
    // for a code the player may have.
    const std::string mandatory = Text("CONST_KEYCODE_MANDATORY_INFO");
    CControlBase* info = dialog_.GetCtrl(kKeyCodeInfo);
    // Without the control, the text or the casino's demand for a code, the field's information
    // text stays as the dialog has it.
    if (info && !mandatory.empty() && common::ConfigMainXrs::Instance().IsKeyCodeMandatory()) info->SetText(mandatory);
    return Show(false);
}

// Only a shown page evaluates its buttons: hiding it switches to Idle, showing it to CheckKeyCode.
bool KeyCodeView::Show(bool show) {
    SetupPage::Show(show);
    if (!show) {
        states_.SetState(&KeyCodeView::Idle);
        return true;
    }
    states_.SetState(&KeyCodeView::CheckKeyCode);
    dialog_.SetFocus(dialog_.GetCtrl(kKeyCodeEdit));
    return true;
}

// Only notes the click; CheckKeyCode acts on it in a later Tick.
void KeyCodeView::OnButton(long control) {
    if (control == kKeyCodeNext) nextClicked_ = true;
    if (control == 9021) cancelClicked_ = true;
}

bool KeyCodeView::Tick() {
    const auto state = states_.GetCurrentState();
    return !state || (this->*state)();
}

// Next is looked at before Cancel. Without a click the state stays current and answers true; false
// comes only when the edit control is missing.
bool KeyCodeView::CheckKeyCode() {
    if (!nextClicked_) {
        if (cancelClicked_) {
            cancelClicked_ = false;
            next_ = false;
            cancel_ = true;
        }
        return true;
    }
    // Disabled while the code is examined, and released further down only when the code is
    // refused.
    SetState(kKeyCodeNext, kDisabled);
    nextClicked_ = false;
    CControlBase* edit = dialog_.GetCtrl(kKeyCodeEdit);
    if (!edit) {
        return Log().Error("Showing: Key-code control is missing in key-code dialog. Control id(%d).",
                           static_cast<int>(kKeyCodeEdit));
    }
    if (common::KeyCode::Instance().SetKeyCode(edit->GetText())) {
        PlaySound("GUI_CONFIRM");
        next_ = true;
        cancel_ = false;
        // Idle keeps the accepted code from being examined again until the page is next shown.
        return states_.SetState(&KeyCodeView::Idle);
    }
    // A key code that must be given and was left empty is missing, not
    // wrong: the kit says so where it has the texts.
    const bool missing =
        TrimBlanks(edit->GetText()).empty() && common::ConfigMainXrs::Instance().IsKeyCodeMandatory();
    // Example: three blanks where a code is mandatory count as missing, so the "missing" texts are
    // tried before the general error texts. A refused "abc" goes directly to the error texts.
    const std::string title = missing ? FirstText({"CONST_KEYCODE_MISSING_TITLE_UC", "CONST_KEYCODE_ERROR_TITLE_UC"})
                                      : FirstText({"CONST_KEYCODE_ERROR_TITLE_UC"});
    const std::string message = missing ? FirstText({"CONST_KEYCODE_MISSING_MESSAGE", "CONST_KEYCODE_ERROR_MESSAGE"})
                                        : FirstText({"CONST_KEYCODE_ERROR_MESSAGE"});
    errorBox_.Show(title, message, 0, common::MessageDialog::DIALOG_TYPE_OK, true, false);
    SetState(kKeyCodeNext, kReleased);
    // The box is not waited for here; the next state polls it on each Tick, so the main loop keeps
    // running.
    return states_.SetState(&KeyCodeView::WaitForErrorDialog);
}

bool KeyCodeView::WaitForErrorDialog() {
    if (errorBox_.IsShowing()) return true;
    // Setting the caret needs a real Edit, while CheckKeyCode makes do with any control that has a
    // text.
    auto* edit = dynamic_cast<Edit*>(dialog_.GetCtrl(kKeyCodeEdit));
    if (!edit) {
        return Log().Error("WaitForErrorDialog: Key-code control is no edit field. Control id(%d).",
                           static_cast<int>(kKeyCodeEdit));
    }
    dialog_.SetFocus(edit);
    // Puts the caret behind the last character, at 4 for a text of length 4, so that the player
    // can go on typing or correct the end.
    edit->SetCaretPos(static_cast<int>(edit->GetTextLength()));
    states_.SetState(&KeyCodeView::CheckKeyCode);
    return true;
}

// ---- game packages ----

GamePackageView::GamePackageView(PackageDownload& download)
    : SetupPage({"xrs/gui_installer_gamepackage.xrs", 3000, 3020, 3021, "Init: Couldn't create dialog."}),
      download_(download) {}

const zr::log::Log& GamePackageView::Log() const { return GamePackageLogger(); }

bool GamePackageView::Setup() {
    packages_.Init(GamePackages::kFileName);  // a missing file leaves no packages
    if (!SetupPackages()) return Log().Error("Init: Failed to set up packages");
    return true;
}

bool GamePackageView::SetupPackages() {
    const auto& packages = packages_.GetPackages();
    // Too many packages fail the whole setup instead of being cut off, since there is one button
    // for each of kMaxPackages and no more.
    if (packages.size() > kMaxPackages) {
        return Log().Error("SetupPackages: Found more than the %d maximum allowed packages", kMaxPackages);
    }
    for (long i = 0; i < kMaxPackages; ++i) {
        const long id = kFirstPackage + i;
        CControlBase* control = dialog_.GetCtrl(id);
        auto* radio = dynamic_cast<CRadiobutton*>(control);
        // With two packages, 3003 and 3004 get their names and the remaining buttons are hidden. A
        // used place must be a radio button; an unused one may be any control but must exist, so
        // the dialog needs all kMaxPackages of them.
        if (static_cast<size_t>(i) < packages.size()) {
            if (!radio) return Log().Error("SetupPackages: Failed to get radiobutton (id: %ld)", id);
            radio->SetText(packages[static_cast<size_t>(i)].GetName());
            // Comes after SetText so that the area is updated with the new caption in place.
            radio->UpdateMouseArea();
        } else if (!control) {
            return Log().Error("SetupPackages: Failed to get radiobutton (id: %ld)", id);
        } else {
            control->SetState(kHidden);
        }
    }
    return true;
}

void GamePackageView::OnButton(long control) {
    if (control == 3020) {
        // With validation off the page moves on without a download. next_ is set either way, even
        // when InitiatePackageDownload returned early with an error in the log.
        if (IsValidationOn()) InitiatePackageDownload();
        next_ = true;
    } else if (control == 3021) {
        cancel_ = true;
    }
}

void GamePackageView::InitiatePackageDownload() {
    SetState(3020, kDisabled);
    CControlBase* group = dialog_.GetCtrl(3001);
    if (!group) {
        Log().Error("InitiatePackageDownload: Error initiating download");
        return;
    }
    // The group answers with the control number of the selected button, not an index: 3004 for the
    // second package, -1 for none.
    const long selected = group->GetSelected();
    if (selected == -1) {
        Log().Error("InitiatePackageDownload: No radio button selected");
        return;
    }
    CControlBase* radio = dialog_.GetCtrl(selected);
    if (!radio) {
        Log().Error("InitiatePackageDownload: No radio button with id = \"%ld\"", selected);
        return;
    }
    // The modules are found by the caption, which SetupPackages set to the package's name;
    // changing one without the other breaks the lookup.
    const std::vector<std::string> modules = packages_.GetModules(CaptionOf(*radio), true);
    for (const std::string& module : modules) Log().Debug("Package '%s' was added to download task", module.c_str());
    download_.InstallAndUpdateModules(modules);
}

// ---- the exit dialog ----

ExitInstallerView::~ExitInstallerView() { dialog_.Destroy(); }

// Must have succeeded before Show, which creates the dialog from these resources.
bool ExitInstallerView::Init() { return resources_.Load("xrs/gui_installer_exit.xrs") != 0; }

bool ExitInstallerView::Show() {
    leavePressed_ = false;
    // A dialog left from an earlier Show is removed before a new one is created in the same
    // member.
    dialog_.Destroy();
    // The view's address goes along as user data and comes back in Callback, so the dialog must
    // not outlive the view; the destructor destroys it.
    if (!dialog_.Create(&resources_, 13000, &ExitInstallerView::Callback, 0, this)) return false;
    // Holding the focus, the question takes Return and Escape.
    dialog_.SetFocus(dialog_.GetCtrl(13002));
    PlaySound("GUI_ALERT");
    return true;
}

// Turns a noted click into the flag that the Take methods hand out. The dialog is destroyed here
// and not in Callback, which the dialog itself calls.
bool ExitInstallerView::ProcessButtons() {
    if (leavePressed_) {
        leavePressed_ = false;
        exitConfirmed_ = true;
        dialog_.Destroy();
    } else if (stayPressed_) {
        stayPressed_ = false;
        exitCancelled_ = true;
        dialog_.Destroy();
    }
    return true;
}

bool ExitInstallerView::TakeExitConfirmed() { return TakeFlag(exitConfirmed_); }

bool ExitInstallerView::TakeExitCancelled() { return TakeFlag(exitCancelled_); }

// Gets the view back from the user pointer given to Create. It ignores other messages, other
// windows and a null view, and leaves the work to ProcessButtons.
void ExitInstallerView::Callback(long message, long windowId, long control, long, void* user) {
    auto* view = static_cast<ExitInstallerView*>(user);
    if (message != 2 || !view || windowId != 13000) return;
    if (control == 13001) view->leavePressed_ = true;
    if (control == 13002) view->stayPressed_ = true;
}

}  // namespace installer
