/*
 * Builds a dialog with a given text, starts a timer and lets that timer destroy the whole object.
 * CreateAutoCloseMessageBox owns the object until Init has succeeded; from then on the timer
 * handler is what frees it. The dialog is created from the loaded resources, so both are kept as
 * members and are taken down box first.
 */
#include "common/client/autoclosemessage.h"

#include <memory>
#include <new>

#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "common/client/clienttablelog.h"

namespace {

constexpr char kMessageRes[] = "xrs/message.xrs";
constexpr long kMessageBox = 22;
constexpr long kMessageText = 12;

}  // namespace

CAutoCloseMessage::CAutoCloseMessage() = default;

CAutoCloseMessage::~CAutoCloseMessage() {
    RemoveAllTimers();
    if (box_) box_->Destroy();
    box_.reset();
    res_.reset();
}

int CAutoCloseMessage::Init(const char* text, long ms, long windowFlags) {
    res_.reset(new (std::nothrow) CResData);
    if (!res_ || !res_->Load(kMessageRes)) return ClientTableLog().Error("Couldn't load message res");
    box_.reset(new (std::nothrow) CDialog);
    if (!box_ || !box_->Create(res_.get(), kMessageBox, nullptr, 0, nullptr))
        return ClientTableLog().Error("Couldn't create dialog!");
    box_->SetFlag(windowFlags);
    // The text is shown as it is, never formatted.
    if (!box_->SetText(kMessageText, text ? text : "")) return ClientTableLog().Error("Couldn't create text control!");
    // A period of zero or less is refused before AddTimer, since the timer is the only thing that
    // closes the box.
    if (ms <= 0 || !AddTimer(static_cast<unsigned long>(ms), false, false))
        return ClientTableLog().Error("Couldn't start the message box's timer (%ld ms)", ms);
    return 1;
}

void CAutoCloseMessage::TimerHandler(unsigned long, unsigned long, bool last) {
    // Earlier calls of the same pass are ignored, so the object is deleted only once.
    if (!last) return;
    if (box_) box_->Destroy();
    box_.reset();
    res_.reset();
    RemoveAllTimers();
    // Nothing may touch a member after this.
    delete this;
}

bool CreateAutoCloseMessageBox(const char* text, long ms, long windowFlags) {
    std::unique_ptr<CAutoCloseMessage> message(new (std::nothrow) CAutoCloseMessage);
    if (!message) return ClientTableLog().Error("Couldn't allocate the message box");
    // A box that cannot be shown is freed at once: it would never close.
    if (!message->Init(text, ms, windowFlags)) return false;
    message.release();  // it deletes itself from its timer
    return true;
}
