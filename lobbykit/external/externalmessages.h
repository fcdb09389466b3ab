#pragma once
// The message exchange with an outside process of the same user: every
// internal message the client sends is copied as a line of text into the
// outbound shared block, and each line the outside process writes into the
// inbound block is sent inside the client. It exists only while the marker
// file "extmess.cas" lies in the working folder at Init.
//
// The outbound block copies every message with its arguments to the other
// process. The objects are the user's own (mode 0600), and a process of the
// same user can read the client's memory anyway.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/timer.h"
#include "lobbykit/export.h"

namespace platform {
class NamedEvent;
class SharedMemory;
class SharedView;
} // namespace platform

namespace common {

class LOBBYKIT_API ExternalMessages : public CTimer {
public:
    // Both blocks.
    static constexpr size_t kBlockSize = 5236;
    static constexpr int kEntries = 10;
    static constexpr size_t kTextSize = 512;
    static constexpr size_t kTimeSize = 11;
    static constexpr size_t kMaxQueued = 500;
    static constexpr unsigned long kReadPeriod = 1;
    static constexpr unsigned long kKeepAlivePeriod = 957;
    // Names of the shared objects.
    static constexpr const char* kInboundBlockName = "CasinoExternalMessages";
    static constexpr const char* kOutboundBlockName = "CasinoExternalMessagesOut";
    static constexpr const char* kInboundEventName = "ClientFinishedWritingExternalEvent";
    static constexpr const char* kOutboundEventName = "ServerFinishedWritingExternalEvent";

    // Offsets of entry k's text and time in the outbound block.
    static constexpr size_t TextOffset(int k) { return k == 0 ? 0 : 527 + kTextSize * (k - 1); }
    static constexpr size_t TimeOffset(int k) { return k == 0 ? 516 : 5135 + kTimeSize * (k - 1); }
    static constexpr size_t kCountOffset = 512;

    static ExternalMessages& Instance();
    ~ExternalMessages() override;

    // Opens the channel when the marker file exists; true at once when open.
    bool Init();
    // Closes the channel (the timers, events and blocks); the message
    // subscriptions stay.
    void Exit();
    bool IsInitialised() const { return initialised_; }

    // Both timers: the inbound block, then the outbound block; the 957 ms
    // one queues a keep-alive first when nothing is queued.
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;

    // The inbound text of a block of size bytes (at most size - 1 of them
    // are read) as a message: false for an empty text. The name is the text
    // up to the first blank; each further blank-separated part is an
    // argument with "___" read as a blank; a blank at the start of the rest
    // makes the rest, with that blank, the last argument.
    static bool ParseInbound(const unsigned char* block, size_t size, msgcoord::Message& message);

    size_t QueuedCount() const { return queue_.size(); }

private:
    struct Entry {
        std::string text;
        std::array<char, 9> time;  // "hh:mm:ss" and its zero
    };

    ExternalMessages();

    void OnEvent(const msgcoord::Message& message);
    void OnAddIgnore(const msgcoord::Message::ArgumentList& arguments);
    void OnCloseExtMess(const msgcoord::Message::ArgumentList& arguments);
    void Queue(std::string text, const char* time);
    void ReadInbound();
    void WriteOutbound();
    void WriteEntry(int k, const Entry& entry);

    std::unique_ptr<platform::NamedEvent> inboundEvent_;
    std::unique_ptr<platform::SharedMemory> inboundBlock_;
    std::unique_ptr<platform::SharedView> inboundView_;
    std::unique_ptr<platform::NamedEvent> outboundEvent_;
    std::unique_ptr<platform::SharedMemory> outboundBlock_;
    std::unique_ptr<platform::SharedView> outboundView_;
    bool initialised_ = false;
    bool subscribed_ = false;
    std::unique_ptr<msgcoord::SubscriptionHookup<ExternalMessages>> hookup_;
    std::deque<Entry> queue_;
    std::set<std::string> ignored_;
};

} // namespace common
