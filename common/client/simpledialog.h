#pragma once
// SimpleDialog: one information window built from resource data that takes
// itself down after the player pressed one of its buttons (the client
// table's for-fun money window). A press arms a 20 ms timer; the next timer
// pass deletes the dialog. "PracticeDialogue.Button.OK" takes the window
// down at once and leaves the object to the timer (or the destructor).
#include <memory>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/timer.h"
#include "common/export.h"

class CDialog;
class CResData;
namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

class COMMON_API SimpleDialog : private CTimer {
public:
    SimpleDialog();
    ~SimpleDialog() override;
    SimpleDialog(const SimpleDialog&) = delete;
    SimpleDialog& operator=(const SimpleDialog&) = delete;

    // Builds the window of that id from the resources and shows it; false
    // (logged) without resources, while a dialog is held, or when the window
    // cannot be built, which leaves nothing held.
    bool Show(CResData* resources, long windowId);

    // The dialog held (shown or taken down and waiting for the timer).
    CDialog* GetDialog() const { return dialog_.get(); }
    long GetWindowId() const { return windowId_; }

private:
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    static void DialogCallback(long event, long windowId, long control, long parameter, void* user);
    void OnPracticeOk(const msgcoord::Message::ArgumentList& arguments);

    std::unique_ptr<msgcoord::SubscriptionHookup<SimpleDialog>> hookup_;
    long windowId_ = -1;
    std::unique_ptr<CDialog> dialog_;
};
