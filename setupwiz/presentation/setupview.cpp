/*
 * Holds what the installer's pages share: text lookup, an error box and the next and cancel flags.
 * An error goes from ShowError through TextOrId to ShowErrorText, which raises the box and sets
 * errorShown_. The flag falls again when the "ErrorMessageDialog.Done" message, subscribed to in
 * the constructor, reaches OnErrorDialogDone. Init has to succeed before a page shows an error,
 * since it sets up the box and gives it that message name.
 */
#include "setupwiz/presentation/setupview.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/resources/stringlist.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.setupview")

// The installer's own texts of the identifiers its error boxes show
// without a fallback of their own, and of the registration's texts that
// older kits lack (the registration pages show another identifier without
// text as itself).
const struct {
    const char* id;
    const char* text;
} kBuiltInTexts[] = {
    {"CONST_MAIN_CONNECTION_ERROR", "CONNECTION ERROR"},
    {"CONST_MAIN_UNABLE_TO_CONNECT", "The casino cannot be reached. Please check your internet connection."},
    {"CONST_MAIN_DOWNLOAD_ERROR", "DOWNLOAD ERROR"},
    {"CONST_MAIN_UNABLE_TO_DOWNLOAD", "The games could not be downloaded. Please try again later."},
    {"CONST_MAIN_INSUFFICIENT_DISK_SPACE",
     "The disk is too full for the games: they need {REQUIRED} of free space and {FREE} is free. Please make room "
     "and start the setup again."},
    {"CONST_KEYCODE_ERROR_TITLE_UC", "WRONG KEY CODE"},
    {"CONST_KEYCODE_ERROR_MESSAGE", "This key code is not valid. Please check it and try again."},
    {"CONST_KEYCODE_MISSING_TITLE_UC", "KEY CODE NEEDED"},
    {"CONST_KEYCODE_MISSING_MESSAGE",
     "Please enter the key code of your campaign. The casino cannot be installed "
     "without it."},
    {"CONST_PLAYERINFO_NO_ANSWER",
     "The casino did not answer. Your account may have been created all the same: "
     "please send the form again to find out."},
    {"CONST_PLAYERINFO_ACCOUNT_FOUND_TITLE", "Your account"},
    {"CONST_PLAYERINFO_ACCOUNT_FOUND", "The casino has created your account after all. Your registration is done."},
};

}  // namespace

std::string TrimBlanks(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    // The last index is inclusive, hence the + 1: in "  ab c " the ends are 2 and 5, so 4
    // characters, "ab c", remain. Text of blanks alone has left above, as substr would throw on
    // npos.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string TextOrBuiltIn(const std::string& id) {
    // An empty result counts as no text, so the built-in table is searched only when the string
    // list yields nothing.
    std::string text = ResourceStrings::StringListManager::GetSharedInstance().GetString(id, "");
    if (!text.empty()) return text;
    for (const auto& builtIn : kBuiltInTexts) {
        if (id == builtIn.id) return builtIn.text;
    }
    return std::string();
}

std::string TextOrId(const std::string& id) {
    std::string text = TextOrBuiltIn(id);
    return text.empty() ? id : text;
}

SetupView::SetupView() : hookup_(std::make_unique<msgcoord::SubscriptionHookup<SetupView>>(this)) {
    // The handler is virtual, so a page's override runs, as SetupPage's does to restore the focus.
    // The name must stay equal to the one Init gives the box, or errorShown_ would never be
    // cleared.
    hookup_->Subscribe("ErrorMessageDialog.Done", &SetupView::OnErrorDialogDone);
}

// Defined here because the header only declares SubscriptionHookup, and unique_ptr needs the
// complete type to delete it.
SetupView::~SetupView() = default;

bool SetupView::Init() {
    if (!errorBox_.Init("ErrorMessageDialog.Done", "", "")) {
        return Logger().Error("Init(): Failed to initialize error dialog");
    }
    return true;
}

void SetupView::Destroy() { errorBox_.Destroy(); }

bool SetupView::IsNextPressed() { return next_; }

bool SetupView::IsCancelPressed() { return cancel_; }

bool SetupView::TakeNextPressed() { return TakeFlag(next_); }

bool SetupView::TakeCancelPressed() { return TakeFlag(cancel_); }

void SetupView::OnErrorDialogDone(const std::vector<std::string>&) { errorShown_ = false; }

void SetupView::ShowError(const std::string& titleId, const std::string& messageId) {
    ShowErrorText(TextOrId(titleId), TextOrId(messageId));
}

// Takes finished texts and looks nothing up.
void SetupView::ShowErrorText(const std::string& title, const std::string& message) {
    errorBox_.Show(title, message, 4, common::MessageDialog::DIALOG_TYPE_OK, true, false);
    errorShown_ = true;
}

}  // namespace installer
