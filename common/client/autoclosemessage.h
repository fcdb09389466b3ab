#pragma once
// A message box that closes and frees itself: dialog 22 of
// "xrs/message.xrs" with the text in its control 12, taken down a period
// after it was shown. It lives on the heap only and deletes itself from
// its own timer, so it is made through CreateAutoCloseMessageBox.
#include <memory>

#include "basekit/foundation/threads/timer.h"
#include "common/export.h"

class CDialog;
class CResData;

// Shows text for about ms milliseconds, with the window flags ORed into the
// box's window; false (logged) when the box cannot be shown, which leaves
// nothing behind.
COMMON_API bool CreateAutoCloseMessageBox(const char* text, long ms, long windowFlags);

class COMMON_API CAutoCloseMessage : public CTimer {
public:
    ~CAutoCloseMessage() override;
    CAutoCloseMessage(const CAutoCloseMessage&) = delete;
    CAutoCloseMessage& operator=(const CAutoCloseMessage&) = delete;

    // Loads the resources, builds the box with the text and starts the
    // timer; 0 when a step fails.
    int Init(const char* text, long ms, long windowFlags);
    // The last call of a timer pass takes the box down and deletes the
    // object; the frame's timer walk only marks removed timers, so it does
    // not touch the object afterwards.
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;

private:
    friend COMMON_API bool CreateAutoCloseMessageBox(const char* text, long ms, long windowFlags);
    CAutoCloseMessage();

    std::unique_ptr<CResData> res_;
    std::unique_ptr<CDialog> box_;
};
