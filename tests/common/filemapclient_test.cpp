/*
 * Runs CFilemapClient against local TLS servers that live inside the test process. A test scripts
 * the servers, writes xrs/filemap.xrs with one line per entry, then usually lets Run create a
 * client, Init it and start Request. Request calls back into the fixture's Progress, which pumps
 * the servers, ticks the sockets and moves the test clock, so a request advances through its own
 * polls. Servers, client and input files belong to one test, while the certificates are shared by
 * the whole suite.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/xglobals.h"
#include "common/update/filemapclient.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/common/testtable.h"
#include "tests/wirekit/testappserver.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/sockets/socketticker.h"
#include "xml/paramio.h"

namespace {

using namespace testappserver;

const char kServerMap[] = "{ = Modules\n module = main\n}\n";
// 45 characters without the terminating NUL: 12 + 15 + 16 + 2 over its four lines. The
// oversized-list test depends on this length, so a change here also changes the sizes in its
// expected log text.
const char kNewServerMap[] = "{ = Modules\n module = main\n module = poker\n}\n";
const char kServerMapCrc[] = "1151540293";  // CRC-32/BZIP2 of kServerMap

using Params = std::map<std::string, std::string>;

// A complete answer; changes replace or (with an empty name) remove values.
Params Usable() {
    // The three proxy groups carry different hosts and ports (proxy.a 81, proxy.m 82, proxy.u 83),
    // so a mix-up between them shows in the results. There is no CRC value; a test that wants the
    // server map replaced adds one.
    return {{"AH", "10.0.0.1"}, {"AP", "4000"}, {"AC", "1"},  {"A-", "1"},    {"A-H", "proxy.a"}, {"A-P", "81"},
            {"MH", "main.host"}, {"MP", "5000"}, {"M-", "1"}, {"M-C", "1"},  {"M-H", "proxy.m"}, {"M-P", "82"},
            {"U-", "0"},         {"U-C", "0"},   {"U-H", "proxy.u"}, {"U-P", "83"}, {"A-Z", "1"}, {"M-Z", "0"},
            {"U-Z", "1"}};
}

// Values go in unescaped, so they must not contain markup characters. The map keeps its keys
// sorted, which fixes the order of the elements.
std::string AnswerXml(const Params& params) {
    std::string body;
    for (const auto& p : params) body += "<" + p.first + ">" + p.second + "</" + p.first + ">";
    return Answer("APPMODFilemap.GetInfo", body);
}

// The 2 covers the angle brackets: for tag CRC the value starts 5 characters after the match. An
// absent tag gives "?", which tells it from an empty element; without a closing tag the rest of
// the text is returned.
std::string Between(const std::string& text, const std::string& tag) {
    const size_t open = text.find("<" + tag + ">");
    if (open == std::string::npos) return "?";
    const size_t start = open + tag.size() + 2;
    return text.substr(start, text.find("</" + tag + ">", start) - start);
}

// The test's application servers speak TLS with certificates made once.
std::string g_certificates;

// The fixture is itself the progress receiver that Run hands to Request, so its members can be
// used from inside a running request.
class FilemapClientTest : public CommonTest, public CFilemapClientProgress {
protected:
    // mkdtemp replaces the X characters of pattern in place, so afterwards pattern is the real
    // folder name. MakeCertificates is given no folder, hence the change of directory around it
    // and the return to the old one.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/filemapcertsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_certificates = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(pattern), 0);
        testtls::MakeCertificates();
        ASSERT_EQ(chdir(cwd), 0);
    }
    static void TearDownTestSuite() { testtls::Run({"rm", "-rf", g_certificates}); }

    void SetUp() override {
        CommonTest::SetUp();
        // The window backend is chosen before xInit runs. The F11 test later posts its key message
        // to the main window found through sglb.
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        SetApplicationName("FilemapTest");
        ASSERT_EQ(xInit(0, nullptr, true), 1);
        SetMinimumFrameTime(20);
        SSLSocket::SetDefaultCAVerifyFile(g_certificates + "/ca.pem");
        // Gives the product name that selects Server lines; entries for other products are passed
        // over.
        testenv::WriteFile("id.xrs", "PRODUCT_ID = Casino\n");
    }
    void TearDown() override {
        // The log is printed before the base class tears the test down.
        if (HasFailure()) std::printf("%s\n", testenv::ReadFile("logs/log.txt").c_str());
        client.reset();
        servers.clear();
        // The CA file and the list limit are static settings that outlive a test. Without setting
        // them here a later test would inherit, for example, the 44-byte limit of the
        // oversized-list test.
        SSLSocket::SetDefaultCAVerifyFile("");
        CFilemapClient::SetMaxListSize(16ul * 1024 * 1024);
        xExit();
        CommonTest::TearDown();
    }

    // A TLS application server answering with the script.
    TcpServer& AddServer(std::function<std::vector<Reply>(const std::string&)> script) {
        // The vector holds pointers, so the reference returned here stays valid when a test adds
        // further servers and the vector grows.
        servers.emplace_back(new TcpServer(false, g_certificates + "/good.pem", g_certificates + "/server.key"));
        servers.back()->end.script = std::move(script);
        return *servers.back();
    }
    static std::function<std::vector<Reply>(const std::string&)> Answers(const Params& params,
                                                                        const std::string& raw = "") {
        // Captures copies of params and raw. The script runs during later polls, when temporaries
        // such as the result of Usable() are already gone.
        return [=](const std::string&) { return std::vector<Reply>{{AnswerXml(params), raw}}; };
    }
    // ".\xrs\filemap.xrs" with one "Server" line per entry.
    void WriteFilemap(const std::vector<std::string>& lines) {
        std::string text = "{ = ErrorMessages\n ErrorCommunication = Unreachable\n}\n{ = Servers\n";
        for (const std::string& line : lines) text += " Server = " + line + "\n";
        text += "}\n";
        // A test may call this more than once, so MakeDirectory has to succeed for a folder that
        // already exists.
        ASSERT_TRUE(platform::MakeDirectory("xrs"));
        testenv::WriteFile("xrs/filemap.xrs", text);
    }
    // Takes the port from the running server, so the entry leads to that very server. Passing
    // another product or "FALSE" for encrypted makes an entry that the client must skip.
    static std::string Line(const TcpServer& server, const char* product = "Casino", const char* encrypted = "TRUE") {
        return std::string(product) + ", 127.0.0.1, " + std::to_string(server.port) + ", " + encrypted +
               ", FALSE, none, 0, FALSE";
    }
    int Run(int defaultCompress = 0) {
        // The client stays in the fixture after the call, so tests can read its results, and
        // onPoll can reach it while Request is still running.
        client.reset(new CFilemapClient);
        EXPECT_EQ(client->Init(), 1);
        return client->Request(this, defaultCompress);
    }
    // Each poll of the request serves the test's servers and moves time on.
    void Progress(unsigned long, unsigned long) override {
        // The counter goes up first and onPoll runs last, so a hook that waits for poll 3 sees
        // polls == 3 after the servers were pumped. Advancing the clock by 500 per poll lets a
        // silent server time out without a real wait.
        ++polls;
        for (auto& s : servers) s->Pump();
        SocketTicker(1);
        clock.Advance(500);
        if (onPoll) onPoll();
    }

    std::vector<std::unique_ptr<TcpServer>> servers;
    std::unique_ptr<CFilemapClient> client;
    // Counts over the whole test; a second Run does not reset it.
    int polls = 0;
    std::function<void()> onPoll;
};

TEST_F(FilemapClientTest, AnAnswerWithoutCrcKeepsTheServerMap) {
    testenv::WriteFile("srvmap.lst", kServerMap);
    TcpServer& server = AddServer(Answers(Usable()));
    // Both lines lead to the same server, so the single request expected below shows that the
    // entry for "Other" was not asked.
    WriteFilemap({Line(server, "Other"), Line(server)});
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kServerMap);
    ASSERT_EQ(server.end.requests.size(), 1u);
    EXPECT_EQ(Between(server.end.requests[0], "Name"), "Casino");
    EXPECT_EQ(Between(server.end.requests[0], "CRC"), kServerMapCrc);

    EXPECT_STREQ(client->GetProductId(), "Casino");
    EXPECT_STREQ(client->GetCommunicationError(), "Unreachable");
    EXPECT_STREQ(client->GetMainHost(), "main.host");
    EXPECT_EQ(client->GetMainPort(), 5000u);
    // Each group lists two flags, host, port and compression. For ServerProxy the last three come
    // from M-H, M-P and M-Z: proxy.m, 82, 0.
    EXPECT_STREQ(client->GetProxyConfig(), "ServerProxy=1,1,proxy.m,82,0;UpProxy=0,0,proxy.u,83,1;ASProxy=1,1,proxy.a,81,1;");
    AppServerConnectInfo* app = client->GetAppserverConnectInfo();
    EXPECT_STREQ(app->GetHost(), "10.0.0.1");
    EXPECT_EQ(app->GetPort(), 4000u);
    EXPECT_TRUE(app->GetSSL());
    EXPECT_STREQ(app->GetProxyHost(), "proxy.a");
    EXPECT_EQ(app->GetProxyPort(), 81u);
    EXPECT_TRUE(app->GetCompressProxy());
}

TEST_F(FilemapClientTest, ANewListReplacesTheServerMap) {
    // Without a list the CRC sent is 0.
    Params params = Usable();
    // The CRC value and the compressed list in the raw part turn the answer into one that replaces
    // srvmap.lst.
    params["CRC"] = "1234";
    TcpServer& server = AddServer(Answers(params, Compressed(kNewServerMap)));
    WriteFilemap({Line(server)});
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(Between(server.end.requests[0], "CRC"), "0");
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kNewServerMap);
    // Init ran before any list existed, and storing the new one does not update the value it took.
    EXPECT_EQ(client->GetServerMapCrc(), 0u);  // as Init saw it
}

TEST_F(FilemapClientTest, AnOversizedListLeavesTheServerMapAsItWas) {
    testenv::WriteFile("srvmap.lst", kServerMap);
    // sizeof counts the NUL, so the limit is 46 - 2 = 44 and the 45-byte list is too long by
    // exactly one byte.
    CFilemapClient::SetMaxListSize(sizeof kNewServerMap - 2);
    Params params = Usable();
    params["CRC"] = "1234";
    TcpServer& server = AddServer(Answers(params, Compressed(kNewServerMap)));
    WriteFilemap({Line(server)});
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Logged("CFilemapClient::Request: Expanded size 45 exceeds the limit of 44 bytes."));
    EXPECT_EQ(testenv::ReadFile("srvmap.lst"), kServerMap);
    // The refused list must leave no temporary file behind either.
    EXPECT_FALSE(platform::PathExists("srvmap.lst.tmp"));
}

TEST_F(FilemapClientTest, AnErrorEndsTheSearch) {
    // An explicit Error is final, unlike silence or an incomplete answer: the second server is
    // usable, yet it must not even see a connection.
    TcpServer& refusing = AddServer(Answers({{"Error", "Unknown product"}}));
    TcpServer& next = AddServer(Answers(Usable()));
    WriteFilemap({Line(refusing), Line(next)});
    EXPECT_EQ(Run(), 0);
    EXPECT_STREQ(client->GetErrorMessage(), "Unknown product");
    EXPECT_TRUE(Logged("CFilemapClient::Request: Got error 'Unknown product' when requesting game server info "
                       "'Casino' from host '127.0.0.1, " +
                       std::to_string(refusing.port) + "'."));
    EXPECT_EQ(next.connections, 0);
}

TEST_F(FilemapClientTest, ASilentServerAnAnswerWithoutAValueAndAPlainEntryAreFollowedByTheNext) {
    // An empty reply list means the request is received but nothing is sent back, so the client
    // gives up on this server only as the clock advances.
    TcpServer& silent = AddServer([](const std::string&) { return std::vector<Reply>{}; });
    Params lacking = Usable();
    // M-P is required, so its absence rejects the whole answer. A missing M-Z would only fall back
    // to the default compression.
    lacking.erase("M-P");
    TcpServer& incomplete = AddServer(Answers(lacking));
    TcpServer& plain = AddServer(Answers(Usable()));
    TcpServer& good = AddServer(Answers(Usable()));
    WriteFilemap({Line(silent), Line(incomplete), Line(plain, "Casino", "FALSE"), Line(good)});
    ASSERT_EQ(Run(), 1);
    EXPECT_GE(silent.end.requests.size(), 1u);
    EXPECT_TRUE(Logged("CFilemapClient::Request: AskTicker returned error."));
    EXPECT_TRUE(Logged("CFilemapClient::Request: Failed to read 'M-P'."));
    EXPECT_TRUE(Logged("CFilemapClient::Request: Server entry Casino is not encrypted, skipped."));
    // The unencrypted entry is dropped before connecting, not after a failed handshake.
    EXPECT_EQ(plain.connections, 0);
    EXPECT_EQ(good.end.requests.size(), 1u);
}

TEST_F(FilemapClientTest, F11HeldDownCancels) {
    TcpServer& silent = AddServer([](const std::string&) { return std::vector<Reply>{}; });
    TcpServer& next = AddServer(Answers(Usable()));
    WriteFilemap({Line(silent), Line(next)});
    onPoll = [&] {
        // Function key codes are consecutive, so VK_F1 + 10 is F11. Only a key-down is posted and
        // no key-up follows, so the key counts as held.
        if (polls == 3) platform::PostMessage(sglb->mainWindow, platform::WM_KEYDOWN, platform::VK_F1 + 10, 0);
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(client->Canceled(), 1);
    EXPECT_LT(polls, 10);
    EXPECT_EQ(next.connections, 0);
}

TEST_F(FilemapClientTest, CancelRequestFromAPollStopsAsking) {
    TcpServer& silent = AddServer([](const std::string&) { return std::vector<Reply>{}; });
    WriteFilemap({Line(silent)});
    // The hook runs inside Request. Exit has to refuse with 0 on each poll, because Request is
    // still working through the entries that Exit would free.
    onPoll = [&] {
        if (polls == 2) client->CancelRequest();
        EXPECT_EQ(client->Exit(), 0);  // nothing dispatched frees the entries
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(client->Canceled(), 1);
    // The cancel at poll 2 takes effect before another poll is made.
    EXPECT_EQ(polls, 2);
}

TEST_F(FilemapClientTest, ProxyConfigurationWithEveryValueZero) {
    // The three Z values are left out, so the argument of Run supplies the last field of each
    // group: 0 in the first run, 1 in the second. Empty hosts count as present values, not as
    // failures to read.
    const Params zero = {{"AH", "10.0.0.1"}, {"AP", "0"}, {"AC", "0"}, {"A-", "0"}, {"A-H", ""}, {"A-P", "0"},
                         {"MH", ""},         {"MP", "0"}, {"M-", "0"}, {"M-C", "0"}, {"M-H", ""}, {"M-P", "0"},
                         {"U-", "0"},        {"U-C", "0"}, {"U-H", ""}, {"U-P", "0"}};
    TcpServer& server = AddServer(Answers(zero));
    WriteFilemap({Line(server)});
    ASSERT_EQ(Run(0), 1);
    EXPECT_STREQ(client->GetProxyConfig(), "ServerProxy=0,0,,0,0;UpProxy=0,0,,0,0;ASProxy=0,0,,0,0;");
    EXPECT_TRUE(Logged("CFilemapClient::Request: Failed to read 'M-Z', using default value '0'."));

    ASSERT_EQ(Run(1), 1);
    EXPECT_STREQ(client->GetProxyConfig(), "ServerProxy=0,0,,0,1;UpProxy=0,0,,0,1;ASProxy=0,0,,0,1;");
}

TEST_F(FilemapClientTest, InitReadsOnlyThisProductsServers) {
    WriteFilemap({"Other, 127.0.0.1, 1, TRUE, FALSE, none, 0, FALSE",
                  "Casino, 10.0.0.1, 7000, TRUE, TRUE, proxy.x, 8080, TRUE"});
    testenv::WriteFile("srvmap.lst", kServerMap);
    CFilemapClient c;
    ASSERT_EQ(c.Init(), 1);
    EXPECT_EQ(c.GetServerMapCrc(), std::stoul(kServerMapCrc));
    ASSERT_EQ(c.Init(), 1);  // again: the previous list is released

    // Only other products: nothing to ask.
    WriteFilemap({"Other, 127.0.0.1, 1, TRUE, FALSE, none, 0, FALSE"});
    ASSERT_EQ(c.Init(), 1);
    // With no matching entry Request returns 0, and no progress receiver is needed.
    EXPECT_EQ(c.Request(nullptr, 0), 0);

    // Each row replaces one file with a faulty one and names the message it must log. The text has
    // to match the log letter for letter.
    const struct {
        const char* file;
        std::string content;
        const char* message;
    } failures[] = {
        {"id.xrs", "NAME = x\n", "CFilemapClient::Init: Failed to get product id from id.xrs."},
        {"xrs/filemap.xrs", "{ = Servers\n Server = x\n}\n", "CCFilemapClient::Init: Couldn't enter chunk 'ErrorMessages'."},
        {"xrs/filemap.xrs", "{ = ErrorMessages\n ErrorCommunication = x\n}\n",
         "CCFilemapClient::Init: Couldn't enter chunk 'Servers'."},
        {"xrs/filemap.xrs",
         "{ = ErrorMessages\n ErrorCommunication = x\n}\n{ = Servers\n Server = Casino, h, notaport\n}\n",
         "CCFilemapClient::Init: Invalid server item for 'Casino'."},
    };
    for (const auto& f : failures) {
        // Both files are made valid again before the faulty one is written over its counterpart,
        // so a row is not affected by the row before it.
        WriteFilemap({});
        testenv::WriteFile("id.xrs", "PRODUCT_ID = Casino\n");
        testenv::WriteFile(f.file, f.content);
        EXPECT_EQ(c.Init(), 0) << f.message;
        EXPECT_TRUE(Logged(f.message)) << f.message;
    }
    // A missing id.xrs is logged differently from one without a PRODUCT_ID line, which the first
    // row covers.
    std::remove("id.xrs");
    EXPECT_EQ(c.Init(), 0);
    EXPECT_TRUE(Logged("CFilemapClient::Init: File 'id.xrs' does not exist."));
}

} // namespace
