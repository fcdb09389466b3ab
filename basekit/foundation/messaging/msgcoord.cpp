/*
 * Queues messages under a lock and delivers them on the owning thread, first to the subscribers of
 * their name and then to the sniffers. SendAsync only appends a copy; ProcessQueue takes the whole
 * queue at once and passes each message to SendSync, which calls the handlers with the lock
 * released. The mode decides which coordinator a call reaches: one for the process, or one per
 * thread kept in thread-local storage. Removal during a delivery blanks list entries instead of
 * erasing them, and the outermost delivery compacts the lists at its end.
 */
#include "basekit/foundation/messaging/msgcoord.h"

#include <algorithm>
#include <cassert>

#include "basekit/foundation/logging/log.h"
#include "platform/thread.h"

namespace msgcoord {
namespace {

ZR_MODULE_LOG(Logger, "messagesystem.coordinator")

// The slot that holds each thread's coordinator in multi-thread mode;
// allocated once per process.
struct ThreadSlot {
    uint32_t key = platform::kInvalidTlsKey;
    bool valid = false;
    ThreadSlot() { valid = platform::TlsAlloc(key); }
};

ThreadSlot& Slot() {
    static ThreadSlot slot;
    // Reported once, after the slot exists: the report's own broadcast
    // comes back here.
    static std::atomic<bool> reported{false};
    if (!slot.valid && !reported.exchange(true)) Logger().Error("TlsAlloc() failed");
    return slot;
}

} // namespace

std::atomic<bool> Coordinator::m_useMultiThread{false};

// ---- Message ----

bool Message::GetArgument(std::string& out, const ArgumentList& arguments, int index) {
    if (index < 0 || static_cast<size_t>(index) >= arguments.size()) return false;
    out = arguments[static_cast<size_t>(index)];
    return true;
}

void Message::AddArgumentList(const ArgumentList& arguments) {
    m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
}

std::string Message::ToString() const {
    std::string text = m_name;
    for (const std::string& argument : m_arguments) {
        text += ' ';
        text += argument;
    }
    return text;
}

// Not an exact inverse of ToString: an argument that holds a blank, such as "a b", comes back as
// two arguments.
Message Message::CommandLineToMessage(const std::string& line) {
    ArgumentList words;
    Split(line, words, ' ');
    if (words.empty()) return Message("NULL");
    Message message(words.front());
    message.m_arguments.assign(words.begin() + 1, words.end());
    return message;
}

// Runs of separators yield no empty words. "move  4" with two blanks gives "move" from 0 to 4,
// skips the empty piece at 5, then takes "4" from 6 to 7; start becomes 8, past the size of 7, and
// the loop ends.
void Message::Split(const std::string& text, ArgumentList& out, char separator) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// ---- Subscriber ----

Subscriber::~Subscriber() {
    // Only a coordinator that exists can know this subscriber.
    if (Coordinator* coordinator = Coordinator::Existing()) coordinator->RemoveSubscriber(this);
}

void Subscriber::AddSubscription(const std::string& name) { Coordinator::Instance().AddSubscriber(this, name); }

void Subscriber::RemoveSubscription(const std::string& name) {
    Coordinator::Instance().RemoveSubscriber(this, name);
}

void Subscriber::AddSniffer() { Coordinator::Instance().AddSniffer(this); }

// ---- Coordinator ----

Coordinator& Coordinator::Instance() {
    if (m_useMultiThread.load()) {
        ThreadSlot& slot = Slot();
        if (slot.valid) {
            if (void* mine = platform::TlsGetValue(slot.key)) return *static_cast<Coordinator*>(mine);
            // First use on this thread. If the slot cannot store the new coordinator it is deleted
            // again, and the disabled one below serves instead.
            Coordinator* created = new Coordinator;
            if (platform::TlsSetValue(slot.key, created)) return *created;
            delete created;
            Logger().Error("TlsSetValue() failed");
        }
        // Without a slot this thread has no coordinator of its own; it
        // gets one that delivers nothing and drops what is sent.
        static thread_local Coordinator* disabled = nullptr;
        if (!disabled) {
            disabled = new Coordinator;
            disabled->m_enabled = false;
        }
        return *disabled;
    }
    // Lives until process exit and is never destroyed, so that subscribers
    // and log lines of other statics torn down at exit still find it.
    static Coordinator* process = new Coordinator;
    return *process;
}

Coordinator* Coordinator::Existing() {
    if (!m_useMultiThread.load()) return &Instance();
    ThreadSlot& slot = Slot();
    return slot.valid ? static_cast<Coordinator*>(platform::TlsGetValue(slot.key)) : nullptr;
}

// Moves nothing between the modes: after a switch, Instance() looks in the other place, where
// subscriptions and queued messages of the former mode are not found.
void Coordinator::EnableMultiThread(bool enable) { m_useMultiThread.store(enable); }

void Coordinator::Clear() {
    if (!m_useMultiThread.load()) return;
    ThreadSlot& slot = Slot();
    if (!slot.valid) return;
    Coordinator* mine = static_cast<Coordinator*>(platform::TlsGetValue(slot.key));
    // The slot is emptied before the delete, so that a lookup on this thread cannot return a
    // coordinator that is being destroyed. Its queued messages go with it, and the next Instance()
    // call makes a new one.
    platform::TlsSetValue(slot.key, nullptr);
    delete mine;
}

void Coordinator::Enable(bool enable) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_enabled = enable;
}

// True means the subscriber is not in the list yet and may be added.
bool Coordinator::CheckDuplicateSubscriber(const SubscriberList& list, const Subscriber* subscriber) const {
    return std::find(list.begin(), list.end(), subscriber) == list.end();
}

void Coordinator::AddSubscriber(Subscriber* subscriber, const std::string& name) {
    CASINO_CHECK_OWNER_THREAD(m_owner);
    assert(subscriber != NULL && "subscriber != NULL");
    if (!subscriber) return;
    SubscriberList& list = m_subscribers[name];
    if (CheckDuplicateSubscriber(list, subscriber)) list.push_back(subscriber);
}

void Coordinator::AddSniffer(Subscriber* subscriber) {
    CASINO_CHECK_OWNER_THREAD(m_owner);
    assert(subscriber != NULL && "subscriber != NULL");
    if (!subscriber) return;
    if (CheckDuplicateSubscriber(m_sniffers, subscriber)) m_sniffers.push_back(subscriber);
}

// Outside a delivery the entry is erased at once. During one it becomes null, because erasing
// would shift the later entries under the index that SendSync is walking with.
void Coordinator::Unlist(SubscriberList& list, const Subscriber* subscriber) {
    if (m_deliveryDepth > 0) {
        for (Subscriber*& entry : list) {
            if (entry == subscriber) {
                entry = nullptr;
                m_needsCompact = true;
            }
        }
        return;
    }
    list.erase(std::remove(list.begin(), list.end(), subscriber), list.end());
}

void Coordinator::RemoveSubscriber(Subscriber* subscriber) {
    CASINO_CHECK_OWNER_THREAD(m_owner);
    assert(subscriber != NULL && "subscriber != NULL");
    if (!subscriber) return;
    for (auto& entry : m_subscribers) Unlist(entry.second, subscriber);
    Unlist(m_sniffers, subscriber);
}

// Takes the subscriber off the sniffer list too, whether or not the name was found.
void Coordinator::RemoveSubscriber(Subscriber* subscriber, const std::string& name) {
    CASINO_CHECK_OWNER_THREAD(m_owner);
    assert(subscriber != NULL && "subscriber != NULL");
    if (!subscriber) return;
    auto found = m_subscribers.find(name);
    if (found == m_subscribers.end()) {
        Logger().Info("Coordinator::RemoveSubscriber: No subscription for message \"%s\".", name.c_str());
    } else {
        Unlist(found->second, subscriber);
    }
    Unlist(m_sniffers, subscriber);
}

// Reuses Unlist to erase the null entries. The delivery depth must be 0 here, or Unlist would only
// mark them again.
void Coordinator::Compact() {
    const Subscriber* gone = nullptr;
    for (auto& entry : m_subscribers) Unlist(entry.second, gone);
    Unlist(m_sniffers, gone);
    m_needsCompact = false;
}

void Coordinator::SendAsync(const Message& message) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // While the coordinator is disabled the message is dropped, not kept for later.
    if (m_enabled) m_queue.push_back(message);
}

void Coordinator::ProcessQueue() {
    CASINO_CHECK_OWNER_THREAD(m_owner);
    std::deque<Message> batch;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.empty()) return;
        // Swapping keeps the lock short and fixes the batch: a message that a handler sends goes
        // into the emptied queue and waits for the next ProcessQueue call.
        batch.swap(m_queue);
    }
    for (const Message& message : batch) SendSync(message);
}

void Coordinator::FlushMessageQueue() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.clear();
}

void Coordinator::SendSync(const Message& message) {
    {
        // The lock covers only the flag. Handlers may call SendAsync or Enable, which take this
        // same non-recursive mutex. The flag is read for each message, so a handler that disables
        // the coordinator also drops the rest of the batch.
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_enabled) return;
    }
    // The lists are walked by index and looked up afresh after every call:
    // a handler may add or remove subscribers, or destroy itself.
    ++m_deliveryDepth;
    // With subscribers A, B, C, if A removes itself at index 0 its entry turns null and B is still
    // found at index 1. The size is read anew each round, so a subscriber added to this name
    // meanwhile is reached as well.
    for (size_t i = 0;; ++i) {
        auto found = m_subscribers.find(message.Name());
        if (found == m_subscribers.end() || i >= found->second.size()) break;
        if (Subscriber* subscriber = found->second[i]) subscriber->HandleMessage(message);
    }
    for (size_t i = 0; i < m_sniffers.size(); ++i) {
        if (Subscriber* sniffer = m_sniffers[i]) sniffer->HandleMessage(message);
    }
    // A handler that calls ProcessQueue nests a delivery inside this one; the inner one must leave
    // the null entries alone, since the outer one still walks by index.
    if (--m_deliveryDepth == 0 && m_needsCompact) Compact();
}

} // namespace msgcoord
