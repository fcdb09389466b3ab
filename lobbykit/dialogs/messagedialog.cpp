#include "lobbykit/dialogs/messagedialog.h"

#include <cstdio>
#include <new>

#include "basekit/app/appframe.h"
#include "basekit/device/keyboard.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/winctrl.h"
#include "lobbykit/sound/soundplayer.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.messagedialog")

constexpr char kLayoutFile[] = "xrs/gui_common_messagedialog.xrs";
constexpr char kDefaultShownMessage[] = "MessageDialog.OnShow";

constexpr long kOk = 100001;
constexpr long kTitle = 100002;
constexpr long kText = 100003;
constexpr long kIcon = 100004;
constexpr long kCheckboxPart = 100005;
constexpr long kYes = 100006;
constexpr long kNo = 100007;
constexpr long kCancel = 100008;
constexpr long kOkOfOkCancel = 100009;
constexpr long kCheckbox = 100011;

constexpr long kShown = XGUI_RELEASED;
constexpr long kHidden = XGUI_HIDDEN;

const char* Word(MessageDialog::DIALOG_RESULT result) {
    switch (result) {
    case MessageDialog::DIALOG_RESULT_OK: return "OK";
    case MessageDialog::DIALOG_RESULT_CANCEL: return "CANCEL";
    case MessageDialog::DIALOG_RESULT_YES: return "YES";
    case MessageDialog::DIALOG_RESULT_NO: return "NO";
    default: return "";
    }
}

// Sends the message with the argument, or without one when it is empty.
void Send(const std::string& name, const std::string& argument) {
    msgcoord::Message message(name);
    if (!argument.empty()) message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

}  // namespace

// An OK-only box has no button for Escape (the layout gives it to No and
// Cancel): Escape pressed and released while the box has the keys presses
// OK, through the window manager's queue as a button's release does.
class MessageDialog::EscapeKey : public IKeyboardEventListener {
public:
    explicit EscapeKey(MessageDialog& box) : box_(box), keyboard_(glb ? glb->keyboard : nullptr) {
        if (keyboard_) keyboard_->RegisterEventListener(this);
    }
    ~EscapeKey() override {
        if (keyboard_ && glb && glb->keyboard == keyboard_) keyboard_->UnregisterEventListener(this);
    }
    EscapeKey(const EscapeKey&) = delete;
    EscapeKey& operator=(const EscapeKey&) = delete;

    void OnKeyPressed(std::string&, SpecialKey& key, bool) override {
        if (key == XKEY_ESC) held_ = HasTheKeys();
    }
    void OnKeyReleased(std::string&, SpecialKey& key, bool) override {
        if (key != XKEY_ESC || !held_) return;
        held_ = false;
        if (HasTheKeys()) glb->winCtrl->SendGUIMessage(GUIMSG_CLICKED, box_.dialog_.get(), kOk, 0, nullptr);
    }

private:
    // The keys go to the front window that holds a focus.
    bool HasTheKeys() const {
        return box_.dialog_ && glb && glb->winCtrl && glb->winCtrl->GetActiveWindow() == box_.dialog_.get();
    }

    MessageDialog& box_;
    CKeyboardBase* keyboard_;
    bool held_ = false;
};

MessageDialog::MessageDialog() : hookup_(std::make_unique<msgcoord::SubscriptionHookup<MessageDialog>>(this)) {
    hookup_->Subscribe("MessageDialog.Button.Yes", &MessageDialog::OnYes);
    hookup_->Subscribe("MessageDialog.Button.No", &MessageDialog::OnNo);
    hookup_->Subscribe("MessageDialog.Button.Ok", &MessageDialog::OnOk);
    hookup_->Subscribe("MessageDialog.Button.Cancel", &MessageDialog::OnCancel);
}

MessageDialog::~MessageDialog() { escape_.reset(); }

bool MessageDialog::Init(const std::string& closedMessage, const std::string& shownMessage,
                         const std::string& checkboxMessage) {
    closedMessage_ = closedMessage;
    shownMessage_ = shownMessage;
    checkboxMessage_ = checkboxMessage;
    if (!resources_.Load(kLayoutFile)) return Logger().Error("Init: Failed to load %s", kLayoutFile);
    return true;
}

bool MessageDialog::Show(std::string title, std::string text, ICON_TYPES icon, DIALOG_TYPE type, bool showCheckbox,
                         bool restoreQuit) {
    if (dialog_) return Logger().Error("Show: Message box is already showing.");
    // Cleared only now: a refused Show leaves the open box's setting alone.
    restoreQuit_ = false;
    const long window = checkboxMessage_.empty() ? kWindow : kWindowWithCheckbox;
    result_ = DIALOG_RESULT_NONE;
    dialog_.reset(new (std::nothrow) CDialog);
    if (!dialog_ || !dialog_->Create(&resources_, window, &MessageDialog::GuiCallback, 0, this)) {
        // Nothing half-built stays: the box is closed.
        dialog_.reset();
        return Logger().Error("Show: Couldn't create dlg.");
    }
    dialog_->SetText(kTitle, title);
    dialog_->SetText(kText, text);
    SetState(kText, kShown);
    char iconName[32];
    std::snprintf(iconName, sizeof iconName, "iconBm%d", icon);
    CControlBase* iconControl = dialog_->GetCtrl(kIcon);
    const BitmapClip* bitmap = iconControl ? resources_.GetBm(iconName, nullptr, nullptr) : nullptr;
    if (bitmap) iconControl->SetBitmap(bitmap, bitmap, bitmap, bitmap);
    if (!showCheckbox) SetState(kCheckboxPart, kHidden);
    dialog_->ToFront();
    ShowButtons(type);
    if (type == DIALOG_TYPE_OK) escape_ = std::make_unique<EscapeKey>(*this);
    restoreQuit_ = restoreQuit;
    savedQuit_ = xIsEnableUserWantToQuit() != 0;
    xEnableUserWantToQuit(0);
    SendShowedMsg(std::string());
    return true;
}

void MessageDialog::SetState(long control, long state) {
    if (CControlBase* found = dialog_ ? dialog_->GetCtrl(control) : nullptr) found->SetState(state);
}

void MessageDialog::ShowButtons(DIALOG_TYPE type) {
    struct Set {
        DIALOG_TYPE type;
        long shown[2];
        long hidden[4];  // 0 ends the list
    };
    static const Set kSets[] = {
        {DIALOG_TYPE_OK, {kOk, 0}, {kYes, kNo, kOkOfOkCancel, kCancel}},
        {DIALOG_TYPE_YES_NO, {kYes, kNo}, {kOk, kOkOfOkCancel, kCancel, 0}},
        {DIALOG_TYPE_OK_CANCEL, {kOkOfOkCancel, kCancel}, {kOk, kYes, kNo, 0}},
    };
    for (const Set& set : kSets) {
        if (set.type != type) continue;
        for (long id : set.shown) {
            if (id) SetState(id, kShown);
        }
        for (long id : set.hidden) {
            if (id) SetState(id, kHidden);
        }
        // The box holds the focus, so that the keys (Return, Escape: the
        // buttons' hot keys) reach it and not the window behind it: on the
        // button that Return presses by its hot key, else on the one of
        // Escape, the safe answer, which Return then presses as the focused
        // button; else on the first.
        if (dialog_) dialog_->SetFocus(DefaultButton(set.shown));
    }
}

CControlBase* MessageDialog::DefaultButton(const long (&shown)[2]) {
    CControlBase* escape = nullptr;
    for (long id : shown) {
        CControlBase* button = id ? dialog_->GetCtrl(id) : nullptr;
        if (!button) continue;
        if (button->GetHotkey() == XKEY_ENTER) return button;
        if (button->GetHotkey() == XKEY_ESC && !escape) escape = button;
    }
    return escape ? escape : dialog_->GetCtrl(shown[0]);
}

void MessageDialog::ToFront() {
    if (dialog_ && dialog_->IsShowing()) dialog_->ToFront();
}

void MessageDialog::Destroy() {
    escape_.reset();
    dialog_.reset();
    xEnableUserWantToQuit(restoreQuit_ ? savedQuit_ : 1);
}

void MessageDialog::SetResult(DIALOG_RESULT result) {
    SoundPlayer::Instance().Play("GUI_CONFIRM", true, false, false);
    result_ = result;
}

void MessageDialog::CloseWithResult(DIALOG_RESULT result) {
    SetResult(result);
    Destroy();
    SendClosedMsg(Word(result));
}

void MessageDialog::SendClosedMsg(const std::string& argument) {
    if (!closedMessage_.empty()) Send(closedMessage_, argument);
}

void MessageDialog::SendCheckboxMsg(const std::string& argument) {
    if (!checkboxMessage_.empty()) Send(checkboxMessage_, argument);
}

// Unlike the other two, it always carries its argument, an empty one too.
void MessageDialog::SendShowedMsg(const std::string& argument) {
    msgcoord::Message message(shownMessage_.empty() ? kDefaultShownMessage : shownMessage_);
    message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

void MessageDialog::GuiCallback(long message, long windowId, long control, long, void* user) {
    if (windowId != kWindow && windowId != kWindowWithCheckbox) return;
    if (message != GUIMSG_CLICKED && message != GUIMSG_CHECKED && message != GUIMSG_UNCHECKED) return;
    // Only these messages carry the owner as their data.
    auto* self = static_cast<MessageDialog*>(user);
    if (message == GUIMSG_CLICKED) {
        switch (control) {
        case kOk:
        case kOkOfOkCancel: self->CloseWithResult(DIALOG_RESULT_OK); break;
        case kYes: self->CloseWithResult(DIALOG_RESULT_YES); break;
        case kNo: self->CloseWithResult(DIALOG_RESULT_NO); break;
        default: self->CloseWithResult(DIALOG_RESULT_CANCEL); break;
        }
    }
    if (windowId == kWindowWithCheckbox && control == kCheckbox) {
        if (message == GUIMSG_CHECKED) self->SendCheckboxMsg("1");
        if (message == GUIMSG_UNCHECKED) self->SendCheckboxMsg("0");
    }
}

// The button messages act on an open box only: a closed one has no result
// to give.
void MessageDialog::OnYes(const std::vector<std::string>&) {
    if (dialog_) CloseWithResult(DIALOG_RESULT_YES);
}

void MessageDialog::OnNo(const std::vector<std::string>&) {
    if (dialog_) CloseWithResult(DIALOG_RESULT_NO);
}

void MessageDialog::OnOk(const std::vector<std::string>&) {
    if (dialog_) CloseWithResult(DIALOG_RESULT_OK);
}

void MessageDialog::OnCancel(const std::vector<std::string>&) {
    if (dialog_) CloseWithResult(DIALOG_RESULT_CANCEL);
}

}  // namespace common
