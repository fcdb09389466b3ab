#pragma once
// Feeds queued text messages, one after another, to a scrolling text
// control of a game window (a news line): a message shows as soon as the
// line is free, the next one when the control has run the previous one
// through, as seen by a 100 ms frame timer. Runs on the GUI thread.
#include <deque>
#include <string>

#include "basekit/foundation/threads/timer.h"
#include "common/export.h"

class CScrollText;

class COMMON_API CScrollHandler : public CTimer {
public:
    // The handler's check period and the control's scroll period.
    static constexpr unsigned long kCheckMs = 100;
    static constexpr unsigned long kScrollMs = 20;

    CScrollHandler() = default;
    CScrollHandler(const CScrollHandler&) = delete;
    CScrollHandler& operator=(const CScrollHandler&) = delete;

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    ~CScrollHandler() override = default;

    // The control is not owned; it must outlive the handler or its Exit.
    void Init(CScrollText* control);
    // Queues the text (followed by the character 7); before Init it is dropped.
    void AddMessage(const char* text);
    void Flush();
    // Flush, and the timer stops.
    void Exit();

    // The waiting messages, the first being the one on show.
    const std::deque<std::string>& GetMessages() const { return messages_; }

private:
    void ShowFirst();

    CScrollText* control_ = nullptr;
    std::deque<std::string> messages_;
};
