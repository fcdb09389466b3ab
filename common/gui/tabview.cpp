/*
 * Switches page dialogs as the radio buttons of an owner dialog change. Init swaps the owner's
 * window entry for one that points at winCallback and keeps the old entry in savedInfo_, so
 * messages reach this object first and are then handed on. Pages follow either checked and
 * unchecked messages or a direct Select call, and both paths record the current tab in selected_.
 * AddTabView needs a successful Init before it, since it looks the button up in the owner.
 */
#include "common/gui/tabview.h"

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/gui/windows/guidefs.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.tabview")

}  // namespace

TabView::~TabView() { cleanup(); }

// True also promises that glb and glb->winCtrl exist; cleanup and Init use them unchecked after
// it.
bool TabView::findWindowInfo(CWindowBase* window, TWindowInfo& info) const {
    return glb && glb->winCtrl && glb->winCtrl->GetWindowInfo(window, info);
}

void TabView::setVisibleState(CDialog* dialog) const {
    if (!dialog) return;
    if (visible_)
        dialog->ShowWindow();
    else
        dialog->HideWindow();
}

// tabs_ and selected_ are not touched, so pairs added earlier outlast a new Init.
void TabView::cleanup() {
    TWindowInfo entry;
    // Only a hook that is still ours is taken back.
    if (owner_ && findWindowInfo(owner_, entry) && entry.userData == this)
        glb->winCtrl->SetWindowInfo(owner_, savedInfo_);
    owner_ = nullptr;
    savedInfo_ = TWindowInfo();
    ownInfo_ = TWindowInfo();
}

bool TabView::Init(CDialog* owner) {
    cleanup();
    owner_ = owner;
    ownInfo_ = TWindowInfo{owner, &TabView::winCallback, this};
    TWindowInfo entry;
    if (!owner || !findWindowInfo(owner, entry)) return false;
    if (entry.callback == &TabView::winCallback) return Logger().Error("TabView::Init() - Callbacks are equal.");
    savedInfo_ = entry;
    glb->winCtrl->SetWindowInfo(owner, ownInfo_);
    return true;
}

bool TabView::AddTabView(long radioButtonId, CDialog* page) {
    if (tabs_.count(radioButtonId)) return false;
    TGuiCtrl* record = owner_ ? owner_->GetGuiCtrl(radioButtonId) : nullptr;
    if (!record) return Logger().Error("TabView::AddTabView() - Tab control not found in owner window");
    if (record->type != GUICTRL_RADIO)
        return Logger().Error("TabView::AddTabView() - Tab controls can only be of type 'CTRLT_RADIOBTN'");
    if (record->control && record->control->GetState() == XGUI_CHECKED) selected_ = Tab(radioButtonId, page);
    tabs_[radioButtonId] = page;
    return true;
}

bool TabView::Select(long radioButtonId) {
    auto tab = tabs_.find(radioButtonId);
    if (tab == tabs_.end()) return false;
    if (owner_ && tabs_.count(selected_.first)) {
        if (CControlBase* old = owner_->GetCtrl(selected_.first)) old->SetState(XGUI_UNCHECKED);
    }
    if (CControlBase* button = owner_ ? owner_->GetCtrl(radioButtonId) : nullptr) button->SetState(XGUI_CHECKED);
    // Hiding comes before showing, so selecting the current tab again, or a tab sharing its page,
    // still ends with the page shown.
    if (selected_.second) selected_.second->HideWindow();
    setVisibleState(tab->second);
    selected_ = *tab;
    return true;
}

void TabView::Show(bool visible) {
    // Set first, because setVisibleState reads visible_ to choose between showing and hiding.
    visible_ = visible;
    setVisibleState(owner_);
    setVisibleState(selected_.second);
}

void TabView::winCallback(long event, long windowId, long controlId, long, void* userData) {
    auto* self = static_cast<TabView*>(userData);
    if (!self) return;
    if (self->owner_ && windowId == self->owner_->GetID()) {
        auto tab = self->tabs_.find(controlId);
        if (tab != self->tabs_.end() && event == GUIMSG_CHECKED) {
            if (tab->second) tab->second->ShowWindow();
            self->selected_ = *tab;
        } else if (tab != self->tabs_.end() && event == GUIMSG_UNCHECKED && tab->second) {
            tab->second->HideWindow();
        }
    }
    // The owner's own callback sees every message; it may end the tab view.
    const TWindowInfo saved = self->savedInfo_;
    if (saved.callback) saved.callback(event, windowId, controlId, windowId, saved.userData);
}
