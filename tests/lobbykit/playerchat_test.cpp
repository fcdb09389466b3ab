// The cashier and support chat: the request chain, the token login against
// a scripted server (each mechanism, the payloads byte for byte, a server
// without a usable log-in or TLS, a certificate for another host), the
// relayed messages and the peer, foreign senders and subscriptions, the
// presence, the reconnection after the server ended the stream, the
// retries when it cannot be reached or closes before the log-in; and end to
// end against prosody (log-in, messages both ways, the keep-alive, the
// server going away and coming back, ending while connected, a process
// that ends its chat and exits). The player
// session stands behind a source of the test's own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/business/chat/playerchat.h"
#include "lobbykit/business/player/player.h"
#include "platform/clock.h"
#include "tests/common/inchild.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/playerfixture.h"
#include "tests/lobbykit/xmppscript.h"
#include "tests/support/loopback.h"
#include "tests/support/prosodypeer.h"
#include "tests/support/testenv.h"
#include "tests/support/tlspeers.h"
#include "timer/timer.h"

namespace {

using common::PlayerChat;
using Names = std::vector<std::string>;

// What the player session would answer, and the requests made of it.
struct Session {
    Names calls;
    std::string token = "abc";
    std::string uid = "G1";
    std::string server = "localhost";
    unsigned long port = 0;
    std::string user = "bob";
};

class FakeSource : public common::PlayerChatSource {
public:
    explicit FakeSource(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    void RequestConfiguration() override { session_->calls.push_back("configuration"); }
    void RequestGameClientUID() override { session_->calls.push_back("uid"); }
    void RequestToken() override { session_->calls.push_back("token"); }
    std::string Token() const override { return session_->token; }
    std::string GameClientUID() const override { return session_->uid; }
    std::string Server() const override { return session_->server; }
    unsigned long ServerPort() const override { return session_->port; }
    std::string Username() const override { return session_->user; }

private:
    std::shared_ptr<Session> session_;
};

void Publish(const std::string& name, const Names& arguments = {}) {
    msgcoord::Message message(name);
    for (const std::string& a : arguments) message.AddArgument(a);
    msgcoord::Coordinator::Instance().SendAsync(message);
    msgcoord::Coordinator::Instance().ProcessQueue();
}

// Delivers the queue until done (the network's own time, at most 20 s).
template <class Done>
bool DeliverUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        msgcoord::Coordinator::Instance().ProcessQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    msgcoord::Coordinator::Instance().ProcessQueue();
    return true;
}

// The elements of a kind in the client's text, in order.
Names Elements(const std::string& text, const std::string& name) {
    Names found;
    for (size_t at = text.find("<" + name); at != std::string::npos; at = text.find("<" + name, at + 1)) {
        const size_t startEnd = text.find('>', at);
        if (startEnd == std::string::npos) break;
        size_t end = text[startEnd - 1] == '/' ? startEnd + 1 : text.find("</" + name + ">", startEnd);
        if (end == std::string::npos) break;
        if (text[startEnd - 1] != '/') end += name.size() + 3;
        found.push_back(text.substr(at, end - at));
    }
    return found;
}

bool Contains(const Names& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

std::string Log() { return testenv::ReadFile("logs/log.txt"); }

// Certificates of the test CA, made once for all tests of the file.
class Certificates {
public:
    static const std::string& Folder() {
        static Certificates made;
        return made.folder_;
    }
    ~Certificates() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

private:
    Certificates() {
        char name[] = "/tmp/playerchat-certs-XXXXXX";
        if (!mkdtemp(name)) return;
        char here[4096];
        if (!getcwd(here, sizeof here) || chdir(name) != 0) return;
        const bool made = testtls::WriteCertificates();
        if (chdir(here) == 0 && made) folder_ = name;
    }
    std::string folder_;
};

class PlayerChatTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        globals_ = std::make_unique<testenv::GlobalsScope>();
        testenv::EnableLogging();
        ASSERT_FALSE(Certificates::Folder().empty()) << "the openssl tool failed";
        setenv("SSL_CERT_FILE", (Certificates::Folder() + "/ca.pem").c_str(), 1);
        msgcoord::Coordinator::Instance().ProcessQueue();
        session_ = std::make_shared<Session>();
        sniffer_ = std::make_unique<testmsg::Sniffer>();
    }
    void TearDown() override {
        chat_.reset();
        server_.reset();
        msgcoord::Coordinator::Instance().ProcessQueue();
        sniffer_.reset();
        unsetenv("SSL_CERT_FILE");
        globals_.reset();
        TempDirTest::TearDown();
    }

    // A scripted server with the options, and the chat that will use it.
    void Serve(const xmppscript::Options& options) {
        server_ = std::make_unique<xmppscript::Server>();
        server_->options = options;
        if (server_->options.certificate.find('/') == std::string::npos) {
            server_->options.certificate = Certificates::Folder() + "/" + server_->options.certificate;
        }
        ASSERT_TRUE(server_->Start());
        session_->port = server_->Port();
        chat_ = std::make_unique<PlayerChat>(std::make_unique<FakeSource>(session_));
    }
    // The token's answer: the chat connects with it.
    void TokenArrives() { Publish("Player.QTSGetAuthenticationToken.Success"); }
    bool LoggedIn() {
        return DeliverUntil([&] { return chat_->IsLoggedIn(); }) && server_->WaitFor("<presence");
    }
    Names Incoming() const {
        Names lines;
        for (const std::string& line : sniffer_->seen) {
            if (line.rfind("PlayerChat.IncomingMsg", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    std::shared_ptr<Session> session_;
    std::unique_ptr<xmppscript::Server> server_;
    std::unique_ptr<PlayerChat> chat_;
    std::unique_ptr<testmsg::Sniffer> sniffer_;
    std::unique_ptr<testenv::GlobalsScope> globals_;
};

const std::string kSaslAuth = "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism=";

TEST_F(PlayerChatTest, TheChainAsksInTurnAndLogsInWithPlainCarryingTheToken) {
    xmppscript::Options options;
    options.mechanisms = {"PLAIN", "QX-TOKEN", "SCRAM-SHA-1"};
    Serve(options);
    Publish("Lobby.Init");
    EXPECT_EQ(session_->calls, Names({"configuration"}));
    Publish("Player.GetCashierChatConfiguration.Success");
    EXPECT_EQ(session_->calls, Names({"configuration", "uid"}));
    Publish("Player.QTSGetGameClientUID.Success");
    EXPECT_EQ(session_->calls, Names({"configuration", "uid", "token"}));
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();
    EXPECT_EQ(server_->Auth(), kSaslAuth + "'PLAIN'>AGJvYgBrenFfbWFya2VyX2VtcHR5AGFiYwBHMQ==</auth>");
    EXPECT_NE(server_->Received().find("<resource>Duruvi</resource>"), std::string::npos);

    // A second token while active changes nothing.
    session_->token = "zzz";
    TokenArrives();
    EXPECT_TRUE(chat_->IsLoggedIn());
    const std::string log = Log();
    EXPECT_EQ(testenv::Count(log, "Received QTS Authentication Token ."), 1u) << log;
    EXPECT_NE(log.find("PlayerChat::onConnect(): Client connected to messaging server."), std::string::npos);
    EXPECT_EQ(log.find("abc"), std::string::npos) << "the token reached the log";

    // Ending the chat is the user's own disconnection: no new token.
    chat_.reset();
    EXPECT_TRUE(server_->WaitClosed());
    EXPECT_EQ(session_->calls.size(), 3u);
}

TEST_F(PlayerChatTest, EachServerOfferGetsItsLogin) {
    enum Outcome { kLoggedIn, kRefused, kAsked, kNoLogin };
    struct Case {
        Names mechanisms;
        bool nonSasl;
        std::string auth;  // the <auth> expected; empty: none
        Outcome outcome;
    } cases[] = {
        {{"QX-TOKEN"}, false, kSaslAuth + "'QX-TOKEN'>YWJjAHBsYXllcgBHMQA=</auth>", kLoggedIn},
        // DIGEST-MD5 is gloox's own (the script refuses it at once).
        {{"QX-TOKEN", "PLAIN", "DIGEST-MD5"}, false, kSaslAuth + "'DIGEST-MD5'/>", kRefused},
        // The old log-in is gloox's own (the script never answers it).
        {{"SCRAM-SHA-1"}, true, "", kAsked},
        {{"SCRAM-SHA-1", "ANONYMOUS", "EXTERNAL"}, false, "", kNoLogin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mechanisms.front());
        xmppscript::Options options;
        options.mechanisms = c.mechanisms;
        options.offerNonSasl = c.nonSasl;
        Serve(options);
        TokenArrives();
        switch (c.outcome) {
        case kLoggedIn:
            ASSERT_TRUE(LoggedIn()) << Log();
            break;
        case kAsked:
            ASSERT_TRUE(server_->WaitFor("<query xmlns='jabber:iq:auth'><username>bob</username>"))
                << server_->Received();
            break;
        case kRefused:
        case kNoLogin:
            ASSERT_TRUE(DeliverUntil([&] { return !chat_->IsActive(); })) << Log();
            EXPECT_FALSE(chat_->IsLoggedIn());
            break;
        }
        EXPECT_EQ(server_->Auth(), c.auth);
        chat_.reset();
        server_.reset();
    }
    // Refused credentials wait for the next start; a server that offers no
    // usable log-in is asked again later (no token before the wait).
    EXPECT_EQ(session_->calls, Names());
    EXPECT_EQ(testenv::Count(Log(), "PlayerChat::onDisconnect(): Could not log in on the messaging server"), 1u);
    EXPECT_EQ(testenv::Count(Log(), "PlayerChat::onDisconnect(): The connection ended before the log-in"), 1u);
}

TEST_F(PlayerChatTest, NoCredentialsWithoutTlsOrToAServerCertifiedForAnotherHost) {
    xmppscript::Options plain;
    plain.offerTls = false;
    xmppscript::Options wrongHost;
    wrongHost.certificate = "wrong.pem";
    xmppscript::Options untrusted;
    untrusted.certificate = "self.pem";
    for (const xmppscript::Options& options : {plain, wrongHost, untrusted}) {
        SCOPED_TRACE(options.certificate);
        Serve(options);
        TokenArrives();
        ASSERT_TRUE(DeliverUntil([&] { return !chat_->IsActive(); }));
        EXPECT_TRUE(server_->WaitClosed());
        EXPECT_EQ(server_->Auth(), "");
        EXPECT_EQ(server_->Received().find("AGJvY"), std::string::npos);
        chat_.reset();
        server_.reset();
    }
    EXPECT_NE(Log().find("PlayerChat::onTLSConnect(): The messaging server's certificate is not valid"),
              std::string::npos);
}

TEST_F(PlayerChatTest, MessagesAreRelayedWithTheChatDomainOnly) {
    Serve(xmppscript::Options());
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();

    // Before any message arrives the peer is empty: no "to".
    Publish("PlayerChat.OutgoingMsg", {"first"});
    ASSERT_TRUE(server_->WaitFor("first"));
    Names sent = Elements(server_->Received(), "message");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].find(" to="), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("type='chat'"), std::string::npos) << sent[0];

    server_->Send("<message from='eve@evil.example/x' to='bob@localhost/Duruvi' type='chat'><body>take over</body>"
                  "</message>");
    server_->Send("<message from='support@LocalHost/desk' to='bob@localhost/Duruvi' type='chat'>"
                  "<body xml:lang='fr'>bonjour</body><body>hello</body></message>");
    server_->Send("<message from='localhost' type='chat'><body>notice</body></message>");
    ASSERT_TRUE(DeliverUntil([&] { return Incoming().size() == 2; })) << Log();
    EXPECT_EQ(Incoming(), Names({"PlayerChat.IncomingMsg|support|hello", "PlayerChat.IncomingMsg|localhost|notice"}));
    EXPECT_NE(Log().find("Dropped a message from outside the chat server's domain: eve@evil.example/x"),
              std::string::npos);

    // The peer is the last sender taken.
    Publish("PlayerChat.OutgoingMsg", {"reply"});
    ASSERT_TRUE(server_->WaitFor("reply"));
    sent = Elements(server_->Received(), "message");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("to='localhost'"), std::string::npos) << sent[1];

    // Subscriptions: accepted and returned from the domain, declined from elsewhere.
    server_->Send("<presence from='eve@evil.example' to='bob@localhost' type='subscribe'/>");
    server_->Send("<presence from='support@localhost' to='bob@localhost' type='subscribe'/>");
    ASSERT_TRUE(server_->WaitFor("type='subscribe'")) << server_->Received();
    ASSERT_TRUE(server_->WaitFor("type='subscribed'"));
    const Names presences = Elements(server_->Received(), "presence");
    bool declined = false, accepted = false, returned = false;
    for (const std::string& p : presences) {
        declined |= p.find("eve@evil.example") != std::string::npos && p.find("'unsubscribed'") != std::string::npos;
        accepted |= p.find("support@localhost") != std::string::npos && p.find("'subscribed'") != std::string::npos;
        returned |= p.find("support@localhost") != std::string::npos && p.find("'subscribe'") != std::string::npos;
        EXPECT_FALSE(p.find("eve@evil.example") != std::string::npos && p.find("'subscribe") != std::string::npos &&
                     p.find("'unsubscribed'") == std::string::npos)
            << p;
    }
    EXPECT_TRUE(declined && accepted && returned) << server_->Received();
}

TEST_F(PlayerChatTest, DoNotDisturbChosenBeforeConnectingIsTheFirstPresence) {
    Serve(xmppscript::Options());
    Publish("PlayerChat.SetStatusDND");
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();
    Names presences = Elements(server_->Received(), "presence");
    ASSERT_EQ(presences.size(), 1u);
    EXPECT_NE(presences[0].find("<show>dnd</show>"), std::string::npos) << presences[0];
    EXPECT_NE(presences[0].find("<priority>0</priority>"), std::string::npos) << presences[0];

    Publish("PlayerChat.SetStatusAvailable");
    ASSERT_TRUE(server_->WaitFor("<presence", 2));
    presences = Elements(server_->Received(), "presence");
    ASSERT_EQ(presences.size(), 2u);
    EXPECT_EQ(presences[1].find("<show>"), std::string::npos) << presences[1];
}

TEST_F(PlayerChatTest, AStreamEndedByTheServerAsksForANewToken) {
    Serve(xmppscript::Options());
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();
    server_->CloseStream();
    ASSERT_TRUE(DeliverUntil([&] { return session_->calls == Names({"token"}); })) << Log();
    EXPECT_FALSE(chat_->IsActive());
    EXPECT_NE(Log().find("PlayerChat::onDisconnect(): Client disconnected. Reconnecting..."), std::string::npos);

    // Its answer connects again.
    auto next = std::make_unique<xmppscript::Server>();
    next->options.certificate = Certificates::Folder() + "/good.pem";
    ASSERT_TRUE(next->Start());
    session_->port = next->Port();
    server_ = std::move(next);
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();
}

// A server that takes each connection and closes it at once (one still
// starting, or restarting behind a proxy): the stream ends before the
// log-in.
class ClosingListener {
public:
    ClosingListener() : fd_(loopback::Listen(0)) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (fd_ >= 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this] {
            for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0;) close(client);
        });
    }
    ~ClosingListener() {
        shutdown(fd_, SHUT_RDWR);  // ends the accept
        thread_.join();
        close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    int fd_;
    uint16_t port_ = 0;
    std::thread thread_;
};

// A server that refuses the connection, or takes it and closes it before
// the log-in: a new token after 1 s, then after waits that double up to a
// minute; Exit ends the retries.
TEST_F(PlayerChatTest, AServerThatCannotBeReachedIsTriedAgainLaterAndLater) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    const auto frame = [&](uint32_t ms) {
        clock.Advance(ms);
        timer::Timer::Instance().Tick(::Tick(true));
        msgcoord::Coordinator::Instance().ProcessQueue();
    };
    frame(0);
    ClosingListener closing;
    ASSERT_NE(closing.Port(), 0);
    const struct {
        const char* name;
        uint16_t port;
        const char* logged;
    } servers[] = {
        {"refused", loopback::FreePort(), "PlayerChat::ThreadCallback(): Could not connect to the messaging server"},
        {"closed at once", closing.Port(), "PlayerChat::onDisconnect(): The connection ended before the log-in"},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        session_->calls.clear();
        session_->port = server.port;
        chat_ = std::make_unique<PlayerChat>(std::make_unique<FakeSource>(session_));
        // The failure reached the main thread, which waits this long.
        const std::string trying = "PlayerChat::OnConnectFailed(): Trying again in ";
        size_t failures = testenv::Count(Log(), trying);
        const auto failed = [&](unsigned long wait) {
            ++failures;
            if (!DeliverUntil([&] { return testenv::Count(Log(), trying) == failures; })) return false;
            const std::string log = Log();
            const std::string line = trying + std::to_string(wait) + " ms.";
            return log.compare(log.rfind(trying), line.size(), line) == 0;
        };
        size_t asked = 0;
        for (const unsigned long wait : {1000ul, 2000ul, 4000ul, 8000ul, 16000ul, 32000ul, 60000ul, 60000ul}) {
            SCOPED_TRACE(wait);
            TokenArrives();
            ASSERT_TRUE(failed(wait)) << Log();
            EXPECT_FALSE(chat_->IsActive());
            frame(static_cast<uint32_t>(wait - 1));
            EXPECT_EQ(session_->calls.size(), asked);
            frame(1);
            EXPECT_EQ(session_->calls, Names(++asked, "token"));
        }
        EXPECT_NE(Log().find(server.logged), std::string::npos);

        // Ended while it waits: no token is asked for.
        TokenArrives();
        ASSERT_TRUE(failed(60000)) << Log();
        chat_->Exit();
        frame(60000);
        EXPECT_EQ(session_->calls.size(), asked);
        chat_.reset();
    }
}

TEST_F(PlayerChatTest, ExitEndsTheChatUntilTheNextStart) {
    Serve(xmppscript::Options());
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();
    chat_->Exit();
    EXPECT_TRUE(server_->WaitClosed());
    EXPECT_FALSE(chat_->IsActive());
    chat_->Exit();  // harmless again

    // A loss or a token that comes later connects nowhere; nothing is sent.
    Publish("PlayerChat.Disconnected");
    TokenArrives();
    Publish("PlayerChat.OutgoingMsg", {"late"});
    EXPECT_FALSE(chat_->IsActive());
    EXPECT_EQ(session_->calls, Names());

    // The next start logs in again.
    auto next = std::make_unique<xmppscript::Server>();
    next->options.certificate = Certificates::Folder() + "/good.pem";
    ASSERT_TRUE(next->Start());
    session_->port = next->Port();
    server_ = std::move(next);
    Publish("Lobby.Init");
    Publish("Player.GetCashierChatConfiguration.Success");
    Publish("Player.QTSGetGameClientUID.Success");
    EXPECT_EQ(session_->calls, Names({"configuration", "uid", "token"}));
    TokenArrives();
    ASSERT_TRUE(LoggedIn()) << Log();
}

TEST_F(PlayerChatTest, WithoutAClientNothingIsSentAndBadSettingsConnectNowhere) {
    chat_ = std::make_unique<PlayerChat>(std::make_unique<FakeSource>(session_));
    Publish("PlayerChat.OutgoingMsg", {"lost"});
    session_->server = "";
    TokenArrives();
    EXPECT_FALSE(chat_->IsActive());
    session_->server = "localhost";
    session_->port = 70000;
    TokenArrives();
    EXPECT_FALSE(chat_->IsActive());
    EXPECT_EQ(testenv::Count(Log(), "PlayerChat::Connect(): No chat server or user to log in with"), 2u);
    Publish("Player.QTSGetAuthenticationToken.Failed");
    EXPECT_NE(Log().find("PlayerChat::OnQTSGetAuthenticationTokenFailure(): Failed to get QTS Authentication Token."),
              std::string::npos);
}

// The chat on the player session, whose requests the scripted back office
// answers, and the scripted server.
class PlayerChatOnlineTest : public playerfixture::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_FALSE(Certificates::Folder().empty()) << "the openssl tool failed";
        setenv("SSL_CERT_FILE", (Certificates::Folder() + "/ca.pem").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        PlayerTest::TearDown();
    }
    // Frames until done, in the network's own time (at most 20 s).
    template <class Done>
    bool Live(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// The player asks for a token of its own when the configuration comes; that
// token arrives before the identifier and is not used: the chat's own token,
// asked for after the identifier, logs in with both.
TEST_F(PlayerChatOnlineTest, LobbyInitLogsInWithThePlayersTokenAndIdentifier) {
    xmppscript::Server server;
    server.options.certificate = Certificates::Folder() + "/good.pem";
    server.options.mechanisms = {"QX-TOKEN"};
    ASSERT_TRUE(server.Start());
    backoffice::BackOffice& back = Online();
    playerfixture::ThePlayer().SetUsername("bob");
    back.AnswerText("GetCashierChatConfiguration",
                    "GetCashierChatConfiguration = localhost, " + std::to_string(server.Port()) + ", GS-1\n");
    back.Hold("QTSGetGameClientUID");
    back.AnswerText("QTSGetGameClientUID", "QTSGetGameClientUID = TRUE, G1\n");
    back.AnswerText("QTSGetAuthenticationToken", "QTSGetAuthenticationToken = OK, abc\n");
    {
        PlayerChat chat;
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Lobby.Init"));
        ASSERT_TRUE(Run([&] {
            return back.HeldCount("QTSGetGameClientUID") == 1 &&
                   playerfixture::ThePlayer().GetQTSAuthenticationToken() == "abc";
        }));
        EXPECT_FALSE(chat.IsActive());
        EXPECT_EQ(back.Release("QTSGetGameClientUID"), 1);
        ASSERT_TRUE(Live([&] { return chat.IsLoggedIn(); })) << testenv::ReadFile("logs/log.txt");
        EXPECT_EQ(server.Auth(), kSaslAuth + "'QX-TOKEN'>YWJjAHBsYXllcgBHMQA=</auth>");
    }
    const Names items = back.RequestItems();
    EXPECT_EQ(std::count(items.begin(), items.end(), "QTSGetAuthenticationToken"), 2);
}

// End to end against prosody: the account's password is the placeholder,
// which prosody's PLAIN reads with the first three fields.
class PlayerChatProsodyTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        folder_ = Dir() + "/prosody";
        std::filesystem::create_directory(folder_);
        ASSERT_TRUE(prosody_.Start(folder_, {{"bob", "localhost", "kzq_marker_empty"},
                                             {"carol", "localhost", "secret-carol-3"}}))
            << prosody_.Error();
        setenv("SSL_CERT_FILE", prosody_.CaFile().c_str(), 1);
        msgcoord::Coordinator::Instance().ProcessQueue();
        session_ = std::make_shared<Session>();
        session_->port = prosody_.StartTlsPort();
        sniffer_ = std::make_unique<testmsg::Sniffer>();
        chat_ = std::make_unique<PlayerChat>(std::make_unique<FakeSource>(session_));
    }
    void TearDown() override {
        chat_.reset();
        msgcoord::Coordinator::Instance().ProcessQueue();
        sniffer_.reset();
        prosody_.Stop();
        unsetenv("SSL_CERT_FILE");
        FoundationTest::TearDown();
    }
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        timer::Timer::Instance().Tick(::Tick(true));
    }

    testxmpp::Prosody prosody_;
    std::string folder_;
    std::shared_ptr<Session> session_;
    std::unique_ptr<testmsg::Sniffer> sniffer_;
    std::unique_ptr<PlayerChat> chat_;
};

TEST_F(PlayerChatProsodyTest, ChatsKeepsAliveAndComesBackAfterTheServer) {
    timer::Timer::Instance().Tick(::Tick(true));
    Publish("Player.QTSGetAuthenticationToken.Success");
    ASSERT_TRUE(DeliverUntil([&] { return chat_->IsLoggedIn(); })) << testenv::ReadFile("logs/log.txt")
                                                                   << prosody_.Log();

    testxmpp::Peer carol({"carol", "localhost", "secret-carol-3"}, prosody_.StartTlsPort(), "desk");
    ASSERT_TRUE(carol.Connect());
    carol.Send("bob@localhost/Duruvi", "How can we help?");
    const std::string incoming = "PlayerChat.IncomingMsg|carol|How can we help?";
    ASSERT_TRUE(DeliverUntil([&] { return Contains(sniffer_->seen, incoming); }));
    Publish("PlayerChat.OutgoingMsg", {"My deposit is missing"});
    EXPECT_TRUE(carol.Pump([&] { return !carol.Messages().empty(); }));
    EXPECT_EQ(carol.Messages(), Names({"My deposit is missing"}));

    // Support subscribes to the player, who returns it; do-not-disturb then
    // reaches support.
    carol.Subscribe("bob@localhost");
    ASSERT_TRUE(carol.Pump([&] { return Contains(carol.Presences(), "bob@localhost available"); }))
        << testenv::ReadFile("logs/log.txt");
    Publish("PlayerChat.SetStatusDND");
    EXPECT_TRUE(carol.Pump([&] { return Contains(carol.Presences(), "bob@localhost dnd"); }));

    // The keep-alive: white space every 10 s.
    const std::string whitespace = "Whitespace from bob@localhost/Duruvi";
    Frame(9999);
    Frame(1);
    ASSERT_TRUE(DeliverUntil([&] { return testenv::Count(prosody_.Log(), whitespace) >= 1; })) << prosody_.Log();
    Frame(10000);
    ASSERT_TRUE(DeliverUntil([&] { return testenv::Count(prosody_.Log(), whitespace) >= 2; })) << prosody_.Log();

    // The server goes away: a new token is asked for, and its answer logs
    // in again once the server is back.
    carol.Disconnect();
    prosody_.Stop();
    ASSERT_TRUE(DeliverUntil([&] { return session_->calls == Names({"token"}); }))
        << testenv::ReadFile("logs/log.txt");
    ASSERT_TRUE(prosody_.Resume()) << prosody_.Error();
    Publish("Player.QTSGetAuthenticationToken.Success");
    ASSERT_TRUE(DeliverUntil([&] { return chat_->IsLoggedIn(); })) << testenv::ReadFile("logs/log.txt");

    // Ending while connected does not wait for the server.
    const auto before = std::chrono::steady_clock::now();
    chat_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// The server closes the stream and is still down at the reconnect and at
// the first retry; the second retry finds it back.
TEST_F(PlayerChatProsodyTest, AServerStillDownAtTheReconnectIsTriedAgainUntilItIsBack) {
    const std::string log = "logs/log.txt";
    timer::Timer::Instance().Tick(::Tick(true));
    Publish("Player.QTSGetAuthenticationToken.Success");
    ASSERT_TRUE(DeliverUntil([&] { return chat_->IsLoggedIn(); })) << testenv::ReadFile(log) << prosody_.Log();
    prosody_.Stop();
    ASSERT_TRUE(DeliverUntil([&] { return session_->calls == Names({"token"}); })) << testenv::ReadFile(log);

    Publish("Player.QTSGetAuthenticationToken.Success");
    ASSERT_TRUE(DeliverUntil([&] { return testenv::Count(testenv::ReadFile(log), "Trying again in 1000 ms.") == 1; }))
        << testenv::ReadFile(log);
    Frame(999);
    EXPECT_EQ(session_->calls, Names({"token"}));
    Frame(1);
    EXPECT_EQ(session_->calls, Names({"token", "token"}));

    Publish("Player.QTSGetAuthenticationToken.Success");
    ASSERT_TRUE(DeliverUntil([&] { return testenv::Count(testenv::ReadFile(log), "Trying again in 2000 ms.") == 1; }))
        << testenv::ReadFile(log);
    ASSERT_TRUE(prosody_.Resume()) << prosody_.Error();
    Frame(2000);
    EXPECT_EQ(session_->calls, Names({"token", "token", "token"}));
    Publish("Player.QTSGetAuthenticationToken.Success");
    ASSERT_TRUE(DeliverUntil([&] { return chat_->IsLoggedIn(); })) << testenv::ReadFile(log);
}

// A process ends its chat as the lobby core's Exit does, then exits while
// the server still has the session: gloox's objects that the chat thread
// made on first use outlive the thread (no use after free, no leak).
TEST_F(PlayerChatProsodyTest, AProcessThatEndsItsChatExitsWhileConnected) {
    chat_.reset();
    const uint16_t port = prosody_.StartTlsPort();
    InChild(
        [port] {
            PlayerChat& chat = PlayerChat::Instance();
            chat.Connect("localhost", port, "bob", "abc");
            ASSERT_TRUE(DeliverUntil([&] { return chat.IsLoggedIn(); })) << testenv::ReadFile("logs/log.txt");
            const auto before = std::chrono::steady_clock::now();
            chat.Exit();
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
            EXPECT_FALSE(chat.IsActive());
        },
        true);
}

}  // namespace
