#pragma once
// common::PlayerChat: the player's chat with the casino's cashier and
// support staff over XMPP. On "Lobby.Init" it asks the player session for
// the cashier-chat configuration, then for the game client identifier, then
// for a back-office token, and logs in on the chat server with the token
// login (tokenlogin.h: user name, token and identifier; resource "Duruvi").
// It keeps the stream alive with a white-space ping every 10 s, relays
// "PlayerChat.OutgoingMsg" (text) to the peer and the peer's messages as
// "PlayerChat.IncomingMsg" (sender's name, body), sets the presence on
// "PlayerChat.SetStatusAvailable" and "PlayerChat.SetStatusDND", and after
// an unexpected disconnection asks for a fresh token and connects again.
// When the server cannot be reached, or the connection ends before the
// log-in for another cause than refused credentials or a certificate that
// is not valid, it asks again later and later (1 s, doubling up to 60 s)
// until it gets through or the chat ends.
//
// The peer is the sender of the last message taken. Messages and
// subscription requests are taken only from the chat server's own domain
// (the address's domain when one is set, else the server's host name);
// others are logged and dropped or declined. The connection is TLS from
// the first credential on, with a certificate that chains to the trusted
// roots and names the server's host; the token never reaches the log.
//
// Threads: the main thread runs the messages, Connect and the ping timer;
// the chat thread runs the client's connection and every gloox callback.
// One lock serialises every use of the client between them (the chat
// thread takes it only to handle what arrived, never while it waits or
// connects), and the callbacks only queue messages to the main thread's
// coordinator. Connect, Exit and the destructor end the connection first
// and then wait for the thread.
//
// The chat thread runs inside gloox, which makes some of its objects on
// first use; a process must end the chat (Exit; the lobby core's Exit does
// it) before it exits, or the process's end would destroy them under the
// running thread.
#include <gloox/connectionlistener.h>
#include <gloox/messagehandler.h>
#include <gloox/rosterlistener.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/threads/thread.h"
#include "lobbykit/business/chat/tokenlogin.h"
#include "lobbykit/export.h"
#include "lobbykit/tasks/task.h"
#include "timer/repeatabletimer.h"
#include "timer/singlealarm.h"

namespace xmpps {
class Waker;
}  // namespace xmpps

namespace common {

class ChatConnection;

// What the chat asks of the player session; the session's own unless a
// test puts another in.
class LOBBYKIT_API PlayerChatSource {
public:
    virtual ~PlayerChatSource() = default;
    // The requests; each answers later with its ".Success" message.
    virtual void RequestConfiguration() = 0;
    virtual void RequestGameClientUID() = 0;
    virtual void RequestToken() = 0;
    // The values of the answers.
    virtual std::string Token() const = 0;
    virtual std::string GameClientUID() const = 0;
    virtual std::string Server() const = 0;
    virtual unsigned long ServerPort() const = 0;
    virtual std::string Username() const = 0;
};

class LOBBYKIT_API PlayerChat : public gloox::MessageHandler,
                                public gloox::ConnectionListener,
                                public gloox::RosterListener,
                                public CThread,
                                public Task {
public:
    using ArgumentList = msgcoord::Message::ArgumentList;

    static constexpr unsigned long kPingMs = 10000;
    // The waits before a new token after a connection that failed before
    // the log-in: the first, doubled after each further failure up to the
    // last.
    static constexpr unsigned long kFirstRetryMs = 1000;
    static constexpr unsigned long kLastRetryMs = 60000;
    // How long connecting to the server (name look-up aside) may take.
    static constexpr uint32_t kConnectTimeoutMs = 30000;

    // The chat of the process, made on first use.
    static PlayerChat& Instance();

    // Subscribes on the calling thread, whose coordinator gets the
    // callbacks' messages; source null: the player session.
    explicit PlayerChat(std::unique_ptr<PlayerChatSource> source = nullptr);
    PlayerChat(const PlayerChat&) = delete;
    PlayerChat& operator=(const PlayerChat&) = delete;
    ~PlayerChat() override;

    // Ends a connection there is and connects anew on the chat thread.
    void Connect(const std::string& server, unsigned long port, const std::string& user, const std::string& token);

    // Ends the connection there is (the server sees the stream closed),
    // waits for the chat thread, stops the ping and drops the client; a
    // token or a lost connection that comes later does not connect again.
    // Harmless when repeated; a later "Lobby.Init" starts the chat again.
    void Exit();

    // Whether a connection is started and has not ended.
    bool IsActive() const { return m_active.load(); }
    // Whether the session is logged in.
    bool IsLoggedIn() const { return m_loggedIn.load(); }

    // ---- gloox::MessageHandler (chat thread) ----
    void handleMessage(const gloox::Message& message, gloox::MessageSession* session) override;

    // ---- gloox::ConnectionListener (chat thread) ----
    void onConnect() override;
    void onDisconnect(gloox::ConnectionError error) override;
    void onResourceBind(const std::string&) override {}
    void onResourceBindError(const gloox::Error*) override {}
    void onSessionCreateError(const gloox::Error*) override {}
    bool onTLSConnect(const gloox::CertInfo& info) override;
    void onStreamEvent(gloox::StreamEvent) override {}

    // ---- gloox::RosterListener (chat thread) ----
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
    bool handleSubscriptionRequest(const gloox::JID& jid, const std::string& message) override;
    bool handleUnsubscriptionRequest(const gloox::JID& jid, const std::string& message) override;
    void handleNonrosterPresence(const gloox::Presence&) override {}
    void handleRosterError(const gloox::IQ&) override {}

protected:
    // The chat thread: one connection, start to end; then 0.
    int ThreadCallback(void* thread) override;

private:
    friend class PlayerChatTestPeer;

    void OnLobbyInit(const ArgumentList& arguments);
    void OnConfigurationSuccess(const ArgumentList& arguments);
    void OnGameClientUIDAnswer(const ArgumentList& arguments);
    void OnTokenSuccess(const ArgumentList& arguments);
    void OnTokenFailure(const ArgumentList& arguments);
    void OnOutgoingMsg(const ArgumentList& arguments);
    void OnSetStatusAvailable(const ArgumentList& arguments);
    void OnSetStatusDND(const ArgumentList& arguments);
    void OnDisconnected(const ArgumentList& arguments);
    void OnConnectFailed(const ArgumentList& arguments);
    void Retry();
    void Ping();

    // Tells the chat thread to end its connection and waits for it.
    void StopChat();
    // Ends the connection and drops the client (main thread).
    void EndClient();
    void SetPresence(bool doNotDisturb);
    // Whether an address belongs to the chat server's domain.
    bool FromChatDomain(const gloox::JID& jid) const;

    std::unique_ptr<PlayerChatSource> m_source;
    // Every use of the client and the peer, on either thread.
    std::recursive_mutex m_clientLock;
    // The chat thread's wake-up: ends its waits for good; one per
    // connection, outliving the client that uses it.
    std::unique_ptr<xmpps::Waker> m_waker;
    std::unique_ptr<TokenClient> m_client;
    ChatConnection* m_connection = nullptr;  // owned by the client
    gloox::JID m_peer;
    std::string m_token;
    std::string m_chatDomain;  // set before the chat thread starts
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_loggedIn{false};
    bool m_doNotDisturb = false;
    bool m_awaitingGameClientUID = false;
    // Set by Exit: a token or a lost connection that comes later does not
    // connect again before the next "Lobby.Init" or Connect.
    bool m_ended = false;
    timer::RepeatableTimer m_pingTimer;
    // Asks for a new token once the server could not be reached; the wait
    // starts at kFirstRetryMs again after a session that was logged in.
    timer::SingleAlarm m_retryAlarm;
    unsigned long m_retryMs = kFirstRetryMs;
    std::unique_ptr<msgcoord::SubscriptionHookup<PlayerChat>> m_hookup;
    msgcoord::Coordinator* m_coordinator;  // the main thread's
};

}  // namespace common
