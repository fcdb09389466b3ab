// The XMPP component: properties, methods, the session's receive thread.
#include "platform/plugins/xmpps/component.h"

#include <cstring>
#include <strings.h>
#include <system_error>

#include "platform/clock.h"

namespace xmpps {
namespace xe = platform::xmpps;
namespace {

// Texts handed out stay valid until the same thread calls again.
thread_local std::string tPropertyText;
// Get, Config and LastError each have a buffer of their own, so asking for the error text leaves a
// property text or an answer fetched earlier on the same thread intact.
thread_local std::string tAnswerText;
thread_local std::string tErrorText;

constexpr int kMaxTimeoutSeconds = 3600;

// A negative length means the text ends at its NUL; otherwise exactly that many bytes are taken,
// NULs among them. Null is refused even with length 0, so a text property is emptied with an empty
// string, not with null.
bool TextOf(const void* value, int length, std::string& text) {
    if (!value) return false;
    const char* chars = static_cast<const char*>(value);
    text.assign(chars, length < 0 ? std::strlen(chars) : static_cast<size_t>(length));
    return true;
}

// Takes the full pointer-sized number, so 70000 or -1 is refused before Destination narrows a port
// to int. 0 passes here and means no port: Login and Register refuse it for the server.
bool IsPort(intptr_t value) { return value >= 0 && value <= 65535; }

// The registration field of a name ("username", "password", ...); 0 when
// there is none of that name.
int RegistrationField(const std::string& name, gloox::RegistrationFields& fields, std::string*& slot) {
    struct Entry {
        const char* name;
        int field;
        std::string gloox::RegistrationFields::*member;
    };
    // Each row ties a name to its flag bit and to the member that holds its value, so that a flag
    // and its text cannot drift apart.
    static const Entry kEntries[] = {
        {"username", gloox::Registration::FieldUsername, &gloox::RegistrationFields::username},
        {"password", gloox::Registration::FieldPassword, &gloox::RegistrationFields::password},
        {"nick", gloox::Registration::FieldNick, &gloox::RegistrationFields::nick},
        {"name", gloox::Registration::FieldName, &gloox::RegistrationFields::name},
        {"first", gloox::Registration::FieldFirst, &gloox::RegistrationFields::first},
        {"last", gloox::Registration::FieldLast, &gloox::RegistrationFields::last},
        {"email", gloox::Registration::FieldEmail, &gloox::RegistrationFields::email},
        {"address", gloox::Registration::FieldAddress, &gloox::RegistrationFields::address},
        {"city", gloox::Registration::FieldCity, &gloox::RegistrationFields::city},
        {"state", gloox::Registration::FieldState, &gloox::RegistrationFields::state},
        {"zip", gloox::Registration::FieldZip, &gloox::RegistrationFields::zip},
        {"phone", gloox::Registration::FieldPhone, &gloox::RegistrationFields::phone},
        {"url", gloox::Registration::FieldUrl, &gloox::RegistrationFields::url},
    };
    for (const Entry& entry : kEntries) {
        // Names match in any case. The slot points into the caller's own fields and is set only on
        // a match, so the result must be checked against 0 before the slot is used.
        if (strcasecmp(entry.name, name.c_str()) == 0) {
            slot = &(fields.*entry.member);
            return entry.field;
        }
    }
    return 0;
}

} // namespace

Component::Component(platform::XmppsEventFunc callback, void* context) {
    sink_.callback = callback;
    sink_.context = context;
}

// Away from the receive thread this waits until that thread is done, which has to happen before
// the members go: the session works with this component's glooxLock_.
Component::~Component() { EndSession(xe::kErrorLoggedOut, "Logged out"); }

// Takes settingsLock_, which is not recursive, so it must not be called with that lock held. That
// is why Set, Get, Config and the field loop in Register write lastError_ directly.
int Component::Fail(int code, const std::string& text) {
    std::lock_guard<std::mutex> lock(settingsLock_);
    lastError_ = text;
    return code;
}

// Copies under the lock, so a failure on another thread cannot change the text while the caller
// reads it. A call that succeeds does not clear the last error.
const char* Component::LastError() {
    std::lock_guard<std::mutex> lock(settingsLock_);
    tErrorText = lastError_;
    return tErrorText.c_str();
}

// A slot with neither pointer set means there is no such property. The pointers lead into the
// settings themselves, so they may be used only while settingsLock_ is held.
Component::Slot Component::Find(Settings& s, int property, int index) {
    Slot slot;
    const bool listed = property == xe::kUserInfoField || property == xe::kUserInfoValue;
    // The two user info lists count from 1 to kMaxUserInfo, and everything else exists at index 0
    // only. So kServer at index 1 and kUserInfoField at index 0 both come back empty.
    if (listed ? index < 1 || index > xe::kMaxUserInfo : index != 0) return slot;
    switch (property) {
    case xe::kFirewallHost:
        slot.text = &s.firewallHost;
        break;
    case xe::kServer:
        slot.text = &s.server;
        break;
    case xe::kMessageText:
        slot.text = &s.messageText;
        break;
    case xe::kMessageSubject:
        slot.text = &s.messageSubject;
        break;
    case xe::kResource:
        slot.text = &s.resource;
        break;
    case xe::kUserInfoField:
        slot.text = &s.userInfoField[index];
        break;
    case xe::kUserInfoValue:
        slot.text = &s.userInfoValue[index];
        break;
    case xe::kFirewallPort:
        slot.number = &s.firewallPort;
        break;
    case xe::kFirewallType:
        slot.number = &s.firewallType;
        break;
    case xe::kServerPort:
        slot.number = &s.serverPort;
        break;
    case xe::kOption30:
        slot.number = &s.option30;
        break;
    case xe::kOption32:
        slot.number = &s.option32;
        break;
    case xe::kUserInfoCount:
        slot.number = &s.userInfoCount;
        break;
    default:
        break;
    }
    return slot;
}

// The value is either a pointer to text or, for a numeric property, the number itself carried in
// the pointer; length matters for text only. A refused value leaves the old one in place.
int Component::Set(int property, int index, const void* value, int length) {
    const intptr_t number = reinterpret_cast<intptr_t>(value);
    std::lock_guard<std::mutex> lock(settingsLock_);
    // Answered before Find, which has no slot for this property and would have it reported as
    // unknown.
    if (property == xe::kConnected) {
        lastError_ = "Property 5 cannot be set";
        return xe::kErrorBadValue;
    }
    const Slot slot = Find(settings_, property, index);
    if (!slot.text && !slot.number) {
        lastError_ = "Unknown property " + std::to_string(property) + " at index " + std::to_string(index);
        return xe::kErrorUnknownProperty;
    }
    bool valid = true;
    if (slot.number) {
        switch (property) {
        case xe::kFirewallPort:
        case xe::kServerPort:
            valid = IsPort(number);
            break;
        case xe::kFirewallType:
            valid = number == xe::kFirewallNone || number == xe::kFirewallTunnel;
            break;
        case xe::kUserInfoCount:
            // Register walks both lists from 1 up to this count, so the bound keeps it inside
            // them.
            valid = number >= 0 && number <= xe::kMaxUserInfo;
            break;
        default:
            break;
        }
        if (valid) *slot.number = number;
    } else {
        std::string text;
        valid = TextOf(value, length, text);
        if (valid) *slot.text = std::move(text);
    }
    if (valid) return xe::kOk;
    lastError_ = "Invalid value for property " + std::to_string(property);
    return xe::kErrorBadValue;
}

// Numbers come back inside the pointer with a length of 0, texts as a pointer with their length. A
// null result can therefore be the number 0 as well as an unknown property.
void* Component::Get(int property, int index, int* length) {
    if (length) *length = 0;
    if (property == xe::kConnected && index == 0) {
        return reinterpret_cast<void*>(static_cast<intptr_t>(connected_.load() ? 1 : 0));
    }
    std::lock_guard<std::mutex> lock(settingsLock_);
    const Slot slot = Find(settings_, property, index);
    if (slot.number) return reinterpret_cast<void*>(*slot.number);
    if (!slot.text) {
        lastError_ = "Unknown property " + std::to_string(property) + " at index " + std::to_string(index);
        return nullptr;
    }
    // The copy is made under the lock, so a later Set from another thread does not disturb the
    // text handed out.
    tPropertyText = *slot.text;
    if (length) *length = static_cast<int>(tPropertyText.size());
    return const_cast<char*>(tPropertyText.c_str());
}

int Component::Do(int method, int argc, const char* const* argv, const char** answer) {
    if (answer) *answer = nullptr;
    if (argc < 0 || (argc > 0 && !argv)) return Fail(xe::kErrorBadArguments, "Invalid arguments");
    // The methods take std::string, which must not be built from a null pointer, so each argument
    // is checked before any is converted.
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) return Fail(xe::kErrorBadArguments, "Invalid arguments");
    }
    // Stores the error text as a side effect when the count is wrong; the cases below then return
    // the matching code. With one argument for kConnect, the text says that the method takes 2.
    const auto expect = [&](int count) {
        return argc == count ? true
                             : (Fail(xe::kErrorBadArguments, "Method " + std::to_string(method) + " takes " +
                                                                  std::to_string(count) + " arguments"),
                                false);
    };
    switch (method) {
    case xe::kConfig:
        return expect(1) ? Config(argv[0], answer) : xe::kErrorBadArguments;
    case xe::kConnect:
        return expect(2) ? Login(argv[0], argv[1]) : xe::kErrorBadArguments;
    case xe::kDisconnect:
        return expect(0) ? Logout() : xe::kErrorBadArguments;
    case xe::kRegister:
        return expect(1) ? Register(argv[0]) : xe::kErrorBadArguments;
    case xe::kSendRaw:
        return expect(1) ? SendRaw(argv[0]) : xe::kErrorBadArguments;
    case xe::kSendMessage:
        return expect(1) ? SendMessage(argv[0]) : xe::kErrorBadArguments;
    default:
        return Fail(xe::kErrorUnknownMethod, "Unknown method " + std::to_string(method));
    }
}

// "Key=value" sets and "Key" alone asks. "Timeout=30" splits at position 7 into "Timeout" and "30"
// and answers with an empty text; "Timeout" then answers "30". "Domain=" empties the domain, which
// makes Destination fall back to the server.
int Component::Config(const std::string& text, const char** answer) {
    const size_t equals = text.find('=');
    const std::string key = text.substr(0, equals);
    const bool setting = equals != std::string::npos;
    const std::string value = setting ? text.substr(equals + 1) : std::string();
    std::lock_guard<std::mutex> lock(settingsLock_);
    if (strcasecmp(key.c_str(), "Domain") == 0) {
        if (setting) settings_.domain = value;
        tAnswerText = setting ? std::string() : settings_.domain;
    } else if (strcasecmp(key.c_str(), "Timeout") == 0) {
        if (setting) {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            // The end pointer catches trailing characters, as in "30s". A number too large for
            // long comes back from strtol as its limit and fails the range check.
            if (value.empty() || *end != '\0' || seconds < 1 || seconds > kMaxTimeoutSeconds) {
                lastError_ = "Invalid time-out: " + value;
                return xe::kErrorBadValue;
            }
            settings_.timeoutSeconds = static_cast<int>(seconds);
        }
        tAnswerText = setting ? std::string() : std::to_string(settings_.timeoutSeconds);
    } else {
        lastError_ = "Unknown setting: " + key;
        return xe::kErrorBadArguments;
    }
    if (answer) *answer = tAnswerText.c_str();
    return xe::kOk;
}

// The caller gets a share of its own, so the session stays alive while it is used even if another
// thread replaces or drops session_ meanwhile.
std::shared_ptr<Session> Component::CurrentSession() {
    std::lock_guard<std::mutex> lock(sessionLock_);
    return session_;
}

void Component::EndSession(int code, const std::string& text) {
    // A log-in still waiting gives up at once.
    if (std::shared_ptr<Session> session = CurrentSession()) session->Stop(code, text);
    // RunSession holds this lock for as long as it waits for a log-in, which is why the first Stop
    // comes before it. Another session may have started in between, hence the second Stop.
    std::lock_guard<std::mutex> control(controlLock_);
    if (std::shared_ptr<Session> session = CurrentSession()) session->Stop(code, text);
    Join();
    // Declared before the lock guard and so destroyed after it: if this is the last share, the
    // session is destroyed with sessionLock_ already released.
    std::shared_ptr<Session> ended;
    std::lock_guard<std::mutex> lock(sessionLock_);
    ended.swap(session_);
}

// Waits for the receive thread; a handler of its own events that ends the
// session lets it end by itself.
void Component::Join() {
    if (!receiver_.joinable()) return;
    // A thread cannot join itself. Once detached it can still finish its run, since its lambda
    // holds a share of the session.
    if (receiver_.get_id() == std::this_thread::get_id()) {
        receiver_.detach();
    } else {
        receiver_.join();
    }
}

// controlLock_ is held to the end, so log-ins, registrations and endings take turns. settingsLock_
// is held only to read the time-out, which leaves Set and Get usable while a log-in waits.
int Component::RunSession(SessionSettings settings) {
    std::unique_lock<std::mutex> control(controlLock_);
    if (connected_.load()) return Fail(xe::kErrorAlreadyConnected, "Already logged in");
    // A session that ended by itself leaves its thread joinable, and assigning a new thread over a
    // joinable one would terminate the process.
    Join();
    int timeoutSeconds = 0;
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        timeoutSeconds = settings_.timeoutSeconds;
    }
    // The longest time-out, 3600 seconds, gives 3600000 and fits easily; the sum with the tick
    // count may wrap around at 32 bits.
    const uint32_t deadline = platform::TickCount() + static_cast<uint32_t>(timeoutSeconds) * 1000u;
    settings.deadline = deadline;
    const std::shared_ptr<Session> session =
        std::make_shared<Session>(settings, sink_, glooxLock_, connected_, transport_);
    std::shared_ptr<Session> old = session;
    {
        // The old session goes outside the lock.
        std::lock_guard<std::mutex> lock(sessionLock_);
        session_.swap(old);
    }
    // Let go now, not at the return, so that this share does not keep the previous session alive
    // through the whole new log-in.
    old.reset();
    try {
        receiver_ = std::thread([session] { session->Run(); });
    } catch (const std::system_error&) {
        return Fail(xe::kErrorConnectFailed, "Unable to start the receive thread");
    }
    // Still pending at the deadline: the session is stopped and its thread awaited before the
    // result is read. The Join further down then finds nothing left to wait for.
    if (session->Wait(deadline) == Session::State::kPending) {
        session->Stop(xe::kErrorTimedOut, "Timed out after " + std::to_string(timeoutSeconds) + " seconds");
        Join();
    }
    const int code = session->ResultCode();
    if (code != xe::kOk) {
        // A failed session ends by itself.
        Join();
        return Fail(code, session->ResultText());
    }
    // A registration is over once it has its result, so its thread is awaited here. After a log-in
    // the thread stays to receive.
    if (settings.registering) Join();
    return xe::kOk;
}

// Under settingsLock_: where a session connects to. The domain is the
// configured one, or else the server.
SessionSettings Component::Destination() const {
    SessionSettings session;
    session.server = settings_.server;
    session.port = static_cast<int>(settings_.serverPort);
    session.domain = settings_.domain.empty() ? settings_.server : settings_.domain;
    session.resource = settings_.resource;
    session.firewallHost = settings_.firewallHost;
    session.firewallPort = static_cast<int>(settings_.firewallPort);
    session.firewallType = static_cast<int>(settings_.firewallType);
    return session;
}

int Component::Login(const std::string& user, const std::string& password) {
    SessionSettings session;
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        session = Destination();
    }
    if (session.server.empty() || session.port == 0) return Fail(xe::kErrorNoServer, "No server set");
    gloox::JID jid;
    const std::string address =
        user + "@" + session.domain + (session.resource.empty() ? std::string() : "/" + session.resource);
    if (user.empty() || !jid.setJID(address) || jid.username().empty()) {
        return Fail(xe::kErrorBadArguments, "Invalid user name, domain or resource");
    }
    // The name as gloox prepared it while parsing the address, not as it was typed.
    session.user = jid.username();
    session.password = password;
    return RunSession(std::move(session));
}

int Component::Logout() {
    if (!CurrentSession()) return xe::kOk;
    EndSession(xe::kErrorLoggedOut, "Logged out");
    return xe::kOk;
}

int Component::Register(const std::string& target) {
    SessionSettings session;
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        session = Destination();
        session.registering = true;
        // The target replaces only the domain to register with; the connection still goes to the
        // configured server and port.
        if (!target.empty()) session.domain = target;
        for (int i = 1; i <= settings_.userInfoCount; ++i) {
            std::string* slot = nullptr;
            const int field = RegistrationField(settings_.userInfoField[i], session.registration, slot);
            if (field == 0) {
                lastError_ = "Unknown registration field: " + settings_.userInfoField[i];
                return xe::kErrorBadArguments;
            }
            *slot = settings_.userInfoValue[i];
            // The flags add up, so a field listed twice counts once and its later value wins.
            session.registrationFields |= field;
        }
    }
    if (session.server.empty() || session.port == 0) return Fail(xe::kErrorNoServer, "No server set");
    const int needed = gloox::Registration::FieldUsername | gloox::Registration::FieldPassword;
    // Both bits must be there; a plain test for non-zero would let a user name without a password
    // through.
    if ((session.registrationFields & needed) != needed) {
        return Fail(xe::kErrorBadArguments, "A registration needs a user name and a password");
    }
    gloox::JID domain;
    if (!domain.setJID(session.domain) || !domain.username().empty() || !domain.resource().empty()) {
        return Fail(xe::kErrorBadArguments, "Invalid domain: " + session.domain);
    }
    return RunSession(std::move(session));
}

int Component::SendRaw(const std::string& text) {
    // Only white space goes out raw: the keep-alive between stanzas.
    if (text.empty() || text.find_first_not_of(" \t\r\n") != std::string::npos) {
        return Fail(xe::kErrorBadArguments, "Only white space can be sent raw");
    }
    std::shared_ptr<Session> session = CurrentSession();
    // session_ can still hold a session that has ended by itself, so connected_ is asked as well.
    if (!session || !connected_.load()) return Fail(xe::kErrorNotConnected, "Not logged in");
    // The session may end between the check above and this lock, so the result of sending is
    // turned into an error too.
    std::lock_guard<std::recursive_mutex> lock(glooxLock_);
    const int result = session->SendWhitespace();
    return result == xe::kOk ? result : Fail(result, "Not logged in");
}

int Component::SendMessage(const std::string& recipient) {
    std::string body;
    std::string subject;
    {
        // Text and subject are copied and the lock released before glooxLock_ is taken. Fail below
        // takes settingsLock_ under glooxLock_, so taking the two in the opposite order anywhere
        // could deadlock.
        std::lock_guard<std::mutex> lock(settingsLock_);
        body = settings_.messageText;
        subject = settings_.messageSubject;
    }
    std::shared_ptr<Session> session = CurrentSession();
    if (!session || !connected_.load()) return Fail(xe::kErrorNotConnected, "Not logged in");
    std::lock_guard<std::recursive_mutex> lock(glooxLock_);
    const int result = session->SendMessage(recipient, body, subject);
    if (result == xe::kErrorBadArguments) return Fail(result, "Invalid recipient: " + recipient);
    return result == xe::kOk ? result : Fail(result, "Not logged in");
}

} // namespace xmpps
