// The pages' own steps: the language, download, account and final pages.
#include <cstdlib>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/progressex.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/languagefiles.h"
#include "setupwiz/presentation/views.h"

namespace installer {

namespace {

ZR_MODULE_LOG(LanguageLogger, "installer.languageselectionview")
ZR_MODULE_LOG(DownloadLogger, "installer.downloader")
ZR_MODULE_LOG(ExistingPlayerLogger, "installer.existingplayerview")
ZR_MODULE_LOG(FinishLogger, "installer.finishview")

std::string Text(const char* id) { return ResourceStrings::StringListManager::GetSharedInstance().GetString(id, ""); }

}  // namespace

// ---- language ----

// The page starts with the keys on its list, its first choice: the arrows
// choose at once, Tab goes on to Next and Cancel, Return still goes on.
LanguageSelectionView::LanguageSelectionView()
    : SetupPage({"xrs/gui_installer_languageselection.xrs", 4100, 4120, 4121, "Init: Couldn't create dlg."}) {}

const zr::log::Log& LanguageSelectionView::Log() const { return LanguageLogger(); }

// Fills the list and selects the current language. A missing info text is tolerated, a missing
// list fails the set-up.
bool LanguageSelectionView::Setup() {
    if (!common::ConfigMainXrs::Instance().GetEnableLanguageSelection()) {
        if (CControlBase* info = dialog_.GetCtrl(4103)) info->SetText(Text("CONST_STR_LANGUAGESELECTION_INFO_TEXT1"));
    }
    // The cast gives null both for a control that is absent and for one of another type.
    auto* combo = dynamic_cast<CComboboxEx*>(dialog_.GetCtrl(4101));
    if (!combo) return Log().Error("Init: Couldn't find language combo box (id: %d)", 4101);
    // Set-up can run again after a change of language, so the old entries go before the new ones
    // are added.
    combo->RemoveAll();
    common::LanguagesXrs& languages = common::LanguagesXrs::Instance();
    combo->Add(languages.GetLanguages());
    const std::string current = languages.GetLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
    // If the current language is not in the list, an entry is still selected, so that Next has
    // something to apply.
    if (!combo->SetSelected(current.c_str())) combo->SetSelected(1);
    return true;
}

void LanguageSelectionView::OnButton(long control) {
    if (control == 4120) {
        Log().Info("NEXT");
        SetState(4120, kDisabled);
        // The language is applied before the page reports that it is done, so the pages that
        // follow find it already set.
        ApplyLanguage();
        next_ = true;
    } else if (control == 4121) {
        Log().Info("CANCEL");
        cancel_ = true;
    }
}

// Takes over the selected language. Without a list, a selection or a name the current language
// stays, and Next still goes on.
void LanguageSelectionView::ApplyLanguage() {
    auto* combo = dynamic_cast<CComboboxEx*>(dialog_.GetCtrl(4101));
    CControlBase* entry = combo ? combo->GetSelectedControl() : nullptr;
    const std::string name = entry ? TrimBlanks(entry->GetText()) : std::string();
    if (name.empty()) return;
    // The list shows names, while the configuration works with ISO codes, so the name is turned
    // back into its code.
    const std::string iso = common::LanguagesXrs::Instance().GetIsoLanguage(name);
    common::LanguageIsoXrs& current = common::LanguageIsoXrs::Instance();
    // An unchanged language needs no reload and no message, so the pages are not built again for
    // nothing.
    if (iso == current.GetLanguageIso()) return;
    // The order matters: the code is stored first, the language handler then reads it back, the
    // product data are reloaded, and the message goes last so that its receivers find the new
    // language in place.
    current.SetLanguageIso(iso, true);
    LanguageHandler::Instance().SetCurrentLanguage(current.GetLanguageIso());
    common::ProductIdXrs::Instance().Reload();
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Language.Changed"));
}

// ---- download progress ----

DownloadView::DownloadView()
    : SetupPage({"xrs/gui_installer_download.xrs", 2000, 0, 0, "Init: Couldn't create dialog."}),
      hookup_(std::make_unique<msgcoord::SubscriptionHookup<DownloadView>>(this)) {
    // The subscriptions are made once in the constructor and last as long as the view, whether or
    // not the page is shown.
    hookup_->Subscribe("Downloader.DownloadProgress", &DownloadView::OnProgress);
    hookup_->Subscribe("Downloader.ValidatingEnded", &DownloadView::OnValidatingEnded);
    hookup_->Subscribe("Downloader.DownloadStarted", &DownloadView::OnDownloadStarted);
    hookup_->Subscribe("Downloader.DownloadFinished", &DownloadView::OnDownloadFinished);
}

DownloadView::~DownloadView() = default;

const zr::log::Log& DownloadView::Log() const { return DownloadLogger(); }

// The progress is the second argument. A message with fewer than two is ignored and leaves the bar
// as it was.
void DownloadView::OnProgress(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return;
    char* end = nullptr;
    const double value = std::strtod(arguments[1].c_str(), &end);
    // strtod leaves end at the start of the text when it could read no number; the bar then gets
    // 0. A text such as "0.42" gives 0.42.
    SetBar(end != arguments[1].c_str() ? value : 0.0);
}

// The end of the validation sets the bar to 1.0 itself, without relying on a last progress
// message.
void DownloadView::OnValidatingEnded(const std::vector<std::string>&) { SetBar(1.0); }

// The strip's title says whether the games are still coming or all there.
void DownloadView::OnDownloadStarted(const std::vector<std::string>&) { SetTitle("CONST_DOWNLOAD_RUNNING"); }

void DownloadView::OnDownloadFinished(const std::vector<std::string>&) { SetTitle("CONST_DOWNLOAD_DONE"); }

// Keeps the title that is there when the language has no text for the id, rather than blanking it.
void DownloadView::SetTitle(const char* id) {
    const std::string text = Text(id);
    CControlBase* title = dialog_.GetCtrl(kTitle);
    if (title && !text.empty()) title->SetText(text);
}

void DownloadView::SetBar(double value) {
    // A dialog without this bar simply shows no progress.
    if (auto* bar = dynamic_cast<CProgressEx*>(dialog_.GetCtrl(2001))) bar->SetValue(value);
}

// ---- the account question ----

ExistingPlayerView::ExistingPlayerView()
    : SetupPage({"xrs/gui_installer_existingplayer.xrs", 4000, 4020, 4021, "Init: Couldn't create dlg."}) {}

const zr::log::Log& ExistingPlayerView::Log() const { return ExistingPlayerLogger(); }

void ExistingPlayerView::OnButton(long control) {
    if (control == 4020) {
        Log().Info("NEXT");
        SetState(4020, kDisabled);
        if (GetChoice() != 0) next_ = true;
    } else if (control == 4021) {
        Log().Info("CANCEL");
        cancel_ = true;
    }
}

// Turns the selected radio button into the wizard's number: 4002 gives 2 and 4003 gives 1. 0 means
// that nothing is selected or that the group is missing.
int ExistingPlayerView::GetChoice() {
    CControlBase* group = dialog_.GetCtrl(4001);
    if (!group) return Log().Error("GetChoice: Could not find group box with id = %d", 4001), 0;
    switch (group->GetSelected()) {
        case 4002:
            return 2;
        case 4003:
            return 1;
        default:
            return 0;
    }
}

// ---- the final page ----

FinishView::FinishView(PackageDownload& download)
    : SetupPage({"xrs/gui_installer_finish.xrs", 8000, 8020, 8021, "Init: Couldn't create dialog."}),
      download_(download) {}

const zr::log::Log& FinishView::Log() const { return FinishLogger(); }

// The page is a small state machine: it waits for the download and then idles. Each set-up starts
// it again with the waiting state.
bool FinishView::Setup() {
    states_.Init(this);
    states_.AddState(&FinishView::WaitingForDownload);
    states_.AddState(&FinishView::Idle);
    states_.SetState(&FinishView::WaitingForDownload);
    return true;
}

void FinishView::OnButton(long control) {
    if (control == 8020) {
        Log().Info("FINISH");
        // Finish reports itself as next_, as the Next button does on the other pages.
        next_ = true;
    } else if (control == 8021) {
        Log().Info("CANCEL");
        cancel_ = true;
    }
}

// Runs the handler of the current state, a pointer to a member function, and passes on its result.
// Without a state there is nothing to do, which is no error.
bool FinishView::Tick() {
    const auto state = states_.GetCurrentState();
    return !state || (this->*state)();
}

bool FinishView::WaitingForDownload() {
    // Waits only while the downloader works and validation is on. With validation off the page is
    // ready at the first tick.
    if (download_.IsActive() && IsValidationOn()) return true;
    // The state changes before the controls are touched, so the steps below run once, even if one
    // of them fails.
    states_.SetState(&FinishView::Idle);
    CControlBase* text = dialog_.GetCtrl(8001);
    if (!text) return Log().Error("WaitingForDownload: Error getting control %lu", 8001UL);
    // A kit without the text for an account asked at the first start says
    // its general one.
    std::string done = accountAskedAtFirstStart_ ? Text("CONST_FINISH_DONE_EXISTING_ACCOUNT") : std::string();
    // Also the usual way for an account that was not asked for at the first start, as done is
    // empty then.
    if (done.empty()) done = Text("CONST_FINISH_DONE");
    text->SetText(done);
    // Finish (8020) becomes usable and Cancel (8021) is disabled, as there is no longer a download
    // to wait for.
    for (const long id : {8020L, 8021L}) {
        if (!SetState(id, id == 8020 ? kReleased : kDisabled)) {
            return Log().Error("WaitingForDownload: Error getting control %lu", static_cast<unsigned long>(id));
        }
    }
    // The keys and the mark go from Cancel, which went, to Finish.
    if (!dialog_.IsHidden()) dialog_.SetFocus(dialog_.GetCtrl(8020));
    return true;
}

}  // namespace installer
