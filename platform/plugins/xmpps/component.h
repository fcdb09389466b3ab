#pragma once
// The XMPP component behind the six entry points: its properties, its
// methods and the receive thread of its one connection.
//
// Threads: any thread may call it. Log-in, log-out, registration and
// destruction take turns; every gloox call runs under one lock; the
// connected flag is atomic, so asking for it never waits.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/plugins/xmpps/session.h"
#include "platform/xmpps.h"

namespace xmpps {

class Component {
public:
    Component(platform::XmppsEventFunc callback, void* context);
    // Ends the connection and waits for the receive thread.
    ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    int Set(int property, int index, const void* value, int length);
    void* Get(int property, int index, int* length);
    int Do(int method, int argc, const char* const* argv, const char** answer);
    const char* LastError();

    // The transport of later sessions (tests and fuzzing; null: TCP).
    void SetTransport(const TransportFactory& transport) { transport_ = transport; }

private:
    // Numbers are kept as the words they cross the interface as.
    struct Settings {
        std::string firewallHost;
        intptr_t firewallPort = 0;
        intptr_t firewallType = platform::xmpps::kFirewallNone;
        intptr_t serverPort = 0;
        std::string server;
        std::string messageText;
        std::string messageSubject;
        std::string resource;
        intptr_t option30 = 0;
        intptr_t option32 = 0;
        intptr_t userInfoCount = 0;
        std::string userInfoField[platform::xmpps::kMaxUserInfo + 1];
        std::string userInfoValue[platform::xmpps::kMaxUserInfo + 1];
        std::string domain;
        int timeoutSeconds = platform::xmpps::kDefaultTimeoutSeconds;
    };
    // Where a property at an index is kept: one of the two, or neither for
    // an unknown property or index.
    struct Slot {
        std::string* text = nullptr;
        intptr_t* number = nullptr;
    };
    static Slot Find(Settings& settings, int property, int index);

    int Fail(int code, const std::string& text);
    SessionSettings Destination() const;
    int Config(const std::string& text, const char** answer);
    int Login(const std::string& user, const std::string& password);
    int Logout();
    int Register(const std::string& target);
    int SendRaw(const std::string& text);
    int SendMessage(const std::string& recipient);
    // Starts a session on a new receive thread and waits for its outcome.
    int RunSession(SessionSettings settings);
    // Stops the current session (if any) and waits for its thread.
    void EndSession(int code, const std::string& text);
    void Join();
    std::shared_ptr<Session> CurrentSession();

    EventSink sink_;
    TransportFactory transport_;
    std::mutex settingsLock_;  // the settings and the last error
    Settings settings_;
    std::string lastError_;
    std::recursive_mutex glooxLock_;
    std::mutex controlLock_;  // log-in, log-out, registration and destruction take turns
    std::mutex sessionLock_;  // the pointer to the current session
    std::shared_ptr<Session> session_;
    std::thread receiver_;
    std::atomic<bool> connected_{false};
};

} // namespace xmpps
