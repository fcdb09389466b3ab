// The installer's business against the scripted back office: the file map
// asked of a TLS file-map server of the test's own, the application server
// of the back office reached (and nothing more), the country list loaded;
// frame by frame on the test clock.
#include "setupwiz/business/installerbusiness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/threads/tick.h"
#include "common/update/countrylist.h"
#include "lobbykit/business/downloads/downloader.h"
#include "lobbykit/business/player/player.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/initparams.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/connection/connection.h"
#include "tests/lobbykit/backoffice.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/connectionpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/playerpeer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/support/testenv.h"
#include "tests/support/tlspeers.h"
#include "tests/wirekit/testappserver.h"
#include "timer/timer.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace installer {

// Gives the tests access to private members of the business: the state it is in and the name of
// its internet library. It holds no data of its own.
class InstallerBusinessTestPeer {
public:
    // The state machine keeps its current state as a pointer to a member function, which has no
    // printable name, so it is looked up in a table. "none" means that no state is set, as before
    // Init; "?" means a state that the table lacks. A new state of the business needs a row here.
    static std::string State(InstallerBusiness& business) {
        const auto state = business.states_.GetCurrentState();
        if (!state) return "none";
        const struct {
            zr2::common::StateMachine<InstallerBusiness>::State state;
            const char* name;
        } names[] = {
            {&InstallerBusiness::Idle, "Idle"},
            {&InstallerBusiness::CheckInternetConnection, "CheckInternetConnection"},
            {&InstallerBusiness::RequestFilemap, "RequestFilemap"},
            {&InstallerBusiness::WaitForCountryList, "WaitForCountryList"},
            {&InstallerBusiness::Stopped, "Stopped"},
        };
        for (const auto& entry : names) {
            if (entry.state == state) return entry.name;
        }
        return "?";
    }
    // Must be called after the business exists and before the first Tick, because that tick is the
    // one that checks the connection with this library.
    static void SetInternetLibrary(InstallerBusiness& business, const std::string& name) {
        business.internetLibrary_ = name;
    }
};

}  // namespace installer

namespace {

using installer::InstallerBusiness;
using Peer = installer::InstallerBusinessTestPeer;
using Names = std::vector<std::string>;

// Two countries as the cache file keeps them: name, 0x01, ISO code, 0x01,
// hidden flag, end byte.
const char kCountries[] =
    "Sweden\x01SE\x01"
    "0\x00Malta\x01MT\x01"
    "0\x00";

// The connection, player, configuration and parameters are singletons that outlive a test, so both
// SetUp and TearDown reset them. A singleton that the business newly changes needs the same care
// here, or one test's state reaches the next.
class SetupBusinessTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        soundtest::CopyBrandKit();
        ASSERT_TRUE(testtls::WriteCertificates());
        SSLSocket::SetDefaultCAVerifyFile(testtls::Abs("ca.pem"));
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        use_ = std::make_unique<fakecluster::UseContext>(clientContext_);
        // Messages left in the queue are delivered before the singletons are reset and before the
        // sniffer exists, so that they do not count as seen by this test.
        msgcoord::Coordinator::Instance().ProcessQueue();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        common::ConnectionTestPeer::Reset(common::Connection::Instance());
        common::PlayerTestPeer::Reset(common::Player::Instance());
        // The length is given because the data holds zero bytes: built from the pointer alone, the
        // string would end after Sweden's flag. The subtraction drops only the literal's own
        // terminator, leaving 12 bytes for Sweden and 11 for Malta, 23 in all.
        testenv::WriteFile(CCountryList::kCacheFile, std::string(kCountries, sizeof kCountries - 1));
        sniffer = std::make_unique<testmsg::Sniffer>();
    }
    void TearDown() override {
        // The business goes first, while the servers and singletons it works with still exist.
        business.reset();
        sniffer.reset();
        filemap.reset();
        office.reset();
        common::PlayerTestPeer::Reset(common::Player::Instance());
        common::ConnectionTestPeer::Reset(common::Connection::Instance());
        common::InitParams& params = common::InitParams::Instance();
        params.mainServerHosts.clear();
        params.appServerHosts.clear();
        params.mainServerPort = 0;
        params.appServerPort = 0;
        params.proxyConfig = common::ProxyConfig();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        // What the teardown left in the queue is delivered, and the timer ticked, while the test's
        // context is still in use; use_ is released only afterwards.
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(::Tick(true));
        SSLSocket::SetDefaultCAVerifyFile("");
        use_.reset();
        FoundationTest::TearDown();
    }

    // The file-map server: TLS on 127.0.0.1, its answer pointing at the
    // back office (its node for both servers, no proxies), listed in
    // "xrs/config_filemap.xrs".
    void ServeFilemap() {
        // The back office has to exist before the table below is built, since its ports are read
        // into the answer.
        office = std::make_unique<backoffice::BackOffice>();
        filemap =
            std::make_unique<testappserver::TcpServer>(false, testtls::Abs("good.pem"), testtls::Abs("server.key"));
        const std::string node = backoffice::BackOffice::kNode;
        const std::vector<std::pair<std::string, std::string>> values = {
            {"AH", node},
            {"AP", std::to_string(office->cluster.AppServerPort())},
            {"A-", "0"},
            {"AC", "0"},
            {"MH", node},
            {"MP", std::to_string(office->cluster.CommPort())},
            {"M-", "0"},
            {"M-H", "127.0.0.1"},  // a node is tested with each proxy host, used or not
            {"M-P", std::to_string(office->cluster.ProxyPort())},
            {"M-C", "0"},
            {"M-Z", "0"},
            {"U-", "0"},
            {"PM-H", "pm.example"},
            {"PM-P", "5222"},
            {"PM-C", "1"},
            {"PM-D", "example"}};
        std::string body;
        // Each pair becomes one element, in table order: {"A-", "0"} gives <A->0</A->. The values
        // are not escaped, so they must hold no markup characters.
        for (const auto& v : values) body += "<" + v.first + ">" + v.second + "</" + v.first + ">";
        const std::string answer = testappserver::Answer("APPMODFilemap.GetInfo", body);
        // The answer is captured by value because the script runs long after this function has
        // returned. The request is ignored: whatever is asked gets the same reply.
        filemap->end.script = [answer](const std::string&) { return std::vector<testappserver::Reply>{{answer, ""}}; };
        // Written last, as the port is known only once the server has been made.
        WriteFilemapConfig(filemap->port);
    }
    // Also used alone, with a port where no server of the test listens, to play an unreachable
    // file-map server.
    static void WriteFilemapConfig(unsigned short port) {
        testenv::WriteFile("xrs/config_filemap.xrs", "{ = Servers\n Server = Casino, 127.0.0.1, " +
                                                         std::to_string(port) + ", TRUE, FALSE, \"\", 0, FALSE\n}\n");
    }

    // The file-map configuration should be written before this when the test goes on to run
    // frames. A failed assertion here leaves only this function, not the test that called it.
    void Start() {
        business = std::make_unique<InstallerBusiness>();
        ASSERT_TRUE(business->Init()) << testenv::ReadFile("logs/log.txt");
    }
    // One pass of the installer's main loop beside the peers: messages,
    // time, alarms, then the business tick. The business's answer.
    bool Frame(uint32_t ms = 10) {
        // Messages are delivered before the business ticks, so one that it sends during its tick
        // waits for the next frame, or for a ProcessQueue call by the test.
        msgcoord::Coordinator::Instance().ProcessQueue();
        clock.Advance(ms);
        ::Tick now(true);
        now.Update();
        // Both peers are optional: a test that did not call ServeFilemap runs its frames without
        // them.
        if (office) office->Step();
        if (filemap) filemap->Pump();
        SocketTicker(1);  // real time for the handshakes on loopback
        timer::Timer::Instance().Tick(now);
        return business->Tick();
    }
    template <class Done>
    bool Run(Done done, int frames = 3000) {
        // The condition is checked before each frame, so one that already holds costs no frame,
        // and once more after the last. The default of 3000 frames at 10 ms is 30 seconds of test
        // time. The business's answer is not looked at here.
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    std::string State() { return Peer::State(*business); }
    // Compares whole lines, parameters included: "FilemapClient.Success|TRUE" is not found by
    // asking for "FilemapClient.Success". Lines stay in the list, so the order of two messages is
    // not proved by asking for them in turn.
    bool Seen(const std::string& line) {
        return std::find(sniffer->seen.begin(), sniffer->seen.end(), line) != sniffer->seen.end();
    }
    // Searches the whole log for a part of a line, so text written at any earlier moment counts
    // too.
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    std::unique_ptr<backoffice::BackOffice> office;
    std::unique_ptr<testappserver::TcpServer> filemap;
    std::unique_ptr<InstallerBusiness> business;
    std::unique_ptr<testmsg::Sniffer> sniffer;

private:
    // Declared before use_, so that it is destroyed after the object that was made from it.
    xCommCtx clientContext_;
    std::unique_ptr<fakecluster::UseContext> use_;
};

TEST_F(SetupBusinessTest, AsksTheFilemapReachesTheApplicationServerAndLoadsTheCountryList) {
    ServeFilemap();
    // The reply is scripted before the business starts, so it is ready whenever the request comes.
    // It carries a checksum and no countries.
    office->Service("APPMODUser.GetCountries", "<CountriesChecksum>1</CountriesChecksum>");
    Start();
    EXPECT_EQ(State(), "CheckInternetConnection");

    // First tick: the connection checked through the internet library.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(State(), "RequestFilemap");
    EXPECT_TRUE(Logged("installer.installerbusiness - INFO CheckInternetConnection: "));
    EXPECT_FALSE(Logged("Unable to load wininet.dll"));
    // Second tick: the file map is asked for.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(State(), "Idle");
    // The request was sent during the tick just made, after that frame had delivered its messages,
    // so the queue is run once more for the sniffer to see it.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_TRUE(Seen("FilemapClient.Request"));

    ASSERT_TRUE(Run([&] { return Seen("Connection.ConnectedToAppServer"); })) << testenv::ReadFile("logs/log.txt");
    EXPECT_TRUE(Seen("FilemapClient.Success|TRUE"));
    // Waiting for Idle alone would prove nothing, as the business is already Idle after asking for
    // the file map. Passing through WaitForCountryList first makes the second wait mean that the
    // list is done.
    ASSERT_TRUE(Run([&] { return State() == "WaitForCountryList"; }));
    ASSERT_TRUE(Run([&] { return State() == "Idle"; }));
    const auto asked = office->ServiceRequests("APPMODUser.GetCountries");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].xml.find("<DBConnection>"), std::string::npos) << asked[0].xml;
    // The two are Sweden and Malta from the cache file written in SetUp, since the scripted reply
    // names no country.
    EXPECT_EQ(CCountryList::NumberOfCountries(), 2u);
    EXPECT_FALSE(CCountryList::IsRequesting());

    // Only the application server: no link to the main server is made.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(Frame());
    EXPECT_TRUE(common::Connection::Instance().IsConnectedToAppServer());
    EXPECT_EQ(common::Connection::Instance().GetCommObject(), nullptr);
    EXPECT_FALSE(Seen("UnableToConnect"));
}

TEST_F(SetupBusinessTest, WithoutTheInternetLibraryTheFilemapIsStillAskedForAndNoServerGivesUnableToConnect) {
    // A file-map server that is not there.
    WriteFilemapConfig(1);
    Start();
    // Set between Init and the first frame, so that the check meets a library that cannot be
    // loaded.
    Peer::SetInternetLibrary(*business, "nosuchlibrary.dll");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(State(), "RequestFilemap");
    // The check leaves no log line of its own here, yet the state has moved on: a missing library
    // does not hold up the installer.
    EXPECT_FALSE(Logged("CheckInternetConnection"));
    EXPECT_TRUE(Frame());
    ASSERT_TRUE(Run([&] { return Seen("UnableToConnect"); })) << testenv::ReadFile("logs/log.txt");
    EXPECT_TRUE(Seen("FilemapClient.Request"));
    // A failed connection does not end the main loop: the ticks go on answering true and the
    // business rests in Idle.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Frame());
    EXPECT_EQ(State(), "Idle");
    EXPECT_FALSE(common::Connection::Instance().IsConnectedToAppServer());
}

TEST_F(SetupBusinessTest, StopsOnlyAfterInitAndEndsTheLoopOnTheNextTick) {
    // Made without Start, which would call Init at once; the first half of the test needs a
    // business that has not been initialised.
    business = std::make_unique<InstallerBusiness>();
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Installer.Shutdown"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_FALSE(business->Stop());
    EXPECT_EQ(State(), "none");

    ASSERT_TRUE(business->Init());
    // The base modules count as installed.
    for (const char* module : {"Main", "Installer", "Chromium"}) {
        const common::Downloader::ModuleInfo* info = common::Downloader::Instance().GetModuleInfo(module);
        ASSERT_NE(info, nullptr) << module;
        EXPECT_EQ(info->GetStatus(), common::Downloader::ModuleInfo::Installed) << module;
    }
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Installer.Shutdown"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    // Delivering the message is enough to change the state; no tick is needed. The tick that
    // follows answers false, which tells the main loop to end.
    EXPECT_EQ(State(), "Stopped");
    EXPECT_FALSE(business->Tick());
}

TEST_F(SetupBusinessTest, ALanguageChangeReachesThePlayer) {
    Start();
    EXPECT_EQ(common::Player::Instance().GetLanguageISOCode(), "en");
    // The language is changed first and announced second, so that the new code is already in place
    // when the message is handled.
    common::LanguageIsoXrs::Instance().SetLanguageIso("de", false);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Language.Changed"));
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(common::Player::Instance().GetLanguageISOCode(), "de");
    // The language setting is a singleton too, so it is put back to the value that SetUp gives it.
    common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
}

}  // namespace
