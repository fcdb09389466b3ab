// MemberNoteCom: preparing and logging in the connection, the keep-alive,
// and the component's events turned into log lines and listener calls.
#include "membernote/membernotecom.h"

#include <cstdio>

#include "membernote/logger.h"
#include "membernote/sslbridge.h"
#include "platform/clock.h"

namespace membernote {
namespace xe = platform::xmpps;
namespace {

// The Tick calls of all connections together.
std::atomic<uint32_t> gTickCount{0};

// The longest "Domain=..." text handed to the component.
constexpr size_t kMaxDomainSetting = 99;

// Folds ASCII letters only and ignores the locale; other bytes must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the tail of a that starts at from with the whole of b, ignoring ASCII case. from must
// not exceed a.size(), since the unsigned subtraction would wrap; FromDomain passes 0 or checks
// the lengths first.
bool SameText(const std::string& a, size_t from, const std::string& b) {
    if (a.size() - from != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (Lower(a[from + i]) != Lower(b[i])) return false;
    }
    return true;
}

// The domain part of an address "user@domain/resource".
std::string DomainOf(const std::string& address) {
    const std::string bare = address.substr(0, address.find('/'));
    const size_t at = bare.find('@');
    return at == std::string::npos ? bare : bare.substr(at + 1);
}

} // namespace

MemberNoteCom::MemberNoteCom(const XmppsEntryPoints* entryPoints)
    : XMPPS(entryPoints), m_lastPing(platform::TickCount()) {}

MemberNoteCom::~MemberNoteCom() {
    DropConnection();
    // No event may reach this object while its members go.
    DestroyComponent();
}

// Logs out while the bridge still stands, as a tunnelled connection runs through it. The listener
// is cleared last, so a disconnect event fired during the logout can still reach it. Prepare
// starts with this call, so a listener has to be set after Prepare, not before.
void MemberNoteCom::DropConnection() {
    if (IsConnected()) Invoke(xe::kDisconnect, {});
    m_bridge.reset();
    m_listener.store(nullptr);
}

void MemberNoteCom::Prepare(const std::string& server, int port, const std::string& resource, bool useSsl) {
    DropConnection();
    Logger::Instance().Printf("Preparing connection to:\tServer: %s:%d\tResource: %s\tSSL: %s", server.c_str(), port,
                              resource.c_str(), useSsl ? "Yes" : "No");
    if (useSsl) {
        m_bridge = std::make_unique<SSLBridge>();
        if (!m_bridge->Start(server, port)) {
            // A bridge that cannot listen stays until the next Prepare. The
            // component forgets the server and the tunnel of an earlier
            // Prepare, whose bridge's port anyone may have taken since: the
            // next Connect fails there and sends nothing.
            SetNumber(xe::kFirewallType, 0, xe::kFirewallNone);
            SetText(xe::kServer, 0, "");
            SetNumber(xe::kServerPort, 0, 0);
            SetText(xe::kResource, 0, "");
            std::lock_guard<std::mutex> lock(m_domainMutex);
            m_server.clear();
            return;
        }
        // The component still gets the real server and port below, but is sent to the bridge on
        // the loopback address. The bridge's port is asked for only once Start has succeeded.
        SetText(xe::kFirewallHost, 0, "127.0.0.1");
        SetNumber(xe::kFirewallType, 0, xe::kFirewallTunnel);
        SetNumber(xe::kFirewallPort, 0, m_bridge->GetPort());
    } else {
        // No tunnel through a bridge of an earlier Prepare.
        SetNumber(xe::kFirewallType, 0, xe::kFirewallNone);
    }
    SetText(xe::kServer, 0, server);
    SetNumber(xe::kOption30, 0, 3);
    SetNumber(xe::kServerPort, 0, port);
    SetText(xe::kResource, 0, resource);
    // Needed for m_server alone, which FromDomain reads on the receive thread; the component calls
    // above run without the lock.
    std::lock_guard<std::mutex> lock(m_domainMutex);
    m_server = server;
}

bool MemberNoteCom::Connect(const std::string& user, const std::string& password) {
    Logger& log = Logger::Instance();
    log.Printf("Connecting user '%s'", user.c_str());
    // Server and port are read back from the component, so the log shows what it holds rather than
    // what Prepare was given.
    const int port = static_cast<int>(GetNumber(xe::kServerPort));
    const std::string server = GetText(xe::kServer);
    // Starts as an empty text so that the log line has a valid string even if the call leaves the
    // pointer alone.
    const char* domain = "";
    Invoke(xe::kConfig, {"Domain"}, &domain);
    log.Printf("Domain %s, server %s:%d", domain, server.c_str(), port);
    const int result = Invoke(xe::kConnect, {user.c_str(), password.c_str()});
    if (result != 0) {
        log.Printf("Connect Error (%d): %s", result, GetLastErrorText());
        return false;
    }
    // Reached only after a successful login; a failed one leaves the earlier values in place.
    m_user = user;
    m_password = password;
    return true;
}

int MemberNoteCom::Disconnect() { return Invoke(xe::kDisconnect, {}); }

bool MemberNoteCom::IsConnected() { return GetNumber(xe::kConnected) != 0; }

void MemberNoteCom::Tick() {
    // fetch_add returns the old count: calls 1 to 100 see 0 to 99 and return, call 101 sees 100,
    // resets the count and goes on. With one call every 100 ms, that is a look at the clock about
    // every ten seconds.
    if (gTickCount.fetch_add(1) < kTicksPerCheck) return;
    gTickCount.store(0);
    const uint32_t now = platform::TickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    if (now - m_lastPing <= kPingIntervalMs) return;
    // Leaving here keeps m_lastPing old, so after a long time logged out the first check that
    // finds a connection pings at once.
    if (!IsConnected()) return;
    Invoke(xe::kSendRaw, {" "});
    Logger::Instance().Printf("Ping");
    m_lastPing = now;
}

bool MemberNoteCom::SendMessage(const std::string& recipient, const std::string& firstText,
                                const std::string& secondText) {
    SetText(xe::kMessageSubject, 0, secondText);
    SetText(xe::kMessageText, 0, firstText);
    return Invoke(xe::kSendMessage, {recipient.c_str()}) == 0;
}

const char* MemberNoteCom::GetLastError() { return GetLastErrorText(); }

void MemberNoteCom::SetListener(IMemberNoteEventListener* listener) { m_listener.store(listener); }

int MemberNoteCom::SetOption(int value) { return SetNumber(xe::kOption32, 0, value); }

bool MemberNoteCom::Register(const std::string& target, const std::string& username, const std::string& password) {
    // The count is set before the two entries, which are numbered from 1; field and value with the
    // same number belong together.
    SetNumber(xe::kUserInfoCount, 0, 2);
    SetText(xe::kUserInfoField, 1, "username");
    SetText(xe::kUserInfoField, 2, "password");
    SetText(xe::kUserInfoValue, 1, username);
    SetText(xe::kUserInfoValue, 2, password);
    return Invoke(xe::kRegister, {target.c_str()}) == 0;
}

const char* MemberNoteCom::SetDomain(const std::string& domain) {
    // Room for 99 characters and the terminator. "Domain=" takes 7 of them, so a domain longer
    // than 92 characters is cut.
    char setting[kMaxDomainSetting + 1];
    std::snprintf(setting, sizeof setting, "Domain=%s", domain.c_str());
    {
        // The inner scope frees the lock before the component is called, so an event that checks a
        // sender meanwhile need not wait for that call.
        std::lock_guard<std::mutex> lock(m_domainMutex);
        m_domain = setting + sizeof "Domain=" - 1;  // what the component got, cut as it was
    }
    const char* answer = "";
    Invoke(xe::kConfig, {setting}, &answer);
    return answer;
}

bool MemberNoteCom::FromDomain(const std::string& address, std::string& domain) {
    {
        std::lock_guard<std::mutex> lock(m_domainMutex);
        domain = m_domain.empty() ? m_server : m_domain;
    }
    const std::string from = DomainOf(address);
    if (domain.empty()) return false;
    if (SameText(from, 0, domain)) return true;
    // Accepts subdomains, and the dot test keeps out names that merely end alike. For
    // "example.com" (11 characters), "chat.example.com" has a '.' at index 16 - 11 - 1 = 4 and
    // passes, while "badexample.com" has a 'd' at index 2 and fails.
    return from.size() > domain.size() && from[from.size() - domain.size() - 1] == '.' &&
           SameText(from, from.size() - domain.size(), domain);
}

int MemberNoteCom::FireConnected(XMPPSConnectedEventParams& e) {
    Logger::Instance().Printf("Connection result: %d - %s", e.statusCode, e.description);
    return 0;
}

int MemberNoteCom::FireDisconnected(XMPPSDisconnectedEventParams& e) {
    Logger::Instance().Printf("Disconnected, Reason: %s", e.description);
    // One load serves both the null test and the call, so a listener cleared in between cannot
    // lead to a call through null.
    if (IMemberNoteEventListener* listener = m_listener.load()) {
        const int code = e.statusCode;
        listener->PM_Disconnected(code, std::string(e.description));
    }
    return 0;
}

int MemberNoteCom::FireError(XMPPSErrorEventParams& e) {
    Logger::Instance().Printf("Error (%d): %s", e.errorCode, e.description);
    return 0;
}

int MemberNoteCom::FireIQ(XMPPSIQEventParams&) {
    Logger::Instance().Printf("IQ Event");
    return 0;
}

int MemberNoteCom::FireMessageIn(XMPPSMessageInEventParams& e) {
    // Keeps the listener's rule that text is never empty; such a message goes without a log line,
    // before its sender is looked at.
    if (e.messageText[0] == '\0') return 0;
    std::string domain;
    if (!FromDomain(e.from, domain)) {
        Logger::Instance().Printf("Message from '%s' dropped: not of the domain '%s'", e.from, domain.c_str());
        return 0;
    }
    if (IMemberNoteEventListener* listener = m_listener.load()) listener->PM_MessageReceived(std::string(e.messageText));
    return 0;
}

int MemberNoteCom::FirePITrail(XMPPSPITrailEventParams& e) {
    // Cut well below Logger::kMaxLine, so that stamp, prefix and trail fit and the line keeps its
    // newline.
    const std::string text = std::string(e.pi).substr(0, kMaxTrail);
    Logger::Instance().Printf("PI Trail (%d): %s", e.direction, text.c_str());
    return 0;
}

int MemberNoteCom::FireSSLServerAuthentication(XMPPSSSLServerAuthenticationEventParams& e) {
    // The component's verdict stands.
    Logger::Instance().Printf("Server provided the following certificate:\tIssuer: %s\tSubject:%s", e.certIssuer,
                              e.certSubject);
    return 1;
}

int MemberNoteCom::FireSSLStatus(XMPPSSSLStatusEventParams& e) {
    Logger::Instance().Printf("SSLStatus Message: %s", e.message);
    return 0;
}

int MemberNoteCom::FireSubscriptionRequest(XMPPSSubscriptionRequestEventParams& e) {
    Logger::Instance().Printf("Incoming subscription request from %s", e.from);
    std::string domain;
    // The answer travels in e.accept, while the return value is 0 either way. FromDomain also
    // fills domain, which the refusal line names.
    e.accept = FromDomain(e.from, domain) ? 1 : 0;
    if (!e.accept) {
        Logger::Instance().Printf("Subscription request from '%s' refused: not of the domain '%s'", e.from,
                                  domain.c_str());
    }
    return 0;
}

} // namespace membernote
