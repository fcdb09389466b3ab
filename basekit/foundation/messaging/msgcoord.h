#pragma once
// The publish/subscribe hub: objects announce events as named messages with
// text arguments, and subscribers of a name receive them when the main loop
// processes the queue. Sending is always asynchronous.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/threadchecker.h"
#include "basekit/export.h"

namespace msgcoord {

class BASEKIT_API Message {
public:
    typedef std::vector<std::string> ArgumentList;

    explicit Message(const std::string& name = std::string()) : m_name(name) {}
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    ~Message() = default;

    const std::string& Name() const { return m_name; }
    const ArgumentList& Arguments() const { return m_arguments; }
    int ArgumentCount() const { return static_cast<int>(m_arguments.size()); }

    // Copies argument number index (from 0); false, leaving out unchanged,
    // when there is no such argument.
    bool GetArgument(std::string& out, int index) const { return GetArgument(out, m_arguments, index); }
    static bool GetArgument(std::string& out, const ArgumentList& arguments, int index);
    bool GetArgument(bool& out, int index) const { return Parse(out, index); }
    bool GetArgument(int& out, int index) const { return Parse(out, index); }

    template <typename V>
    void AddArgument(const V& value) {
        std::ostringstream text;
        text << value;
        m_arguments.push_back(text.str());
    }
    void AddArgumentList(const ArgumentList& arguments);

    // The name followed by each argument, each preceded by one blank.
    std::string ToString() const;
    // The first word of the line is the name, the others are the arguments;
    // a line without words gives "NULL".
    static Message CommandLineToMessage(const std::string& line);

private:
    static void Split(const std::string& text, ArgumentList& out, char separator);

    template <typename V>
    bool Parse(V& out, int index) const {
        std::string text;
        if (!GetArgument(text, index)) return false;
        std::istringstream in(text);
        in >> out;
        return true;
    }

    std::string m_name;
    ArgumentList m_arguments;
};

// Base of every receiver. Destroying it unregisters it from the calling
// thread's coordinator.
class BASEKIT_API Subscriber {
public:
    Subscriber() = default;
    Subscriber(const Subscriber&) = default;
    Subscriber& operator=(const Subscriber&) = default;
    virtual ~Subscriber();
    virtual void HandleMessage(const Message& message) = 0;

    void AddSubscription(const std::string& name);
    void RemoveSubscription(const std::string& name);
    void AddSniffer();
};

class BASEKIT_API Coordinator {
public:
    Coordinator(const Coordinator&) = delete;
    Coordinator& operator=(const Coordinator&) = delete;

    // The calling thread's coordinator in multi-thread mode, otherwise the
    // one of the process.
    static Coordinator& Instance();
    static void EnableMultiThread(bool enable);
    // Multi-thread mode: drops the calling thread's coordinator.
    static void Clear();

    void Enable(bool enable);
    void AddSubscriber(Subscriber* subscriber, const std::string& name);
    void AddSniffer(Subscriber* subscriber);
    void RemoveSubscriber(Subscriber* subscriber);
    void RemoveSubscriber(Subscriber* subscriber, const std::string& name);

    // Queues a copy. Safe to call from any thread: worker threads report
    // their errors this way, while delivery stays with the owning thread.
    void SendAsync(const Message& message);
    // Delivers everything queued so far, in the order sent.
    void ProcessQueue();

private:
    friend class Subscriber;
    typedef std::vector<Subscriber*> SubscriberList;

    Coordinator() { m_owner.Detach(); }
    ~Coordinator() = default;
    // The coordinator Instance() would give, without creating one.
    static Coordinator* Existing();

    void SendSync(const Message& message);
    void FlushMessageQueue();
    bool CheckDuplicateSubscriber(const SubscriberList& list, const Subscriber* subscriber) const;
    void Unlist(SubscriberList& list, const Subscriber* subscriber);
    void Compact();

    std::map<std::string, SubscriberList> m_subscribers;
    SubscriberList m_sniffers;
    // Entries removed while a delivery runs are set to null and dropped
    // when the outermost delivery ends, so that the delivery can walk the
    // live lists by index.
    int m_deliveryDepth = 0;
    bool m_needsCompact = false;

    std::mutex m_queueLock;  // guards m_queue and m_enabled
    std::deque<Message> m_queue;
    bool m_enabled = true;

    // Subscribing, unsubscribing and delivering belong to one thread: the
    // first that does any of them.
    platform::ThreadChecker m_owner;

    static std::atomic<bool> m_useMultiThread;
};

} // namespace msgcoord
