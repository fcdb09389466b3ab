/*
 * Holds at most one window, with dialog_ as the sign that one is held. A click travels through the
 * static callback to the object's timer, so the dialog is deleted outside its own callback. The
 * practice message takes a different path: it destroys the window but leaves dialog_ set, and Show
 * keeps refusing until the timer has cleared it.
 */
#include "common/client/simpledialog.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.simpledialog")

constexpr unsigned long kCloseDelayMs = 20;

} // namespace

SimpleDialog::SimpleDialog() : hookup_(std::make_unique<msgcoord::SubscriptionHookup<SimpleDialog>>(this)) {
    hookup_->Subscribe("PracticeDialogue.Button.OK", &SimpleDialog::OnPracticeOk);
}

SimpleDialog::~SimpleDialog() {
    // The dialog was given this object as callback data, so it is deleted while the object is
    // still whole.
    dialog_.reset();
    hookup_.reset();
}

bool SimpleDialog::Show(CResData* resources, long windowId) {
    if (!resources) return Logger().Error("SimpleDialog::Show no resdata or windowname given");
    if (dialog_) return Logger().Error("SimpleDialog::Show A dialog is already showing");
    windowId_ = windowId;
    dialog_ = std::make_unique<CDialog>();
    if (!dialog_->Create(resources, windowId, &SimpleDialog::DialogCallback, 0, this)) {
        // Nothing stays held: the next Show builds the window again.
        dialog_.reset();
        windowId_ = -1;
        return Logger().Error("SimpleDialog::Show Unable to create the dialog window");
    }
    dialog_->ShowWindow();
    return true;
}

void SimpleDialog::DialogCallback(long event, long windowId, long, long, void* user) {
    auto* self = static_cast<SimpleDialog*>(user);
    if (!self || event != GUIMSG_CLICKED || windowId != self->windowId_) return;
    // A second press before the timer ran adds nothing: the timer is the
    // object's 20 ms one.
    self->AddTimer(kCloseDelayMs, false, false);
}

void SimpleDialog::TimerHandler(unsigned long, unsigned long, bool) {
    RemoveAllTimers();
    dialog_.reset();
    windowId_ = -1;
}

void SimpleDialog::OnPracticeOk(const msgcoord::Message::ArgumentList&) {
    // The message can arrive while no dialog is held.
    if (dialog_) dialog_->Destroy();
}
