#include "basekit/gui/windows/controlbase.h"
#include "setupwiz/presentation/views.h"

namespace installer {

bool SetupPage::Init() {
    if (!SetupView::Init()) return false;
    if (!resources_.Load(layout_.fileName)) return Log().Error("Init: Failed to load %s", layout_.fileName);
    if (!dialog_.Create(&resources_, layout_.dialogId, &SetupPage::Callback, 0, this)) {
        return Log().Error("%s", layout_.createError);
    }
    dialog_.HideWindow();
    return Setup();
}

void SetupPage::Destroy() {
    SetupView::Destroy();
    dialog_.Destroy();
}

bool SetupPage::Show(bool show) {
    if (show) {
        dialog_.ShowWindow();
    } else {
        dialog_.HideWindow();
    }
    return true;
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

void SetupPage::Callback(long message, long windowId, long control, long, void* user) {
    auto* page = static_cast<SetupPage*>(user);
    if (message != 2 || !page || windowId != page->layout_.dialogId) return;
    page->OnButton(control);
}

}  // namespace installer
