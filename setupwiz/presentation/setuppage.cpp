#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/winctrl.h"
#include "setupwiz/presentation/views.h"

namespace installer {

bool SetupPage::Init() {
    if (!SetupView::Init()) return false;
    if (!resources_.Load(layout_.fileName)) return Log().Error("Init: Failed to load %s", layout_.fileName);
    if (!dialog_.Create(&resources_, layout_.dialogId, &SetupPage::Callback, 0, this)) {
        return Log().Error("%s", layout_.createError);
    }
    Show(false);
    return Setup();
}

void SetupPage::Destroy() {
    SetupView::Destroy();
    dialog_.Destroy();
}

// The window manager gives the keys to the front window that holds the
// focus: a shown page holds it (so that Return and Escape reach its buttons'
// hot keys), also once a box over it has gone; a hidden one never. A page
// shows its focus mark from the start, so that the keys have a place to
// begin from before the first Tab.
bool SetupPage::Show(bool show) {
    if (show) {
        dialog_.ShowWindow();
        dialog_.ShowFocusCues();
        TakeFocus();
    } else {
        dialog_.HideWindow();
        dialog_.SetFocus(nullptr);
    }
    return true;
}

void SetupPage::OnErrorDialogDone(const std::vector<std::string>& arguments) {
    SetupView::OnErrorDialogDone(arguments);
    const long field = errorField_;
    errorField_ = 0;
    CControlBase* control = field ? dialog_.GetCtrl(field) : nullptr;
    // Given while the page is not yet active again, the focus stays when it
    // is (CWindowBase::HandleActivation).
    if (!dialog_.IsHidden() && control && control->AcceptsFocus()) {
        FocusAtEnd(field);
        return;
    }
    TakeFocus();
}

void SetupPage::ShowFieldError(const std::string& titleId, const std::string& messageId, long control) {
    ShowError(titleId, messageId);
    errorField_ = control;
}

void SetupPage::ShowFieldErrorText(const std::string& title, const std::string& message, long control) {
    ShowErrorText(title, message);
    errorField_ = control;
}

void SetupPage::OnEvent(long event, long control) {
    if (event == XGUI_RELEASED) OnButton(control);
}

void SetupPage::OnButton(long control) {
    if (control == layout_.nextId) next_ = true;
    if (control == layout_.cancelId) cancel_ = true;
}

bool SetupPage::SetState(long control, long state) {
    CControlBase* found = dialog_.GetCtrl(control);
    if (!found) return false;
    found->SetState(state);
    return true;
}

std::string SetupPage::FieldText(long control) {
    CControlBase* found = dialog_.GetCtrl(control);
    return found ? TrimBlanks(found->GetText()) : std::string();
}

void SetupPage::FocusAtEnd(long control) {
    CControlBase* found = dialog_.GetCtrl(control);
    dialog_.SetFocus(found);
    if (auto* edit = dynamic_cast<Edit*>(found)) edit->SetCaretPos(static_cast<int>(edit->GetTextLength()));
}

void SetupPage::TakeFocus() {
    if (dialog_.IsHidden() || dialog_.GetFocus()) return;
    CControlBase* first = nullptr;
    CControlBase* next = layout_.nextId ? dialog_.GetCtrl(layout_.nextId) : nullptr;
    for (long more = dialog_.CntrlFirst(); more; more = dialog_.CntrlNext()) {
        CControlBase* control = dialog_.CWindowBase::GetCntrl();
        if (!control || !control->AcceptsFocus()) continue;
        const long id = control->GetID();
        if (id != layout_.nextId && id != layout_.cancelId) {
            dialog_.SetFocus(control);
            return;
        }
        if (!first) first = control;
    }
    // A page without a choice: its next button, else the first button that
    // takes the keys, else the next button all the same (its hot keys reach
    // the page once it holds the focus).
    if (next && next->AcceptsFocus()) first = next;
    if (first || next) dialog_.SetFocus(first ? first : next);
}

void SetupPage::Callback(long message, long windowId, long control, long, void* user) {
    // A key event comes with the event in place of the page: the page is
    // the one its dialog was registered with.
    if (message == GUIMSG_KEY) {
        GUICallback callback = nullptr;
        if (!glb || !glb->winCtrl || !glb->winCtrl->GetWindowCallback(windowId, callback, user) ||
            callback != &SetupPage::Callback) {
            return;
        }
    }
    auto* page = static_cast<SetupPage*>(user);
    if (!page || windowId != page->layout_.dialogId) return;
    // Activated again (a box over it went), the page has lost its focus.
    if (message == GUIMSG_ACTIVATE) {
        if (control == page->layout_.dialogId) page->TakeFocus();
        return;
    }
    page->OnEvent(message, control);
}

}  // namespace installer
