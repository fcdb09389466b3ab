// MemberNoteCom over a recording fake of the XMPP component: the exact calls
// of each operation, the keep-alive on the test clock, and every event
// handler. The exported interface: its slots, its two exports and a
// missing plug-in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "membernote/imembernotedll.h"
#include "membernote/logger.h"
#include "membernote/membernotecom.h"
#include "platform/clock.h"
#include "platform/xmpps.h"
#include "tests/membernote/fakexmpps.h"
#include "tests/support/loopback.h"
#include "tests/support/testenv.h"

namespace {

using Calls = std::vector<std::string>;
using membernote::MemberNoteCom;

class Recorder : public IMemberNoteEventListener {
public:
    void PM_MessageReceived(const std::string& text) override { heard.push_back("message " + text); }
    void PM_Disconnected(const int& code, const std::string& reason) override {
        heard.push_back("disconnected " + std::to_string(code) + " " + reason);
    }
    std::vector<std::string> heard;
};

class MemberNoteComTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fakexmpps::Reset();
        membernote::Logger::Instance().SetLogging(true, Dir() + "/note.log");
        com_ = std::make_unique<MemberNoteCom>(fakexmpps::EntryPoints());
        EXPECT_EQ(fakexmpps::Take(), Calls{"Create"});
    }
    void TearDown() override {
        com_.reset();
        membernote::Logger::Instance().SetLogging(false, "");
        TempDirTest::TearDown();
    }
    std::string Log() { return testenv::ReadFile(Dir() + "/note.log"); }
    bool Logged(const std::string& line) { return Log().find("\t" + line + "\n") != std::string::npos; }

    std::unique_ptr<MemberNoteCom> com_;
};

TEST_F(MemberNoteComTest, PrepareWithSslPutsTheBridgeBetween) {
    com_->Prepare("chat.example.com", 5223, "casino", true);
    Calls calls = fakexmpps::Take();
    ASSERT_EQ(calls.size(), 8u);
    // The bridge's port: any port it listens on.
    ASSERT_EQ(calls[3].rfind("Set 8[0]=", 0), 0u);
    EXPECT_GT(std::stoi(calls[3].substr(9)), 0);
    calls[3] = "Set 8[0]=<bridge>";
    EXPECT_EQ(calls, (Calls{"Get 5[0]", "Set 6[0]=127.0.0.1", "Set 9[0]=1", "Set 8[0]=<bridge>",
                            "Set 12[0]=chat.example.com", "Set 30[0]=3", "Set 11[0]=5223", "Set 21[0]=casino"}));
    EXPECT_TRUE(Logged("Preparing connection to:\tServer: chat.example.com:5223\tResource: casino\tSSL: Yes"));
}

TEST_F(MemberNoteComTest, PrepareWithoutSslLogsOutAndDropsTheTunnel) {
    com_->Prepare("chat.example.com", 5223, "casino", true);
    fakexmpps::Take();
    fakexmpps::Fake().connected = true;
    com_->Prepare("10.1.2.3", 5222, "casino", false);
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Get 5[0]", "Do 6()", "Set 9[0]=0", "Set 12[0]=10.1.2.3", "Set 30[0]=3",
                                        "Set 11[0]=5222", "Set 21[0]=casino"}));
    EXPECT_TRUE(Logged("Preparing connection to:\tServer: 10.1.2.3:5222\tResource: casino\tSSL: No"));
}

// The descriptor of this process's socket that listens on 127.0.0.1 at the
// port; -1 when there is none.
int ListeningSocket(uint16_t port) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port &&
            getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
            return fd;
        }
    }
    return -1;
}

// Prepares with SSL again while no descriptor is left, so that the new
// bridge gets no socket: not even the one the bridge of the last Prepare
// (listening at bridgePort) gives back. The sanitizers check each call on a
// class with virtual functions the first time it is made, and need
// descriptors for that: the caller has made the same calls once before (a
// Prepare with SSL that replaced a bridge).
void PrepareWithoutDescriptors(MemberNoteCom& com, uint16_t bridgePort) {
    const int bridgeSocket = ListeningSocket(bridgePort);
    ASSERT_GE(bridgeSocket, 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = dup(0);
    close(lowest);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(std::min(lowest, bridgeSocket));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    com.Prepare("chat.example.com", 5223, "casino", true);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
}

TEST_F(MemberNoteComTest, PrepareWithABridgeThatCannotListenForgetsTheServerAndTheTunnel) {
    Recorder listener;
    com_->Prepare("chat.example.com", 5223, "casino", true);
    fakexmpps::Take();
    com_->Prepare("chat.example.com", 5223, "casino", true);
    const Calls second = fakexmpps::Take();
    ASSERT_EQ(second.size(), 8u);
    ASSERT_EQ(second[3].rfind("Set 8[0]=", 0), 0u);
    com_->SetListener(&listener);
    PrepareWithoutDescriptors(*com_, static_cast<uint16_t>(std::stoi(second[3].substr(9))));
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Get 5[0]", "Set 9[0]=0", "Set 12[0]=", "Set 11[0]=0", "Set 21[0]="}));
    EXPECT_NE(Log().find("\tSSLBridge::Init: Unable to get a socket. socket failed: WSAEMFILE"), std::string::npos);
    // The listener was forgotten: a message reaches nobody.
    fakexmpps::Event().Text("bob@chat.example.com").Text("chat").Text("").Text("hello").Fire(7);
    EXPECT_TRUE(listener.heard.empty());
}

// The component itself: after a Prepare whose bridge could not listen,
// nothing reaches whoever took the port of the bridge before.
TEST_F(MemberNoteComTest, AfterABridgeThatCannotListenConnectSendsNothing) {
    struct Plugged : MemberNoteCom {
        using MemberNoteCom::MemberNoteCom;
        using XMPPS::GetNumber;
    } com(membernote::LoadXmpps());
    ASSERT_NE(membernote::LoadXmpps(), nullptr);
    com.Prepare("chat.example.com", 5223, "casino", true);
    com.Prepare("chat.example.com", 5223, "casino", true);
    const uint16_t oldPort = static_cast<uint16_t>(com.GetNumber(platform::xmpps::kFirewallPort));
    ASSERT_NE(oldPort, 0);
    PrepareWithoutDescriptors(com, oldPort);

    // A stand-in takes the freed port, answers nothing and records what
    // comes.
    const int standIn = loopback::Listen(oldPort);
    ASSERT_GE(standIn, 0);
    std::string received;
    bool reached = false;
    std::thread standing([&] {
        const int client = accept(standIn, nullptr, nullptr);
        if (client < 0) return;
        reached = true;
        char buffer[1024];
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got > 0) received.assign(buffer, static_cast<size_t>(got));
        close(client);
    });
    EXPECT_FALSE(com.Connect("alice", "s3cret-pw"));
    EXPECT_STREQ(com.GetLastError(), "No server set");
    shutdown(standIn, SHUT_RDWR);  // ends the wait in accept
    standing.join();
    close(standIn);
    EXPECT_FALSE(reached) << received;
}

TEST_F(MemberNoteComTest, ConnectKeepsTheCredentialsOutOfTheLog) {
    fakexmpps::Fake().texts[12] = "chat.example.com";
    fakexmpps::Fake().numbers[11] = 5222;
    fakexmpps::Fake().answer = "example.com";
    EXPECT_TRUE(com_->Connect("alice", "pa55word"));
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Get 11[0]", "Get 12[0]", "Do 1(Domain)", "Do 5(alice,pa55word)"}));
    EXPECT_TRUE(Logged("Connecting user 'alice'"));
    EXPECT_TRUE(Logged("Domain example.com, server chat.example.com:5222"));

    fakexmpps::Fake().results[5] = 113;
    EXPECT_FALSE(com_->Connect("alice", "wrong"));
    EXPECT_TRUE(Logged("Connect Error (113): the fake's error"));
    EXPECT_STREQ(com_->GetLastError(), "the fake's error");
    const std::string log = Log();
    EXPECT_EQ(log.find("pa55word"), std::string::npos);
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(MemberNoteComTest, OperationsCallTheComponentInOrder) {
    fakexmpps::Fake().results[14] = 0;
    EXPECT_TRUE(com_->SendMessage("bob@example.com", "body", "subject"));
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Set 15[0]=subject", "Set 14[0]=body", "Do 14(bob@example.com)"}));
    fakexmpps::Fake().results[14] = 105;
    EXPECT_FALSE(com_->SendMessage("bob@example.com", "body", ""));
    fakexmpps::Take();

    EXPECT_TRUE(com_->Register("example.com", "dave", "pw"));
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Set 34[0]=2", "Set 35[1]=username", "Set 35[2]=password", "Set 36[1]=dave",
                                        "Set 36[2]=pw", "Do 10(example.com)"}));
    EXPECT_EQ(com_->SetOption(20), 0);
    fakexmpps::Fake().results[6] = 7;
    EXPECT_EQ(com_->Disconnect(), 7);
    EXPECT_FALSE(com_->IsConnected());
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Set 32[0]=20", "Do 6()", "Get 5[0]"}));

    // "Domain=" and the domain: at most 99 characters.
    const std::string domain(120, 'd');
    EXPECT_STREQ(com_->SetDomain(domain), "answer");
    EXPECT_EQ(fakexmpps::Take(), Calls{"Do 1(Domain=" + domain.substr(0, 92) + ")"});
}

TEST_F(MemberNoteComTest, DestructionLogsOutAndDestroysTheComponent) {
    fakexmpps::Fake().connected = true;
    com_.reset();
    EXPECT_EQ(fakexmpps::Take(), (Calls{"Get 5[0]", "Do 6()", "Destroy"}));
}

TEST_F(MemberNoteComTest, PingsEveryFiveMinutesAtEvery101stTick) {
    platform::ManualClock clock(0xFFFF0000u);  // the 32-bit tick wraps meanwhile
    platform::ScopedClock scoped(clock);
    com_ = std::make_unique<MemberNoteCom>(fakexmpps::EntryPoints());
    const uint64_t start = clock.MonotonicMs();
    // The Tick counter is shared by every connection: run it to a check (a
    // look at the connection, which is down) so that it starts at 0.
    clock.SetMonotonic(start + MemberNoteCom::kPingIntervalMs + 1);
    fakexmpps::Take();
    for (int i = 0; i <= 101 && fakexmpps::Fake().calls.empty(); ++i) com_->Tick();
    ASSERT_EQ(fakexmpps::Take(), Calls{"Get 5[0]"});

    const auto run = [&](uint64_t at, int ticks) {
        clock.SetMonotonic(at);
        for (int i = 0; i < ticks; ++i) com_->Tick();
        return fakexmpps::Take();
    };
    fakexmpps::Fake().connected = true;
    // Five minutes to the millisecond are not more than five minutes.
    EXPECT_EQ(run(start + MemberNoteCom::kPingIntervalMs, 100), Calls{});
    EXPECT_EQ(run(start + MemberNoteCom::kPingIntervalMs, 1), Calls{});
    EXPECT_EQ(run(start + MemberNoteCom::kPingIntervalMs + 1, 100), Calls{});
    EXPECT_EQ(run(start + MemberNoteCom::kPingIntervalMs + 1, 1), (Calls{"Get 5[0]", "Do 13( )"}));
    EXPECT_TRUE(Logged("Ping"));
    // The next ping is five minutes after this one.
    const uint64_t pinged = start + MemberNoteCom::kPingIntervalMs + 1;
    EXPECT_EQ(run(pinged + MemberNoteCom::kPingIntervalMs, 101), Calls{});
    EXPECT_EQ(run(pinged + MemberNoteCom::kPingIntervalMs + 1, 101), (Calls{"Get 5[0]", "Do 13( )"}));
}

// Events: (number, fields) -> log line, listener call, result.
TEST_F(MemberNoteComTest, EventHandlers) {
    Recorder listener;
    com_->SetDomain("test.local");
    com_->SetListener(&listener);
    fakexmpps::Take();
    using fakexmpps::Event;

    EXPECT_EQ(Event().Number(0).Text("Logged in").Fire(2), 0);
    EXPECT_TRUE(Logged("Connection result: 0 - Logged in"));
    EXPECT_EQ(Event().Number(111).Text("Stream error").Fire(5), 0);
    EXPECT_TRUE(Logged("Error (111): Stream error"));
    EXPECT_EQ(Event().Text("<iq/>").Text("id1").Text("get").Fire(6), 0);
    EXPECT_TRUE(Logged("IQ Event"));
    EXPECT_EQ(Event().Text("TLS established").Fire(11), 0);
    EXPECT_TRUE(Logged("SSLStatus Message: TLS established"));

    // A trail of 1001 characters is logged as its first 1000.
    const std::string trail(1000, 'x');
    EXPECT_EQ(Event().Number(1).Text(trail + "y").Fire(8), 0);
    EXPECT_TRUE(Logged("PI Trail (1): " + trail));

    // The certificate: its length goes into the sixth field, the
    // component's verdict stays, the handler answers 1.
    for (const int verdict : {0, 1}) {
        Event certificate;
        certificate.Text("PEM").Text("CN=server").Text("CN=ca").Text("ok").Number(verdict).Number(0);
        certificate.lengths[0] = 1234;
        EXPECT_EQ(certificate.Fire(10), 1);
        EXPECT_EQ(certificate.Field(4), verdict);
        EXPECT_EQ(certificate.Field(5), 1234);
    }
    EXPECT_TRUE(Logged("Server provided the following certificate:\tIssuer: CN=ca\tSubject:CN=server"));

    // Messages: only non-empty ones of the domain or its subdomains.
    struct Message {
        const char* from;
        const char* text;
        bool heard;
    };
    const Message messages[] = {
        {"bob@test.local/res", "one", true},     {"test.local", "two", true},
        {"notes.test.local", "three", true},     {"Bob@TEST.Local/x", "four", true},
        {"bob@test.local/res", "", false},       {"eve@other.local/res", "five", false},
        {"eve@eviltest.local", "six", false},    {"eve@test.local.evil.com", "seven", false},
        {"", "eight", false},                    {"eve@other.local/bob@test.local", "nine", false},
    };
    for (const Message& m : messages) {
        listener.heard.clear();
        EXPECT_EQ(Event().Text(m.from).Text("chat").Text("").Text(m.text).Fire(7), 0);
        EXPECT_EQ(listener.heard, m.heard ? std::vector<std::string>{std::string("message ") + m.text}
                                          : std::vector<std::string>{})
            << m.from;
    }
    EXPECT_TRUE(Logged("Message from 'eve@other.local/res' dropped: not of the domain 'test.local'"));

    // Subscription requests: accepted from the domain, refused otherwise.
    Event fromBob;
    fromBob.Text("bob@test.local").Text("").Number(0);
    EXPECT_EQ(fromBob.Fire(12), 0);
    EXPECT_EQ(fromBob.Field(2), 1);
    EXPECT_TRUE(Logged("Incoming subscription request from bob@test.local"));
    Event fromEve;
    fromEve.Text("eve@other.local").Text("").Number(0);
    EXPECT_EQ(fromEve.Fire(12), 0);
    EXPECT_EQ(fromEve.Field(2), 0);
    EXPECT_TRUE(Logged("Subscription request from 'eve@other.local' refused: not of the domain 'test.local'"));

    // The disconnection reaches the listener, and after Prepare nobody.
    listener.heard.clear();
    EXPECT_EQ(Event().Number(110).Text("Connection closed by the server").Fire(4), 0);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"disconnected 110 Connection closed by the server"});
    com_->Prepare("test.local", 5222, "casino", false);
    EXPECT_EQ(Event().Number(110).Text("gone").Fire(4), 0);
    EXPECT_EQ(Event().Text("bob@test.local").Text("chat").Text("").Text("late").Fire(7), 0);
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(Logged("Disconnected, Reason: gone"));

    // The events without handling, and numbers outside 1 to 13.
    const std::string before = Log();
    for (const int event : {1, 3, 9, 13, 0, 14, -1}) EXPECT_EQ(Event().Text("x").Fire(event), 0) << event;
    EXPECT_EQ(Log(), before);
}

TEST_F(MemberNoteComTest, WithoutDomainTheServerIsTheDomain) {
    Recorder listener;
    com_->Prepare("chat.example.com", 5222, "casino", false);
    com_->SetListener(&listener);
    fakexmpps::Event().Text("news@chat.example.com").Text("chat").Text("").Text("hi").Fire(7);
    fakexmpps::Event().Text("eve@example.com").Text("chat").Text("").Text("no").Fire(7);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"message hi"});
}

TEST(MemberNoteWithoutComponentTest, EveryCallFails) {
    MemberNoteCom com(nullptr);
    com.Prepare("chat.example.com", 5222, "casino", false);
    EXPECT_FALSE(com.Connect("alice", "secret"));
    EXPECT_STREQ(com.GetLastError(), "The XMPP component ipwssl6.dll could not be loaded.");
    EXPECT_FALSE(com.IsConnected());
    EXPECT_FALSE(com.SendMessage("bob@example.com", "x", ""));
    EXPECT_FALSE(com.Register("example.com", "a", "b"));
    EXPECT_EQ(com.Disconnect(), platform::xmpps::kErrorNoComponent);
    EXPECT_EQ(com.SetOption(20), platform::xmpps::kErrorNoComponent);
    EXPECT_STREQ(com.SetDomain("example.com"), "");
    com.Tick();
}

// Where a virtual function sits in the table (Itanium C++ ABI: a pointer to
// a virtual member holds 1 + its byte offset in the table).
template <typename Member>
size_t Slot(Member member) {
    static_assert(sizeof member == 2 * sizeof(uintptr_t), "a pointer to member is two words");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / sizeof(void*);
}

TEST(MemberNoteInterfaceTest, SlotsAndExports) {
    // Slots 0 and 1 hold the destructor (complete and deleting).
    EXPECT_EQ(Slot(&IMemberNoteDLL::Prepare), 2u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::Connect), 3u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::Disconnect), 4u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::IsConnected), 5u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::Tick), 6u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::SendMessage), 7u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::GetLastError), 8u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::SetListener), 9u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::SetOption), 10u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::Register), 11u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::SetLogging), 12u);
    EXPECT_EQ(Slot(&IMemberNoteDLL::SetDomain), 13u);
    EXPECT_EQ(Slot(&IMemberNoteEventListener::PM_MessageReceived), 0u);
    EXPECT_EQ(Slot(&IMemberNoteEventListener::PM_Disconnected), 1u);

    DeleteMemberNoteDLL(nullptr);
    void* library = dlopen("libMemberNote.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(dlsym(library, "CreateMemberNoteDLL"), reinterpret_cast<void*>(&CreateMemberNoteDLL));
    EXPECT_EQ(dlsym(library, "DeleteMemberNoteDLL"), reinterpret_cast<void*>(&DeleteMemberNoteDLL));
    dlclose(library);

    // With the plug-in beside the program.
    IMemberNoteDLL* object = CreateMemberNoteDLL();
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->IsConnected());
    EXPECT_STREQ(object->SetDomain("example.com"), "");
    EXPECT_FALSE(object->Connect("alice", "secret"));
    EXPECT_STREQ(object->GetLastError(), "No server set");
    DeleteMemberNoteDLL(object);
}

} // namespace
