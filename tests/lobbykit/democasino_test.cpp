// The demo casino's peers end to end on 127.0.0.1, as the installer and the
// lobby meet them: releases made by the packer program, the mirror (nginx
// over https with a demo authority made for the run, trusted through
// SSL_CERT_FILE only), and the fakecasino program answering the client's
// own file-map client and account requests.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/update/countrylist.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "lobbykit/business/downloads/filemapclient.h"
#include "lobbykit/config/initparams.h"
#include "tests/lobbykit/casinobook.h"
#include "tests/lobbykit/demopeers.h"
#include "tests/lobbykit/languagepeer.h"
#include "tests/support/loopback.h"
#include "tests/support/syscallfault.h"
#include "tests/support/testenv.h"
#include "timer/timer.h"
#include "wirekit/appserver/appserverrequest.h"
#include "wirekit/comm/commremote.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"
#include "xml/paramio.h"

namespace {

namespace fs = std::filesystem;
using testenv::ReadFile;
using testenv::WriteFile;

const char kSpec[] =
    "{ = module, Main\n"
    " Description = \"The casino\"\n"
    " MustDownload = TRUE\n"
    " File = build, libfoo.so\n"
    " File = build, casinohost, casino\n"
    " Held = casino\n"
    " Folder = build, xrs\n"
    "}\n";

class DemoCasinoTest : public FoundationTest, public msgcoord::Subscriber {
protected:
    // One demo authority for the suite: a process keeps the trust it read
    // from SSL_CERT_FILE for its connections.
    static void SetUpTestSuite() { authority = std::make_unique<demopeers::TemporaryAuthority>(); }
    static void TearDownTestSuite() { authority.reset(); }
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
        ASSERT_TRUE(authority && authority->Made()) << "the openssl tool failed to make the demo authority";
        // No CA file of our own: the programs' default, SSL_CERT_FILE.
        SSLSocket::SetDefaultCAVerifyFile("");
        fs::create_directories("build/xrs");
        WriteFile("build/libfoo.so", testhttp::Pattern(300000, 1));
        WriteFile("build/casinohost", testhttp::Pattern(120000, 2));
        WriteFile("build/xrs/config.xrs", "{ = Config\n NAME = demo\n}\n");
        WriteFile("spec.lst", kSpec);
        fs::create_directories("www");
        AddSniffer();
    }
    void TearDown() override {
        if (HasFailure()) std::printf("%s\n", ReadFile("logs/log.txt").c_str());
        msgcoord::Coordinator::Instance().ProcessQueue();
        outcomes.clear();
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts.clear();
        params.mainServerPort = 0;
        params.appServerHosts.clear();
        params.appServerPort = 0;
        params.proxyConfig = common::ProxyConfig();
        params.memberNoteConfig = common::MemberNoteConfig();
        // A reported success let the language handler read the release's map.
        LanguageHandlerTestPeer::Reset(LanguageHandler::Instance());
        FoundationTest::TearDown();
    }
    void HandleMessage(const msgcoord::Message& message) override {
        if (message.Name().rfind("FilemapClient.", 0) == 0 && message.Name() != "FilemapClient.Request" &&
            message.Name() != "FilemapClient.Progress") {
            outcomes.push_back(message.ToString());
        }
    }

    // The packer program makes the release from build/ into www/.
    static bool Pack(const std::string& release, const std::string& site, const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {PACKER_PROGRAM, "--modules", "spec.lst", "--root", "build=build", "--site",
                                         site, "--release", release, "--mirror", "www"};
        argv.insert(argv.end(), more.begin(), more.end());
        testtls::Child packer(argv);
        return packer.Started() && packer.Wait(120000) == 0;
    }
    std::unique_ptr<demopeers::FakeCasino> StartCasino(const std::vector<std::string>& more = {}) {
        WriteFile("control", "r1\n");
        std::vector<std::string> arguments = {
            "--mirror",      Dir() + "/www",           "--control", Dir() + "/control",
            "--certificate", authority->Certificate(), "--key",     authority->Key(),
            "--log",         Dir() + "/requests.log"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        auto casino = std::make_unique<demopeers::FakeCasino>(FAKECASINO_PROGRAM, arguments);
        EXPECT_NE(casino->Port(), 0) << casino->Output();
        return casino;
    }

    // One frame of the client: sockets, 10 ms of the test clock, alarms and
    // messages; the servers run in their own processes meanwhile.
    void Frame() {
        SocketTicker(1);
        poll(nullptr, 0, 2);
        clock.Advance(10);
        Tick now(true);
        now.Update();
        timer::Timer::Instance().Tick(now);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    std::vector<std::string> RequestFilemap() {
        outcomes.clear();
        common::FilemapClient client;
        EXPECT_TRUE(client.Init());
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Request"));
        for (int frame = 0; frame < 5000 && outcomes.empty(); ++frame) Frame();
        return outcomes;
    }
    // One application-server request of the client's own on a TLS
    // connection to the casino; the answer, or nothing when none came.
    AppServerCommData Ask(unsigned short port, const zr::xml::ParamIO& request, const char* service) {
        AppServerConnectInfo info;
        info.SetHost("127.0.0.1");
        info.SetPort(port);
        info.SetSSL(true);
        AppServerRequest asker;
        EXPECT_TRUE(asker.Init(info));
        EXPECT_TRUE(asker.Ask(request, nullptr, false));
        AppServerCommData answer;
        for (int frame = 0; frame < 5000; ++frame) {
            const AppServerRequest::E_ASK_RESULT result = asker.AskTicker(service, &answer, false);
            if (result == AppServerRequest::ASK_RESULT_DONE) return answer;
            if (result != AppServerRequest::ASK_RESULT_WORKING) break;
            Frame();
        }
        ADD_FAILURE() << service << " got no answer";
        return AppServerCommData();
    }
    static std::string Xml(const AppServerCommData& data) {
        char* xml = nullptr;
        unsigned long size = 0;
        data.GetXML(xml, size);
        return xml ? std::string(xml, size) : "";
    }

    static std::unique_ptr<demopeers::TemporaryAuthority> authority;
    std::vector<std::string> outcomes;
};

std::unique_ptr<demopeers::TemporaryAuthority> DemoCasinoTest::authority;

TEST_F(DemoCasinoTest, TheFileMapOfTheCurrentReleaseAndTheSwitchToTheNext) {
    ASSERT_TRUE(Pack("r1", "https://127.0.0.1:9"));
    WriteFile("build/casinohost", testhttp::Pattern(120000, 3));
    ASSERT_TRUE(Pack("r2", "https://127.0.0.1:9"));
    std::unique_ptr<demopeers::FakeCasino> casino = StartCasino();
    ASSERT_NE(casino->Port(), 0);
    fs::create_directories("xrs");
    WriteFile(common::FilemapClient::kConfigFile,
              "{ = Servers\n Server = Casino, 127.0.0.1, " + std::to_string(casino->Port()) +
                  ", TRUE, FALSE, \"\", 0, FALSE\n}\n");

    // A new installation gets release 1's map, and where the servers are.
    EXPECT_EQ(RequestFilemap(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    EXPECT_EQ(ReadFile("srvmap.lst"), ReadFile("www/filemap/r1/srvmap.lst"));
    const common::InitParams& params = common::InitParams::Instance();
    EXPECT_EQ(params.appServerHosts, "127.0.0.1");
    EXPECT_NE(params.appServerPort, 0);  // the plain one, behind the main server's proxy
    EXPECT_NE(params.appServerPort, casino->Port());
    EXPECT_EQ(params.mainServerHosts, "127.0.0.1");
    EXPECT_EQ(params.memberNoteConfig.GetIP(), "127.0.0.1");
    EXPECT_EQ(params.memberNoteConfig.GetPort(), 5222);
    EXPECT_FALSE(params.proxyConfig.GetMainServerConfig().useProxy);
    EXPECT_TRUE(params.proxyConfig.GetMainServerConfig().secure);
    EXPECT_EQ(params.proxyConfig.GetMainServerConfig().host, "127.0.0.1");  // named, not used
    // Asked again, the map is current.
    EXPECT_EQ(RequestFilemap(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    EXPECT_EQ(ReadFile("srvmap.lst"), ReadFile("www/filemap/r1/srvmap.lst"));

    // The control file switches to release 2.
    WriteFile("control", "r2\n");
    EXPECT_EQ(RequestFilemap(), std::vector<std::string>{"FilemapClient.Success TRUE"});
    EXPECT_EQ(ReadFile("srvmap.lst"), ReadFile("www/filemap/r2/srvmap.lst"));
    EXPECT_NE(ReadFile("srvmap.lst"), ReadFile("www/filemap/r1/srvmap.lst"));
    // A control file naming no published release: the server refuses.
    WriteFile("control", "r9\n");
    EXPECT_EQ(RequestFilemap(), std::vector<std::string>{"FilemapClient.Failed No release is published."});

    EXPECT_EQ(casino->Stop(), 0);
    const std::string log = ReadFile("requests.log");
    EXPECT_EQ(testenv::Count(log, " APPMODFilemap.GetInfo "), 4u) << log;
    EXPECT_NE(log.find("<Name>Casino</Name>"), std::string::npos) << log;
}

// The casino takes connections from this machine only, and lets as many
// wait to be accepted as the system allows: a burst of players logging in
// at once waits for no retried connect.
TEST_F(DemoCasinoTest, TheCasinoListensOnThisMachineOnlyWithTheSystemsBacklog) {
    std::unique_ptr<demopeers::FakeCasino> casino = StartCasino();
    ASSERT_NE(casino->Port(), 0);
    const std::vector<loopback::Listener> listening = loopback::ListeningSockets(casino->Pid());
    // The system holds a backlog to its own limit.
    const int limit = std::min(SOMAXCONN, std::stoi("0" + ReadFile("/proc/sys/net/core/somaxconn")));
    // The application servers (TLS and plain), the main server's comm
    // port, the proxy, and the user process of the casino's own.
    EXPECT_EQ(listening.size(), 5u);
    size_t comm = 0;
    for (const loopback::Listener& listener : listening) {
        SCOPED_TRACE(listener.address);
        EXPECT_EQ(listener.address.rfind("127.0.0.1:", 0), 0u);
        // The comm servers keep their own backlog.
        if (listener.backlog == CCommRemoteServer::kBacklog) {
            ++comm;
        } else {
            EXPECT_EQ(listener.backlog, limit);
        }
    }
    EXPECT_EQ(comm, 2u);
    EXPECT_EQ(casino->Stop(), 0);
}

// Started again on its state folder without --port, as scripts/run starts
// it, the casino listens where it did: on the application server's port
// that an installation's file map names, and on those of the main server,
// its proxy and the plain application server, which the file map's answer
// names.
TEST_F(DemoCasinoTest, StartedAgainOnItsStateFolderItKeepsItsPorts) {
    auto ports = [](demopeers::FakeCasino& casino) {
        std::set<std::string> addresses;
        for (const loopback::Listener& listener : loopback::ListeningSockets(casino.Pid()))
            addresses.insert(listener.address);
        return addresses;
    };
    std::unique_ptr<demopeers::FakeCasino> casino = StartCasino({"--state", Dir() + "/state"});
    ASSERT_NE(casino->Port(), 0);
    const unsigned short port = casino->Port();
    const std::set<std::string> before = ports(*casino);
    ASSERT_EQ(before.size(), 5u);  // and the casino's own user process, on any port
    EXPECT_EQ(casino->Stop(), 0);

    casino = StartCasino({"--state", Dir() + "/state"});
    EXPECT_EQ(casino->Port(), port);
    const std::set<std::string> after = ports(*casino);
    std::vector<std::string> kept;
    std::set_intersection(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(kept));
    EXPECT_GE(kept.size(), 4u) << casino->Output();
    EXPECT_EQ(casino->Output().find("taken"), std::string::npos) << casino->Output();
    EXPECT_EQ(casino->Stop(), 0);

    // Killed as it writes its ports (at the write of their text), the casino
    // keeps those of the run before: started again, it listens there.
    const std::string saved = testenv::ReadFile("state/ports");
    ASSERT_FALSE(saved.empty());
    std::vector<std::string> argv = {FAKECASINO_PROGRAM, "--mirror",      Dir() + "/www",           "--control",
                                     Dir() + "/control", "--certificate", authority->Certificate(), "--key",
                                     authority->Key(),   "--log",         Dir() + "/requests.log",  "--state",
                                     Dir() + "/state"};
    const syscallfault::Ended killed =
        syscallfault::InChild({{SYS_write, 2, static_cast<uint32_t>(saved.size()), true}}, syscallfault::kKill, [&] {
            std::vector<char*> args;
            for (std::string& arg : argv) args.push_back(&arg[0]);
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        });
    EXPECT_TRUE(killed.killed) << killed.exitCode;
    EXPECT_EQ(testenv::ReadFile("state/ports"), saved);
    casino = StartCasino({"--state", Dir() + "/state"});
    EXPECT_EQ(casino->Port(), port);
    EXPECT_EQ(casino->Output().find("taken"), std::string::npos) << casino->Output();
    EXPECT_EQ(casino->Stop(), 0);
}

TEST_F(DemoCasinoTest, AccountRequestsAndTheirLogWithoutPasswords) {
    std::unique_ptr<demopeers::FakeCasino> casino = StartCasino();
    ASSERT_NE(casino->Port(), 0);
    auto create = [&](const std::string& login, const std::string& picture = "") {
        zr::xml::ParamIO request(":");
        request.write("APPMODUser.Create:Login", login);
        request.write("APPMODUser.Create:Password", std::string("s3cret-pw"));
        if (!picture.empty()) request.write("APPMODUser.Create:Picture", picture);
        return Xml(Ask(casino->Port(), request, "APPMODUser.Create"));
    };
    EXPECT_EQ(create("anna", "5"), "<APPMODUser.Create><Success>1</Success></APPMODUser.Create>");
    EXPECT_EQ(create("anna"), "<APPMODUser.Create><ErrorID>24101</ErrorID></APPMODUser.Create>");
    EXPECT_EQ(create("carl"), "<APPMODUser.Create><Success>1</Success></APPMODUser.Create>");
    for (const char* picture : {"-1", "five", "1234567890"}) {
        EXPECT_EQ(create("dora", picture),
                  "<APPMODUser.Create><Error>The player cannot be registered.</Error></APPMODUser.Create>")
            << picture;
    }
    // The casino keeps its players in its book, their passwords hashed, and
    // knows them when it starts again.
    const std::string book = ReadFile("c2user.db");
    EXPECT_NE(book.find("anna"), std::string::npos);
    EXPECT_NE(book.find("$pbkdf2-sha256$"), std::string::npos);
    EXPECT_EQ(book.find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(casino->Stop(), 0);
    // With the avatar each chose, which the tables show at his seat.
    {
        fakecasino::Book players;
        c2dbUser anna, carl;
        ASSERT_TRUE(players.Record(players.Find("anna"), anna));
        ASSERT_TRUE(players.Record(players.Find("carl"), carl));
        EXPECT_EQ(anna.picture, 5);
        EXPECT_EQ(carl.picture, 0);
        EXPECT_EQ(players.Find("dora"), 0u);
    }
    casino = StartCasino();
    ASSERT_NE(casino->Port(), 0);
    EXPECT_EQ(create("anna"), "<APPMODUser.Create><ErrorID>24101</ErrorID></APPMODUser.Create>");

    zr::xml::ParamIO check(":");
    check.write("APPMODUser.CheckLoginPassword:Login", std::string("bert"));
    check.write("APPMODUser.CheckLoginPassword:Password", std::string("s3cret-pw"));
    EXPECT_EQ(Xml(Ask(casino->Port(), check, "APPMODUser.CheckLoginPassword")),
              "<APPMODUser.CheckLoginPassword><Success>1</Success></APPMODUser.CheckLoginPassword>");
    zr::xml::ParamIO allow(":");
    allow.write("APPMODUser.AllowLogin:ProductID", std::string("1001"));
    EXPECT_EQ(Xml(Ask(casino->Port(), allow, "APPMODUser.AllowLogin")),
              "<APPMODUser.AllowLogin><Result>1</Result><ServerType>1</ServerType></APPMODUser.AllowLogin>");
    zr::xml::ParamIO license(":");
    license.write("APPMODUser.GetLicenseUrl:ProductID", std::string("1001"));
    EXPECT_NE(Xml(Ask(casino->Port(), license, "APPMODUser.GetLicenseUrl")).find("<Result>https://"),
              std::string::npos);
    zr::xml::ParamIO other(":");
    other.write("APPMODUser.GetSelfExclusionUrl:ProductID", std::string("1001"));
    EXPECT_EQ(Xml(Ask(casino->Port(), other, "APPMODUser.GetSelfExclusionUrl")),
              "<APPMODUser.GetSelfExclusionUrl><Error>Unknown module error.</Error></APPMODUser.GetSelfExclusionUrl>");

    // The country list through the client's own list, cached and loaded.
    AppServerConnectInfo info;
    info.SetHost("127.0.0.1");
    info.SetPort(casino->Port());
    info.SetSSL(true);
    AppServerRequest countries;
    ASSERT_TRUE(countries.Init(info));
    ASSERT_EQ(CCountryList::Request(countries, "countries"), 1);
    for (int frame = 0; frame < 5000 && CCountryList::IsRequesting(); ++frame) {
        CCountryList::ScanResponse(countries);
        Frame();
    }
    ASSERT_EQ(CCountryList::LoadFromFile(), 1) << ReadFile("logs/log.txt");
    char iso[3] = {};
    ASSERT_EQ(CCountryList::GetISOCode("Sverige", iso), 1);
    EXPECT_STREQ(iso, "SE");

    EXPECT_EQ(casino->Stop(), 0);
    const std::string log = ReadFile("requests.log");
    EXPECT_EQ(log.find("s3cret-pw"), std::string::npos) << log;
    EXPECT_EQ(testenv::Count(log, "<Password>**********</Password>"), 8u) << log;
    EXPECT_EQ(testenv::Count(log, " APPMODUser.Create "), 7u) << log;
}

// The download engine fetches a packed release from the mirror: a module's
// archive whole and a single packed file, over https that only the demo
// authority behind SSL_CERT_FILE makes trusted.
TEST_F(DemoCasinoTest, TheDownloadEngineFetchesAReleaseFromTheMirror) {
    // Packed once before the mirror's port is known, then pointed at it.
    ASSERT_TRUE(Pack("r1", "https://127.0.0.1:9"));
    fs::create_directories("mirror");
    demopeers::Mirror mirror(Dir() + "/mirror", *authority);
    ASSERT_TRUE(mirror.Running()) << ReadFile("mirror/error.log");
    fs::remove_all("mirror/www");
    fs::rename("www", "mirror/www");
    testtls::Child site({PACKER_PROGRAM, "--site-only", "--site", mirror.Url(), "--release", "r1", "--mirror",
                         "mirror/www"});
    ASSERT_EQ(site.Wait(60000), 0) << site.Output();
    CNDRX container;
    CFVModuleHandler serverMap;
    ASSERT_EQ(container.Load("mirror/www/filemap/r1/srvmap.lst"), 1);
    ASSERT_EQ(serverMap.ReadModuleList(container, 1, 1), 1);

    BDownLoad engine(&serverMap);
    EXPECT_EQ(engine.AddDownloadModule("Main"), 1);
    ASSERT_EQ(serverMap.FindModule("Main"), 1);
    ASSERT_EQ(serverMap.FindFile("casino"), 1);
    SFVersionDownloadItem item;
    item.SetNormalFileName("casino");
    item.SetPackedFileName(serverMap.NormalFile_GetPackedName());
    item.packedCRC = static_cast<long>(serverMap.NormalFile_GetPackedCRC());
    item.packedSize = static_cast<long>(serverMap.NormalFile_GetPackedFileSize());
    EXPECT_EQ(engine.AddDownloadItem(&item), 0);  // joins the batch
    for (int step = 0; step < 20000 && engine.IsBusy(); ++step) {
        engine.Ticker();
        SocketTicker(5);
        clock.Advance(5);
    }
    ASSERT_FALSE(engine.IsBusy());
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(ReadFile("download/modules/Main.wpk"), ReadFile("mirror/www/filemap/r1/modules/Main.wpk"));
    EXPECT_EQ(ReadFile("download/casino.wpk"), ReadFile("mirror/www/filemap/r1/casino.wpk"));

    // The archive installs the module's files.
    CArchive archive;
    fs::create_directories("installed");
    ASSERT_EQ(archive.ExtractArchive("download/modules/Main.wpk", "installed", 0, 0, 1), 1);
    EXPECT_EQ(ReadFile("installed/casino"), ReadFile("build/casinohost"));
    EXPECT_EQ(ReadFile("installed/xrs/config.xrs"), ReadFile("build/xrs/config.xrs"));
    mirror.Stop();
    const std::string log = mirror.AccessLog();
    EXPECT_EQ(testenv::Count(log, "\"GET /filemap/r1/modules/Main.wpk HTTP/1.1\""), 1u) << log;
    EXPECT_EQ(testenv::Count(log, "\"GET /filemap/r1/casino.wpk HTTP/1.1\""), 1u) << log;
}

}  // namespace
