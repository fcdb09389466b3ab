// The demo casino's flow ("xrs/config_casino_conditions.xrs" of the brand
// kit) over its states, driven by the answers its steps wait for: in every
// state "Play for practice" ("Lobby.Practice") leads to practice (the
// practice components, or the practice log-in in place of the casino) or
// finds practice under way already, and the host's two choices handled in
// one frame ("Lobby.Online", then "Lobby.Practice") end in practice.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/lobbyrun/flowdriver.h"
#include "tests/lobbyrun/peers.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// What the brand's flow publishes when practice starts from the choice, and
// in place of the casino.
const Texts kPracticeComponents = {"TaskHandler.Setup Practice"};
const Texts kPracticeInstead = {"TaskHandler.Setup PracticeLogin"};
const Texts kNothing = {};

struct BrandFlowRow {
    const char* state;
    // The answers that bring the flow from the start into the state, each
    // delivered on its own.
    Texts path;
    // What "Lobby.Practice" makes the flow publish there.
    Texts practice;
};

void PrintTo(const BrandFlowRow& row, std::ostream* out) { *out << row.state; }

const Texts kToChoosing = {"CasinoBusiness.InitCommon.Done", "CasinoBusiness.Init.Done", "FilemapClient.Success FALSE"};
Texts Then(Texts path, const Texts& more) {
    path.insert(path.end(), more.begin(), more.end());
    return path;
}
const Texts kToComponents = Then(kToChoosing, {"Lobby.Practice"});
const Texts kToLoggingIn = Then(kToComponents, {"PracticeLogin.Offline", "Connection.Done"});
const Texts kToOnline = Then(kToChoosing, {"Lobby.Online"});
const Texts kToLoggingInOnline = Then(kToOnline, {"TaskHandler.Setup.Done", "Connection.ConnectedToUserProcess"});

const BrandFlowRow kBrandFlowRows[] = {
    // Before the choice the log-in dialog has not asked yet.
    {"Starting", {}, kNothing},
    {"Loading", {"CasinoBusiness.InitCommon.Done"}, kNothing},
    {"Updating", {"CasinoBusiness.InitCommon.Done", "CasinoBusiness.Init.Done"}, kNothing},
    {"Choosing", kToChoosing, kPracticeComponents},
    // Practice is under way.
    {"Components", kToComponents, kNothing},
    {"ConnectLocal", Then(kToComponents, {"PracticeLogin.Offline"}), kNothing},
    {"LoggingIn", kToLoggingIn, kNothing},
    // The casino is asked for: practice takes its place.
    {"Online", kToOnline, kPracticeInstead},
    {"ConnectRemote", Then(kToOnline, {"TaskHandler.Setup.Done"}), kPracticeInstead},
    {"LoggingInOnline", kToLoggingInOnline, kPracticeInstead},
    {"LoggedIn", Then(kToLoggingInOnline, {"DynamicResourceStrings.Done", "Player.Login.Success alice"}),
     kPracticeInstead},
    {"Lobby", Then(kToLoggingInOnline, {"Player.Login.Failed 3"}), kPracticeInstead},
    {"PracticeInstead", Then(kToLoggingInOnline, {"Player.Login.Failed 3", "Lobby.Practice"}), kNothing},
    {"Failed", {"CasinoBusiness.InitCommon.Failed"}, kNothing},
};

class BrandFlowTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        flowtest::FlowTest::SetUp();
        fs::copy_file(fs::path(CASINO_SOURCE_DIR) / "demo" / "brand" / "xrs" / "config_casino_conditions.xrs",
                      "xrs/config_casino_conditions.xrs");
        ASSERT_TRUE(conditions.Load());
        ASSERT_TRUE(states.Load());
    }
    std::string Current() const { return lobbyrun::states::StateHandlerTestPeer::Current(states); }
    void Answer(const Texts& path) {
        for (const std::string& text : path) {
            driver->Send(text);
            driver->Deliver();
        }
    }
};

class BrandFlowStatesTest : public BrandFlowTest, public ::testing::WithParamInterface<BrandFlowRow> {};

TEST_P(BrandFlowStatesTest, PlayForPracticeLeadsToPracticeFromEveryState) {
    const BrandFlowRow& row = GetParam();
    Answer(row.path);
    ASSERT_EQ(Current(), row.state);
    driver->Take();
    driver->Send("Lobby.Practice");
    EXPECT_EQ(driver->Take(), row.practice);
}

INSTANTIATE_TEST_SUITE_P(States, BrandFlowStatesTest, ::testing::ValuesIn(kBrandFlowRows),
                         [](const ::testing::TestParamInfo<BrandFlowRow>& info) { return info.param.state; });

// "Log in" and "Play for practice" in one frame: the flow takes the casino's
// section and then the practice log-in in its place.
TEST_F(BrandFlowTest, OnlineAndPracticeInOneFrameEndInPractice) {
    Answer(kToChoosing);
    driver->Take();
    driver->Send("Lobby.Online");
    driver->Send("Lobby.Practice");
    EXPECT_EQ(driver->Take(), Then({"TaskHandler.Setup Online"}, kPracticeInstead));
    EXPECT_EQ(Current(), "PracticeInstead");
    // The casino's section, set up all the same, leads nowhere else.
    Answer({"TaskHandler.Setup.Done", "TaskHandler.Setup.Done", "PracticeLogin.Offline"});
    EXPECT_EQ(Current(), "ConnectLocal");
}

}  // namespace
