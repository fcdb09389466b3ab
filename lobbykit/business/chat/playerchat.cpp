// The cashier and support chat: the request chain, the connection on the
// chat thread, the relayed messages, the presence and the ping.
#include "lobbykit/business/chat/playerchat.h"

#include <gloox/message.h>
#include <gloox/rostermanager.h>

#include <algorithm>
#include <cctype>

#include "basekit/foundation/logging/log.h"
#include "lobbykit/business/player/player.h"
#include "platform/clock.h"
#include "platform/plugins/xmpps/socketconnection.h"
#include "platform/plugins/xmpps/starttls.h"

#ifndef CASINO_CHAT_PLACEHOLDER_PASSWORD
#error "CASINO_CHAT_PLACEHOLDER_PASSWORD is set by the build"
#endif

namespace common {
namespace {

ZR_MODULE_LOG(Logger, "common.playerchat")

constexpr const char kResource[] = "Duruvi";
// The password the client is made with: the token login carries the real
// credentials.
constexpr const char kPlaceholderPassword[] = CASINO_CHAT_PLACEHOLDER_PASSWORD;
// The XMPP client port, for a configuration that names none.
constexpr unsigned long kDefaultPort = 5222;
constexpr unsigned long kNoPort = 0xFFFFFFFFul;
// How long the chat thread waits for data before it looks at its wake-up
// again (the wake-up ends the wait at once anyway).
constexpr int kWaitSliceMs = 250;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The player session's requests and values.
class PlayerSource : public PlayerChatSource {
public:
    void RequestConfiguration() override { Player::Instance().GetCashierChatConfiguration({}); }
    void RequestGameClientUID() override { Player::Instance().QTSGetGameClientUID({}); }
    void RequestToken() override { Player::Instance().QTSGetAuthenticationToken({}); }
    std::string Token() const override { return Player::Instance().GetQTSAuthenticationToken(); }
    std::string GameClientUID() const override { return Player::Instance().GetQTSGameClientUID(); }
    std::string Server() const override { return Player::Instance().GetGPMessageServer(); }
    unsigned long ServerPort() const override { return Player::Instance().GetGPMessageServerPort(); }
    std::string Username() const override { return Player::Instance().GetUsername(); }
};

// Takes the connection's events while it connects outside the client.
class Unheard : public gloox::ConnectionDataHandler {
public:
    void handleReceivedData(const gloox::ConnectionBase*, const std::string&) override {}
    void handleConnect(const gloox::ConnectionBase*) override {}
    void handleDisconnect(const gloox::ConnectionBase*, gloox::ConnectionError) override {}
};

}  // namespace

// The chat's TCP connection: the name look-up and the connect run on the
// chat thread before the client starts its stream, outside the client's
// lock, so that the main thread never waits for the network.
class ChatConnection : public xmpps::SocketConnection {
public:
    using xmpps::SocketConnection::SocketConnection;

    // Connects the socket; the client's connect then only starts the stream.
    bool Open() {
        gloox::ConnectionDataHandler* client = m_handler;
        Unheard unheard;
        m_handler = &unheard;
        const bool opened = xmpps::SocketConnection::connect() == gloox::ConnNoError;
        m_handler = client;
        if (opened) m_state = gloox::StateDisconnected;  // as the client expects before its connect
        open_ = opened;
        return opened;
    }

    gloox::ConnectionError connect() override {
        if (!open_) return xmpps::SocketConnection::connect();
        open_ = false;
        m_state = gloox::StateConnected;
        m_handler->handleConnect(this);
        return gloox::ConnNoError;
    }

private:
    bool open_ = false;
};

PlayerChat& PlayerChat::Instance() {
    static PlayerChat chat;
    return chat;
}

PlayerChat::PlayerChat(std::unique_ptr<PlayerChatSource> source)
    : Task("PlayerChat"),
      m_source(source ? std::move(source) : std::make_unique<PlayerSource>()),
      m_coordinator(&msgcoord::Coordinator::Instance()) {
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<PlayerChat>>(this);
    m_hookup->Subscribe("Lobby.Init", &PlayerChat::OnLobbyInit);
    m_hookup->Subscribe("Player.GetCashierChatConfiguration.Success", &PlayerChat::OnConfigurationSuccess);
    m_hookup->Subscribe("Player.QTSGetGameClientUID.Success", &PlayerChat::OnGameClientUIDAnswer);
    m_hookup->Subscribe("Player.QTSGetGameClientUID.Failed", &PlayerChat::OnGameClientUIDAnswer);
    m_hookup->Subscribe("Player.QTSGetAuthenticationToken.Success", &PlayerChat::OnTokenSuccess);
    m_hookup->Subscribe("Player.QTSGetAuthenticationToken.Failed", &PlayerChat::OnTokenFailure);
    m_hookup->Subscribe("PlayerChat.OutgoingMsg", &PlayerChat::OnOutgoingMsg);
    m_hookup->Subscribe("PlayerChat.SetStatusAvailable", &PlayerChat::OnSetStatusAvailable);
    m_hookup->Subscribe("PlayerChat.SetStatusDND", &PlayerChat::OnSetStatusDND);
    m_hookup->Subscribe("PlayerChat.Disconnected", &PlayerChat::OnDisconnected);
    m_hookup->Subscribe("PlayerChat.ConnectFailed", &PlayerChat::OnConnectFailed);
    m_pingTimer.SetNotify(this, &PlayerChat::Ping, "PlayerChat::Ping");
    m_retryAlarm.SetNotify(this, &PlayerChat::Retry, "PlayerChat::Retry");
}

PlayerChat::~PlayerChat() {
    Exit();
    m_hookup.reset();
}

void PlayerChat::Exit() {
    m_ended = true;
    m_pingTimer.Stop();
    m_retryAlarm.Stop();
    EndClient();
}

// ---- the request chain (main thread) ----

void PlayerChat::OnLobbyInit(const ArgumentList&) {
    m_ended = false;
    m_retryMs = kFirstRetryMs;
    m_source->RequestConfiguration();
}

void PlayerChat::OnConfigurationSuccess(const ArgumentList&) {
    m_awaitingGameClientUID = true;
    m_source->RequestGameClientUID();
}

// The player asks for a token of its own when the configuration arrives: a
// token that comes before the identifier is not used, so that the log-in
// carries the identifier. The token asked for here follows it (without the
// identifier when there is none).
void PlayerChat::OnGameClientUIDAnswer(const ArgumentList&) {
    m_awaitingGameClientUID = false;
    m_source->RequestToken();
}

void PlayerChat::OnTokenSuccess(const ArgumentList&) {
    if (m_ended || m_active || m_awaitingGameClientUID) return;
    const std::string token = m_source->Token();
    Logger().Info("PlayerChat::OnQTSGetAuthenticationTokenSuccess(): Received QTS Authentication Token .");
    Connect(m_source->Server(), m_source->ServerPort(), m_source->Username(), token);
}

void PlayerChat::OnTokenFailure(const ArgumentList&) {
    Logger().Error("PlayerChat::OnQTSGetAuthenticationTokenFailure(): Failed to get QTS Authentication Token.");
}

void PlayerChat::OnDisconnected(const ArgumentList&) {
    m_retryMs = kFirstRetryMs;
    if (!m_ended) m_source->RequestToken();
}

// The chat thread could not reach the server, or the connection ended
// before the log-in: a new token is asked for after a wait that doubles
// with each failure in a row. A connection started meanwhile, or the
// chat's end, leaves it.
void PlayerChat::OnConnectFailed(const ArgumentList&) {
    if (m_ended || m_active) return;
    Logger().Info("PlayerChat::OnConnectFailed(): Trying again in %lu ms.", m_retryMs);
    m_retryAlarm.Start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, kLastRetryMs);
}

void PlayerChat::Retry() {
    if (m_ended || m_active) return;
    m_source->RequestToken();
}

// ---- connecting (main thread) ----

void PlayerChat::Connect(const std::string& server, unsigned long port, const std::string& user,
                         const std::string& token) {
    EndClient();
    m_ended = false;
    m_retryAlarm.Stop();

    if (port == kNoPort) port = kDefaultPort;
    TokenJID jid;
    if (port < 1 || port > 65535 || !jid.setServer(server) || !jid.setUsername(user) || user.empty() ||
        !jid.setResource(kResource)) {
        Logger().Error("PlayerChat::Connect(): No chat server or user to log in with (server \"%s\", port %lu).",
                       server.c_str(), port);
        return;
    }
    jid.setSystedID(m_source->GameClientUID());
    jid.setToken(token);
    m_token = token;
    m_chatDomain = Lower(jid.domain().empty() ? jid.server() : jid.domain());

    m_waker = std::make_unique<xmpps::Waker>();
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        m_client = std::make_unique<TokenClient>(jid, kPlaceholderPassword, static_cast<int>(port));
        m_peer = gloox::JID();
        m_connection = new ChatConnection(m_client.get(), server, static_cast<int>(port),
                                          platform::TickCount() + kConnectTimeoutMs, *m_waker);
        m_client->setConnectionImpl(m_connection);
        m_client->setEncryptionImpl(new xmpps::StartTls(m_client.get(), server));
        m_client->setCompression(false);
        m_client->registerMessageHandler(this);
        m_client->registerConnectionListener(this);
        m_client->rosterManager()->registerRosterListener(this, true);
        // Announced when the session starts.
        if (m_doNotDisturb) {
            m_client->presence().setPresence(gloox::Presence::DND);
            m_client->presence().setPriority(0);
        }
    }
    m_active = true;
    Start(0);
    m_pingTimer.Start(kPingMs, -1);
}

void PlayerChat::EndClient() {
    m_active = false;
    StopChat();
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        m_client.reset();
        m_connection = nullptr;
    }
    m_waker.reset();
    m_loggedIn = false;
}

void PlayerChat::StopChat() {
    if (m_waker) m_waker->Signal();
    CThread::Stop();
}

int PlayerChat::ThreadCallback(void*) {
    TokenClient* client = nullptr;
    ChatConnection* connection = nullptr;
    xmpps::Waker* waker = m_waker.get();
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        client = m_client.get();
        connection = m_connection;
    }
    if (!client || !connection || !waker) return 0;
    if (!connection->Open()) {
        m_active = false;
        if (!waker->Signalled()) {
            Logger().Error("PlayerChat::ThreadCallback(): Could not connect to the messaging server: %s",
                           connection->FailureText().c_str());
            m_coordinator->SendAsync(msgcoord::Message("PlayerChat.ConnectFailed"));
        }
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        client->connect(false);  // starts the stream on the open connection
    }
    while (!waker->Signalled()) {
        if (!connection->WaitReadable(kWaitSliceMs)) continue;
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        if (client->recv(0) != gloox::ConnNoError) break;
    }
    if (waker->Signalled()) {
        std::lock_guard<std::recursive_mutex> lock(m_clientLock);
        client->disconnect();
    }
    m_active = false;
    m_loggedIn = false;
    return 0;
}

// ---- the connection's events (chat thread, inside the client's lock) ----

void PlayerChat::onConnect() {
    // The line comes first: whoever sees the chat logged in finds it.
    Logger().Info("PlayerChat::onConnect(): Client connected to messaging server.");
    m_loggedIn = true;
}

void PlayerChat::onDisconnect(gloox::ConnectionError error) {
    m_active = false;
    const bool wasLoggedIn = m_loggedIn.exchange(false);
    if (error == gloox::ConnUserDisconnected) return;
    if (!wasLoggedIn) {
        if (error == gloox::ConnAuthenticationFailed || error == gloox::ConnTlsFailed) {
            // The credentials refused, or a certificate that did not verify:
            // a new token would meet the same, so the chat waits for the
            // next start.
            Logger().Error("PlayerChat::onDisconnect(): Could not log in on the messaging server (error %d).",
                           static_cast<int>(error));
            return;
        }
        // The stream ended before the log-in (a server still starting, or
        // restarting behind a proxy; no TLS or no usable log-in offered):
        // as when the server could not be reached.
        Logger().Error("PlayerChat::onDisconnect(): The connection ended before the log-in (error %d).",
                       static_cast<int>(error));
        m_coordinator->SendAsync(msgcoord::Message("PlayerChat.ConnectFailed"));
        return;
    }
    Logger().Info("PlayerChat::onDisconnect(): Client disconnected. Reconnecting...");
    m_coordinator->SendAsync(msgcoord::Message("PlayerChat.Disconnected"));
}

bool PlayerChat::onTLSConnect(const gloox::CertInfo& info) {
    if (info.status == gloox::CertOk) return true;
    Logger().Error("PlayerChat::onTLSConnect(): The messaging server's certificate is not valid (status %d).",
                   info.status);
    return false;
}

bool PlayerChat::FromChatDomain(const gloox::JID& jid) const { return Lower(jid.server()) == m_chatDomain; }

void PlayerChat::handleMessage(const gloox::Message& message, gloox::MessageSession*) {
    Logger().Info("PlayerChat::handleMessage(): Message received.");
    if (!FromChatDomain(message.from())) {
        Logger().Warning("PlayerChat::handleMessage(): Dropped a message from outside the chat server's domain: %s",
                         message.from().full().c_str());
        return;
    }
    m_peer = message.from();
    const std::string& full = m_peer.full();
    msgcoord::Message incoming("PlayerChat.IncomingMsg");
    incoming.AddArgument(full.substr(0, full.find('@')));
    incoming.AddArgument(message.body("default"));
    m_coordinator->SendAsync(incoming);
}

bool PlayerChat::handleSubscriptionRequest(const gloox::JID& jid, const std::string&) {
    if (!FromChatDomain(jid)) {
        Logger().Warning("PlayerChat::handleSubscriptionRequest(): Declined a request from outside the chat "
                         "server's domain: %s",
                         jid.bare().c_str());
        return false;
    }
    m_client->rosterManager()->subscribe(jid, gloox::EmptyString, gloox::StringList(), gloox::EmptyString);
    return true;
}

bool PlayerChat::handleUnsubscriptionRequest(const gloox::JID&, const std::string&) { return true; }

// ---- the main thread's uses of the client ----

void PlayerChat::Ping() {
    if (!m_active || !m_loggedIn) return;
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    if (m_client) m_client->whitespacePing();
}

void PlayerChat::OnOutgoingMsg(const ArgumentList& arguments) {
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    if (!m_client || arguments.empty()) return;
    if (!m_loggedIn) {
        // Before the log-in a stanza would end the stream.
        Logger().Warning("PlayerChat::OnOutgoingMsg(): Not logged in; the message is dropped.");
        return;
    }
    Logger().Info("PlayerChat::OnOutgoingMsg(): Sending message...");
    m_client->send(gloox::Message(gloox::Message::Chat, m_peer, arguments.front()));
}

void PlayerChat::OnSetStatusAvailable(const ArgumentList&) { SetPresence(false); }

void PlayerChat::OnSetStatusDND(const ArgumentList&) { SetPresence(true); }

void PlayerChat::SetPresence(bool doNotDisturb) {
    // Remembered without a client too: the next session starts with it.
    m_doNotDisturb = doNotDisturb;
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    if (!m_client) return;
    const gloox::Presence::PresenceType type = doNotDisturb ? gloox::Presence::DND : gloox::Presence::Available;
    if (m_loggedIn) {
        m_client->setPresence(type, 0);
    } else {
        m_client->presence().setPresence(type);
        m_client->presence().setPriority(0);
    }
}

}  // namespace common
