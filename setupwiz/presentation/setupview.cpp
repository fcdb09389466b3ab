#include "setupwiz/presentation/setupview.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/resources/stringlist.h"

namespace installer {

namespace {

ZR_MODULE_LOG(Logger, "installer.setupview")

}  // namespace

std::string TrimBlanks(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string TextOrId(const std::string& id) {
    std::string text = ResourceStrings::StringListManager::GetSharedInstance().GetString(id, "");
    return text.empty() ? id : text;
}

SetupView::SetupView() : hookup_(std::make_unique<msgcoord::SubscriptionHookup<SetupView>>(this)) {
    hookup_->Subscribe("ErrorMessageDialog.Done", &SetupView::OnErrorDialogDone);
}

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

void SetupView::ShowErrorText(const std::string& title, const std::string& message) {
    errorBox_.Show(title, message, 4, common::MessageDialog::DIALOG_TYPE_OK, true, false);
    errorShown_ = true;
}

}  // namespace installer
