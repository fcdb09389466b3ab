#pragma once
// One connection of the XMPP component: a gloox client that logs a user in
// (or registers an account in band), driven by the component's receive
// thread, with gloox's callbacks turned into the component's events.
//
// Every gloox call runs under the component's lock. Events are reported on
// the receive thread while that lock is held (a handler may call the
// component again: the lock is recursive).
#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/loghandler.h>
#include <gloox/messagehandler.h>
#include <gloox/registration.h>
#include <gloox/registrationhandler.h>
#include <gloox/rosterlistener.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plugins/xmpps/socketconnection.h"
#include "platform/xmpps.h"

namespace xmpps {

// Where the events go: the callback and context given to XMPPS_Create.
struct EventSink {
    platform::XmppsEventFunc callback = nullptr;
    void* context = nullptr;
};

// What a session is to do, taken from the component's properties.
struct SessionSettings {
    bool registering = false;  // register an account instead of logging in
    std::string server;
    int port = 0;
    std::string domain;  // the domain of the user's address (the registration's target)
    std::string resource;
    std::string user;
    std::string password;
    gloox::RegistrationFields registration;
    int registrationFields = 0;
    std::string firewallHost;
    int firewallPort = 0;
    int firewallType = platform::xmpps::kFirewallNone;
    uint32_t deadline = 0;  // tick by which connecting has to be done
};

// Makes the connection to the server (or to the proxy) for a session: a
// TCP connection unless a test or the fuzzer puts another in.
using TransportFactory = std::function<gloox::ConnectionBase*(gloox::ConnectionDataHandler* handler,
                                                              const std::string& host, int port, uint32_t deadline,
                                                              Waker& waker)>;

class Session : private gloox::ConnectionListener,
                private gloox::MessageHandler,
                private gloox::RosterListener,
                private gloox::LogHandler,
                private gloox::RegistrationHandler {
public:
    enum class State { kPending, kLoggedIn, kDone, kFailed, kEnded };

    Session(const SessionSettings& settings, const EventSink& sink, std::recursive_mutex& lock,
            std::atomic<bool>& connected, const TransportFactory& transport);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The receive thread: connects, then reads until the connection ends or
    // Stop is called (then it logs out).
    void Run();
    // Connects (the first step of Run); false when that failed.
    bool Begin();
    // Ends the session from any thread: Run logs out and returns. code and
    // text become the session's result unless it has one already.
    void Stop(int code, const std::string& text);
    // Waits until the session is logged in, registered, failed or ended, or
    // until the tick deadline passes (then kPending).
    State Wait(uint32_t deadline);
    State GetState();
    // The session's result: 0 or an error code, and its text.
    int ResultCode();
    std::string ResultText();

    // While logged in (under the component's lock).
    int SendWhitespace();
    int SendMessage(const std::string& to, const std::string& body, const std::string& subject);

    gloox::Client& Client() { return *client_; }

private:
    class Link;

    // gloox::ConnectionListener
    void onConnect() override;
    void onDisconnect(gloox::ConnectionError error) override;
    bool onTLSConnect(const gloox::CertInfo& info) override;
    // gloox::MessageHandler
    void handleMessage(const gloox::Message& message, gloox::MessageSession* session) override;
    // gloox::RosterListener
    void handleItemAdded(const gloox::JID&) override {}
    void handleItemSubscribed(const gloox::JID&) override {}
    void handleItemRemoved(const gloox::JID&) override {}
    void handleItemUpdated(const gloox::JID&) override {}
    void handleItemUnsubscribed(const gloox::JID&) override {}
    void handleRoster(const gloox::Roster&) override {}
    void handleRosterPresence(const gloox::RosterItem&, const std::string&, gloox::Presence::PresenceType,
                              const std::string&) override {}
    void handleSelfPresence(const gloox::RosterItem&, const std::string&, gloox::Presence::PresenceType,
                            const std::string&) override {}
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& text) override;
    bool handleUnsubscriptionRequest(const gloox::JID&, const std::string&) override { return true; }
    void handleNonrosterPresence(const gloox::Presence&) override {}
    void handleRosterError(const gloox::IQ&) override {}
    // gloox::LogHandler: the protocol trail.
    void handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string& message) override;
    // gloox::RegistrationHandler
    void handleRegistrationFields(const gloox::JID&, int, std::string) override {}
    void handleAlreadyRegistered(const gloox::JID&) override {}
    void handleRegistrationResult(const gloox::JID& from, gloox::RegistrationResult result) override;
    void handleDataForm(const gloox::JID&, const gloox::DataForm&) override {}
    void handleOOB(const gloox::JID&, const gloox::OOB&) override {}

    void OnIq(const gloox::Tag& iq);
    void Finish(State state, int code, const std::string& text);
    void Explain(gloox::ConnectionError error, int& code, std::string& text);
    // One field of an event: a text, or a number when text is null.
    struct Field {
        const std::string* text;
        intptr_t number;
    };
    static Field Text(const std::string& text) { return {&text, 0}; }
    static Field Number(intptr_t number) { return {nullptr, number}; }
    // Reports an event; answers (when not null) receives the fields as the
    // handler left them.
    int Fire(int event, std::initializer_list<Field> fields, std::vector<void*>* answers = nullptr);

    SessionSettings settings_;
    EventSink sink_;
    std::recursive_mutex& lock_;
    std::atomic<bool>& connected_;
    Waker waker_;
    // The link to the server is encrypted by the local TLS bridge.
    bool bridged_ = false;
    // STARTTLS succeeded with a certificate that was accepted.
    bool encrypted_ = false;
    std::unique_ptr<gloox::Client> client_;
    std::unique_ptr<gloox::Registration> registration_;
    SocketConnection* socket_ = nullptr;  // owned by the client; null for other transports
    gloox::ConnectionBase* transport_ = nullptr;

    std::mutex stateLock_;
    std::condition_variable stateChanged_;
    State state_ = State::kPending;
    bool loggedIn_ = false;
    bool disconnected_ = false;
    int resultCode_ = 0;
    std::string resultText_;
    int stopCode_ = 0;
    std::string stopText_;
};

// Whether a host names this machine's loopback (127.0.0.0/8, ::1 or
// "localhost"): a tunnel through a proxy there is the local TLS bridge.
bool IsLoopback(const std::string& host);

} // namespace xmpps
