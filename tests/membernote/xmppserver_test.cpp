// The messaging library end to end against prosody on 127.0.0.1: logging in
// through the TLS bridge and directly (STARTTLS), messages and
// subscription requests from the messaging domain and from elsewhere,
// failures, the server going away, in-band registration and the keep-alive.
// Peers on the server side are plain gloox clients.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "membernote/imembernotedll.h"
#include "membernote/logger.h"
#include "membernote/membernotecom.h"
#include "platform/clock.h"
#include "tests/support/prosodypeer.h"
#include "tests/support/testenv.h"

namespace {

// The tests pick users by position: 0 is alice, 1 is bob and 2 is carol. Carol has to stay outside
// test.local, because the tests of refused messages and subscriptions need a sender from another
// domain.
const std::vector<testxmpp::User> kUsers = {
    {"alice", "test.local", "secret-alice-1"},
    {"bob", "test.local", "secret-bob-2"},
    {"carol", "other.local", "secret-carol-3"},
};

// Records the listener calls; waits (bounded) for them.
class Listener : public IMemberNoteEventListener {
public:
    // The lock lets the library call this from another thread while the test waits or reads. The
    // notification makes WaitFor look at its condition again.
    void PM_MessageReceived(const std::string& text) override {
        std::lock_guard<std::mutex> lock(lock_);
        messages_.push_back(text);
        changed_.notify_all();
    }
    void PM_Disconnected(const int& code, const std::string& reason) override {
        std::lock_guard<std::mutex> lock(lock_);
        // Code and reason become one string, such as "111 Stream error: ...", so a test can
        // compare both at once.
        disconnections_.push_back(std::to_string(code) + " " + reason);
        changed_.notify_all();
    }
    // The condition is checked before the first wait, so a call that came earlier counts too. It
    // runs with lock_ held: it may use MessageCount or DisconnectionCount, but not Messages or
    // Disconnections, which would lock the same mutex a second time. After 20 seconds the result
    // is whatever the condition says then.
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(20), done);
    }
    // Returns a copy made under the lock, so the caller can compare it while further messages
    // arrive.
    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> lock(lock_);
        return messages_;
    }
    std::vector<std::string> Disconnections() {
        std::lock_guard<std::mutex> lock(lock_);
        return disconnections_;
    }
    // Takes no lock, unlike Messages, because it is meant for conditions given to WaitFor, which
    // already holds it. The same goes for DisconnectionCount.
    size_t MessageCount() const { return messages_.size(); }
    size_t DisconnectionCount() const { return disconnections_.size(); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    std::vector<std::string> disconnections_;
};

// Lets a unique_ptr hand the object back to the library's own DeleteMemberNoteDLL instead of
// calling delete on it.
struct DeleteInterface {
    void operator()(IMemberNoteDLL* object) const { DeleteMemberNoteDLL(object); }
};
using Interface = std::unique_ptr<IMemberNoteDLL, DeleteInterface>;

// The search goes on one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
size_t LogCount(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string MakeFolder(const char* name) {
    std::string folder = std::filesystem::temp_directory_path().string() + "/" + name + "-XXXXXX";
    // mkdtemp writes the final name over the XXXXXX in the string itself, so folder holds the real
    // path once it succeeds. On failure the result is empty, which the callers assert against.
    return mkdtemp(folder.data()) ? folder : std::string();
}

// The server is shared by the whole suite, so accounts and other server state last from one test
// to the next. The library log belongs to a single test, which is why the tests can count its
// lines.
class XmppServerTest : public TempDirTest {
protected:
    // One prosody for the suite, its CA trusted through SSL_CERT_FILE.
    static void SetUpTestSuite() {
        folder_ = MakeFolder("membernote-prosody");
        ASSERT_FALSE(folder_.empty());
        prosody_ = new testxmpp::Prosody;
        ASSERT_TRUE(prosody_->Start(folder_, kUsers)) << prosody_->Error();
        // This comes after Start, when the CA file exists, and before a test connects, so that the
        // TLS code finds the authority when it loads its trusted certificates.
        setenv("SSL_CERT_FILE", prosody_->CaFile().c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it was started in is removed.
        delete prosody_;
        prosody_ = nullptr;
        unsetenv("SSL_CERT_FILE");
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    void SetUp() override {
        TempDirTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null server
        // after the suite's folder could not be made.
        ASSERT_NE(prosody_, nullptr);
    }
    std::string Log() { return testenv::ReadFile(Dir() + "/membernote.log"); }

    // A new interface with the library log in the test's folder, prepared
    // for the server in the way the business does it.
    Interface Prepared(bool useSsl, Listener* listener, uint16_t port = 0) {
        Interface object(CreateMemberNoteDLL());
        object->SetLogging(true, Dir() + "/membernote.log");
        EXPECT_EQ(object->SetOption(20), 0);
        object->SetDomain("test.local");
        // A port other than 0 wins; otherwise useSsl chooses between the direct TLS port, for the
        // bridge, and the STARTTLS port. A test passes its own port to reach one where nothing
        // listens.
        object->Prepare("127.0.0.1", port ? port : useSsl ? prosody_->DirectTlsPort() : prosody_->StartTlsPort(),
                        "casino", useSsl);
        // The interface is given a plain pointer. The tests declare the listener before the
        // interface, so it is destroyed after it and a late call still finds it.
        object->SetListener(listener);
        return object;
    }
    void TearDown() override {
        // The logger is one instance for the process, so without this it would go on writing to
        // this test's file during the next test.
        membernote::Logger::Instance().SetLogging(false, "");
        TempDirTest::TearDown();
    }

    static std::string folder_;
    static testxmpp::Prosody* prosody_;
};

std::string XmppServerTest::folder_;
testxmpp::Prosody* XmppServerTest::prosody_ = nullptr;

TEST_F(XmppServerTest, LogsInThroughTheBridgeAndDirectly) {
    for (const bool useSsl : {true, false}) {
        SCOPED_TRACE(useSsl ? "bridge" : "STARTTLS");
        Listener listener;
        Interface object = Prepared(useSsl, &listener);
        ASSERT_TRUE(object->Connect("alice", "secret-alice-1")) << object->GetLastError() << Log();
        EXPECT_TRUE(object->IsConnected());
        EXPECT_EQ(object->Disconnect(), 0);
        EXPECT_FALSE(object->IsConnected());
    }
    // Both rounds wrote to this one log: a count of 2 means one line from each, and a count of 1
    // means a line from a single route.
    const std::string log = Log();
    EXPECT_EQ(LogCount(log, "\tConnecting user 'alice'\n"), 2u);
    EXPECT_EQ(LogCount(log, "\tDomain test.local, server 127.0.0.1:"), 2u);
    EXPECT_EQ(LogCount(log, "\tConnection result: 0 - Logged in\n"), 2u);
    // Only the direct connection negotiates TLS itself.
    EXPECT_EQ(LogCount(log,
                       "\tServer provided the following certificate:\tIssuer: CN=Casino Test CA\t"
                       "Subject:O=Casino Test,CN=Casino Server\n"),
              1u);
    // The text stops after "TLSv1." so that it matches whichever 1.x version the two sides agree
    // on.
    EXPECT_EQ(LogCount(log, "\tSSLStatus Message: TLS established: TLSv1."), 1u);
    // Shows that the login stanza is traced at all, which gives the password check below its
    // meaning.
    EXPECT_NE(log.find("\tPI Trail (0): <auth "), std::string::npos);
    EXPECT_EQ(log.find("secret-alice-1"), std::string::npos);
}

TEST_F(XmppServerTest, TakesMessagesOfTheDomainOnly) {
    Listener listener;
    Interface object = Prepared(false, &listener);
    ASSERT_TRUE(object->Connect("alice", "secret-alice-1")) << object->GetLastError();
    testxmpp::Peer bob(kUsers[1], prosody_->StartTlsPort());
    testxmpp::Peer carol(kUsers[2], prosody_->StartTlsPort());
    ASSERT_TRUE(bob.Connect());
    ASSERT_TRUE(carol.Connect());
    bob.Send("alice@test.local", "hello from bob");
    // A message with an empty body must not reach the listener; the exact list compared below
    // would show it.
    bob.Send("alice@test.local", "");
    carol.Send("alice@test.local", "from elsewhere");
    // Once carol's note to herself is back, the server has passed her message
    // on to alice: it reaches alice before bob's last one.
    carol.Send("carol@other.local/peer", "mark");
    ASSERT_TRUE(carol.Pump([&] { return !carol.Messages().empty(); }));
    bob.Send("alice@test.local", "last");
    // Had the empty message or carol's been passed on, it would stand before "last", so the
    // comparison below fails even if the wait ends early with two other messages.
    ASSERT_TRUE(listener.WaitFor([&] { return listener.MessageCount() >= 2; }));
    EXPECT_EQ(listener.Messages(), (std::vector<std::string>{"hello from bob", "last"}));
    EXPECT_NE(Log().find("\tMessage from 'carol@other.local/peer' dropped: not of the domain 'test.local'\n"),
              std::string::npos);
    // The other way round: a message of ours reaches bob's server.
    EXPECT_TRUE(object->SendMessage("bob@test.local", "hi bob", "subject"));
    // The session is still connected here, so the false comes from the address, which has nothing
    // after its @.
    EXPECT_FALSE(object->SendMessage("not an address@", "x", ""));
}

TEST_F(XmppServerTest, AcceptsSubscriptionsOfTheDomainOnly) {
    Listener listener;
    Interface object = Prepared(true, &listener);
    ASSERT_TRUE(object->Connect("alice", "secret-alice-1")) << object->GetLastError();
    testxmpp::Peer bob(kUsers[1], prosody_->StartTlsPort());
    testxmpp::Peer carol(kUsers[2], prosody_->StartTlsPort());
    ASSERT_TRUE(bob.Connect());
    ASSERT_TRUE(carol.Connect());
    bob.Subscribe("alice@test.local");
    carol.Subscribe("alice@test.local");
    EXPECT_TRUE(bob.Pump([&] { return !bob.Answers().empty(); }));
    EXPECT_TRUE(carol.Pump([&] { return !carol.Answers().empty(); }));
    // Acceptance and refusal both send an answer, "subscribed" or "unsubscribed", so each peer
    // gets exactly one and neither is left waiting.
    EXPECT_EQ(bob.Answers(), std::vector<std::string>{"subscribed alice@test.local"});
    EXPECT_EQ(carol.Answers(), std::vector<std::string>{"unsubscribed alice@test.local"});
    const std::string log = Log();
    EXPECT_NE(log.find("\tIncoming subscription request from bob@test.local\n"), std::string::npos);
    EXPECT_NE(log.find("\tSubscription request from 'carol@other.local' refused: not of the domain 'test.local'\n"),
              std::string::npos);
}

TEST_F(XmppServerTest, FailuresSayWhyAndNeverLogThePassword) {
    Listener listener;
    {
        SCOPED_TRACE("wrong password");
        Interface object = Prepared(false, &listener);
        EXPECT_FALSE(object->Connect("alice", "wrong-password-77"));
        EXPECT_STREQ(object->GetLastError(), "Authentication failed: not authorized");
        EXPECT_FALSE(object->IsConnected());
    }
    {
        SCOPED_TRACE("bridged, wrong password");
        Interface object = Prepared(true, &listener);
        // Only the result is checked here; the log count of 2 at the end of the test shows that
        // this login failed for the same reason as the direct one.
        EXPECT_FALSE(object->Connect("alice", "wrong-password-77"));
    }
    // Without the test CA the server's certificate is trusted by neither the
    // bridge nor the direct connection.
    setenv("SSL_CERT_FILE", (Dir() + "/none.pem").c_str(), 1);
    {
        SCOPED_TRACE("bridge without the CA");
        Interface object = Prepared(true, &listener);
        EXPECT_FALSE(object->Connect("alice", "secret-alice-1"));
        // The bridge does the certificate check and closes its local side when it fails, so the
        // library sees just a closed connection. The real reason stands in the log, checked below
        // as "certificate verify failed".
        EXPECT_STREQ(object->GetLastError(), "Connection closed by the server");
    }
    {
        SCOPED_TRACE("STARTTLS without the CA");
        Interface object = Prepared(false, &listener);
        EXPECT_FALSE(object->Connect("alice", "secret-alice-1"));
        EXPECT_STREQ(object->GetLastError(),
                     "TLS negotiation failed (certificate: unable to get local issuer certificate)");
    }
    // The suite sets this variable once, so the later tests depend on its being put back.
    setenv("SSL_CERT_FILE", prosody_->CaFile().c_str(), 1);
    {
        SCOPED_TRACE("nothing listening");
        Interface object = Prepared(false, &listener, loopback::FreePort());
        EXPECT_FALSE(object->Connect("alice", "secret-alice-1"));
        EXPECT_NE(std::string(object->GetLastError()).find("Connection refused"), std::string::npos);
    }
    // One listener served all the attempts above. A login that never succeeded is reported by
    // Connect and GetLastError, not as a disconnection.
    EXPECT_TRUE(listener.Disconnections().empty());
    const std::string log = Log();
    EXPECT_EQ(LogCount(log, "\tConnect Error (113): Authentication failed: not authorized\n"), 2u);
    EXPECT_NE(log.find("certificate verify failed"), std::string::npos);
    for (const char* secret : {"wrong-password-77", "secret-alice-1", "d3UwfghorQYqk7kuwiFkPjs", "c2CkjzJ4FDKqkHWmCSQ"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(XmppServerTest, RegistersInBandThenLogsIn) {
    Listener listener;
    for (const bool useSsl : {false, true}) {
        SCOPED_TRACE(useSsl ? "bridge" : "STARTTLS");
        // Each route registers its own name, erin directly and dave through the bridge. The server
        // keeps its accounts between rounds, so a shared name would be refused as a conflict in
        // the second.
        const std::string user = useSsl ? "dave" : "erin";
        Interface object = Prepared(useSsl, &listener);
        ASSERT_TRUE(object->Register("test.local", user, "fresh-secret-9")) << object->GetLastError();
        // The same name a second time is taken.
        EXPECT_FALSE(object->Register("test.local", user, "other"));
        EXPECT_STREQ(object->GetLastError(), "Registration refused: conflict");
        // Logging in with the first password also shows that the refused second registration did
        // not replace it with "other".
        EXPECT_TRUE(object->Connect(user, "fresh-secret-9")) << object->GetLastError();
    }
    EXPECT_EQ(Log().find("fresh-secret-9"), std::string::npos);
}

TEST_F(XmppServerTest, PingsALiveConnectionEveryFiveMinutes) {
    platform::ManualClock clock;
    // The manual clock is in place before the interface is created and outlives it, so the
    // session's times all come from one clock.
    platform::ScopedClock scoped(clock);
    Listener listener;
    Interface object = Prepared(false, &listener);
    ASSERT_TRUE(object->Connect("alice", "secret-alice-1")) << object->GetLastError();
    // One millisecond past the interval, so the ping is due whether the limit itself counts or
    // not.
    clock.Advance(membernote::MemberNoteCom::kPingIntervalMs + 1);
    // The counter of Tick calls is shared: at most one full round.
    for (uint32_t i = 0; i <= membernote::MemberNoteCom::kTicksPerCheck && Log().find("\tPing\n") == std::string::npos;
         ++i) {
        // The loop allows kTicksPerCheck + 1 calls, enough to reach the next check wherever
        // earlier tests left the counter, and stops at the first ping logged.
        object->Tick();
    }
    ASSERT_NE(Log().find("\tPing\n"), std::string::npos);
    // The library's log only shows that it meant to ping; the server's log proves that the
    // whitespace arrived.
    EXPECT_TRUE(prosody_->WaitForLog("Whitespace from alice@test.local/casino")) << prosody_->Log();
}

// The server going away ends the session with one disconnection.
TEST(XmppServerStopTest, GivesExactlyOneDisconnection) {
    const std::string folder = MakeFolder("membernote-prosody-stop");
    ASSERT_FALSE(folder.empty());
    // This test stops its server, so it runs one of its own instead of the suite's.
    testxmpp::Prosody prosody;
    ASSERT_TRUE(prosody.Start(folder, {kUsers[0]})) << prosody.Error();
    setenv("SSL_CERT_FILE", prosody.CaFile().c_str(), 1);
    for (const bool useSsl : {false, true}) {
        SCOPED_TRACE(useSsl ? "bridge" : "STARTTLS");
        Listener listener;
        Interface object(CreateMemberNoteDLL());
        object->SetDomain("test.local");
        object->Prepare("127.0.0.1", useSsl ? prosody.DirectTlsPort() : prosody.StartTlsPort(), "casino", useSsl);
        object->SetListener(&listener);
        ASSERT_TRUE(object->Connect("alice", "secret-alice-1")) << object->GetLastError();
        prosody.Stop();
        ASSERT_TRUE(listener.WaitFor([&] { return listener.DisconnectionCount() > 0; }));
        EXPECT_FALSE(object->IsConnected());
        // Logging out of the ended session waits for its thread: nothing
        // more comes.
        EXPECT_EQ(object->Disconnect(), 0);
        // Counted only after Disconnect has returned, so a second report from the session's thread
        // would be included.
        ASSERT_EQ(listener.Disconnections().size(), 1u);
        const std::string said = listener.Disconnections()[0];
        // prosody says why before it closes, unless its last words are lost
        // with the connection (closed or reset).
        EXPECT_TRUE(said == "111 Stream error: system-shutdown (Received SIGTERM)" ||
                    said.rfind(std::to_string(platform::xmpps::kErrorConnectionLost) + " Connection ", 0) == 0)
            << said;
        // The next round needs a running server again, and asks for its port anew.
        ASSERT_TRUE(prosody.Resume()) << prosody.Error();
    }
    // Taken back so that tests run later in this process do not look for a CA file in the folder
    // removed below.
    unsetenv("SSL_CERT_FILE");
    prosody.Stop();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

} // namespace
