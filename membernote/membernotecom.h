#pragma once
// The one XMPP connection of the messaging library, over the XMPP
// component: it logs a user in on the player-message server (directly, or
// through the local TLS bridge), keeps the connection alive with white
// space every five minutes, and turns the component's events into log
// lines and listener calls. Every operation of IMemberNoteDLL ends here.
//
// Only senders of the messaging domain (the SetDomain value or its
// subdomains; the server when no domain was set) are heard: their messages
// reach the listener and their subscription requests are accepted; others
// are dropped or refused with a log line.
//
// Threads: the business calls Prepare, SetListener, Connect, GetLastError
// and IsConnected on its worker thread, SetOption, SetDomain, Tick and
// IsConnected on the main thread; events come on the component's receive
// thread. The component serialises its own calls.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "membernote/export.h"
#include "membernote/imembernotedll.h"
#include "membernote/xmpps.h"

namespace membernote {

class SSLBridge;

class MEMBERNOTE_API MemberNoteCom : public XMPPS {
public:
    // Over the component's entry points (default: the plug-in).
    explicit MemberNoteCom(const XmppsEntryPoints* entryPoints = LoadXmpps());
    // Logs out when connected, destroys the bridge, forgets the listener and
    // destroys the component.
    ~MemberNoteCom() override;

    void Prepare(const std::string& server, int port, const std::string& resource, bool useSsl);
    bool Connect(const std::string& user, const std::string& password);
    int Disconnect();
    bool IsConnected();
    void Tick();
    bool SendMessage(const std::string& recipient, const std::string& firstText, const std::string& secondText);
    const char* GetLastError();
    void SetListener(IMemberNoteEventListener* listener);
    int SetOption(int value);
    bool Register(const std::string& target, const std::string& username, const std::string& password);
    const char* SetDomain(const std::string& domain);

    // The Tick calls that pass before the ping time is looked at again.
    static constexpr uint32_t kTicksPerCheck = 100;
    // Milliseconds between two pings of a live connection.
    static constexpr uint32_t kPingIntervalMs = 300000;
    // The longest protocol trail logged.
    static constexpr size_t kMaxTrail = 1000;

protected:
    int FireConnected(XMPPSConnectedEventParams& e) override;
    int FireDisconnected(XMPPSDisconnectedEventParams& e) override;
    int FireError(XMPPSErrorEventParams& e) override;
    int FireIQ(XMPPSIQEventParams& e) override;
    int FireMessageIn(XMPPSMessageInEventParams& e) override;
    int FirePITrail(XMPPSPITrailEventParams& e) override;
    int FireSSLServerAuthentication(XMPPSSSLServerAuthenticationEventParams& e) override;
    int FireSSLStatus(XMPPSSSLStatusEventParams& e) override;
    int FireSubscriptionRequest(XMPPSSubscriptionRequestEventParams& e) override;

private:
    void DropConnection();
    // Whether an address (user@domain/resource) belongs to the messaging
    // domain; domain receives the domain it was checked against.
    bool FromDomain(const std::string& address, std::string& domain);

    std::string m_user;
    std::string m_password;
    std::unique_ptr<SSLBridge> m_bridge;
    uint32_t m_lastPing;
    std::atomic<IMemberNoteEventListener*> m_listener{nullptr};
    // The domain senders must belong to, and the server as its stand-in.
    std::mutex m_domainMutex;
    std::string m_domain;
    std::string m_server;
};

} // namespace membernote
