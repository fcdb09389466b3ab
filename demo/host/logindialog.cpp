/*
 * Runs the log-in dialog on two flags, one for a log-in under way and one for a dialog hidden for
 * a while. Button releases reach the static callback, which finds the object through its user
 * pointer and passes the control on; the handlers set from outside then do the log-in or the
 * practice start. Ask opens each round and clears the wait, and the success message or the
 * practice button ends it through Close. Init must succeed before the other calls have a dialog to
 * work on.
 */
#include "demo/host/logindialog.h"

#include <algorithm>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.logindialog")

constexpr char kLayout[] = "xrs/gui_casino_login.xrs";

// The text without blanks around it, as the installer takes its fields.
std::string Trimmed(const std::string& text) { return trim(text, " \t\r\n"); }

}  // namespace

LoginDialog::LoginDialog() : subscriptions_(std::make_unique<msgcoord::SubscriptionHookup<LoginDialog>>(this)) {
    subscriptions_->Subscribe("Player.Login.Success", &LoginDialog::OnLoggedIn);
}

LoginDialog::~LoginDialog() {
    // The subscription goes first, so that no log-in message can reach Close while the dialog is
    // being destroyed.
    subscriptions_.reset();
    dialog_.Destroy();
}

bool LoginDialog::Init() {
    if (!layout_.Load(kLayout)) return Logger().Error("Init: Failed to load (%s)", kLayout);
    if (!dialog_.Create(&layout_, kWindow, &LoginDialog::Callback, 0, this))
        return Logger().Error("Init: Failed to create the log-in dialog of (%s)", kLayout);
    dialog_.HideWindow();
    return true;
}

void LoginDialog::SetHandlers(LogIn logIn, Practice practice) {
    logIn_ = std::move(logIn);
    practice_ = std::move(practice);
}

void LoginDialog::Ask(const std::string& name, const std::string& text) {
    // Cleared before Present, which gives the focus to a field only when no log-in waits.
    waiting_ = false;
    dialog_.SetText(kName, name);
    dialog_.SetText(kPassword, "");
    dialog_.SetText(kStatus, text);
    Enable(true);
    field_ = name.empty() ? kName : kPassword;
    // While aside only the contents and field_ change; StepBack presents them later.
    if (!aside_) Present();
    if (text.empty()) {
        Logger().Info("LoginDialog: the log-in dialog shows");
    } else {
        Logger().Info("LoginDialog: the log-in dialog shows (%s)", text.c_str());
    }
}

void LoginDialog::Say(const std::string& text) {
    dialog_.SetText(kStatus, text);
    Logger().Info("LoginDialog: the log-in dialog says (%s)", text.c_str());
}

void LoginDialog::PlaceIn(const CRect& area) {
    // An area from 100 to 900 and a dialog 300 wide give 100 + 250 = 350; a dialog 1000 wide gives
    // -100, raised to 0, so x stays 100.
    const long x = area.left + std::max(0L, (area.right - area.left - dialog_.GetWidth()) / 2);
    const long y = area.top + std::max(0L, (area.bottom - area.top - dialog_.GetHeight()) / 2);
    dialog_.SetPos(x, y);
}

void LoginDialog::StepAside() {
    // A second call while aside ends here too, so the field noted by the first is kept.
    if (!dialog_.IsShowing()) return;
    aside_ = true;
    if (CControlBase* focus = dialog_.GetFocus()) field_ = focus->GetID();
    dialog_.HideWindow();
}

bool LoginDialog::StepBack() {
    if (!aside_) return false;
    aside_ = false;
    Present();
    return true;
}

void LoginDialog::Present() {
    dialog_.ShowWindow();
    dialog_.ToFront();
    // While it waits its fields take no keys.
    if (!waiting_) FocusField(field_);
}

void LoginDialog::Close() {
    waiting_ = false;
    aside_ = false;
    dialog_.SetText(kPassword, "");
    dialog_.SetFocus(nullptr);
    dialog_.HideWindow();
}

void LoginDialog::Enable(bool enabled) {
    // "Play for practice" stays: the player may stop waiting.
    for (long control : {kName, kPassword, kLogIn}) {
        if (CControlBase* found = dialog_.GetCtrl(control)) found->SetState(enabled ? XGUI_RELEASED : XGUI_DISABLED);
    }
}

void LoginDialog::FocusField(long control) {
    CControlBase* field = dialog_.GetCtrl(control);
    dialog_.SetFocus(field);
    // The caret goes behind the text already there, so typing continues it; a control that is no
    // Edit just gets the focus.
    if (auto* edit = dynamic_cast<Edit*>(field)) edit->SetCaretPos(static_cast<int>(edit->GetTextLength()));
}

void LoginDialog::OnButton(long control) {
    if (control == kPractice) {
        Logger().Info("LoginDialog: the player plays for practice%s", waiting_ ? " and waits no longer" : "");
        // Closed before the handler runs, so the handler finds the wait ended and the password
        // field empty.
        Close();
        if (practice_) practice_();
        return;
    }
    if (control != kLogIn || waiting_) return;
    const std::string name = Trimmed(dialog_.GetText(kName));
    // A password of blanks only becomes empty here and counts as missing.
    const std::string password = Trimmed(dialog_.GetText(kPassword));
    if (name.empty() || password.empty()) {
        Logger().Info("LoginDialog: the %s is missing", name.empty() ? "user name" : "password");
        dialog_.SetText(kStatus, name.empty() ? (password.empty() ? kMissingBoth : kMissingName) : kMissingPassword);
        FocusField(name.empty() ? kName : kPassword);
        return;
    }
    Logger().Info("LoginDialog: logging in as (%s)", name.c_str());
    // The waiting state is complete before the handler runs: if it calls Ask at once, Ask's reset
    // must come last, or the dialog would stay disabled.
    waiting_ = true;
    dialog_.SetText(kStatus, kWaiting);
    Enable(false);
    if (logIn_) logIn_(name, password);
}

void LoginDialog::OnLoggedIn(const msgcoord::Message::ArgumentList&) {
    // A success that no typed log-in waits for, such as the remembered account's, leaves the
    // dialog alone.
    if (!waiting_) return;
    Logger().Info("LoginDialog: the player is logged in");
    Close();
}

void LoginDialog::Callback(long message, long windowId, long control, long, void* user) {
    // A key's notice carries the key event in place of the dialog.
    if (message == GUIMSG_KEY) return;
    auto* dialog = static_cast<LoginDialog*>(user);
    if (!dialog || windowId != kWindow) return;
    if (message == XGUI_RELEASED) dialog->OnButton(control);
}

}  // namespace host
