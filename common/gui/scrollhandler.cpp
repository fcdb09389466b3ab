/*
 * Plays queued messages one at a time; the message on show stays at the front of the queue until
 * the timer finds the control idle.
 */
#include "common/gui/scrollhandler.h"

#include "basekit/gui/controls/scrolltext.h"

void CScrollHandler::Init(CScrollText* control) {
    control_ = control;
    AddTimer(kCheckMs, false, false);
}

void CScrollHandler::AddMessage(const char* text) {
    if (!control_ || !text) return;
    messages_.push_back(std::string(text) + '\x07');
    // A size of 1 means nothing was on show; otherwise the timer starts this message in its turn.
    if (messages_.size() == 1) ShowFirst();
}

void CScrollHandler::ShowFirst() {
    control_->SetText(messages_.front());
    control_->Start(kScrollMs);
}

void CScrollHandler::TimerHandler(unsigned long, unsigned long, bool) {
    if (!control_ || control_->IsScrolling() || messages_.empty()) return;
    // The first message has run through.
    messages_.pop_front();
    if (!messages_.empty()) ShowFirst();
}

void CScrollHandler::Flush() { messages_.clear(); }

void CScrollHandler::Exit() {
    Flush();
    RemoveAllTimers();
}
