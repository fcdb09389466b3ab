// The file-map client as the installer and the lobby meet it: configured
// from "xrs/config_filemap.xrs", started by "FilemapClient.Request" and
// driven frame by frame (alarms fired, messages delivered) on the test
// clock, against TLS application servers of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/update/filemapclient.h"
#include "common/update/listcache.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/languagepeer.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testappserver.h"
#include "tests/wirekit/testtls.h"
#include "timer/timer.h"
#include "wirekit/sockets/socketticker.h"
#include "xml/paramio.h"

namespace common {

// Reaches into the private members of FilemapClient for the tests below. It has to stay in
// namespace common, beside the client that grants it access; inside the unnamed namespace it would
// be a different class.
class FilemapClientTestPeer {
public:
    using Servers = std::vector<std::unique_ptr<FilemapClient::FilemapServerConnectInfo>>;
    // Hands out the live list, not a copy, so a later Init shows through the same reference.
    static const Servers& GetServers(const FilemapClient& client) { return client.m_servers; }
    static uint32_t Crc(const FilemapClient& client) { return client.m_serverMapCrc; }
    // Feeds an answer straight to the client, without a server, a socket or a running request. The
    // success message is only queued by this, so a caller that wants to see it must run
    // ProcessQueue.
    static bool TakeAnswer(FilemapClient& client, const AppServerCommData& answer) { return client.TakeAnswer(answer); }
};

} // namespace common

namespace {

using common::FilemapClient;
using common::FilemapClientTestPeer;
using common::InitParams;
using testappserver::Reply;
using testappserver::TcpServer;

// The text and the CRC below belong together: the tests expect the client to send exactly this
// number when "srvmap.lst" holds this text, so a change to one needs a change to the other.
const char kServerMap[] = "{ = Modules\n module = main\n}\n";
const char kServerMapCrc[] = "1151540293";  // CRC-32 of kServerMap (0x04C11DB7, unreflected, as bzip2)

using Values = std::vector<std::pair<std::string, std::string>>;

// A complete answer.
Values Usable() {
    // The hosts and ports differ from group to group, so a value read into the wrong place shows
    // up in kFilledParams. The application server's secure flag is "AC", while the other two
    // groups use "M-C" and "U-C". There is no "CRC" here, so this answer leaves "srvmap.lst"
    // alone.
    return {{"AH", "10.0.0.1+10.0.0.2"}, {"AP", "4000"},  {"AC", "1"},       {"A-", "1"},       {"A-H", "proxy.a"},
            {"A-P", "81"},               {"A-Z", "1"},    {"MH", "main.host"}, {"MP", "5000"},  {"M-", "1"},
            {"M-C", "1"},                {"M-H", "proxy.m"}, {"M-P", "82"},   {"M-Z", "0"},     {"U-", "0"},
            {"U-C", "1"},                {"U-H", "proxy.u"}, {"U-P", "83"},   {"U-Z", "1"},     {"PM-H", "pm.example"},
            {"PM-P", "5222"},            {"PM-C", "1"},   {"PM-D", "example"}};
}

// Works on its own copy, so calls can be nested and Usable() stays as it is. A key that is present
// is replaced in place, as "PM-C" is; one that is absent, such as "CRC", is added at the end.
Values With(Values values, const std::string& key, const std::string& value) {
    for (auto& v : values) {
        if (v.first == key) {
            v.second = value;
            return values;
        }
    }
    values.emplace_back(key, value);
    return values;
}

// Removes the first pair with each key from its own copy and passes over keys that are not there.
Values Without(Values values, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it->first == key) {
                // Erasing invalidates the iterator, so the inner loop has to be left right after
                // it.
                values.erase(it);
                break;
            }
        }
    }
    return values;
}

// Values go in unescaped, so they must not contain characters that mean something in XML.
std::string AnswerXml(const Values& values) {
    std::string body;
    for (const auto& v : values) body += "<" + v.first + ">" + v.second + "</" + v.first + ">";
    return testappserver::Answer("APPMODFilemap.GetInfo", body);
}

// The value of the element in a request.
std::string Between(const std::string& text, const std::string& tag) {
    // A missing element gives "?", which a test can tell from an empty one. For "CRC" the value
    // starts 5 characters after the "<": three for the name and two for the brackets.
    const size_t open = text.find("<" + tag + ">");
    if (open == std::string::npos) return "?";
    const size_t start = open + tag.size() + 2;
    return text.substr(start, text.find("</" + tag + ">", start) - start);
}

// A server map of every byte value, larger than a few packets.
std::string BinaryMap() {
    std::string map;
    // Since 7 is odd, each run of 256 bytes holds every value once, zero bytes included. The i /
    // 256 part shifts each run by one (the first starts at 0, the second at 1), so a lost or
    // doubled block of 256 bytes changes the content.
    for (int i = 0; i < 20000; ++i) map += static_cast<char>((i * 7 + i / 256) & 0xff);
    return map;
}

// Both flags are run together in front: "11 proxy.m 82 0" means proxy used, secure, host, port, no
// compression. An empty host leaves two spaces, as in "00  0 0".
std::string ShowSettings(const common::ProxyConfig::Settings& s) {
    return std::to_string(s.useProxy) + std::to_string(s.secure) + " " + s.host + " " + std::to_string(s.port) + " " +
           std::to_string(s.compress);
}

// The order is main server, user process, application server, and the expected strings throughout
// the tests rely on it.
std::string ShowProxies(const common::ProxyConfig& config) {
    return ShowSettings(config.GetMainServerConfig()) + " | " + ShowSettings(config.GetUserProcessConfig()) + " | " +
           ShowSettings(config.GetAppServerConfig());
}

// InitParams is one instance for the whole process, so whatever a test leaves in it would be seen
// by the next one. A field added to ShowInitParams must be reset here as well.
void ResetInitParams() {
    InitParams& params = InitParams::Instance();
    params.presetServers = false;
    params.testServers = false;
    params.mainServerHosts.clear();
    params.mainServerPort = 0;
    params.appServerHosts.clear();
    params.appServerPort = 0;
    params.proxyConfig = common::ProxyConfig();
    params.memberNoteConfig = common::MemberNoteConfig();
}

// Puts the shared parameters into one line, so a single comparison shows both that an answer was
// passed on and that nothing else changed.
std::string ShowInitParams() {
    const InitParams& p = InitParams::Instance();
    const common::MemberNoteConfig& pm = p.memberNoteConfig;
    return p.mainServerHosts + ":" + std::to_string(p.mainServerPort) + " " + p.appServerHosts + ":" +
           std::to_string(p.appServerPort) + " " + pm.GetIP() + ":" + std::to_string(pm.GetPort()) + " " +
           std::to_string(pm.GetCrypt()) + " " + pm.GetDomain() + " | " + ShowProxies(p.proxyConfig);
}

// What ShowInitParams gives once the answer Usable() has been taken. A change to a value there has
// to be repeated here.
const char kFilledParams[] =
    "main.host:5000 10.0.0.1+10.0.0.2:4000 pm.example:5222 1 example | 11 proxy.m 82 0 | 01 proxy.u 83 1 | "
    "11 proxy.a 81 1";
// What ShowInitParams gives after ResetInitParams. Tests of failing answers compare with it to
// prove that the shared parameters were not touched.
const char kEmptyParams[] = ":0 :0 :0 0  | 00  0 0 | 00  0 0 | 00  0 0";

// The certificates of the test's servers, made once.
std::string g_certificates;

// Runs clients and servers in a single thread: nothing moves unless a test calls Frame, and time
// passes only there. The fixture also subscribes to the messages, so it sees the outcomes a client
// reports just as other parts of the program would.
class FilemapClientTest : public FoundationTest, public msgcoord::Subscriber {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name into this array, so it cannot be a constant string.
        char pattern[] = "/tmp/filemapclientXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_certificates = pattern;
        // The certificates are made in the current directory, so it is switched for that call and
        // put back afterwards. The tests later find them through the absolute path in
        // g_certificates.
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(g_certificates);
        testtls::MakeCertificates();
        std::filesystem::current_path(here);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(g_certificates); }

    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The directory has to exist before SetDefaultCompress writes its configuration file into
        // it.
        std::filesystem::create_directories("xrs");
        SetDefaultCompress(false);
        ResetInitParams();
        // The language handler as made: an earlier test may have let it read
        // a server map of its own.
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        // Makes the test's own authority the trusted one, so "good.pem" is accepted while
        // "self.pem" is refused.
        SSLSocket::SetDefaultCAVerifyFile(g_certificates + "/ca.pem");
        AddSniffer();
        Frame(0);  // the alarms measure from here
    }
    void TearDown() override {
        // The log is printed before the base class tears down the test's surroundings.
        if (HasFailure()) std::printf("%s\n", Log().c_str());
        // Clients go before the servers they may still be connected to. Messages still waiting are
        // then worked off, so none is left for the next test.
        clients.clear();
        servers.clear();
        msgcoord::Coordinator::Instance().ProcessQueue();
        SSLSocket::SetDefaultCAVerifyFile("");
        // The limit is static and AnOversizedServerMapKeepsTheOldOne lowers it, so it is put back
        // for the tests that follow.
        CFilemapClient::SetMaxListSize(listcache::kDefaultMaxExpandedSize);
        ResetInitParams();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        // Every reported success let the handler read the test's server map.
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        FoundationTest::TearDown();
    }

    // Sorts by exclusion: whatever is not progress, an error message or the request itself counts
    // as an outcome. A message nobody expected therefore fails the comparison in the test instead
    // of going unnoticed.
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name() == "FilemapClient.Progress") {
            progress.push_back(message.Arguments());
        } else if (message.Name() != "ERROR" && message.Name() != "FilemapClient.Request") {
            outcomes.push_back(message.ToString());
        }
    }

    // The file is written first and the configuration object reset after it, so that the next look
    // at the setting finds the new value and not one read earlier.
    static void SetDefaultCompress(bool on) {
        testenv::WriteFile("xrs/config_common_main.xrs",
                           std::string("{ = Config\nDEFAULT_PROXY_COMPRESS = ") + (on ? "TRUE" : "FALSE") + "\n}\n");
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    // Searches the whole log as it stands, so a match says that a line was written but not at
    // which step.
    static bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

    // A TLS application server answering every request with the script.
    TcpServer& AddServer(std::function<std::vector<Reply>(const std::string&)> script,
                         const std::string& certificate = "good.pem") {
        // Each server sits behind its own pointer, so the reference returned here stays valid when
        // more servers are added. All certificates are used with the same key file.
        servers.emplace_back(new TcpServer(false, g_certificates + "/" + certificate, g_certificates + "/server.key"));
        servers.back()->end.script = std::move(script);
        return *servers.back();
    }
    // The request is taken in and recorded, but the empty list means no reply, so the client has
    // to wait until its time runs out.
    TcpServer& AddSilentServer() {
        return AddServer([](const std::string&) { return std::vector<Reply>{}; });
    }
    TcpServer& AddAnsweringServer(const Values& values, const std::string& raw = "",
                                  const std::string& certificate = "good.pem") {
        // Captures by value, because the script runs in later frames, when the arguments of this
        // call are gone.
        return AddServer([=](const std::string&) { return std::vector<Reply>{{AnswerXml(values), raw}}; },
                         certificate);
    }
    // "xrs/config_filemap.xrs" with the "Server" items.
    static void WriteConfig(const std::vector<std::string>& items) {
        // Replaces the whole file. A client reads it in Init, so it must be written before
        // MakeClient or before a further Init.
        std::string text = "{ = Servers\n";
        for (const std::string& item : items) text += " " + item + "\n";
        testenv::WriteFile(FilemapClient::kConfigFile, text + "}\n");
    }
    // The eight fields are name, host, port, TLS, whether a proxy is used, and the proxy's host,
    // port and compression. An item with fewer fields is dropped by Init.
    static std::string Item(const TcpServer& server, const char* name = "Casino", const char* tls = "TRUE") {
        return std::string("Server = ") + name + ", 127.0.0.1, " + std::to_string(server.port) + ", " + tls +
               ", FALSE, \"\", 0, FALSE";
    }
    // The client is kept until TearDown, and its address stays the same when more are made. Pass
    // false when Init is expected to fail; the client is still there to receive requests.
    FilemapClient& MakeClient(bool configured = true) {
        clients.emplace_back(new FilemapClient);
        EXPECT_EQ(clients.back()->Init(), configured);
        return *clients.back();
    }

    // One frame of the client program: the servers and sockets serviced,
    // ms later the alarms fired, then the messages delivered.
    void Frame(uint32_t ms) {
        // The order counts. Servers answer first, then the sockets move the bytes, and only then
        // does time advance, so data that has arrived is handled before an alarm can declare a
        // timeout. Messages come last, so those queued by the alarms are delivered in the same
        // frame.
        for (auto& server : servers) server->Pump();
        SocketTicker(1);
        clock.Advance(ms);
        Tick now(true);
        now.Update();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    // Sends the request and runs frames until an outcome arrives; the
    // outcomes.
    std::vector<std::string> Request() {
        // Old outcomes are dropped, so the result belongs to this request alone.
        outcomes.clear();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Request"));
        // The bound is 2000 frames of 250 ms, or 500 seconds on the test clock. A server may use
        // up to 80 seconds, so even three silent ones in a row would fit. If nothing arrives, the
        // result is empty and the test fails instead of hanging.
        for (int frame = 0; frame < 2000 && outcomes.empty(); ++frame) Frame(kStep);
        // A second outcome would arrive within a few more frames.
        for (int frame = 0; frame < 5; ++frame) Frame(kStep);
        return outcomes;
    }
    // The answer as the request hands it over.
    static AppServerCommData Answer(const Values& values, std::string* raw = nullptr) {
        AppServerCommData data = testappserver::OwnedData(AnswerXml(values));
        // A null pointer leaves the raw part unset, while a pointer to an empty string sets it
        // with length 0.
        if (raw) data.SetRaw(reinterpret_cast<unsigned char*>(raw->data()), raw->size(), false);
        return data;
    }

    // Milliseconds of test time per frame. Waiting out the 60000 ms allowed for receiving takes
    // 240 frames.
    static constexpr uint32_t kStep = 250;
    std::vector<std::unique_ptr<TcpServer>> servers;
    std::vector<std::unique_ptr<FilemapClient>> clients;
    // Cleared by Request. Tests that call TakeAnswer directly have to clear it themselves if they
    // look at it more than once.
    std::vector<std::string> outcomes;
    // The arguments of each progress message since the test began; Request does not clear them.
    std::vector<msgcoord::Message::ArgumentList> progress;
};

// ---- one round against live servers ----

TEST_F(FilemapClientTest, AnUntrustedAndASilentServerAreFollowedByOneThatAnswers) {
    // Has to be there before MakeClient, because the CRC sent with the request is computed in
    // Init.
    testenv::WriteFile("srvmap.lst", kServerMap);
    TcpServer& untrusted = AddAnsweringServer(Usable(), "", "self.pem");
    TcpServer& silent = AddSilentServer();
    TcpServer& good = AddAnsweringServer(Usable());
    // Servers are tried in the order of the file, so the first two must fail before the good one
    // is asked.
    WriteConfig({Item(untrusted), Item(silent), Item(good)});
    FilemapClient& client = MakeClient();

    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    // The TCP connection comes before the certificate is seen, so it is counted even though the
    // TLS handshake then fails.
    EXPECT_GE(untrusted.connections, 1);
    EXPECT_TRUE(untrusted.end.requests.empty()) << "a server whose certificate is not trusted hears nothing";
    ASSERT_EQ(silent.end.requests.size(), 1u);
    ASSERT_EQ(good.end.requests.size(), 1u);
    EXPECT_EQ(Between(good.end.requests[0], "Name"), "Casino");
    EXPECT_EQ(Between(good.end.requests[0], "CRC"), kServerMapCrc);
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kServerMap);  // no "CRC" in the answer
    EXPECT_EQ(ShowInitParams(), kFilledParams);
    EXPECT_STREQ(client.GetMainServerIP(), "main.host");
    EXPECT_EQ(client.GetAppServerPort(), 4000);
    EXPECT_EQ(client.GetMemberNoteDomain(), "example");
    EXPECT_STREQ(client.GetErrorMessage(), "");
    EXPECT_STREQ(client.GetProductId(), "");
    EXPECT_TRUE(Logged("INFO RequestServer: Requesting filemap"));
    EXPECT_TRUE(Logged("ERROR Request: AskTicker returned error."));
    EXPECT_TRUE(Logged("INFO Requesting filemap done"));

    // Progress: the milliseconds allowed in all (8000 + 12000 + 60000),
    // then those used; the silent server used up its time.
    ASSERT_FALSE(progress.empty());
    unsigned long most = 0;
    for (const auto& arguments : progress) {
        ASSERT_EQ(arguments.size(), 2u);
        EXPECT_EQ(arguments[0], "80000");
        // The highest value is kept, not the last, because the server that answers ends the round
        // after using little of its time.
        most = std::max(most, std::stoul(arguments[1]));
    }
    // Time moves in steps of 250 ms, so the last report before the timeout may fall short of
    // 80000; the margin of 1000 ms is four frames.
    EXPECT_GE(most, 79000u);
}

TEST_F(FilemapClientTest, TwoServersThatTimeOutLeaveNoServerToTry) {
    TcpServer& first = AddSilentServer();
    TcpServer& second = AddSilentServer();
    WriteConfig({Item(first), Item(second)});
    MakeClient();
    // The message has no argument because no server sent an error text. Each server was asked once
    // and not tried again.
    EXPECT_EQ(Request(), std::vector<std::string>{"UnableToConnect"});
    EXPECT_EQ(first.end.requests.size(), 1u);
    EXPECT_EQ(second.end.requests.size(), 1u);
    EXPECT_TRUE(Logged("INFO RequestServer: No filemap servers left to try!"));
    EXPECT_EQ(ShowInitParams(), kEmptyParams);
}

TEST_F(FilemapClientTest, AServerErrorEndsTheRound) {
    TcpServer& refusing = AddAnsweringServer({{"Error", "Down for upgrade"}, {"AH", "x"}});
    TcpServer& next = AddAnsweringServer(Usable());
    WriteConfig({Item(refusing), Item(next)});
    FilemapClient& client = MakeClient();
    // An error text from a server is a final outcome, unlike a timeout or a bad certificate, which
    // lead on to the next server. That is why the usable second server is never connected to.
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Failed Down for upgrade"});
    EXPECT_EQ(next.connections, 0);
    EXPECT_STREQ(client.GetErrorMessage(), "Down for upgrade");
    EXPECT_STREQ(client.GetAppServerIP(), "");  // nothing else is read
    EXPECT_TRUE(Logged("ERROR Request: Got error 'Down for upgrade' when requesting game server info 'Casino' from "
                       "host '127.0.0.1, " +
                       std::to_string(refusing.port) + "'."));
    EXPECT_EQ(ShowInitParams(), kEmptyParams);

    // Only servers without TLS left: none is asked, and the last error text
    // goes with "UnableToConnect".
    WriteConfig({Item(next, "Casino", "FALSE")});
    // Init succeeds even though its only item is skipped: the "Servers" chunk is there and has
    // content. It replaces the server list but keeps the last error text, which the next outcome
    // then carries.
    EXPECT_TRUE(client.Init());
    EXPECT_TRUE(FilemapClientTestPeer::GetServers(client).empty());
    EXPECT_EQ(Request(), std::vector<std::string>{"UnableToConnect Down for upgrade"});
    EXPECT_EQ(next.connections, 0);
    EXPECT_TRUE(Logged("WARN Init: Server 'Casino' is not encrypted, skipped."));
}

TEST_F(FilemapClientTest, ANewServerMapIsWrittenWhole) {
    testenv::WriteFile("srvmap.lst", kServerMap);
    const std::string map = BinaryMap();
    // The mere presence of "CRC" makes the client expect a map in the raw data. The tests use
    // arbitrary numbers for it, such as 77, 1 and 5.
    const Values withCrc = With(Usable(), "CRC", "77");
    // A "CRC" without a map fails this server.
    TcpServer& empty = AddAnsweringServer(withCrc);
    TcpServer& good = AddAnsweringServer(withCrc, testappserver::Compressed(map));
    WriteConfig({Item(empty), Item(good)});
    MakeClient();
    // The first server's incomplete answer only costs that server its turn; the round goes on and
    // still ends in success.
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    EXPECT_EQ(empty.end.requests.size(), 1u);
    EXPECT_TRUE(Logged("ERROR Request: No raw data."));
    ASSERT_EQ(good.end.requests.size(), 1u);
    EXPECT_EQ(Between(good.end.requests[0], "CRC"), kServerMapCrc);
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), map);
    // The finished map must be the only file left; no temporary one may remain beside it.
    EXPECT_FALSE(std::filesystem::exists("srvmap.lst.tmp"));
}

// The language handler reads the map the client wrote: only the language
// variants it lists are used from then on.
TEST_F(FilemapClientTest, TheLanguageHandlerTakesTheNewServerMap) {
    LanguageHandler& languages = LanguageHandler::Instance();
    languages.SetCurrentLanguage("de");
    std::filesystem::create_directories("language/_de/xrs");
    testenv::WriteFile("language/_de/xrs/listed.xrs", "x");
    testenv::WriteFile("language/_de/xrs/unlisted.xrs", "x");
    // Before any server map has been read, it is enough that the language variant exists on disk.
    EXPECT_EQ(languages.GetLanguageFilename("xrs/unlisted.xrs"), "language\\_de\\xrs\\unlisted.xrs");

    const std::string map = "{ = module, base\n File = TRUE, \"language/_de/xrs/listed.xrs\"\n}\n";
    TcpServer& server = AddAnsweringServer(With(Usable(), "CRC", "1"), testappserver::Compressed(map));
    WriteConfig({Item(server)});
    MakeClient();
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), map);
    EXPECT_EQ(languages.GetLanguageFilename("xrs/listed.xrs"), "language\\_de\\xrs\\listed.xrs");
    // The variant is still on disk but not in the map, so the handler falls back to the name it
    // was given, slashes unchanged.
    EXPECT_EQ(languages.GetLanguageFilename("xrs/unlisted.xrs"), "xrs/unlisted.xrs");
}

TEST_F(FilemapClientTest, AnOversizedServerMapKeepsTheOldOne) {
    testenv::WriteFile("srvmap.lst", kServerMap);
    const std::string map = BinaryMap();
    // One byte below the 20000 the map expands to. The limit applies to the expanded size, not to
    // the packed data that is transferred.
    CFilemapClient::SetMaxListSize(map.size() - 1);
    TcpServer& server = AddAnsweringServer(With(Usable(), "CRC", "77"), testappserver::Compressed(map));
    WriteConfig({Item(server)});
    MakeClient();
    // The failed map counts as a failed server, and there is no other to try. Although the answer
    // held all other values, none of them reaches the shared parameters.
    EXPECT_EQ(Request(), std::vector<std::string>{"UnableToConnect"});
    EXPECT_TRUE(Logged("ERROR Request: Expanded size 20000 exceeds the limit of 19999 bytes."));
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kServerMap);
    EXPECT_EQ(ShowInitParams(), kEmptyParams);
}

// The new map does not fit under the file size limit of the process: the
// old map stays whole and the server counts as failed.
TEST_F(FilemapClientTest, AFailedWriteKeepsTheOldServerMap) {
    testenv::WriteFile("srvmap.lst", kServerMap);
    // Twice the file size limit set below, yet it packs into very little, so the transfer itself
    // works and only the write fails.
    std::string map(200000, 'm');
    TcpServer& server = AddAnsweringServer(With(Usable(), "CRC", "1"), testappserver::Compressed(map));
    WriteConfig({Item(server)});
    // The limit holds for a whole process and, once the hard value is lowered, an ordinary process
    // cannot raise it again, so it is set in a child. The child pumps its own copy of the server,
    // and the parent's counters see nothing of the request.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the client can handle.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        MakeClient();
        const std::vector<std::string> got = Request();
        // _exit runs no destructors, so the clients are destroyed by hand.
        clients.clear();
        // Leaves without the fixture's teardown or the rest of the test program running a second
        // time in the child. The exit code carries the result to the parent: 0 only if the one
        // outcome was "UnableToConnect".
        _exit(got == std::vector<std::string>{"UnableToConnect"} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The files are shared with the child, so the parent can check what it left on disk and in the
    // log.
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kServerMap);
    EXPECT_FALSE(std::filesystem::exists("srvmap.lst.tmp"));
    EXPECT_TRUE(Logged("ERROR Request: Failure writing 200000 bytes to 'srvmap.lst'."));
}

TEST_F(FilemapClientTest, PresetServersAreReportedAtOnce) {
    TcpServer& server = AddAnsweringServer(Usable());
    WriteConfig({Item(server)});
    MakeClient();
    // Set after Init, which shows that the flag is looked at when the request arrives.
    InitParams::Instance().presetServers = true;
    // The argument is FALSE when preset servers are used and TRUE when an answer was taken from a
    // server.
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success FALSE"});
    EXPECT_EQ(server.connections, 0);

    // An answer taken while the servers are preset leaves the parameters.
    FilemapClient& client = *clients.back();
    // The client still accepts the answer and keeps the values for its own getters; only the copy
    // into the shared parameters is left out.
    EXPECT_TRUE(FilemapClientTestPeer::TakeAnswer(client, Answer(Usable())));
    EXPECT_EQ(ShowInitParams(), kEmptyParams);
    EXPECT_STREQ(client.GetMainServerIP(), "main.host");
}

TEST_F(FilemapClientTest, TheTestSystemAsksForTestNames) {
    // Must be set before MakeClient, because Init adds "_test" to the names, as its warning about
    // 'Poker_test' shows.
    InitParams::Instance().testServers = true;
    TcpServer& server = AddAnsweringServer(Usable());
    WriteConfig({Item(server, "Casino"), Item(server, "Poker", "FALSE")});
    FilemapClient& client = MakeClient();
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    ASSERT_EQ(server.end.requests.size(), 1u);
    EXPECT_EQ(Between(server.end.requests[0], "Name"), "Casino_test");
    EXPECT_TRUE(Logged("WARN Init: Server 'Poker_test' is not encrypted, skipped."));

    // A new request starts again at the first server, with the CRC taken
    // at Init.
    testenv::WriteFile("srvmap.lst", kServerMap);
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    ASSERT_EQ(server.end.requests.size(), 2u);
    // The map appeared only after Init, so the request still carries the 0 from when there was no
    // file.
    EXPECT_EQ(Between(server.end.requests[1], "CRC"), "0");
    EXPECT_EQ(FilemapClientTestPeer::Crc(client), 0u);
}

TEST_F(FilemapClientTest, ARequestWhileAskingStartsOverAndEndsOnce) {
    TcpServer& silent = AddSilentServer();
    TcpServer& good = AddAnsweringServer(Usable());
    WriteConfig({Item(silent), Item(good)});
    MakeClient();
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Request"));
    // Runs only until the silent server has the request. The bound of 200 frames is 50 seconds,
    // less than the 60 allowed for receiving, so the client is still waiting when the second
    // request comes.
    for (int frame = 0; frame < 200 && silent.end.requests.empty(); ++frame) Frame(kStep);
    ASSERT_EQ(silent.end.requests.size(), 1u);
    // The extra frames at the end of Request would reveal an outcome from the abandoned first
    // attempt.
    EXPECT_EQ(Request(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    // One connection for the interrupted attempt and one for the restarted round, which begins
    // again at the first server.
    EXPECT_EQ(silent.connections, 2);
    EXPECT_EQ(good.end.requests.size(), 1u);
}

TEST_F(FilemapClientTest, EveryInstanceAnswers) {
    // The item has no TLS and is skipped in Init, so nothing ever connects to port 1.
    WriteConfig({"Server = Casino, 127.0.0.1, 1, FALSE, FALSE, \"\", 0, FALSE"});
    MakeClient();
    MakeClient();
    // The request goes to all subscribers, so two clients give two outcomes.
    EXPECT_EQ(Request(), (std::vector<std::string>{"UnableToConnect", "UnableToConnect"}));
}

// ---- the configuration ----

TEST_F(FilemapClientTest, InitReadsTheServerItems) {
    const std::string longName(256, 'n');
    // Only the first and the last item are kept. The others fall out because TLS is off, the key
    // is not "Server", a field is missing, the port is not a number or the name is 256 characters
    // long.
    WriteConfig({"Server = Casino, files.example, 443, TRUE, TRUE, proxy.example, 8080, TRUE",
                 "Server = Plain, files.example, 443, FALSE, FALSE, \"\", 0, FALSE",
                 "Mirror = Casino, files.example, 443, TRUE, FALSE, \"\", 0, FALSE",
                 "Server = Short, files.example, 443, TRUE, FALSE, \"\", 0",
                 "Server = NoPort, files.example, port, TRUE, FALSE, \"\", 0, FALSE",
                 "Server = " + longName + ", files.example, 443, TRUE, FALSE, \"\", 0, FALSE",
                 "Server = Direct, other.example, 444, TRUE, FALSE, ignored.example, 99, TRUE"});
    testenv::WriteFile("srvmap.lst", kServerMap);
    FilemapClient client;
    ASSERT_TRUE(client.Init());
    EXPECT_EQ(FilemapClientTestPeer::Crc(client), std::stoul(kServerMapCrc));
    const FilemapClientTestPeer::Servers& list = FilemapClientTestPeer::GetServers(client);
    ASSERT_EQ(list.size(), 2u);
    const FilemapClient::FilemapServerConnectInfo& proxied = *list[0];
    EXPECT_EQ(proxied.name, "Casino");
    EXPECT_STREQ(proxied.GetHost(), "files.example");
    EXPECT_EQ(proxied.GetPort(), 443u);
    EXPECT_TRUE(proxied.GetSSL());
    EXPECT_STREQ(proxied.GetProxyHost(), "proxy.example");
    EXPECT_EQ(proxied.GetProxyPort(), 8080u);
    EXPECT_TRUE(proxied.GetCompressProxy());
    EXPECT_FALSE(proxied.GetPermConn());
    // The sum leaves 8000 ms for connecting, after 12000 for sending and 60000 for receiving. It
    // is also the total given in the progress messages.
    EXPECT_EQ(proxied.GetConnectTimeout() + proxied.GetSendTimeout() + proxied.GetReceiveTimeout(), 80000u);
    EXPECT_EQ(proxied.GetReceiveTimeout(), 60000u);
    EXPECT_EQ(proxied.GetSendTimeout(), 12000u);
    const FilemapClient::FilemapServerConnectInfo& direct = *list[1];
    EXPECT_EQ(direct.name, "Direct");
    // The item names a proxy host and port, but its proxy flag is FALSE, so neither is taken over.
    EXPECT_EQ(direct.GetProxyHost(), nullptr);
    EXPECT_EQ(direct.GetProxyPort(), 0u);
    EXPECT_TRUE(Logged("WARN Init: Server 'Plain' is not encrypted, skipped."));

    // Without "srvmap.lst" the CRC stays as it was.
    std::filesystem::remove("srvmap.lst");
    ASSERT_TRUE(client.Init());
    EXPECT_EQ(FilemapClientTestPeer::Crc(client), std::stoul(kServerMapCrc));
    // Still two: a second Init replaces the list and does not add to it.
    EXPECT_EQ(FilemapClientTestPeer::GetServers(client).size(), 2u);
}

TEST_F(FilemapClientTest, InitFailsOnAMissingOrUnusableConfiguration) {
    // The last two cases expect the same message, since a "Servers" chunk without content cannot
    // be entered any more than one that is absent.
    const struct {
        const char* config;  // null: no file
        const char* logged;
    } cases[] = {
        {nullptr, "ERROR Init: File 'xrs/config_filemap.xrs' does not exist."},
        {"#INCLUDE[\"xrs/missing.xrs\"]\n", "ERROR Init: Failed to load 'xrs/config_filemap.xrs'."},
        {"{ = Other\n Server = a\n}\n", "ERROR Init: Couldn't enter chunk 'Servers'."},
        {"{ = Servers\n}\n", "ERROR Init: Couldn't enter chunk 'Servers'."},
    };
    for (const auto& c : cases) {
        // Each case starts from a client that has a server, so the empty list at the end proves
        // that a failed Init clears it and leaves no old servers in use.
        WriteConfig({"Server = Casino, files.example, 443, TRUE, FALSE, \"\", 0, FALSE"});
        FilemapClient client;
        ASSERT_TRUE(client.Init());
        if (c.config) {
            testenv::WriteFile(FilemapClient::kConfigFile, c.config);
        } else {
            std::filesystem::remove(FilemapClient::kConfigFile);
        }
        EXPECT_FALSE(client.Init()) << c.logged;
        EXPECT_TRUE(Logged(c.logged)) << c.logged;
        EXPECT_TRUE(FilemapClientTestPeer::GetServers(client).empty()) << c.logged;
    }
    // A request then finds no server.
    MakeClient(false);
    EXPECT_EQ(Request(), std::vector<std::string>{"UnableToConnect"});
}

// ---- the answer ----

TEST_F(FilemapClientTest, AnswerValues) {
    // Each row gives the full expected state. In the last, "yes" is no number, so "A-" becomes 0;
    // 99999999999 is too large, so the port becomes 0; and the empty "U-Z" takes the default
    // compression, here off. Proxy flags count as on for -1, but "PM-C" does not.
    const struct {
        const char* what;
        Values answer;
        bool defaultCompress;
        const char* proxies;  // main | user process | application server
        bool crypt;           // of the player-message server
    } cases[] = {
        {"all values", Usable(), false, "11 proxy.m 82 0 | 01 proxy.u 83 1 | 11 proxy.a 81 1", true},
        {"\"A-C\" is no crypt flag", With(Without(Usable(), {"AC"}), "A-C", "1"), false,
         "11 proxy.m 82 0 | 01 proxy.u 83 1 | 10 proxy.a 81 1", true},
        {"flags are signed numbers", With(With(With(Usable(), "M-", "-1"), "U-C", "0"), "PM-C", "-1"), false,
         "11 proxy.m 82 0 | 00 proxy.u 83 1 | 11 proxy.a 81 1", false},
        {"PM-C is on only when 1", With(Usable(), "PM-C", "2"), false,
         "11 proxy.m 82 0 | 01 proxy.u 83 1 | 11 proxy.a 81 1", false},
        {"absent proxies take the defaults",
         Without(Usable(), {"AC", "A-", "A-H", "A-P", "A-Z", "M-", "M-C", "M-H", "M-P", "M-Z", "U-", "U-C", "U-H",
                            "U-P", "U-Z"}),
         true, "00  0 1 | 00  0 1 | 00  0 1", true},
        {"unreadable numbers count as absent",
         With(With(With(Usable(), "A-", "yes"), "M-P", "99999999999"), "U-Z", ""), false,
         "11 proxy.m 0 0 | 01 proxy.u 83 0 | 01 proxy.a 81 1", true},
    };
    for (const auto& c : cases) {
        // The default has to be in place before the answer is read, as absent compression flags
        // are filled from it.
        SetDefaultCompress(c.defaultCompress);
        FilemapClient client;
        outcomes.clear();
        EXPECT_TRUE(FilemapClientTestPeer::TakeAnswer(client, Answer(c.answer))) << c.what;
        EXPECT_EQ(ShowProxies(client.GetProxyConfig()), c.proxies) << c.what;
        EXPECT_EQ(client.GetMemberNoteCrypt(), c.crypt) << c.what;
        // The shared parameters are not reset between rows, so this also shows that each answer
        // overwrites what the one before it left, even where the proxy values are absent.
        EXPECT_EQ(ShowProxies(InitParams::Instance().proxyConfig), c.proxies) << c.what;
        EXPECT_EQ(InitParams::Instance().memberNoteConfig.GetCrypt(), c.crypt) << c.what;
        // TakeAnswer only queues the message; this delivers it to HandleMessage.
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(outcomes, std::vector<std::string>{"FilemapClient.Success TRUE"}) << c.what;
    }
}

TEST_F(FilemapClientTest, AbsentServersKeepTheirValues) {
    FilemapClient client;
    ASSERT_TRUE(FilemapClientTestPeer::TakeAnswer(client, Answer(Usable())));
    // Empties the shared parameters but not the client. The servers missing from the second answer
    // can then come only from what the client remembered of the first.
    ResetInitParams();
    ASSERT_TRUE(FilemapClientTestPeer::TakeAnswer(
        client, Answer(With(Without(Usable(), {"AH", "AP", "MH", "MP"}), "PM-H", "pm2.example"))));
    EXPECT_STREQ(client.GetAppServerIP(), "10.0.0.1+10.0.0.2");
    EXPECT_EQ(client.GetMainServerPort(), 5000);
    EXPECT_EQ(ShowInitParams(),
              "main.host:5000 10.0.0.1+10.0.0.2:4000 pm2.example:5222 1 example | 11 proxy.m 82 0 | "
              "01 proxy.u 83 1 | 11 proxy.a 81 1");
}

TEST_F(FilemapClientTest, EveryPlayerMessageValueIsRequired) {
    for (const char* key : {"PM-H", "PM-P", "PM-C", "PM-D"}) {
        // A new client for each key, so values remembered from the previous round cannot stand in
        // for the missing one.
        FilemapClient client;
        EXPECT_FALSE(FilemapClientTestPeer::TakeAnswer(client, Answer(Without(Usable(), {key})))) << key;
        EXPECT_TRUE(Logged(std::string("ERROR Request: Failed to read '") + key + "'.")) << key;
        // What was read before stays with the client; the parameters are
        // not touched.
        EXPECT_EQ(client.GetMemberNoteServerIP(), std::string(key) == "PM-H" ? "" : "pm.example") << key;
        EXPECT_STREQ(client.GetMainServerIP(), "main.host") << key;
        EXPECT_EQ(ShowInitParams(), kEmptyParams) << key;
    }
    FilemapClient client;
    // A port that is not a number is as bad as a missing one here, whereas an unreadable proxy
    // port just becomes 0.
    EXPECT_FALSE(FilemapClientTestPeer::TakeAnswer(client, Answer(With(Usable(), "PM-P", "port"))));
    EXPECT_FALSE(FilemapClientTestPeer::TakeAnswer(client, testappserver::OwnedData("")));
    EXPECT_TRUE(Logged("ERROR FilemapClient::Request: No XML in response."));
    msgcoord::Coordinator::Instance().ProcessQueue();
    // A failed answer sends no outcome by itself, which leaves the running request free to go on
    // to the next server.
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(FilemapClientTest, TheServerMapOfAnAnswer) {
    testenv::WriteFile("srvmap.lst", kServerMap);
    FilemapClient client;
    const Values withCrc = With(Usable(), "CRC", "5");
    std::string empty;
    // Raw data of length 0 is treated like none at all, and the old map stays.
    EXPECT_FALSE(FilemapClientTestPeer::TakeAnswer(client, Answer(withCrc, &empty)));
    EXPECT_TRUE(Logged("ERROR Request: No raw data."));
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kServerMap);

    // A read-only map is replaced all the same.
    std::filesystem::permissions("srvmap.lst", std::filesystem::perms::owner_read);
    std::string packed = testappserver::Compressed("{ = Modules\n}\n");
    // The same client takes a good answer after the failed one, so the failure leaves nothing
    // behind that blocks it.
    EXPECT_TRUE(FilemapClientTestPeer::TakeAnswer(client, Answer(withCrc, &packed)));
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), "{ = Modules\n}\n");
}

} // namespace
