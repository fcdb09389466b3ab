// The shared string tables' sources: string files ("GlobalStrings") and the
// server's texts asked before or after the login, against the scripted
// back office of tests/lobbykit/backoffice.h (the real connection online on
// loopback). Time is the test clock's.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basekit/resources/resdata.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbyrun/tasks/dynamicresourcestrings.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/lobbykit/onlinetest.h"
#include "tests/support/testenv.h"

namespace {

using lobbyrun::DynamicResourceStrings;
using Names = std::vector<std::string>;

// The scripted answers and the count of received requests both go by this name, so it has to equal
// the service name the task asks for.
constexpr char kService[] = "APPMODUser.GetResourceStrings";

// The second argument is what a key without a definition yields, so the tests check for absence by
// comparing with it.
std::string Text(const std::string& key) {
    return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
}

// The string list is one shared instance for the whole process. It is cleared before and after
// each test, so definitions neither leak in from other tests nor out to them.
class StringFileTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // The test of the missing file reads the log, so logging has to be on before the test body
        // runs.
        testenv::EnableLogging();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
    }
    void TearDown() override {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        FoundationTest::TearDown();
    }
};

// KEPT is set before loading to tell merging from replacing. OTHER stands in a different chunk and
// must not be picked up, and BYE after the entry without a value shows that such an entry does not
// end the reading.
TEST_F(StringFileTest, GlobalStringsAreMergedIntoTheDefaultList) {
    ResourceStrings::StringListManager::GetSharedInstance().SetString("KEPT", "old", "");
    testenv::WriteFile("strings.xrs",
                       "{ = Other\n  OTHER = \"elsewhere\"\n}\n"
                       "{ = GlobalStrings\n"
                       "  // a comment\n"
                       "  WELCOME = \"Hello\"\n"
                       "  NOVALUE\n"
                       "  WELCOME = \"Hello again\"\n"
                       "  BYE = \"Good bye\"\n"
                       "}\n");
    ASSERT_TRUE(DynamicResourceStrings::LoadStringFile("strings.xrs"));
    EXPECT_EQ(Text("WELCOME"), "Hello again");  // the later definition wins
    EXPECT_EQ(Text("BYE"), "Good bye");
    EXPECT_EQ(Text("KEPT"), "old");
    EXPECT_EQ(Text("OTHER"), "");
    EXPECT_EQ(Text("NOVALUE"), "");
}

// The result tells whether the file could be loaded, not whether it defined anything: a missing
// chunk still gives true, a missing file gives false and a log line.
TEST_F(StringFileTest, AFileWithoutTheChunkLoadsAndDefinesNothing) {
    testenv::WriteFile("strings.xrs", "{ = Other\n  WELCOME = \"Hello\"\n}\n");
    EXPECT_TRUE(DynamicResourceStrings::LoadStringFile("strings.xrs"));
    EXPECT_EQ(Text("WELCOME"), "");

    EXPECT_FALSE(DynamicResourceStrings::LoadStringFile("missing.xrs"));
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("LoadStringFile: Failed to load (missing.xrs)"),
              std::string::npos);
}

class DynamicResourceStringsTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        // This id comes back as the UserID of the request, which the first test checks.
        common::PlayerTestPeer::SetId(common::Player::Instance(), 4711);
        // The sniffer is created before the task's Init, so it is already there when the task
        // starts to work. Each SetUp makes a new one, which empties the list of answers.
        sniffer_ = std::make_unique<testmsg::Sniffer>();
        task_.Init();
    }
    // Two tests also call this themselves, followed by SetUp, to get a fresh state between passes.
    // The task is a plain member and is not rebuilt by that: the same object goes through Init
    // again.
    void TearDown() override {
        sniffer_.reset();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        OnlineTest::TearDown();
    }
    // Puts the settings in place without a file. The flag becomes 1 or 0 and selects the moment at
    // which the server is asked: with 0 it is PreLogin, with 1 PostLogin.
    static void Configure(bool postLogin) {
        CResData data;
        data.Import((std::string("{ = Config\nRESOURCESTRINGS_DBCONNECTION = texts_db\n"
                                 "REQUEST_DYNAMICRESOURCESTRINGS_POST_LOGIN = ") +
                     (postLogin ? "1" : "0") + "\n}\n")
                        .c_str());
        // The settings are inside the Config chunk, so it is entered before the container is
        // handed over.
        data.EnterChunk("Config", false);
        common::ConfigMainXrsTestPeer::HandleSettings(common::ConfigMainXrs::Instance(), data, false);
    }
    // The message is only queued here. Callers have to run frames before they can expect an
    // answer.
    static void Request(const char* moment) {
        msgcoord::Coordinator::Instance().SendAsync(
            msgcoord::Message(std::string("DynamicResourceStrings.Request.") + moment));
    }
    // The task's answers and "Disconnected", in delivery order.
    Names Answers() const {
        // Whole lines are compared, so other traffic is left out. The list grows from SetUp on,
        // which is why a second answer shows as a size of 2 and not as a new list.
        Names found;
        for (const std::string& line : sniffer_->seen) {
            if (line == "DynamicResourceStrings.Done" || line == "DynamicResourceStrings.Failed" ||
                line == "Disconnected") {
                found.push_back(line);
            }
        }
        return found;
    }
    // True for a failure or a disconnect as well, so callers check afterwards which answer it was.
    bool Answered() const { return !Answers().empty(); }

    DynamicResourceStrings task_;

private:
    std::unique_ptr<testmsg::Sniffer> sniffer_;
};

TEST_F(DynamicResourceStringsTest, TheConfiguredMomentAsksTheServerAndTheOtherAnswersAtOnce) {
    for (bool postLogin : {false, true}) {
        SCOPED_TRACE(postLogin ? "after the login" : "before the login");
        backoffice::BackOffice& back = Online();
        back.Service(kService, "<ResourceStrings>[][[WELCOME][Hello]]</ResourceStrings>");
        Configure(postLogin);

        // The moment that is not configured comes first. It must be answered with Done within two
        // frames and without a request reaching the server.
        Request(postLogin ? "PreLogin" : "PostLogin");
        Frame();
        Frame();
        EXPECT_EQ(Answers(), Names{"DynamicResourceStrings.Done"});
        EXPECT_TRUE(back.ServiceRequests(kService).empty());

        Request(postLogin ? "PostLogin" : "PreLogin");
        ASSERT_TRUE(Run([&] { return Answers().size() == 2; }));
        EXPECT_EQ(Answers(), (Names{"DynamicResourceStrings.Done", "DynamicResourceStrings.Done"}));
        EXPECT_EQ(Text("WELCOME"), "Hello");
        // Two moments were asked for, but just one request may have gone out, carrying the
        // configured connection and the player's id.
        const auto requests = back.ServiceRequests(kService);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].xml.find("<DBConnection>texts_db</DBConnection>"), std::string::npos);
        EXPECT_NE(requests[0].xml.find("<UserID>4711</UserID>"), std::string::npos);
        EXPECT_NE(requests[0].xml.find("ProductID"), std::string::npos);
        EXPECT_TRUE(Logged("DoRequest(): Requesting resources"));
        EXPECT_TRUE(Logged("WaitingForResponse(): Requesting resources done"));

        // Starts the second pass with an empty string list, default settings and no earlier
        // answers. The last SetUp is matched by the TearDown that gtest calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(DynamicResourceStringsTest, AnAnswerWithoutAReadableListFails) {
    const struct {
        const char* name;
        std::string body;
        const char* logged;
    } cases[] = {
        {"no list", "<Other>1</Other>", "WaitingForResponse(): Failed to read ResourceStrings."},
        {"unreadable list", "<ResourceStrings>[][[WELCOME</ResourceStrings>",
         "WaitingForResponse(): Failed to load stringmanager with string '[][[WELCOME'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An existing text is set in each pass, since TearDown clears the list. It must survive,
        // so a failed answer may not wipe what was there.
        ResourceStrings::StringListManager::GetSharedInstance().SetString("KEPT", "old", "");
        backoffice::BackOffice& back = Online();
        back.Service(kService, c.body);
        Configure(false);
        Request("PreLogin");
        ASSERT_TRUE(Run([&] { return Answered(); }));
        EXPECT_EQ(Answers(), Names{"DynamicResourceStrings.Failed"});
        // For the unreadable list the log quotes the text between the tags, which shows that the
        // element was found and only its content was rejected.
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(Text("KEPT"), "old");
        TearDown();
        SetUp();
    }
}

TEST_F(DynamicResourceStringsTest, AFailingPollAnswersFailedAndKeepsPolling) {
    backoffice::BackOffice& back = Online();
    // The service takes the request but gives no answer, which keeps the task waiting until the
    // server is removed.
    back.Silent(kService);
    Configure(false);
    Request("PreLogin");
    // Without this wait the server could vanish before the request was sent, and the test would
    // cover a failed start instead of a failed poll.
    ASSERT_TRUE(Run([&] { return !back.ServiceRequests(kService).empty(); }));
    office.reset();  // the server goes away under the request
    // Searches the list instead of comparing it whole, because further lines may stand before or
    // after the failure.
    auto failed = [&] {
        const Names answers = Answers();
        return std::find(answers.begin(), answers.end(), "DynamicResourceStrings.Failed") != answers.end();
    };
    ASSERT_TRUE(Run(failed));
    // The task's own "Disconnected" comes before its ".Failed".
    const Names answers = Answers();
    const auto at = std::find(answers.begin(), answers.end(), "DynamicResourceStrings.Failed");
    // Guards the step back in the next check: if the failure were the first entry, there would be
    // nothing before it to read.
    ASSERT_NE(at, answers.begin());
    EXPECT_EQ(*(at - 1), "Disconnected");
    EXPECT_TRUE(Logged("Requesting resources failed"));
}

}  // namespace
