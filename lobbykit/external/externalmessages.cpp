/*
 * Mirrors the client's internal messages to another process through two shared memory blocks, each
 * paired with a named event, and takes messages back the same way. OnEvent puts a timed line into
 * queue_; nothing touches shared memory until a timer tick, when TimerHandler takes at most one
 * inbound line and then moves queued lines into free outbound entries. A zero first byte in an
 * entry's text means the entry is free, and both sides rely on that. Init must succeed before
 * either direction moves. Exit closes the blocks but keeps the subscriptions and the queue, so
 * lines go on collecting up to the cap.
 */
#include "lobbykit/external/externalmessages.h"

#include <cstring>
#include <ctime>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/datetime.h"
#include "basekit/foundation/logging/log.h"
#include "lobbykit/browser/messageallowlist.h"
#include "platform/clock.h"
#include "platform/namedobjects.h"
#include "platform/shm.h"

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.externalmessages")

// The marker file's name, each byte one less than the name's ("extmess.cas").
constexpr char kScrambledMarker[] = "dwsldrr-b`r";
static_assert(sizeof kScrambledMarker == 12, "the marker's name has 11 characters");

constexpr const char* kAddIgnore = "ExtMessages.AddIgnore";
constexpr const char* kCloseDown = "ExtMessages.CloseDown";
constexpr const char* kKeepAlive = "keepAlive";
constexpr const char* kNoTime = "00:00:00";
constexpr uint32_t kEntryWritten = 3;

std::string MarkerName() {
    std::string name(kScrambledMarker);
    for (char& c : name) c = static_cast<char>(c + 1);
    return name;
}

// Only the first text byte counts, so freeing an entry leaves its old text and time bytes behind
// it.
bool IsFree(const unsigned char* block, int k) { return block[ExternalMessages::TextOffset(k)] == 0; }

void LocalTimeText(char (&out)[9]) {
    int64_t seconds = 0;
    int32_t micros = 0;
    platform::GetClock().WallTime(seconds, micros);
    tm local{};
    xLocalTime(seconds, local);
    const int fields[3] = {local.tm_hour, local.tm_min, local.tm_sec};
    for (int i = 0; i < 3; ++i) {
        // The unsigned remainder keeps every field at two digits, so the text always fills exactly
        // 9 bytes with its zero: 9, 5 and 7 give "09:05:07".
        const unsigned value = static_cast<unsigned>(fields[i]) % 100;
        out[3 * i] = static_cast<char>('0' + value / 10);
        out[3 * i + 1] = static_cast<char>('0' + value % 10);
        out[3 * i + 2] = i < 2 ? ':' : '\0';
    }
}

} // namespace

ExternalMessages& ExternalMessages::Instance() {
    static ExternalMessages instance;
    return instance;
}

ExternalMessages::ExternalMessages() : hookup_(new msgcoord::SubscriptionHookup<ExternalMessages>(this)) {
    // The request to ignore names is itself never copied out.
    ignored_.insert(kAddIgnore);
}

ExternalMessages::~ExternalMessages() { Exit(); }

bool ExternalMessages::Init() {
    if (initialised_) return true;
    if (!xFileExists(MarkerName().c_str())) return false;

    inboundBlock_ = platform::SharedMemory::Create(kInboundBlockName, kBlockSize);
    if (inboundBlock_) inboundView_ = inboundBlock_->Map(0, kBlockSize);
    outboundBlock_ = platform::SharedMemory::Create(kOutboundBlockName, kBlockSize);
    if (outboundBlock_) outboundView_ = outboundBlock_->Map(0, kBlockSize);
    inboundEvent_ = platform::NamedEvent::Create(kInboundEventName);
    outboundEvent_ = platform::NamedEvent::Create(kOutboundEventName);
    // The channel opens whole or not at all: one missing object releases the others, views before
    // their blocks, and a later Init starts from nothing. No timer runs yet at this point.
    if (!inboundView_ || !outboundView_ || !inboundEvent_ || !outboundEvent_) {
        inboundView_.reset();
        inboundBlock_.reset();
        outboundView_.reset();
        outboundBlock_.reset();
        inboundEvent_.reset();
        outboundEvent_.reset();
        return Logger().Error("Init: Unable to create the file mapping");
    }
    AddTimer(kReadPeriod);
    unsigned char* out = outboundView_->Data();
    // Marks all ten entries free, whatever the block held before.
    for (int k = 0; k < kEntries; ++k) out[TextOffset(k)] = 0;
    AddTimer(kKeepAlivePeriod);

    // Exit leaves the subscriptions in place, so reopening the channel must not subscribe a second
    // time.
    if (!subscribed_) {
        hookup_->Subscribe(&ExternalMessages::OnEvent);
        hookup_->Subscribe(kAddIgnore, &ExternalMessages::OnAddIgnore);
        hookup_->Subscribe(kCloseDown, &ExternalMessages::OnCloseExtMess);
        subscribed_ = true;
    }
    // The outside process may send these two; what else it may send, the
    // parts of the client allow.
    MessageAllowList::Instance().Allow(kAddIgnore);
    MessageAllowList::Instance().Allow(kCloseDown);
    initialised_ = true;
    return true;
}

void ExternalMessages::Exit() {
    if (!initialised_) return;
    RemoveTimer(kReadPeriod);
    RemoveTimer(kKeepAlivePeriod);
    inboundEvent_.reset();
    outboundEvent_.reset();
    inboundView_.reset();
    inboundBlock_.reset();
    outboundView_.reset();
    outboundBlock_.reset();
    initialised_ = false;
}

void ExternalMessages::OnEvent(const msgcoord::Message& message) {
    if (ignored_.count(message.Name())) return;
    char time[9];
    LocalTimeText(time);
    Queue(message.ToString(), time);
}

void ExternalMessages::OnAddIgnore(const msgcoord::Message::ArgumentList& arguments) {
    // Names are only ever added; the set also outlives Exit and a new Init.
    ignored_.insert(arguments.begin(), arguments.end());
}

void ExternalMessages::OnCloseExtMess(const msgcoord::Message::ArgumentList&) { Exit(); }

void ExternalMessages::Queue(std::string text, const char* time) {
    Entry entry;
    entry.text = std::move(text);
    // Copies 9 bytes whatever the text's length, so time must point to a full "hh:mm:ss" with its
    // zero.
    std::memcpy(entry.time.data(), time, entry.time.size());
    queue_.push_back(std::move(entry));
    // At 501 lines the oldest is dropped, which bounds the queue while the other process is slow
    // or the channel is closed.
    if (queue_.size() > kMaxQueued) queue_.pop_front();
}

void ExternalMessages::TimerHandler(unsigned long period, unsigned long, bool) {
    ReadInbound();
    // WriteOutbound does nothing with an empty queue, so this line is also what gets entries still
    // waiting in the block moved up when the client is quiet.
    if (period == kKeepAlivePeriod && queue_.empty()) Queue(kKeepAlive, kNoTime);
    WriteOutbound();
}

bool ExternalMessages::ParseInbound(const unsigned char* block, size_t size, msgcoord::Message& message) {
    // With size 0 the size - 1 below would wrap around to a huge length.
    if (size == 0) return false;
    // A peer may fill the whole block without a zero: the last byte is
    // never read.
    const char* text = reinterpret_cast<const char*>(block);
    std::string rest(text, strnlen(text, size - 1));
    if (rest.empty()) return false;

    size_t blank = rest.find(' ');
    if (blank == 0) blank = std::string::npos;
    // "Chat.Say hello___there 5" becomes the name "Chat.Say" with the arguments "hello there" and
    // "5". A trailing blank, as in "Chat.Say ", adds one empty argument.
    message = msgcoord::Message(rest.substr(0, blank));
    while (blank != std::string::npos) {
        rest.erase(0, blank + 1);
        blank = rest.find(' ');
        // A blank at the start of the rest ends the splitting.
        if (blank == 0) blank = std::string::npos;
        std::string part = rest.substr(0, blank);
        for (size_t at = part.find("___"); at != std::string::npos; at = part.find("___", at + 1)) {
            part.replace(at, 3, 1, ' ');
        }
        message.AddArgument(part);
    }
    return true;
}

void ExternalMessages::ReadInbound() {
    if (!initialised_ || !inboundEvent_->TestAndReset()) return;
    unsigned char* block = inboundView_->Data();
    msgcoord::Message message;
    const bool any = ParseInbound(block, kBlockSize, message);
    // ParseInbound works on its own copy of the text, so the block can be cleared here. Clearing
    // before the checks below means a refused line is dropped and not read again.
    block[0] = 0;
    if (!any) return;
    if (!MessageAllowList::Instance().Admit(message.Name(), "an outside process")) return;
    msgcoord::Coordinator::Instance().SendAsync(message);
}

void ExternalMessages::WriteEntry(int k, const Entry& entry) {
    unsigned char* block = outboundView_->Data();
    // At most 511 bytes of text are kept, which leaves room for the zero. Entry 2, for example,
    // has its text at 1039 and its time at 5146.
    const size_t length = std::min(entry.text.size(), kTextSize - 1);
    std::memcpy(block + TextOffset(k), entry.text.data(), length);
    block[TextOffset(k) + length] = 0;
    std::memset(block + TimeOffset(k), 0, kTimeSize);
    std::memcpy(block + TimeOffset(k), entry.time.data(), entry.time.size());
}

void ExternalMessages::WriteOutbound() {
    if (queue_.empty() || !outboundView_) return;
    unsigned char* block = outboundView_->Data();
    if (!IsFree(block, 0)) {
        // The outside process has not taken entry 0 yet.
        outboundEvent_->Set();
        return;
    }
    if (!IsFree(block, 1)) {
        // Entry 0 was taken while entry 1 still waits: all later entries move down one place,
        // keeping their order. Going upwards matters, as each step overwrites the entry just
        // copied.
        for (int k = 1; k < kEntries; ++k) {
            std::memmove(block + TextOffset(k - 1), block + TextOffset(k), kTextSize);
            std::memmove(block + TimeOffset(k - 1), block + TimeOffset(k), kTimeSize);
        }
        // The last entry has no successor to copy a zero from, so it is freed by hand.
        block[TextOffset(kEntries - 1)] = 0;
    } else {
        WriteEntry(0, queue_.front());
        const uint32_t written = kEntryWritten;
        // Stored low byte first whatever the machine's byte order: 3, 0, 0, 0 at offsets 512 to
        // 515.
        for (int i = 0; i < 4; ++i) block[kCountOffset + i] = static_cast<unsigned char>(written >> (8 * i));
        queue_.pop_front();
    }
    // Only free entries are written: an entry the outside process has not
    // taken yet stays as it is.
    for (int k = 1; k < kEntries && !queue_.empty(); ++k) {
        if (!IsFree(block, k)) continue;
        WriteEntry(k, queue_.front());
        queue_.pop_front();
    }
    outboundEvent_->Set();
}

} // namespace common
