// One connection of the XMPP component: setting up the gloox client (the
// TLS policy, the log-in mechanisms, the transport), the receive loop and
// the translation of gloox's callbacks into the component's events.
#include "platform/plugins/xmpps/session.h"

#include <arpa/inet.h>

#include <gloox/connectionhttpproxy.h>
#include <gloox/message.h>
#include <gloox/rostermanager.h>
#include <gloox/tag.h>

#include <vector>

#include "platform/clock.h"
#include "platform/plugins/xmpps/starttls.h"
#include "platform/plugins/xmpps/trail.h"

namespace xmpps {
namespace xe = platform::xmpps;
namespace {

// How long the receive thread waits for data before it looks at its stop
// flag again (the waker ends the wait at once anyway).
constexpr int kPollMs = 250;
// Slices of the waits for a session's outcome, so that a test's clock that
// jumps past the deadline is seen soon.
constexpr uint32_t kWaitSliceMs = 50;

// The mechanisms that keep the password secret on any link; PLAIN only
// where the link is encrypted (by STARTTLS or by the TLS bridge).
constexpr int kHashedMechanisms = gloox::SaslMechScramSha1;
constexpr int kEncryptedMechanisms = gloox::SaslMechScramSha1 | gloox::SaslMechPlain;

// Explain uses gloox's stream error value as the index here, so the order has to follow that enum:
// 0 gives "bad-format", 2 gives "conflict". An entry added or moved out of step would put the
// wrong name in the error text.
const char* const kStreamErrors[] = {
    "bad-format", "bad-namespace-prefix", "conflict", "connection-timeout", "host-gone", "host-unknown",
    "improper-addressing", "internal-server-error", "invalid-from", "invalid-id", "invalid-namespace",
    "invalid-xml", "not-authorized", "policy-violation", "remote-connection-failed", "resource-constraint",
    "restricted-xml", "see-other-host", "system-shutdown", "undefined-condition", "unsupported-encoding",
    "unsupported-stanza-type", "unsupported-version", "xml-not-well-formed",
};

// Indexed by gloox's registration result in handleRegistrationResult, so the order must follow
// that enum. Entry 0 is never shown as a refusal, because success takes the other branch there,
// but it keeps the later entries in place.
const char* const kRegistrationResults[] = {
    "success", "not-acceptable", "conflict", "not-authorized", "bad-request", "forbidden",
    "registration-required", "unexpected-request", "not-allowed",
};

// The default also takes in plain normal messages. Error and invalid messages would land there
// too, but handleMessage drops them before asking for a name.
const char* MessageTypeName(gloox::Message::MessageType type) {
    switch (type) {
    case gloox::Message::Chat:
        return "chat";
    case gloox::Message::Groupchat:
        return "groupchat";
    case gloox::Message::Headline:
        return "headline";
    default:
        return "normal";
    }
}

} // namespace

bool IsLoopback(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return host == "::1" || host == "localhost";
}

// The gloox client, with every stanza of type iq shown to the session.
class Session::Link : public gloox::Client {
public:
    Link(Session& owner, const gloox::JID& jid, const std::string& password)
        : gloox::Client(jid, password), owner_(owner) {}
    Link(Session& owner, const std::string& domain) : gloox::Client(domain), owner_(owner) {}

    void handleTag(gloox::Tag* tag) override {
        // The session sees the stanza before gloox acts on it, so the IQ event comes ahead of
        // whatever gloox's own handling of the same stanza triggers.
        if (tag && tag->name() == "iq") owner_.OnIq(*tag);
        gloox::Client::handleTag(tag);
    }

private:
    Session& owner_;
};

Session::Session(const SessionSettings& settings, const EventSink& sink, std::recursive_mutex& lock,
                 std::atomic<bool>& connected, const TransportFactory& transport)
    : settings_(settings), sink_(sink), lock_(lock), connected_(connected) {
    const bool tunnel = settings_.firewallType == xe::kFirewallTunnel;
    bridged_ = tunnel && IsLoopback(settings_.firewallHost);
    std::unique_ptr<Link> client;
    if (settings_.registering) {
        client = std::make_unique<Link>(*this, settings_.domain);
        client->disableRoster();
        registration_ = std::make_unique<gloox::Registration>(client.get());
        registration_->registerRegistrationHandler(this);
    } else {
        client = std::make_unique<Link>(*this, gloox::JID(settings_.user + "@" + settings_.domain), settings_.password);
        client->setResource(settings_.resource);
        client->registerMessageHandler(this);
        // The true asks gloox to take subscription requests synchronously: the value
        // handleSubscriptionRequest returns is then the answer sent to the peer.
        client->rosterManager()->registerRosterListener(this, true);
    }
    client->setServer(settings_.server);
    client->setPort(settings_.port);
    client->setCompression(false);
    if (bridged_) {
        // The bridge encrypts and checks the server: no TLS of our own.
        client->setTls(gloox::TLSDisabled);
        client->setSASLMechanisms(kEncryptedMechanisms);
    } else {
        client->setTls(gloox::TLSOptional);
        client->setEncryptionImpl(new StartTls(client.get(), settings_.server));
        // TLS is optional at this point, so the log-in may run on a clear link and PLAIN has to
        // stay out. onTLSConnect adds it once the certificate has been accepted.
        client->setSASLMechanisms(kHashedMechanisms);
    }
    client->registerConnectionListener(this);
    client->logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaXmlIncoming | gloox::LogAreaXmlOutgoing,
                                             this);
    // With a tunnel the TCP connection goes to the proxy, and the XMPP server's host and port are
    // passed to the proxy object below as the target of the tunnel.
    const std::string& host = tunnel ? settings_.firewallHost : settings_.server;
    const int port = tunnel ? settings_.firewallPort : settings_.port;
    // The data handler is null because the receiver depends on the branch below: the proxy object
    // when tunnelling, otherwise the client itself. The deadline and the waker go along so that a
    // connection attempt can be bounded and interrupted.
    transport_ = transport ? transport(nullptr, host, port, settings_.deadline, waker_)
                           : new SocketConnection(nullptr, host, port, settings_.deadline, waker_);
    // Stays null when a factory supplies some other kind of transport. Run then waits inside
    // gloox's recv instead of WaitReadable, and no failure text is available.
    socket_ = dynamic_cast<SocketConnection*>(transport_);
    if (tunnel) {
        client->setConnectionImpl(new gloox::ConnectionHTTPProxy(client.get(), transport_, client->logInstance(),
                                                                 settings_.server, settings_.port));
    } else {
        transport_->registerConnectionDataHandler(client.get());
        client->setConnectionImpl(transport_);
    }
    // Moving the pointer leaves the client object at its address, so the raw pointers already
    // given to the registration, the encryption and the transport stay valid.
    client_ = std::move(client);
}

Session::~Session() {
    // The listeners come off first so that tearing down the client cannot call back into a session
    // that is being destroyed. The registration goes before the client because it was built on the
    // client's raw pointer.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    client_->removeConnectionListener(this);
    client_->logInstance().removeLogHandler(this);
    registration_.reset();
    client_.reset();
}

bool Session::Begin() {
    bool connected = false;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // Passing false makes connect return once the connection is opened instead of running
        // gloox's own blocking loop; Run does the reading. The lock is dropped before Finish,
        // which needs only stateLock_.
        connected = client_->connect(false);
    }
    if (!connected) {
        int code = xe::kErrorConnectFailed;
        std::string text = socket_ && !socket_->FailureText().empty() ? socket_->FailureText() : "Unable to connect";
        // A stop during connecting shows up here as a failed connect. Stop stores its code before
        // it signals, so the reason given to Stop can be read now and reported in place of the
        // generic connect error.
        if (waker_.Signalled()) {
            std::lock_guard<std::mutex> lock(stateLock_);
            code = stopCode_;
            text = stopText_;
        }
        Finish(State::kFailed, code, text);
    }
    return connected;
}

void Session::Run() {
    bool begun = false;
    try {
        begun = Begin();
    } catch (...) {
        Finish(State::kFailed, xe::kErrorConnectFailed, "Unable to connect");
    }
    if (!begun) return;
    for (;;) {
        if (waker_.Signalled()) break;
        // The wait happens outside the component's lock, so other threads can send while the line
        // is idle. A timeout only leads back to the stop check above.
        if (socket_ && !socket_->WaitReadable(kPollMs)) continue;
        gloox::ConnectionError error = gloox::ConnNoError;
        try {
            std::lock_guard<std::recursive_mutex> lock(lock_);
            // After WaitReadable the data is already there, so the timeout is 0. Without a socket
            // this call does the waiting itself, up to 250 * 1000 microseconds, and holds the lock
            // meanwhile.
            error = client_->recv(socket_ ? 0 : kPollMs * 1000);  // microseconds
        } catch (...) {
            // gloox throws on some malformed input (a proxy answer shorter
            // than a status line): the connection ends as for bad XML.
            Stop(xe::kErrorProtocol, "The server sent data that could not be read");
        }
        // After an exception the error is still ConnNoError, so the loop goes round once more and
        // leaves through the signalled waker.
        if (error != gloox::ConnNoError) break;
    }
    // Only a requested stop logs out here; when recv returned an error the connection is already
    // over. The disconnect is made on the receive thread, so Stop itself never needs the gloox
    // lock and cannot block on a handler.
    if (waker_.Signalled()) {
        try {
            std::lock_guard<std::recursive_mutex> lock(lock_);
            client_->disconnect();
        } catch (...) {
        }
    }
    // A connection that ended without gloox saying so (it reports the end of
    // a connection it never had only through its result).
    Finish(State::kEnded, xe::kErrorConnectionLost, "Connection ended");
}

void Session::Stop(int code, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // The first reason wins. Zero means that no stop has been asked for, so callers pass a
        // non-zero code. The reason is stored before the signal because the receive thread reads
        // it as soon as it wakes.
        if (stopCode_ == 0) {
            stopCode_ = code;
            stopText_ = text;
        }
    }
    waker_.Signal();
}

Session::State Session::Wait(uint32_t deadline) {
    std::unique_lock<std::mutex> lock(stateLock_);
    while (state_ == State::kPending) {
        // The signed difference keeps working when the tick counter wraps: with a deadline of
        // 0x00000010 and a current tick of 0xFFFFFFF0 the result is 32 ticks left, where a plain
        // comparison would call the deadline passed.
        if (static_cast<int32_t>(deadline - platform::TickCount()) <= 0) break;
        stateChanged_.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
    }
    return state_;
}

Session::State Session::GetState() {
    std::lock_guard<std::mutex> lock(stateLock_);
    return state_;
}

int Session::ResultCode() {
    std::lock_guard<std::mutex> lock(stateLock_);
    return resultCode_;
}

std::string Session::ResultText() {
    std::lock_guard<std::mutex> lock(stateLock_);
    return resultText_;
}

// Settles the session's state: the first result stays (later ones only move
// a logged-in or registered session to its end).
void Session::Finish(State state, int code, const std::string& text) {
    std::lock_guard<std::mutex> lock(stateLock_);
    // Failed and ended are final, which makes Run's closing call harmless after onDisconnect has
    // already settled the session.
    if (state_ == State::kFailed || state_ == State::kEnded) return;
    if (state_ == State::kPending || state == State::kEnded) {
        // Code and text are taken only while pending. A session that logged in with 0 and later
        // loses its connection becomes kEnded, yet ResultCode still returns 0; the reason for the
        // loss travels in the disconnect event.
        if (state_ == State::kPending) {
            resultCode_ = code;
            resultText_ = text;
        }
        state_ = state;
    }
    stateChanged_.notify_all();
}

int Session::Fire(int event, std::initializer_list<Field> fields, std::vector<void*>* answers) {
    // Without a callback, answers stays empty. The callers that ask a question check its size, so
    // a certificate or a subscription request then counts as refused.
    if (!sink_.callback) return 0;
    std::vector<void*> values;
    std::vector<int> lengths;
    for (const Field& field : fields) {
        // Texts are passed as pointers into the caller's strings, which is why callers keep them
        // in named locals until Fire returns. Numbers travel in the pointer-sized word itself with
        // length 0. The handler answers by overwriting words in this array.
        values.push_back(field.text ? const_cast<char*>(field.text->c_str()) : reinterpret_cast<void*>(field.number));
        lengths.push_back(field.text ? static_cast<int>(field.text->size()) : 0);
    }
    const int result = sink_.callback(sink_.context, event, static_cast<int>(values.size()), values.data(), lengths.data());
    if (answers) *answers = std::move(values);
    return result;
}

void Session::Explain(gloox::ConnectionError error, int& code, std::string& text) {
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // A requested stop outranks what gloox reports: after Stop the disconnect would otherwise
        // read as a plain "Logged out" even when the cause was, for example, unreadable data.
        if (stopCode_ != 0) {
            code = stopCode_;
            text = stopText_;
            return;
        }
    }
    const std::string failure = socket_ ? socket_->FailureText() : std::string();
    switch (error) {
    case gloox::ConnStreamError: {
        // Unsigned, so that a single comparison with the table's 24 entries guards the index: 0 to
        // 23 give a name, anything else "undefined".
        const unsigned condition = client_->streamError();
        code = xe::kErrorStream;
        text = std::string("Stream error: ") +
               (condition < sizeof kStreamErrors / sizeof *kStreamErrors ? kStreamErrors[condition] : "undefined");
        const std::string& said = client_->streamErrorText();
        if (!said.empty()) text += " (" + said + ")";
        break;
    }
    case gloox::ConnStreamVersionError:
        code = xe::kErrorProtocol;
        text = "Unsupported stream version";
        break;
    case gloox::ConnStreamClosed:
        code = xe::kErrorConnectionLost;
        text = "Connection closed by the server";
        break;
    case gloox::ConnProxyAuthRequired:
    case gloox::ConnProxyAuthFailed:
    case gloox::ConnProxyNoSupportedAuth:
        code = xe::kErrorProxy;
        text = "The proxy refused the tunnel";
        break;
    case gloox::ConnIoError:
        code = xe::kErrorConnectionLost;
        text = "Connection error" + (failure.empty() ? std::string() : ": " + failure);
        break;
    case gloox::ConnParseError:
        code = xe::kErrorProtocol;
        text = "The server sent malformed XML";
        break;
    case gloox::ConnConnectionRefused:
    case gloox::ConnDnsError:
        code = xe::kErrorConnectFailed;
        text = failure.empty() ? "Unable to connect" : failure;
        break;
    case gloox::ConnNoSupportedAuth:
        code = xe::kErrorNoSecureLogin;
        text = "The server offers no log-in that keeps the password secret on this connection";
        break;
    case gloox::ConnTlsFailed:
    case gloox::ConnTlsNotAvailable: {
        code = xe::kErrorTls;
        text = "TLS negotiation failed";
        // Null on a bridged link, where no StartTls was installed; the text then stays without a
        // certificate reason.
        const StartTls* tls = dynamic_cast<const StartTls*>(client_->encryptionImpl());
        if (tls && !tls->VerifyText().empty()) text += " (certificate: " + tls->VerifyText() + ")";
        break;
    }
    case gloox::ConnAuthenticationFailed:
        code = xe::kErrorAuthentication;
        text = "Authentication failed";
        if (client_->authError() == gloox::SaslNotAuthorized) text += ": not authorized";
        break;
    case gloox::ConnUserDisconnected:
        code = xe::kErrorLoggedOut;
        text = "Logged out";
        break;
    default:
        code = xe::kErrorProtocol;
        text = "Connection failed";
        break;
    }
}

void Session::onConnect() {
    if (settings_.registering) {
        // The password goes out only over an encrypted link.
        if (!bridged_ && !encrypted_) {
            Stop(xe::kErrorNoSecureLogin, "The server offers no encryption; the password is not sent in clear");
            return;
        }
        // This only sends the request. The outcome arrives in handleRegistrationResult, so the
        // session stays pending here.
        registration_->createAccount(settings_.registrationFields, settings_.registration);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        loggedIn_ = true;
    }
    // The flag is set before the event so that a handler may send from within it. Finish comes
    // last, so a thread in Wait sees the log-in only after the handler has returned.
    connected_.store(true);
    const std::string text = "Logged in";
    Fire(xe::kEventConnected, {Number(0), Text(text)});
    Finish(State::kLoggedIn, 0, text);
}

void Session::onDisconnect(gloox::ConnectionError error) {
    int code = 0;
    std::string text;
    Explain(error, code, text);
    bool wasLoggedIn = false;
    {
        // One end per session, however often gloox tells it.
        std::lock_guard<std::mutex> lock(stateLock_);
        if (disconnected_) return;
        disconnected_ = true;
        wasLoggedIn = loggedIn_;
        loggedIn_ = false;
    }
    if (wasLoggedIn) {
        // Cleared before the events, so a handler that tries to send from them gets
        // kErrorNotConnected.
        connected_.store(false);
        if (error == gloox::ConnStreamError) Fire(xe::kEventError, {Number(code), Text(text)});
        Fire(xe::kEventDisconnected, {Number(code), Text(text)});
    } else if (!settings_.registering) {
        // A log-in that never succeeded is reported as a connected event with a non-zero code;
        // there is no disconnected event for it. A registration ends without either, and its
        // result is read from the session.
        Fire(xe::kEventConnected, {Number(code), Text(text)});
    }
    // After a successful registration the state is kDone and loggedIn_ was never set, so this
    // passes kFailed, which Finish ignores. Run's last call then moves the session to kEnded with
    // its result still 0.
    Finish(wasLoggedIn ? State::kEnded : State::kFailed, code, text);
}

bool Session::onTLSConnect(const gloox::CertInfo& info) {
    const StartTls* tls = dynamic_cast<const StartTls*>(client_->encryptionImpl());
    const std::string pem = tls ? tls->CertificatePem() : std::string();
    const std::string status = tls ? tls->VerifyText() : std::string();
    const std::string summary = "TLS established: " + info.protocol + ", " + info.cipher;
    Fire(xe::kEventSSLStatus, {Text(summary)});
    const bool verified = info.status == gloox::CertOk;
    // The sixth field is the handler's own (the certificate's length).
    std::vector<void*> answers;
    // The fifth field, answers[4], starts as 1 for a verified certificate and is the handler's
    // verdict: left alone it accepts, set to 0 it refuses. Setting it to 1 for an unverified one
    // changes nothing, since verified is tested as well.
    Fire(xe::kEventSSLServerAuthentication,
         {Text(pem), Text(info.server), Text(info.issuer), Text(status), Number(verified ? 1 : 0), Number(0)}, &answers);
    // The handler may refuse a certificate, never accept one that failed.
    encrypted_ = verified && answers.size() > 4 && answers[4] != nullptr;
    // PLAIN becomes acceptable now that the link is encrypted, in time for the log-in that follows
    // the handshake. A registration performs no log-in, so it needs only encrypted_, which
    // onConnect checks.
    if (encrypted_ && !settings_.registering) client_->setSASLMechanisms(kEncryptedMechanisms);
    return encrypted_;
}

void Session::handleMessage(const gloox::Message& message, gloox::MessageSession*) {
    if (message.subtype() == gloox::Message::Error || message.subtype() == gloox::Message::Invalid) return;
    const std::string from = message.from().full();
    const std::string type = MessageTypeName(message.subtype());
    const std::string subject = message.subject();
    const std::string body = message.body();
    Fire(xe::kEventMessageIn, {Text(from), Text(type), Text(subject), Text(body)});
}

bool Session::handleSubscriptionRequest(const gloox::JID& jid, const std::string& text) {
    const std::string from = jid.bare();
    std::vector<void*> answers;
    Fire(xe::kEventSubscriptionRequest, {Text(from), Text(text), Number(0)}, &answers);
    // The third field starts as 0, so a handler that leaves it alone declines the request; a
    // non-zero word accepts it.
    return answers.size() > 2 && answers[2] != nullptr;
}

void Session::handleLog(gloox::LogLevel, gloox::LogArea area, const std::string& message) {
    const intptr_t direction = area == gloox::LogAreaXmlIncoming ? xe::kTrailReceived : xe::kTrailSent;
    // Masking comes before the event, so the handler is given the masked copy and not the raw XML.
    const std::string masked = MaskSecrets(message);
    Fire(xe::kEventPITrail, {Number(direction), Text(masked)});
}

void Session::handleRegistrationResult(const gloox::JID&, gloox::RegistrationResult result) {
    if (result == gloox::RegistrationSuccess) {
        Finish(State::kDone, 0, "Registered");
    } else {
        // The cast makes a negative value large, so the one bound check below covers both ends of
        // the table.
        const unsigned index = static_cast<unsigned>(result);
        Finish(State::kFailed, xe::kErrorRegistration,
               std::string("Registration refused: ") +
                   (index < sizeof kRegistrationResults / sizeof *kRegistrationResults ? kRegistrationResults[index]
                                                                                      : "unknown"));
    }
    // Finish has to come first: it fixes the result, and the kErrorLoggedOut given here then
    // serves only to end the receive loop. In the other order the receive loop's end could be
    // taken for the outcome.
    Stop(xe::kErrorLoggedOut, "Registration over");
}

void Session::OnIq(const gloox::Tag& iq) {
    const std::string xml = iq.xml();
    const std::string id = iq.findAttribute("id");
    const std::string type = iq.findAttribute("type");
    Fire(xe::kEventIQ, {Text(xml), Text(id), Text(type)});
}

int Session::SendWhitespace() {
    if (!connected_.load()) return xe::kErrorNotConnected;
    client_->whitespacePing();
    return xe::kOk;
}

int Session::SendMessage(const std::string& to, const std::string& body, const std::string& subject) {
    // The caller holds the component's lock, as for the other gloox calls, and the flag is tested
    // under it. The recipient is checked before sending, and kOk means that gloox was given the
    // message, not that it was delivered.
    if (!connected_.load()) return xe::kErrorNotConnected;
    gloox::JID recipient;
    if (!recipient.setJID(to) || recipient.server().empty()) return xe::kErrorBadArguments;
    client_->send(gloox::Message(gloox::Message::Chat, recipient, body, subject));
    return xe::kOk;
}

} // namespace xmpps
