/*
 * Receives messages from the coordinator and forwards them to member functions of the owner. Each
 * Subscribe overload stores the function here and registers the hookup, or its sniffer part, with
 * the coordinator of the calling thread. HandleMessage then looks up the message's name in both
 * maps and runs the argument handlers before the message handlers, while Sniff runs the functions
 * that take every message. Both work on copies and share a life flag with the hookup, so that a
 * handler may destroy it in the middle of a dispatch.
 */
#pragma once
// How a class subscribes: an object of class T owns a hookup and binds its
// member functions to message names.
#include <cassert>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/export.h"

namespace msgcoord {

// The owner is held as a plain pointer and is not owned; it must stay valid for as long as
// messages can reach the hookup.
template <class T>
class BASEKIT_API SubscriptionHookup : public Subscriber {
public:
    typedef Message::ArgumentList ArgumentList;
    typedef void (T::*ArgumentHandler)(const ArgumentList& arguments);
    typedef void (T::*MessageHandler)(const Message& message);

    explicit SubscriptionHookup(T* owner) : m_owner(owner), m_sniffer(this), m_alive(std::make_shared<bool>(true)) {}
    // Tells a dispatch still on the stack to stop. After this body the sniffer part and then the
    // Subscriber base are destroyed, and each unregisters itself.
    ~SubscriptionHookup() override { *m_alive = false; }
    SubscriptionHookup(const SubscriptionHookup&) = delete;
    SubscriptionHookup& operator=(const SubscriptionHookup&) = delete;

    // Each call adds an entry, so a function bound twice to one name runs twice per message,
    // although the coordinator lists the hookup only once for that name.
    void Subscribe(const std::string& name, ArgumentHandler function) {
        if (!CheckFunction(function != nullptr)) return;
        m_argumentHandlers.emplace(name, Entry<ArgumentHandler>{NoArguments(), function});
        AddSubscription(name);
    }

    void Subscribe(const std::string& name, MessageHandler function) {
        if (!CheckFunction(function != nullptr)) return;
        auto range = m_messageHandlers.equal_range(name);
        // Binding the same function to the same name again changes nothing, so it runs once per
        // message. Different functions under one name are all kept.
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.function == function) return;
        }
        m_messageHandlers.emplace(name, Entry<MessageHandler>{NoArguments(), function});
        AddSubscription(name);
    }

    // Called for every message, after the subscribers of its name. The
    // hookup sniffs through a receiver of its own, so that an owner that
    // also subscribes names gets each message once per handler.
    void Subscribe(MessageHandler function) {
        if (!CheckFunction(function != nullptr)) return;
        m_snifferHandlers.push_back(function);
        // Repeating this for further functions is harmless: the coordinator ignores a sniffer it
        // already lists, and Sniff goes through all the stored functions.
        m_sniffer.AddSniffer();
    }

    void HandleMessage(const Message& message) override {
        // The handlers are copied first and the hookup's life is checked
        // after every call: a handler may subscribe more or destroy the
        // owner together with this hookup.
        std::shared_ptr<bool> alive = m_alive;
        std::vector<Entry<ArgumentHandler>> argumentHandlers = Collect(m_argumentHandlers, message.Name());
        std::vector<Entry<MessageHandler>> messageHandlers = Collect(m_messageHandlers, message.Name());
        // Copied to a local because the member may not be read once a handler has destroyed the
        // hookup.
        T* owner = m_owner;

        for (const auto& entry : argumentHandlers) {
            if (entry.extra.empty()) {
                (owner->*entry.function)(message.Arguments());
            } else {
                ArgumentList arguments = message.Arguments();
                arguments.insert(arguments.end(), entry.extra.begin(), entry.extra.end());
                (owner->*entry.function)(arguments);
            }
            // Nothing of the hookup may be touched after this point if it is gone. The flag itself
            // is still readable, since the local shared pointer keeps it allocated.
            if (!*alive) return;
        }
        for (const auto& entry : messageHandlers) {
            if (entry.extra.empty()) {
                (owner->*entry.function)(message);
            } else {
                Message extended(message.Name());
                extended.AddArgumentList(message.Arguments());
                extended.AddArgumentList(entry.extra);
                (owner->*entry.function)(extended);
            }
            if (!*alive) return;
        }
    }

private:
    // The receiver of every message.
    class SnifferPart : public Subscriber {
    public:
        explicit SnifferPart(SubscriptionHookup* hookup) : m_hookup(hookup) {}
        void HandleMessage(const Message& message) override { m_hookup->Sniff(message); }

    private:
        SubscriptionHookup* m_hookup;
    };

    // Follows the same pattern as HandleMessage: a function added by one of the handlers is first
    // called for the next message.
    void Sniff(const Message& message) {
        std::shared_ptr<bool> alive = m_alive;
        std::vector<MessageHandler> sniffers = m_snifferHandlers;
        T* owner = m_owner;
        for (MessageHandler function : sniffers) {
            (owner->*function)(message);
            if (!*alive) return;
        }
    }

    template <typename F>
    struct Entry {
        ArgumentList extra;  // appended to the message's arguments
        F function;
    };

    static const ArgumentList& NoArguments() {
        static const ArgumentList none;
        return none;
    }

    static const zr::log::Log& Logger() {
        static const zr::log::Log& log = zr::log::Log::MakeModuleLog("messagesystem.subcriptionhookup");
        return log;
    }

    // Stops on a null function where assertions are compiled in; otherwise it logs the error and
    // the caller leaves without subscribing.
    static bool CheckFunction(bool present) {
        assert(present && "function != NULL");
        if (!present) Logger().Error("function != NULL");
        return present;
    }

    // Returns copies in the order of subscription, which a multimap keeps for equal keys. They
    // stay valid when a handler adds entries or destroys the map.
    template <typename F>
    static std::vector<Entry<F>> Collect(const std::multimap<std::string, Entry<F>>& handlers,
                                         const std::string& name) {
        std::vector<Entry<F>> found;
        auto range = handlers.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
        return found;
    }

    T* m_owner;
    std::multimap<std::string, Entry<ArgumentHandler>> m_argumentHandlers;
    std::multimap<std::string, Entry<MessageHandler>> m_messageHandlers;
    std::vector<MessageHandler> m_snifferHandlers;
    SnifferPart m_sniffer;
    // True while the hookup exists. It lives on the heap so that a running dispatch can read it
    // after the hookup's own memory is gone.
    std::shared_ptr<bool> m_alive;
};

} // namespace msgcoord
