// The connection as the client meets it: against the fake cluster of
// fakecluster.h on loopback (the cluster test, the main server, the user
// process, a user handler, the proxy), and in practice play with the
// servers in the process. Time is the test clock's; one Frame is one pass
// of the main loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/process/xglobals.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/proxyconfig.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/fakecluster.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverconnectinfo.h"
#include "wirekit/appserver/appserverrequest.h"
#include "wirekit/comm/commnode.h"
#include "wirekit/comm/commremote.h"
#include "xml/paramio.h"

namespace {

using common::Connection;
using ConnectionPeer = common::ConnectionTestPeer;
using fakecluster::AppRequest;

constexpr unsigned kSeed = 83;
constexpr char kAllowLogin[] = "APPMODUser.AllowLogin";

Connection& Conn() { return Connection::Instance(); }

// Every message the connection sends, in the order delivered.
class Recorder : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message& message) override {
        static const std::set<std::string> sent = {"Connection.ConnectedToAppServer",
                                                   "Connection.ConnectedToUserProcess",
                                                   "Connection.Done",
                                                   "Connection.Failed",
                                                   "UnableToConnect",
                                                   "Disconnected"};
        if (sent.count(message.Name())) names.push_back(message.Name());
    }
    std::vector<std::string> names;
};

using Names = std::vector<std::string>;

class ConnectionTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        use_ = std::make_unique<fakecluster::UseContext>(clientContext_);
        msgcoord::Coordinator::Instance().ProcessQueue();
        ConnectionPeer::Reset(Conn());
        recorder_.AddSniffer();
    }
    void TearDown() override {
        ConnectionPeer::Reset(Conn());
        cluster.reset();
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts.clear();
        params.mainServerPort = 0;
        params.appServerPort = 0;
        params.proxyConfig = common::ProxyConfig();
        msgcoord::Coordinator::Instance().ProcessQueue();
        use_.reset();
        FoundationTest::TearDown();
    }

    fakecluster::Cluster& MakeCluster(const fakecluster::Options& options = fakecluster::Options()) {
        cluster = std::make_unique<fakecluster::Cluster>(options);
        return *cluster;
    }

    // One pass of the main loop: time passes, the cluster's processes run,
    // the client's sockets are serviced, the connection ticks and the
    // messages are delivered.
    void Frame(uint32_t ms = 10) {
        clock.Advance(ms);
        ::Tick(true).Update();
        if (cluster) cluster->Step();
        SocketTicker(0);
        Conn().Tick();
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    template <class Done>
    bool Run(Done done, int frames = 4000, uint32_t ms = 10) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame(ms);
        }
        return done();
    }
    bool RunUntilMessage(const std::string& name, int frames = 4000, uint32_t ms = 10) {
        return Run([&] { return Has(name); }, frames, ms);
    }
    bool Has(const std::string& name) const {
        return std::find(messages().begin(), messages().end(), name) != messages().end();
    }
    const Names& messages() const { return recorder_.names; }
    void ClearMessages() { recorder_.names.clear(); }
    int State() { return ConnectionPeer::StateOf(Conn()); }
    // The ticks the connection spends in a state, from the first on (the
    // clock stands still meanwhile); -1 when it never gets there.
    long TicksIn(int state) {
        if (!Run([&] { return State() == state; })) return -1;
        long ticks = 0;
        Run(
            [&] {
                if (State() != state) return true;
                ++ticks;
                return false;
            },
            3000, 0);
        return ticks;
    }

    // The main-server proxy record: the cluster's proxy on 127.0.0.1.
    common::ProxyConfig Proxies(bool useProxy, bool secure = false, bool compress = false) const {
        common::ProxyConfig config;
        config.SetMainServerProxy(useProxy, secure, "127.0.0.1", cluster ? cluster->ProxyPort() : 0, compress);
        return config;
    }
    // What the client program puts into the start-up parameters, then the
    // message that connects to the casino.
    void ConnectRemote(const common::ProxyConfig& proxies, unsigned short serverPort = 0) {
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts = cluster->Hosts();
        params.mainServerPort = serverPort ? serverPort : cluster->CommPort();
        params.appServerHosts = "ignored.example";
        params.appServerPort = cluster->AppServerPort();
        params.proxyConfig = proxies;
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectRemote"));
        msgcoord::Coordinator::Instance().ProcessQueue();
    }

    // The servers in the order the connection tests them (one proxy): its
    // shuffle of the pairs, drawn from the same seeded source, which is
    // seeded again for the connection.
    static std::vector<std::string> TestOrder(const std::vector<std::string>& servers) {
        fakecluster::SeedWeakRandom(kSeed);
        std::vector<std::string> order = servers;
        for (size_t i = 1; i < order.size(); ++i) std::swap(order[i], order[xRandForFun(i + 1) % (i + 1)]);
        fakecluster::SeedWeakRandom(kSeed);
        return order;
    }

    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
    static size_t Count(const std::string& text) {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    // The client sends one request on its information node.
    static bool SendRequest(CCommNode& node, const char* keyword) {
        return node.SendInit() && ndrx::NewItem(node.sendNDRX, keyword, "x") && node.SendNDRXPacket(false) == 1;
    }
    // The practice user process's answer to a user-name check on the node,
    // two frames after it was sent.
    std::string CheckUsername(CCommNode& node) {
        if (!node.SendInit() || !ndrx::NewItem(node.sendNDRX, "UsernameCheck", "alice") ||
            node.SendNDRXPacket(false) != 1)
            return "<not sent>";
        Frame();
        Frame();
        return TakeReply(node);
    }
    // The next packet on the information node, exported whole.
    static std::string TakeReply(CCommNode& node) {
        if (!node.IsDataAvailable(false) || !node.RecvNDRXPacket()) return "<none>";
        std::string text;
        node.recvNDRX.ExportText(text);
        node.RecvNDRXFree();
        return text;
    }
    // An information node answering "GetBalance" with "Balance" = 250.
    static bool AnswerBalance(CNDRX& request, CNDRX& reply) {
        if (!request.FindItem("GetBalance")) return false;
        return ndrx::NewItem(reply, "Balance", 250L) != 0;
    }

    std::unique_ptr<fakecluster::Cluster> cluster;

private:
    xCommCtx clientContext_;
    std::unique_ptr<fakecluster::UseContext> use_;
    Recorder recorder_;
};

// ---- the cluster test ----

// Three nodes behind one proxy make three pairs and six tests, one every
// 3 s, the second round in the first round's order; when every node
// refuses, the connection gives up.
TEST_F(ConnectionTest, EveryPairIsTestedTwiceAndRefusalsEndInUnableToConnect) {
    MakeCluster();
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        cluster->AddNode(address).allowLogin = fakecluster::Refuse();
    fakecluster::SeedWeakRandom(kSeed);
    // The proxy flag is off: the application servers are asked through
    // the proxy all the same.
    ASSERT_TRUE(Conn().InitRemote("127.0.0.2 127.0.0.3+127.0.0.4", cluster->CommPort(), "", cluster->AppServerPort(),
                                  Proxies(false)));
    EXPECT_EQ(State(), ConnectionPeer::kChooseClusterNode);
    ASSERT_TRUE(RunUntilMessage("UnableToConnect"));

    const std::vector<AppRequest> tests = cluster->appServer->RequestsFor(kAllowLogin);
    ASSERT_EQ(tests.size(), 6u);
    std::vector<std::string> firstRound;
    for (size_t i = 0; i < 3; ++i) firstRound.push_back(tests[i].address);
    EXPECT_EQ(firstRound, TestOrder({"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(tests[i].address, firstRound[i % 3]) << i;
        EXPECT_NE(tests[i].xml.find("<APPMODUser.AllowLogin>hello</APPMODUser.AllowLogin>"), std::string::npos);
        if (i > 0) {
            EXPECT_GT(tests[i].atMs - tests[i - 1].atMs, Connection::kRetestMs) << i;
        }
    }
    EXPECT_EQ(cluster->proxy.destinations.size(), 6u);
    EXPECT_EQ(messages(), Names{"UnableToConnect"});
    EXPECT_EQ(State(), ConnectionPeer::kError);
    EXPECT_FALSE(Conn().IsConnectedToAppServer());
    EXPECT_EQ(Count("Testing connection to server 127.0.0.3 with proxy 127.0.0.1"), 2u);
    EXPECT_EQ(Count("Giving up on 127.0.0.4 with proxy 127.0.0.1"), 2u);
    EXPECT_TRUE(Logged("No response from any node, failed connecting to the casino cluster"));
}

// In test order: a refusal, an answer without a server type, and a slow
// positive answer that arrives while the next test is in flight. The
// installer calls InitRemote itself, so the connection stops at the chosen
// application server, whose request carries the next requests.
TEST_F(ConnectionTest, TheFirstPositiveAnswerChoosesTheNodeAndItsRequest) {
    MakeCluster();
    const std::vector<std::string> order = TestOrder({"127.0.0.2", "127.0.0.3", "127.0.0.4"});
    cluster->AddNode(order[0]).allowLogin = fakecluster::Refuse();
    cluster->AddNode(order[1]).allowLogin = fakecluster::Xml(
        "<APPMODUser.AllowLogin><Result>1</Result>"
        "</APPMODUser.AllowLogin>");
    cluster->AddNode(order[2]).allowLogin = fakecluster::Allow(1, 4000);
    cluster->services["APPMODUser.GetCountries"] = [](const AppRequest& request) {
        return fakecluster::Xml("<APPMODUser.GetCountries><From>" + request.address +
                                "</From></APPMODUser.GetCountries>");
    };
    // The nodes' listeners drew numbers of their own.
    fakecluster::SeedWeakRandom(kSeed);
    ASSERT_TRUE(Conn().InitRemote("127.0.0.2 127.0.0.3 127.0.0.4", cluster->CommPort(), "", cluster->AppServerPort(),
                                  Proxies(false)));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToAppServer"));
    Frame();

    // The slow node answered at 10 s; the first node's second test had
    // started at 9 s meanwhile.
    const std::vector<AppRequest> tests = cluster->appServer->RequestsFor(kAllowLogin);
    ASSERT_EQ(tests.size(), 4u);
    EXPECT_EQ(tests[3].address, order[0]);
    EXPECT_TRUE(Logged("Didn't get ok AllowLogin response"));
    EXPECT_TRUE(Logged("Giving up on " + order[1] + " with proxy 127.0.0.1"));
    EXPECT_TRUE(Logged("Allowed to login to node " + order[2] + " with proxy 127.0.0.1 (server type 1)"));
    EXPECT_EQ(messages(), Names{"Connection.ConnectedToAppServer"});
    EXPECT_EQ(State(), ConnectionPeer::kIdle);
    EXPECT_TRUE(Conn().IsConnectedToAppServer());
    EXPECT_FALSE(Conn().IsConnectedToUserprocess());
    EXPECT_EQ(Conn().GetCommObject(), nullptr);

    AppServerRequest& request = Conn().GetAppServerRequest();
    zr::xml::ParamIO ask(":");
    ask.write("APPMODUser.GetCountries:Language", std::string("en"));
    ASSERT_TRUE(request.Ask(ask, nullptr, false));
    zr::xml::ParamIO answer(":");
    AppServerRequest::E_ASK_RESULT result = AppServerRequest::ASK_RESULT_WORKING;
    ASSERT_TRUE(Run([&] {
        result = request.AskTicker("APPMODUser.GetCountries", &answer, false);
        return result != AppServerRequest::ASK_RESULT_WORKING;
    }));
    ASSERT_EQ(result, AppServerRequest::ASK_RESULT_DONE);
    std::string from;
    EXPECT_TRUE(answer.read("APPMODUser.GetCountries:From", from));
    EXPECT_EQ(from, order[2]);
}

// A silent cluster: the first test's own request gives up after its 30 s,
// the connection 30 s after the last test was sent.
TEST_F(ConnectionTest, ASilentClusterIsGivenUpThirtySecondsAfterTheLastTest) {
    MakeCluster();
    cluster->AddNode("127.0.0.2").allowLogin = fakecluster::Silent();
    fakecluster::SeedWeakRandom(kSeed);
    ASSERT_TRUE(Conn().InitRemote("127.0.0.2", cluster->CommPort(), "", cluster->AppServerPort(), Proxies(false)));
    ASSERT_TRUE(RunUntilMessage("UnableToConnect", 1000, 100));
    const std::vector<AppRequest> tests = cluster->appServer->RequestsFor(kAllowLogin);
    ASSERT_EQ(tests.size(), 2u);
    const uint64_t waited = clock.MonotonicMs() - tests[1].atMs;
    EXPECT_GT(waited, Connection::kAnswerTimeoutMs - 1000);
    EXPECT_LE(waited, Connection::kAnswerTimeoutMs + 100);
    EXPECT_TRUE(Logged("Timeout waiting for answer from any node, giving up connecting to the casino cluster"));
    EXPECT_EQ(messages(), Names{"UnableToConnect"});
}

// Start-up parameters without pairs, directly and through the message.
TEST_F(ConnectionTest, NoPairsNoConnection) {
    MakeCluster();
    cluster->AddNode("127.0.0.2");
    common::ProxyConfig noProxyHost;
    noProxyHost.SetMainServerProxy(false, false, " + ", 8080, false);
    EXPECT_FALSE(Conn().InitRemote("127.0.0.2", cluster->CommPort(), "", cluster->AppServerPort(), noProxyHost));
    EXPECT_TRUE(Logged("No proxy or server hosts"));
    EXPECT_EQ(State(), ConnectionPeer::kIdle);

    cluster->nodes.clear();
    ConnectRemote(Proxies(true));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages(), Names{"Connection.Failed"});
    EXPECT_TRUE(Logged("CasinoBusiness::InitConnection: Unable to create connection"));
}

// ---- the way to the user process ----

// Main server, user process, information node and keep-alives, with the
// comm links not through the proxy; then the user process goes away.
TEST_F(ConnectionTest, TheMainServerLeadsToTheUserProcessUntilItGoesAway) {
    MakeCluster();
    cluster->AddNode("127.0.0.2").allowLogin = fakecluster::Allow(1);
    cluster->userProcess.script = &ConnectionTest::AnswerBalance;
    fakecluster::SeedWeakRandom(kSeed);
    ConnectRemote(Proxies(false));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToUserProcess"));
    EXPECT_EQ(messages(), (Names{"Connection.ConnectedToAppServer", "Connection.ConnectedToUserProcess"}));
    EXPECT_EQ(State(), ConnectionPeer::kIdle);
    EXPECT_TRUE(Conn().IsConnectedToUserprocess());
    EXPECT_FALSE(Conn().ToUserHandler());
    EXPECT_TRUE(Logged("Connecting to server 127.0.0.2:" + std::to_string(cluster->CommPort())));
    EXPECT_TRUE(
        Logged("Connecting to user process IP:127.0.0.1 Port:" + std::to_string(cluster->userProcess.Port()) + "\n"));
    EXPECT_EQ(Count("The link to the user process is not encrypted"), 1u);
    EXPECT_EQ(std::string(Conn().GetCommObject()->GetObjName()), "ClientCommToUserProcess");

    CCommNode* node = Conn().GetInfoNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetId(), cluster->userProcess.Port());
    EXPECT_EQ(std::string(node->GetObjName()), "ClientInfoNode");
    ASSERT_TRUE(SendRequest(*node, "GetBalance"));
    ASSERT_TRUE(Run([&] { return Conn().PeekInfoNodeItem("Balance"); }));
    EXPECT_FALSE(Conn().PeekInfoNodeItem("Login"));
    EXPECT_EQ(TakeReply(*node), "Balance = 250\n");
    EXPECT_EQ(cluster->userProcess.Peer()->requests, std::vector<std::string>{"GetBalance = x\n"});

    // The keep-alive is answered on the link and reaches no node.
    cluster->userProcess.SendPing();
    ASSERT_TRUE(Run([&] { return cluster->userProcess.Links().pingsAnswered == 1; }));
    char* raw = nullptr;
    unsigned long size = 0;
    EXPECT_FALSE(Conn().GetCommObject()->RecvRawData(raw, size));
    EXPECT_FALSE(node->IsDataAvailable(false));

    cluster->userProcess.GoAway();
    ASSERT_TRUE(RunUntilMessage("Disconnected"));
    EXPECT_EQ(messages().back(), "Disconnected");
    EXPECT_TRUE(Conn().IsConnectedToUserprocess());
    EXPECT_EQ(State(), ConnectionPeer::kError);
    EXPECT_TRUE(Logged("Connection::Idle(): Connection error!"));
}

// A second InitRemote first lets go of the first connection's link, node and
// request; the connection then finds its way to the user process again,
// which holds one link only.
TEST_F(ConnectionTest, ASecondInitRemoteReleasesTheFirstConnection) {
    MakeCluster();
    cluster->AddNode("127.0.0.2").allowLogin = fakecluster::Allow(1);
    ConnectRemote(Proxies(false));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToUserProcess"));
    ASSERT_TRUE(Run([&] { return cluster->userProcess.Links().links.size() == 1; }));
    ClearMessages();

    ASSERT_TRUE(Conn().InitRemote(cluster->Hosts(), cluster->CommPort(), "", cluster->AppServerPort(), Proxies(false)));
    EXPECT_EQ(Conn().GetCommObject(), nullptr);
    EXPECT_EQ(Conn().GetInfoNode(), nullptr);
    EXPECT_EQ(State(), ConnectionPeer::kChooseClusterNode);
    ASSERT_TRUE(Run([&] { return cluster->userProcess.Links().links.empty(); }));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToUserProcess"));
    EXPECT_EQ(messages(), (Names{"Connection.ConnectedToAppServer", "Connection.ConnectedToUserProcess"}));
    ASSERT_TRUE(Run([&] { return cluster->userProcess.Links().links.size() == 1; }));
    EXPECT_EQ(cluster->userProcess.Links().accepted, 2);
    EXPECT_EQ(cluster->appServer->RequestsFor(kAllowLogin).size(), 2u);
}

// A node that is a user handler serves the information node itself; the
// node's id is random above the port of the client's end of the link.
TEST_F(ConnectionTest, AUserHandlerIsReachedDirectly) {
    MakeCluster();
    fakecluster::Node& handler = cluster->AddNode("127.0.0.3");
    handler.allowLogin = fakecluster::Allow(2);
    handler.userHandler = true;
    cluster->handlerScript = &ConnectionTest::AnswerBalance;
    fakecluster::SeedWeakRandom(kSeed);
    ConnectRemote(Proxies(false));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToUserProcess"));
    EXPECT_EQ(messages(), (Names{"Connection.ConnectedToAppServer", "Connection.ConnectedToUserProcess"}));
    EXPECT_TRUE(Conn().ToUserHandler());
    EXPECT_EQ(std::string(Conn().GetCommObject()->GetObjName()), "ClientCommToServer");
    CCommNode* node = Conn().GetInfoNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetId() & 0xFFFF, static_cast<unsigned long>(Conn().GetCommObject()->GetLocalPort()));
    EXPECT_LE(node->GetId(), 0xFFFFFFFFul);

    ASSERT_TRUE(SendRequest(*node, "GetBalance"));
    ASSERT_TRUE(Run([&] { return node->IsDataAvailable(false) != 0; }));
    EXPECT_EQ(TakeReply(*node), "Balance = 250\n");
    cluster->SendPingFromHandlers();
    ASSERT_TRUE(Run([&] { return cluster->HandlerLinks().pingsAnswered == 1; }));
    EXPECT_EQ(Count("The link to the user process is not encrypted"), 1u);
    EXPECT_EQ(cluster->userProcess.Links().accepted, 0);
}

// What the main server may answer instead of a user process; the next
// attempt starts afresh.
TEST_F(ConnectionTest, MainServerRefusalsAndServerTypesWithoutAWay) {
    struct Case {
        const char* what;
        fakecluster::Answer allowLogin;
        std::string processAnswer;
        Names messages;
        Connection::ERROR_TYPE error;
        const char* logged;
    } cases[] = {
        {"unknown server type",
         fakecluster::Allow(3),
         "",
         {"Connection.ConnectedToAppServer", "UnableToConnect"},
         Connection::ERROR_NONE,
         "Unknown server type: 3"},
        {"casino full",
         fakecluster::Allow(1),
         std::string("YouMayNotGetProcess", 20),
         {"Connection.ConnectedToAppServer", "UnableToConnect"},
         Connection::ERROR_CASINO_FULL,
         "Connection::GetUserProcessPoll(): The casino has reached its maximum number of players. Please try again "
         "later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionPeer::Reset(Conn());
        msgcoord::Coordinator::Instance().ProcessQueue();
        MakeCluster();
        fakecluster::Node& node = cluster->AddNode("127.0.0.2");
        node.allowLogin = c.allowLogin;
        node.processAnswer = c.processAnswer;
        ClearMessages();
        ConnectRemote(Proxies(false));
        ASSERT_TRUE(RunUntilMessage("UnableToConnect"));
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(Conn().GetErrorType(), c.error);
        EXPECT_EQ(State(), ConnectionPeer::kError);
        EXPECT_TRUE(Logged(c.logged));
        // The next attempt starts without the error of this one.
        ConnectRemote(Proxies(false));
        EXPECT_EQ(Conn().GetErrorType(), Connection::ERROR_NONE);
        Frame();
    }
}

// A one-digit port is no address: the main server's answer counts as an
// empty poll, and the 2001st empty poll ends the wait.
TEST_F(ConnectionTest, AOneDigitPortIsNoAnswerAndTheWaitEndsAfter2000EmptyPolls) {
    MakeCluster();
    fakecluster::Node& node = cluster->AddNode("127.0.0.2");
    node.processAnswer = "UserProcess=127.0.0.1:5";
    ConnectRemote(Proxies(false));
    EXPECT_EQ(TicksIn(ConnectionPeer::kGetUserProcessPoll), Connection::kConnectPolls + 1);
    EXPECT_EQ(State(), ConnectionPeer::kError);
    EXPECT_EQ(messages().back(), "UnableToConnect");
    EXPECT_TRUE(Logged("Connection::ConnectToMainServerPoll: Network timeout, retrieve user-process info."));
    EXPECT_FALSE(Logged("Connecting to user process"));
}

// A main server whose connection never completes: 2001 pending polls, and
// the 2002nd fails.
TEST_F(ConnectionTest, AConnectionThatStaysPendingEndsAfter2001Polls) {
    MakeCluster();
    cluster->AddNode("127.0.0.2");
    fakecluster::BlackHole hole("127.0.0.2");
    ASSERT_NE(hole.Port(), 0);
    ConnectRemote(Proxies(false), hole.Port());
    EXPECT_EQ(TicksIn(ConnectionPeer::kConnectToMainServerPoll), Connection::kConnectPolls + 2);
    EXPECT_EQ(messages().back(), "UnableToConnect");
    EXPECT_TRUE(Logged("Connection::ConnectToMainServerPoll: Network timeout, unable to connect to main-server."));
}

// Every comm link through the secure, compressing proxy: the servers learn
// the client's address from it, and the log-in link is encrypted.
TEST_F(ConnectionTest, ThroughASecureCompressingProxy) {
    testtls::MakeCertificates();
    fakecluster::Options options;
    options.tls = true;
    options.compress = true;
    options.commViaProxy = true;
    MakeCluster(options);
    testtls::TrustTestAuthority trust;
    cluster->AddNode("127.0.0.4").allowLogin = fakecluster::Allow(1);
    cluster->userProcess.script = &ConnectionTest::AnswerBalance;
    ConnectRemote(Proxies(true, true, true));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToUserProcess"));
    EXPECT_EQ(messages(), (Names{"Connection.ConnectedToAppServer", "Connection.ConnectedToUserProcess"}));

    const std::string proxy = "127.0.0.1:" + std::to_string(cluster->ProxyPort());
    EXPECT_TRUE(Logged("Connecting to server 127.0.0.4:" + std::to_string(cluster->CommPort()) +
                       " (using secure connection to proxy " + proxy + ", use compression: 1)"));
    EXPECT_TRUE(Logged("(using secure connection to proxy " + proxy + ")\n"));
    EXPECT_TRUE(Logged("Userprocess is using proxy at: " + proxy + "\n"));
    EXPECT_FALSE(Logged("The link to the user process is not encrypted"));
    ASSERT_TRUE(Run([&] { return !cluster->userProcess.Links().clientLocations.empty(); }));
    const std::string up = "127.0.0.1:" + std::to_string(cluster->userProcess.Port());
    EXPECT_EQ(cluster->proxy.destinations,
              (std::vector<std::string>{"127.0.0.4:" + std::to_string(cluster->AppServerPort()),
                                        "127.0.0.4:" + std::to_string(cluster->CommPort()), up}));
    EXPECT_EQ(*cluster->userProcess.Links().clientLocations.begin(),
              "127.0.0.1:" + std::to_string(Conn().GetCommObject()->GetLocalPort()));

    CCommNode* node = Conn().GetInfoNode();
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(SendRequest(*node, "GetBalance"));
    ASSERT_TRUE(Run([&] { return node->IsDataAvailable(false) != 0; }));
    EXPECT_EQ(TakeReply(*node), "Balance = 250\n");
    cluster->userProcess.SendPing();
    ASSERT_TRUE(Run([&] { return cluster->userProcess.Links().pingsAnswered == 1; }));
}

// The cluster's application servers also speak TLS to a client that
// reaches a node on 127.0.0.1 directly, as the player session's requests do
// in later tests.
TEST_F(ConnectionTest, TheFakeApplicationServerSpeaksTlsToDirectClients) {
    testtls::MakeCertificates();
    fakecluster::Options options;
    options.appServerTls = true;
    MakeCluster(options);
    testtls::TrustTestAuthority trust;
    cluster->AddNode("127.0.0.1");
    AppServerConnectInfo info;
    info.SetHost("127.0.0.1");
    info.SetPort(cluster->AppServerPort());
    info.SetSSL(true);
    info.SetCompress(true);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(info));
    zr::xml::ParamIO ask(":");
    ask.write(kAllowLogin, std::string("hello"));
    ASSERT_TRUE(request.Ask(ask, nullptr, false));
    AppServerCommData answer;
    AppServerRequest::E_ASK_RESULT result = AppServerRequest::ASK_RESULT_WORKING;
    ASSERT_TRUE(Run([&] {
        result = request.AskTicker(kAllowLogin, &answer, false);
        return result != AppServerRequest::ASK_RESULT_WORKING;
    }));
    ASSERT_EQ(result, AppServerRequest::ASK_RESULT_DONE);
    EXPECT_EQ(testappserver::Text(answer),
              "<APPMODUser.AllowLogin><Result>1</Result><ServerType>1</ServerType></APPMODUser.AllowLogin>");
}

// Exit sends what is queued, but a peer that stopped reading holds it only
// for 5 s of the clock; then the link is closed.
TEST_F(ConnectionTest, ExitGivesUpOnAPeerThatStoppedReading) {
    MakeCluster();
    cluster->AddNode("127.0.0.2");
    ConnectRemote(Proxies(false));
    ASSERT_TRUE(RunUntilMessage("Connection.ConnectedToUserProcess"));
    cluster->userProcess.stopReading = true;
    CCommRemoteClient* comm = Conn().GetCommObject();
    const std::string block(1 << 20, 'b');
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(comm->SendRawData(block.data(), block.size(), true, true));
    for (int i = 0; i < 100; ++i) SocketTicker(0);
    ASSERT_FALSE(comm->IsFlushed());

    const uint64_t before = clock.MonotonicMs();
    Conn().Exit();
    const uint64_t spent = clock.MonotonicMs() - before;
    EXPECT_GE(spent, Connection::kExitDrainMs);
    EXPECT_LT(spent, Connection::kExitDrainMs + 100);
    EXPECT_EQ(Conn().GetCommObject(), nullptr);
    EXPECT_EQ(Conn().GetInfoNode(), nullptr);
    EXPECT_TRUE(Conn().IsConnectedToUserprocess());
    EXPECT_TRUE(Logged("Connection::Exit(): Data still unsent after 5000 ms, closing the connection."));
}

// ---- practice play ----

TEST_F(ConnectionTest, PracticePlayRunsInTheProcess) {
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(messages(),
              (Names{"Connection.ConnectedToAppServer", "Connection.ConnectedToUserProcess", "Connection.Done"}));
    EXPECT_TRUE(Conn().IsConnectedToUserprocess());
    EXPECT_TRUE(Conn().IsConnectedToAppServer());
    EXPECT_EQ(Conn().GetCommObject(), nullptr);
    EXPECT_EQ(State(), ConnectionPeer::kIdle);
    CCommNode* node = Conn().GetInfoNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetId(), 1111u);

    // The user process answers on the node; a second set-up replaced the
    // first, so one server answers.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    node = Conn().GetInfoNode();
    EXPECT_EQ(CheckUsername(*node), "UsernameCheck\nSuccess\n");
    EXPECT_EQ(TakeReply(*node), "<none>");

    // The application server answers through the loop-back.
    AppServerRequest& request = Conn().GetAppServerRequest();
    zr::xml::ParamIO ask(":");
    ask.write("APPMODGameServer.GetPlayerInfo:NickName", std::string("Nobody"));
    ASSERT_TRUE(request.Ask(ask, nullptr, false));
    AppServerCommData answer;
    AppServerRequest::E_ASK_RESULT result = AppServerRequest::ASK_RESULT_WORKING;
    ASSERT_TRUE(Run(
        [&] {
            result = request.AskTicker("APPMODGameServer.GetPlayerInfo", &answer, false);
            return result != AppServerRequest::ASK_RESULT_WORKING;
        },
        100, 1));
    ASSERT_EQ(result, AppServerRequest::ASK_RESULT_DONE);
    EXPECT_NE(testappserver::Text(answer).find("<Error>Unknown module error.</Error>"), std::string::npos);

    Conn().Exit();
    EXPECT_EQ(Conn().GetInfoNode(), nullptr);
    EXPECT_EQ(State(), ConnectionPeer::kIdle);
    Frame();
    EXPECT_FALSE(Logged("Connection::Exit(): Failed"));
}

// Practice play set up while the casino is being reached (the player stops
// waiting for it): the attempt ends without a word, and the practice user
// process answers.
TEST_F(ConnectionTest, PracticePlaySetUpWhileTheCasinoIsBeingReachedEndsTheAttempt) {
    MakeCluster();
    cluster->AddNode("127.0.0.2").allowLogin = fakecluster::Silent();
    ASSERT_TRUE(Conn().InitRemote("127.0.0.2", cluster->CommPort(), "", cluster->AppServerPort(), Proxies(false)));
    Frame();
    ASSERT_EQ(State(), ConnectionPeer::kChooseClusterNode);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(State(), ConnectionPeer::kIdle);
    CCommNode* node = Conn().GetInfoNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(CheckUsername(*node), "UsernameCheck\nSuccess\n");
    // Long after the cluster test would have given up.
    for (int i = 0; i < 100; ++i) Frame(Connection::kAnswerTimeoutMs / 50);
    EXPECT_EQ(messages(),
              (Names{"Connection.ConnectedToAppServer", "Connection.ConnectedToUserProcess", "Connection.Done"}));
    EXPECT_EQ(State(), ConnectionPeer::kIdle);
}

}  // namespace
