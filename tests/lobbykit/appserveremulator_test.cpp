// The practice application server as the client meets it: an
// AppServerRequest joined to the emulator by loop-back, asked as the
// player session asks and polled while the emulator is ticked, as the
// connection's idle state does once per frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "lobbykit/practice/appserveremulator.h"
#include "tests/lobbykit/practiceclient.h"
#include "tests/support/testenv.h"
#include "wirekit/appserver/appservercommdata.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace {

class AppServerEmulatorTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        c2dbUser ali;
        ali.id = 4711;
        practice::SetText(ali.userName, "alice");
        practice::SetText(ali.nickName, "Ali");
        practice::SetText(ali.country, "SE");
        practice::SetText(ali.about, "fish & <chips>");
        ali.sex = 1;
        ali.age = -33;
        ali.picture = 12;
        ASSERT_TRUE(practice::WriteUserFile({ali}));
        // As the connection sets practice play up, on the test's clock.
        requestOwned = std::make_unique<AppServerRequest>();
        emulatorOwned = std::make_unique<common::AppServerEmulator>();
        ASSERT_TRUE(emulator().Init(request()));
        ASSERT_TRUE(request().RegisterLoopBack(&emulator()));
    }
    void TearDown() override {
        requestOwned.reset();
        emulatorOwned.reset();
        FoundationTest::TearDown();
    }
    AppServerRequest& request() { return *requestOwned; }
    common::AppServerEmulator& emulator() { return *emulatorOwned; }

    // Sends the request for its root's service and polls for the answer
    // while ticking the emulator, a millisecond per frame: the answer's XML.
    std::string Ask(const std::string& xml) {
        zr::xml::ParamIO document(":");
        document.readString(xml);
        const std::string service = document.GetRootTag();
        EXPECT_TRUE(request().Ask(document, nullptr, false));
        for (int frame = 0; frame < 100; ++frame) {
            clock.Advance(1);
            EXPECT_TRUE(emulator().Tick());
            AppServerCommData answer;
            const AppServerRequest::E_ASK_RESULT result = request().AskTicker(service.c_str(), &answer, false);
            if (result == AppServerRequest::ASK_RESULT_WORKING) continue;
            EXPECT_EQ(result, AppServerRequest::ASK_RESULT_DONE);
            char* text = nullptr;
            unsigned long size = 0;
            answer.GetXML(text, size);
            return text ? std::string(text, size) : std::string();
        }
        ADD_FAILURE() << "no answer to " << service;
        return {};
    }
    static std::string Request(const char* nick) {
        return std::string("<APPMODGameServer.GetPlayerInfo><NickName>") + nick +
               "</NickName></APPMODGameServer.GetPlayerInfo>";
    }
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    std::unique_ptr<AppServerRequest> requestOwned;
    std::unique_ptr<common::AppServerEmulator> emulatorOwned;
};

// One emulator serves one request after the other: the player's details,
// or the error node under the request's root when there is no answer.
TEST_F(AppServerEmulatorTest, AnswersGetPlayerInfoAndRefusesEverythingElse) {
    struct Case {
        const char* what;
        std::string request;
        const char* answer;
        const char* logged;
    } cases[] = {
        {"a player", Request("Ali"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APPMODGameServer.GetPlayerInfo>\n <NickName>Ali</NickName>\n"
         " <Country>SE</Country>\n <Sex>1</Sex>\n <Age>-33</Age>\n <Picture>12</Picture>\n"
         " <About>fish &amp; &lt;chips&gt;</About>\n</APPMODGameServer.GetPlayerInfo>",
         nullptr},
        {"no such player", Request("Bob"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APPMODGameServer.GetPlayerInfo>\n"
         " <Error>Unknown module error.</Error>\n</APPMODGameServer.GetPlayerInfo>",
         "GetPlayerInfo: Failed to get user ID for 'Bob'."},
        {"no nick name", "<APPMODGameServer.GetPlayerInfo><Nick>Ali</Nick></APPMODGameServer.GetPlayerInfo>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APPMODGameServer.GetPlayerInfo>\n"
         " <Error>Unknown module error.</Error>\n</APPMODGameServer.GetPlayerInfo>",
         "GetPlayerInfo: No nick name."},
        {"another service", "<APPMODUser.GetCountries><Language>en</Language></APPMODUser.GetCountries>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APPMODUser.GetCountries>\n"
         " <Error>Unknown module error.</Error>\n</APPMODUser.GetCountries>",
         "ServiceCallback: Not supported service ('APPMODUser.GetCountries')."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.request), c.answer) << c.what;
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.what;
        }
    }
    EXPECT_TRUE(Logged("Ticker: Service 'APPMODGameServer.GetPlayerInfo' failed."));
    EXPECT_FALSE(Logged("Ticker: Service 'APPMODUser.GetCountries' failed."));
    EXPECT_EQ(emulator().GetState(), 0u);
    EXPECT_EQ(clock.TotalSlept(), 0u);  // nothing waited
}

// A bare channel end joined to an emulator of its own: what it sends is
// queued for the emulator at once.
struct Sender {
    Sender() {
        EXPECT_TRUE(target.Init(end));
        EXPECT_TRUE(end.Init(AppServerRequest::kHTTPHeaderTemplate, AppServerRequest::kHTTPStartIdentifier,
                             AppServerRequest::kHTTPEndIdentifier, false));
        EXPECT_TRUE(end.RegisterLoopBack(&target));
    }
    bool Send(const char* xml) {
        AppServerCommData frame;
        frame.SetXML(xml, false);
        bool sent = false;
        return end.PrepareBuffers(true) && end.SetSendData(frame, false, false, false) && end.SendData(sent, false) &&
               sent;
    }
    // Whether a whole answer came back.
    bool Answered() {
        bool complete = false;
        return end.ReceiveData(0, complete, false) && complete;
    }
    AppServerComm end;
    common::AppServerEmulator target;
};

// Receiving and sending each run at most once per minimum frame time.
TEST_F(AppServerEmulatorTest, WorksAtMostOncePerFrameTime) {
    SetMinimumFrameTime(40);
    Sender sender;
    const std::string request = Request("Ali");
    ASSERT_TRUE(sender.Send(request.c_str()));
    clock.Advance(39);
    EXPECT_TRUE(sender.target.Tick());
    EXPECT_EQ(sender.target.GetState(), 1u);
    EXPECT_FALSE(sender.Answered());
    clock.Advance(1);
    EXPECT_TRUE(sender.target.Tick());  // received, answered and sent
    EXPECT_EQ(sender.target.GetState(), 0u);
    EXPECT_TRUE(sender.Answered());

    ASSERT_TRUE(sender.Send(request.c_str()));
    clock.Advance(39);
    EXPECT_TRUE(sender.target.Tick());
    EXPECT_EQ(sender.target.GetState(), 1u);
    clock.Advance(1);
    EXPECT_TRUE(sender.target.Tick());
    EXPECT_EQ(sender.target.GetState(), 0u);
    EXPECT_EQ(clock.TotalSlept(), 0u);
    SetMinimumFrameTime(0);
}

TEST_F(AppServerEmulatorTest, NeedsTheProcessGlobals) {
    SGlobals* globals = glb;
    glb = nullptr;
    const bool ticked = emulator().Tick();
    glb = globals;
    EXPECT_FALSE(ticked);
    EXPECT_EQ(emulator().GetState(), 0u);
}

// A request whose XML cannot be read gets no answer document, so nothing
// can be sent: the tick fails (which ends practice play) and says why.
TEST_F(AppServerEmulatorTest, ARequestThatIsNoDocumentFails) {
    Sender sender;
    ASSERT_TRUE(sender.Send("<a><b></a>"));
    EXPECT_FALSE(sender.target.Tick());
    EXPECT_EQ(sender.target.GetState(), 2u);
    EXPECT_TRUE(Logged("Ticker: Unable to send the answer of service 'a'."));
    EXPECT_TRUE(sender.target.Exit());
    EXPECT_TRUE(sender.target.Exit());  // twice is harmless
}

} // namespace
