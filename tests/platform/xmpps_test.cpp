// The XMPP component's own parts: the masked protocol trail, the SCRAM
// header (which the sessions against prosody use), its properties and methods, and whole sessions against scripted
// servers over an in-memory connection (which mechanisms may carry the
// password, the events of a session, the log-in time-out).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/plugins/xmpps/component.h"
#include "platform/plugins/xmpps/scram.h"
#include "platform/plugins/xmpps/trail.h"
#include "platform/xmpps.h"
#include "tests/support/xmppmemory.h"

namespace {
namespace xe = platform::xmpps;

// Only the content of auth, response and password elements becomes three asterisks; tags and
// attributes stay readable. The rows fix the edges. Longer names such as authzid and passwords
// don't count. The self-closing auth opens nothing, so the challenge after it stays. An element
// without its end tag is masked to the end of the text, and a tag cut before its closing bracket
// is left as it is.
TEST(XmppsTrailTest, MasksWhatCouldRevealThePassword) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGFsaWNlAHNlY3JldA==</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</auth>"},
        {"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1iaXdz</response>",
         "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>***</response>"},
        {"<iq type='set' id='1'><query xmlns='jabber:iq:register'><username>dave</username><password>pw</password>"
         "</query></iq>",
         "<iq type='set' id='1'><query xmlns='jabber:iq:register'><username>dave</username><password>***</password>"
         "</query></iq>"},
        {"<response>a</response><response>b</response>", "<response>***</response><response>***</response>"},
        {"<auth mechanism='EXTERNAL'/><challenge>abc</challenge>", "<auth mechanism='EXTERNAL'/><challenge>abc</challenge>"},
        {"<authzid>x</authzid><passwords>y</passwords>", "<authzid>x</authzid><passwords>y</passwords>"},
        {"<auth>cut off", "<auth>***"},
        {"<auth", "<auth"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(::xmpps::MaskSecrets(c.in), c.out) << c.in;
}

TEST(XmppsScramTest, HeaderAgreesWithTheProof) {
    const std::string prefix = "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>";
    // "y,,n=alice,r=abc" becomes "n,,n=alice,r=abc".
    EXPECT_EQ(::xmpps::FixScramHeader(prefix + "eSwsbj1hbGljZSxyPWFiYw==</auth>"),
              prefix + "biwsbj1hbGljZSxyPWFiYw==</auth>");
    // Four inputs must come back unchanged: a header that is already right, the same payload under
    // PLAIN, a stanza that is no auth element, and a SCRAM auth element cut off before its end
    // tag.
    for (const std::string& same : {prefix + "biwsbj1hbGljZSxyPWFiYw==</auth>",
                                   std::string("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>"
                                               "eSwsbj1hbGljZSxyPWFiYw==</auth>"),
                                   std::string("<message>y,,</message>"), prefix + "eSws"}) {
        EXPECT_EQ(::xmpps::FixScramHeader(same), same);
    }
}

// The events of a component, as text ("2 113 Authentication failed").
class Events {
public:
    // Static, because the component takes a plain function pointer and a context; the fixture
    // passes its Events object as that context. The text is built before the lock is taken, so the
    // mutex covers only the list.
    static int Record(void* context, int event, int count, void** fields, int* lengths) {
        Events& self = *static_cast<Events*>(context);
        // Subscription requests from test.local are accepted.
        if (event == xe::kEventSubscriptionRequest) {
            const std::string from = static_cast<const char*>(fields[0]);
            fields[2] = reinterpret_cast<void*>(intptr_t{from.find("@test.local") != std::string::npos});
        }
        std::string text = std::to_string(event);
        for (int i = 0; i < count; ++i) {
            // Some fields hold an integer in the pointer itself, and which ones depends on the
            // event and the position. A numeric field missing from this condition would be read as
            // the address of a text.
            const bool number = (i == 0 && (event == xe::kEventConnected || event == xe::kEventDisconnected ||
                                            event == xe::kEventError || event == xe::kEventPITrail)) ||
                                (event == xe::kEventSSLServerAuthentication && i >= 4) ||
                                (event == xe::kEventSubscriptionRequest && i == 2);
            text += " ";
            // Text is copied by its given length, not up to a terminator.
            text += number ? std::to_string(reinterpret_cast<intptr_t>(fields[i]))
                           : std::string(static_cast<const char*>(fields[i]), static_cast<size_t>(lengths[i]));
        }
        std::lock_guard<std::mutex> lock(self.lock_);
        self.events_.push_back(text);
        self.changed_.notify_all();
        return 0;
    }
    // Waits (bounded) for an event that starts with prefix.
    bool WaitFor(const std::string& prefix) {
        std::unique_lock<std::mutex> lock(lock_);
        // The predicate is tested before the first wait, so an event recorded before the call
        // counts too. After 20 seconds the result is false, and a session that stalls fails its
        // test instead of hanging it.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const std::string& e : events_) {
                // Callers end the prefix with a space, so "4 " matches event 4 but not an event
                // 40.
                if (e.rfind(prefix, 0) == 0) return true;
            }
            return false;
        });
    }
    // The events other than the protocol trail.
    std::vector<std::string> Plain() {
        std::lock_guard<std::mutex> lock(lock_);
        std::vector<std::string> plain;
        for (const std::string& e : events_) {
            // Event 6 is dropped along with the trail's event 8, so neither may be expected in the
            // lists the tests compare. The space in the pattern keeps other numbers that begin
            // with the same digit.
            if (e.rfind("8 ", 0) != 0 && e.rfind("6 ", 0) != 0) plain.push_back(e);
        }
        return plain;
    }
    std::string Trail() {
        std::lock_guard<std::mutex> lock(lock_);
        std::string trail;
        for (const std::string& e : events_) {
            if (e.rfind("8 ", 0) == 0) trail += e + "\n";
        }
        return trail;
    }

private:
    // Guards events_. It is held for each read and write of the list, as events may be recorded
    // while a test is waiting or reading.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The stream element stays open, as XMPP keeps it open for the whole session. Scripts append the
// features to it, and use it twice where the client restarts the stream after authenticating.
const std::string kStream =
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
    "id='s1' from='test.local' version='1.0'>";
const std::string kPlainOnly =
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><mechanism>PLAIN</mechanism>"
    "</mechanisms></stream:features>";

class XmppsComponentTest : public ::testing::Test {
protected:
    // A component whose sessions talk to a script.
    void Use(std::vector<std::string> chunks, bool closeAtEnd = true) {
        // The chunks and the flag are captured by copy because the transport runs at log-in, long
        // after Use has returned.
        component_.SetTransport([this, chunks, closeAtEnd](gloox::ConnectionDataHandler*, const std::string&, int,
                                                           uint32_t, ::xmpps::Waker&) {
            connection_ = new testxmpp::MemoryConnection(chunks, closeAtEnd);
            return connection_.load();
        });
        // A failing ASSERT here leaves only Use, not the test that called it, so the test goes on
        // with a half-configured component.
        ASSERT_EQ(SetText(xe::kServer, "127.0.0.1"), 0);
        // Numeric properties travel inside the pointer argument with a length of 0; texts are
        // passed with -1, which takes the whole string.
        ASSERT_EQ(component_.Set(xe::kServerPort, 0, reinterpret_cast<void*>(intptr_t{5222}), 0), 0);
        ASSERT_EQ(component_.Set(xe::kResource, 0, "casino", -1), 0);
        ASSERT_EQ(Do(xe::kConfig, {"Domain=test.local"}), 0);
    }
    // Sets up an HTTP bridge at port 4000. A script used with it must begin with the bridge's
    // answer to CONNECT, before the first stream header.
    void UseBridge() {
        ASSERT_EQ(SetText(xe::kFirewallHost, "127.0.0.1"), 0);
        ASSERT_EQ(component_.Set(xe::kFirewallType, 0, reinterpret_cast<void*>(intptr_t{1}), 0), 0);
        ASSERT_EQ(component_.Set(xe::kFirewallPort, 0, reinterpret_cast<void*>(intptr_t{4000}), 0), 0);
    }
    int SetText(int property, const char* text) { return component_.Set(property, 0, text, -1); }
    int Do(int method, std::vector<const char*> arguments, const char** answer = nullptr) {
        return component_.Do(method, static_cast<int>(arguments.size()), arguments.data(), answer);
    }
    int Login() { return Do(xe::kConnect, {"alice", "secret"}); }

    // Declared before component_, which keeps a pointer to it: members are destroyed in reverse
    // order, so the recorder is still there while the component shuts down.
    Events events_;
    ::xmpps::Component component_{&Events::Record, &events_};
    // Atomic because the time-out test polls it from a second thread while the log-in sets it.
    // Tests read Sent() through it after the session has ended, so the client must still exist
    // then; never delete it here.
    std::atomic<testxmpp::MemoryConnection*> connection_{nullptr};  // owned by the session's client
};

// The order matters, as all steps share one component: until Use is called no server is set, and
// values stored early, such as the time-out, stay for the later steps.
TEST_F(XmppsComponentTest, PropertiesAndMethodsCheckTheirArguments) {
    // 70000 is above 65535, the highest TCP port.
    EXPECT_EQ(component_.Set(xe::kServerPort, 0, reinterpret_cast<void*>(intptr_t{70000}), 0), xe::kErrorBadValue);
    EXPECT_EQ(component_.Set(xe::kFirewallType, 0, reinterpret_cast<void*>(intptr_t{2}), 0), xe::kErrorBadValue);
    EXPECT_EQ(component_.Set(xe::kUserInfoCount, 0, reinterpret_cast<void*>(intptr_t{17}), 0), xe::kErrorBadValue);
    EXPECT_EQ(component_.Set(xe::kConnected, 0, reinterpret_cast<void*>(intptr_t{1}), 0), xe::kErrorBadValue);
    EXPECT_EQ(component_.Set(xe::kServer, 0, nullptr, 0), xe::kErrorBadValue);
    EXPECT_EQ(component_.Set(99, 0, "x", -1), xe::kErrorUnknownProperty);
    // An index that doesn't fit is reported as an unknown property, not as a bad value. The server
    // takes only index 0, while registration fields count from 1.
    EXPECT_EQ(component_.Set(xe::kServer, 1, "x", -1), xe::kErrorUnknownProperty);
    EXPECT_EQ(component_.Set(xe::kUserInfoField, 0, "x", -1), xe::kErrorUnknownProperty);
    EXPECT_EQ(component_.Set(xe::kUserInfoField, xe::kMaxUserInfo + 1, "x", -1), xe::kErrorUnknownProperty);
    // The index is kMaxUserInfo + 1, so 17 here means that 16 fields are allowed.
    EXPECT_STREQ(component_.LastError(), "Unknown property 35 at index 17");
    EXPECT_EQ(component_.Get(99, 0, nullptr), nullptr);

    // An explicit length of 4 keeps only "pass" of "password"; Get returns it terminated and
    // reports the same length.
    EXPECT_EQ(component_.Set(xe::kUserInfoField, 2, "password", 4), 0);
    int length = 0;
    EXPECT_STREQ(static_cast<const char*>(component_.Get(xe::kUserInfoField, 2, &length)), "pass");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(component_.Set(xe::kOption32, 0, reinterpret_cast<void*>(intptr_t{20}), 0), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(component_.Get(xe::kOption32, 0, nullptr)), 20);
    EXPECT_EQ(reinterpret_cast<intptr_t>(component_.Get(xe::kConnected, 0, nullptr)), 0);

    const char* answer = nullptr;
    // A name alone asks for the setting, and name=value changes it. The lower-case form below
    // reaches the same setting, and zero is refused.
    EXPECT_EQ(Do(xe::kConfig, {"Timeout"}, &answer), 0);
    EXPECT_STREQ(answer, "30");
    EXPECT_EQ(Do(xe::kConfig, {"Timeout=0"}), xe::kErrorBadValue);
    EXPECT_EQ(Do(xe::kConfig, {"timeout=5"}), 0);
    EXPECT_EQ(Do(xe::kConfig, {"Timeout"}, &answer), 0);
    EXPECT_STREQ(answer, "5");
    EXPECT_EQ(Do(xe::kConfig, {"Colour=red"}, &answer), xe::kErrorBadArguments);
    // The variable still held "5" before this call, so null shows that a failed call clears the
    // answer.
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(Do(99, {}), xe::kErrorUnknownMethod);
    EXPECT_EQ(Do(xe::kConnect, {"alice"}), xe::kErrorBadArguments);
    EXPECT_EQ(component_.Do(xe::kConnect, 2, nullptr, nullptr), xe::kErrorBadArguments);
    // The arguments are valid, so the check gets as far as the missing server. This works only
    // because the refused Set calls above stored nothing for it.
    EXPECT_EQ(Do(xe::kConnect, {"alice", "secret"}), xe::kErrorNoServer);
    // The text is checked before the connection: an element is refused outright, while a single
    // space passes and fails only because there is no session.
    EXPECT_EQ(Do(xe::kSendRaw, {"<x/>"}), xe::kErrorBadArguments);
    EXPECT_EQ(Do(xe::kSendRaw, {" "}), xe::kErrorNotConnected);
    EXPECT_EQ(Do(xe::kSendMessage, {"bob@test.local"}), xe::kErrorNotConnected);
    EXPECT_EQ(Do(xe::kDisconnect, {}), 0);
    // A registration needs its server and a user name and password.
    Use({});
    EXPECT_EQ(Do(xe::kRegister, {"test.local"}), xe::kErrorBadArguments);
    // With a count of 1 only field 1 is in use; the "pass" stored in field 2 earlier plays no
    // part.
    EXPECT_EQ(component_.Set(xe::kUserInfoCount, 0, reinterpret_cast<void*>(intptr_t{1}), 0), 0);
    EXPECT_EQ(component_.Set(xe::kUserInfoField, 1, "shoe size", -1), 0);
    EXPECT_EQ(Do(xe::kRegister, {"test.local"}), xe::kErrorBadArguments);
    EXPECT_STREQ(component_.LastError(), "Unknown registration field: shoe size");
    EXPECT_EQ(Do(xe::kConnect, {"al ice@", "secret"}), xe::kErrorBadArguments);
}

TEST_F(XmppsComponentTest, NoPlainPasswordWithoutTls) {
    // A server that offers neither STARTTLS nor a hashed mechanism.
    Use({kStream + kPlainOnly});
    EXPECT_EQ(Login(), xe::kErrorNoSecureLogin);
    // The error code alone would not show that the password stayed off the wire, so the sent bytes
    // are searched as well.
    EXPECT_EQ(connection_.load()->Sent().find("<auth"), std::string::npos);
    EXPECT_EQ(events_.Plain(), std::vector<std::string>{"2 114 The server offers no log-in that keeps the password "
                                                        "secret on this connection"});
}

// A whole bridged session: PLAIN inside the bridge's TLS, the log-in, what
// arrives, and the server closing the connection.
TEST_F(XmppsComponentTest, BridgedSessionReportsItsEvents) {
    UseBridge();
    // The chunks follow the session's steps: bridge answer, first stream, success, new stream with
    // bind, bind result, roster, then the incoming stanzas. The message of type error must not
    // appear as an event 7.
    Use({"HTTP/1.1 200 OK\r\n\r\n",
         kStream + kPlainOnly,
         "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>",
         kStream + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>",
         "<iq type='result' id='$ID'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>alice@test.local/casino</jid>"
         "</bind></iq>",
         "<iq type='result' id='$ID'><query xmlns='jabber:iq:roster'/></iq>",
         "<message from='bob@test.local/x' type='chat'><subject>s</subject><body>hello</body></message>"
         "<message from='bob@test.local/x' type='error'><body>bounced</body></message>"
         "<presence from='bob@test.local' type='subscribe'/><presence from='eve@other.local' type='subscribe'/>"});
    EXPECT_EQ(Login(), 0) << component_.LastError();
    // Login returns before the last stanzas and the close are reported. Without this wait the list
    // could be compared too early.
    ASSERT_TRUE(events_.WaitFor("4 "));
    EXPECT_EQ(events_.Plain(), (std::vector<std::string>{
                                   "2 0 Logged in",
                                   "7 bob@test.local/x chat s hello",
                                   "12 bob@test.local  1",
                                   "12 eve@other.local  0",
                                   "4 110 Connection closed by the server",
                               }));
    const std::string sent = connection_.load()->Sent();
    // CONNECT names the XMPP server's port 5222, not the bridge's 4000.
    EXPECT_EQ(sent.rfind("CONNECT 127.0.0.1:5222 HTTP/1.", 0), 0u) << sent;
    EXPECT_NE(sent.find("mechanism='PLAIN'>AGFsaWNlAHNlY3JldA==</auth>"), std::string::npos);
    // The value Record wrote into field 2 decides the reply: 1 sends subscribed, 0 sends
    // unsubscribed.
    EXPECT_NE(sent.find("<presence to='bob@test.local' type='subscribed'"), std::string::npos);
    EXPECT_NE(sent.find("<presence to='eve@other.local' type='unsubscribed'"), std::string::npos);
    const std::string trail = events_.Trail();
    EXPECT_NE(trail.find("8 0 <auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</auth>"),
              std::string::npos);
    // The search leaves out the padding, so a payload logged without it would be found too.
    EXPECT_EQ(trail.find("AGFsaWNlAHNlY3JldA"), std::string::npos);
    EXPECT_EQ(reinterpret_cast<intptr_t>(component_.Get(xe::kConnected, 0, nullptr)), 0);
}

TEST_F(XmppsComponentTest, AnswerThatGlooxCannotReadEndsTheSession) {
    // gloox reads a status code past the end of a proxy answer this short.
    UseBridge();
    Use({"\r\n\r\n"});
    EXPECT_EQ(Login(), xe::kErrorProtocol);
    EXPECT_STREQ(component_.LastError(), "The server sent data that could not be read");
    // A failed log-in is reported twice, as the return value with LastError and as event 2 with
    // the same text.
    EXPECT_EQ(events_.Plain(), std::vector<std::string>{"2 118 The server sent data that could not be read"});
}

TEST_F(XmppsComponentTest, LogInGivesUpAtItsTimeOut) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    // The server sends nothing and keeps the connection open, so only the time-out can end this
    // log-in.
    Use({}, false);
    // Once the client has spoken, half a minute passes.
    std::atomic<bool> done{false};
    // Login blocks this thread, so another one moves the clock. It waits until the client has sent
    // something; advancing earlier could come before the log-in has begun to count its time.
    std::thread later([&] {
        while (!done.load() && (!connection_.load() || connection_.load()->Sent().empty())) std::this_thread::yield();
        // 30 * 1000 + 1 gives 30001 ms, one past the limit.
        clock.Advance(xe::kDefaultTimeoutSeconds * 1000 + 1);
    });
    EXPECT_EQ(Login(), xe::kErrorTimedOut);
    // Releases the helper if Login returned before anything was sent; otherwise join would wait
    // forever.
    done.store(true);
    later.join();
    EXPECT_STREQ(component_.LastError(), "Timed out after 30 seconds");
    EXPECT_EQ(events_.Plain(), std::vector<std::string>{"2 108 Timed out after 30 seconds"});
}

} // namespace
